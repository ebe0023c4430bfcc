#pragma once

#include <backbone/CHCRStartSeam.h>

// The painting application's start seam: the backbone's side of start-up, and the interface manager
// (CPX3UIManager) as the application's interface; the first painting takes the paper of the interface's
// current canvas preset.
// Threads: main thread. Owned by the program (a local of the entry point), which installs it in the
// application object (CHCRApp::SetStartSeam) before start-up.
class CPX3StartSeam : public CHCRStartSeam {
public:
    CUIManagerSeam* CreateUIManager() override;

protected:
    CCanvasPresetInfo* CurrentCanvasSettings() override;
};
