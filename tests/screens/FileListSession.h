#pragma once

// The whole painting application on a headless screen with the view layer over its main window, and the
// program's file list and prompts handed to the interface manager: the real backbone, canvas and
// interface manager; taps go through the view window's touch routing, time through the manual clock.

#include <screens/CFileListScreen.h>
#include <screens/CViewPromptHost.h>

#include <tests/backbone/WholeSessionSupport.h>
#include <ui/managers/CPX3FileLocationManager.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CMainViewWindow.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace screentest {

struct FileListSession : wholeapp::WholeSession {
    explicit FileListSession(const std::string& home)
        : WholeSession(home)
        , views(display, "")
    {
        manager = dynamic_cast<CPX3UIManager*>(app.GetUIManager());
        if (result != kResultOK || !manager)
            return;
        EXPECT_EQ(views.Attach(), kResultOK);
        if (!views.IsAttached())
            return;
        files = std::make_unique<CFileListScreen>(*views.Window(), *manager);
        prompts = std::make_unique<CViewPromptHost>(*views.Window(), *manager);
        manager->GetFileLocations()->SetChooser(files.get());
        manager->SetPromptHost(prompts.get());
    }
    ~FileListSession() { DropFileList(); }
    bool Ready() const { return files && prompts; }
    // Takes the file list and the prompts back from the manager and lets them go: before the views, which
    // go before the main window closes. A second call does nothing more.
    void DropFileList()
    {
        if (manager) {
            manager->GetFileLocations()->SetChooser(nullptr);
            manager->SetPromptHost(nullptr);
        }
        prompts.reset();
        files.reset();
    }

    CMainViewWindow views;
    CPX3UIManager* manager { nullptr };
    std::unique_ptr<CFileListScreen> files;
    std::unique_ptr<CViewPromptHost> prompts;
};

} // namespace screentest
