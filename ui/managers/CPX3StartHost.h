#pragma once

#include <backbone/CHCRStartHost.h>

// The painting application's start host: the backbone's side of start-up, and the interface manager
// (CPX3UIManager) as the application's interface; the first painting takes the paper of the interface's
// current canvas preset.
// Threads: main thread. Owned by the program (a local of the entry point), which installs it in the
// application object (CHCRApp::SetStartHost) before start-up.
class CPX3StartHost : public CHCRStartHost {
public:
    CUIManagerHost* CreateUIManager() override;

protected:
    CCanvasPresetInfo* CurrentCanvasSettings() override;
};
