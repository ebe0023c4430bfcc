#pragma once

#include <foundation/vCBaseObject.h>
#include <foundation/vCString.h>

#include <cstdint>

class vCFPath;
class vCFTypeList;

// The framework's file dialogs. This platform has none: both runs choose nothing and return 0, so code
// that asks the user for a path when a reference is empty is told that nothing was chosen.
// Threads: main thread. Created as a local by the code that asks.
class vCFileDlg : public vCBaseObject {
public:
    vCFileDlg() = default;
    virtual ~vCFileDlg() = default;

    // Lets the user choose a file to open; path holds the starting choice and receives the chosen one.
    // 0, the text unchanged.
    [[nodiscard]] int32_t RunOpen(vCString& path, const vCFTypeList* filter);
    // Lets the user choose where to save; 0, the path unchanged.
    [[nodiscard]] int32_t RunSave(vCFPath& path, const vCFTypeList* filter);

private:
    int32_t m_nWord1 { 0 }; // kept for platforms with dialogs; unused here
    int32_t m_nWord2 { 0 };
};
