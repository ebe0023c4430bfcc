/*
 * Runs the driver on the arguments after the program name.
 */
#include <buildtools/pxrc/PxrcDriver.h>

#include <iostream>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    CPxrcDriver driver;
    return driver.Run(args, std::cout, std::cerr);
}
