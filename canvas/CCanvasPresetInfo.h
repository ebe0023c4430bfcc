#pragma once

#include <foundation/vCString.h>

#include <cstdint>

class CImage8;
struct CColouredPaperInfo;

// The paper settings record of canvas presets, new paintings and message 0xFF001006, between the
// backbone, the layer manager and a paint layer: the canvas paper's colour, opacity 0..255, scale and
// depth, shine and reflect, the compositor's lighting switch, the paper's name, its grain image and
// its coloured paper. Plain record; the grain and the coloured paper are not owned by it.
struct CCanvasPresetInfo {
    uint32_t nColour { 0xFFFFFFFAu };
    int32_t nOpacity { 255 };
    float fScale { 0.5f };
    float fDepth { 0.5f };
    float fShine { 0.3f };
    float fReflect { 0.0f };
    int32_t nCompositorFlag { 1 };
    vCString sName;
    CImage8* pGrain { nullptr };
    CColouredPaperInfo* pPaperInfo { nullptr };
};

// The document description that travels with the document messages (new, save, open, export): the
// painting's size, the paper record a new painting is made from (the default record when none), the
// name shown to the user, the document file's absolute path, the resolution in dots per inch with its
// unit selector, and the view-state flag (non-zero: the saved view rotation is applied on opening and
// the previews are left out of a save). The backbone keeps one for the open document; requests carry
// their own. Plain record; the paper record is not owned by it.
struct CProjectInfo {
    // The name a description has before any document gave it one.
    static constexpr const char16_t* kNoName = u"%%%";

    int32_t nWidth { 800 };
    int32_t nHeight { 600 };
    CCanvasPresetInfo* pCanvasSettings { nullptr };
    vCString sName { kNoName };
    vCString sPath {};
    // A new painting's image to trace (a full path); empty for none.
    vCString sTracingImagePath {};
    float fResolution { 72.0f };
    uint32_t nUnits { 0 };
    uint32_t nViewState { 0 };
};
