// The pinxora command. Until the painting application stands, it shows the foundation at work.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("pinxora 0.1.0\n");
        return 0;
    }
    std::printf("usage: pinxora [--help] [--version]\n");
    return argc > 1 && std::strcmp(argv[1], "--help") != 0 ? 2 : 0;
}
