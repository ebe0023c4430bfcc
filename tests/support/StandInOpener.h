#pragma once

#include <tests/support/TempDir.h>

#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>

// A stand-in for the desktop's opener (xdg-open) in a private folder: it records the arguments of each
// run, one per line, and exits with the status given. Code that is handed a search path gets
// folder.Path(); code that searches the process's PATH finds it with an OpenerOnPath.
struct StandInOpener {
    TempDir folder;
    explicit StandInOpener(int status)
    {
        const std::string path = folder.File("xdg-open");
        std::ofstream script(path);
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$0.args\"\nexit " << status << "\n";
        script.close();
        ::chmod(path.c_str(), 0755);
    }
    std::vector<std::string> Args() const
    {
        std::vector<std::string> lines;
        std::ifstream in(folder.File("xdg-open.args"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

// Makes the process's PATH the one folder given while it lives (a stand-in opener's, or an empty one
// where no opener is installed), and puts the old PATH back.
class OpenerOnPath {
public:
    explicit OpenerOnPath(const std::string& folder)
    {
        if (const char* old = ::getenv("PATH")) {
            m_old = old;
            m_hadPath = true;
        }
        ::setenv("PATH", folder.c_str(), 1);
    }
    ~OpenerOnPath()
    {
        if (m_hadPath)
            ::setenv("PATH", m_old.c_str(), 1);
        else
            ::unsetenv("PATH");
    }
    OpenerOnPath(const OpenerOnPath&) = delete;
    OpenerOnPath& operator=(const OpenerOnPath&) = delete;

private:
    std::string m_old;
    bool m_hadPath { false };
};
