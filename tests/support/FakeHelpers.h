#pragma once

#include <tests/support/TempDir.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

// What the platform services' tests hand the helper programs they run (print, mail, open): a folder of
// fake helpers, and the page size of the PDF a print hands over. Threads: one, the test's.
namespace fakehelpers {

// A folder of fake helpers: each records its arguments one per line in <name>.args beside it, copies
// the file its copyArgument-th argument names to <name>.copy (none for 0), and exits with the given
// status.
struct FakeHelpers {
    TempDir folder;
    void Add(const std::string& name, int status = 0, int copyArgument = 0)
    {
        const std::string path = folder.File(name);
        std::ofstream script(path);
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n";
        if (copyArgument > 0)
            script << "cp \"$" << copyArgument << "\" \"$0.copy\"\n";
        script << "exit " << status << "\n";
        script.close();
        ::chmod(path.c_str(), 0755);
    }
    std::vector<std::string> Args(const std::string& name) { return ReadFileLines(folder.File(name) + ".args"); }
    bool Ran(const std::string& name) { return std::filesystem::exists(folder.File(name) + ".args"); }
};

// The page size a PDF declares ("0 0 842 595" for landscape A4); empty when there is none.
inline std::string MediaBox(const std::string& pdf)
{
    const size_t at = pdf.find("/MediaBox [");
    if (at == std::string::npos)
        return std::string();
    std::string box = pdf.substr(at + 11, pdf.find(']', at) - at - 11);
    box.erase(0, box.find_first_not_of(' '));
    box.erase(box.find_last_not_of(' ') + 1);
    return box;
}

} // namespace fakehelpers
