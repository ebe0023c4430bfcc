#pragma once

// What the harnesses of the settings file share: the application object in a private home of the
// process's own, and the path of that home's settings file. Made once per process (a static of the
// harness); threads: one.

#include <app/CHCRApp.h>
#include <host/HostFolders.h>
#include <tests/support/TempDir.h>

#include <string>

namespace fuzz {

struct SettingsHome {
    SettingsHome()
    {
        host::SetHomeOverride(home.Path());
        std::string settings;
        (void)host::CreateSpecialFolder(host::SpecialFolder::Settings, settings); // a failure fails the write
        path = settings + "/Pinxora4.prs";
    }
    ~SettingsHome() { host::SetHomeOverride(""); }
    SettingsHome(const SettingsHome&) = delete;
    SettingsHome& operator=(const SettingsHome&) = delete;

    TempDir home;
    CHCRApp app;
    std::string path;
};

} // namespace fuzz
