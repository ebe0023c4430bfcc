#pragma once

#include <screens/PXiPhone_PodPicker.h>

#include <foundation/vCGeometry.h>
#include <foundation/vCString.h>

#include <cstdint>
#include <string>

class CLabel;
class CPX3UIManager;
class PXiPhone_ColourPip;
class PXiPhone_ColourSwatch;
class PXiPhone_HPickerView;
class PXiPhone_LSPickerView;
class vCStream;

// The colour picker: the panel the painting screen lays over the canvas from its colour pod. It sets the
// engine's current colour in the hue-lightness-saturation model: a hue ring around a square of lightness
// (across) and saturation (up), the current colour's pip, the pip of the colour current when the panel
// was last prepared, a pip that follows a finger dragging a colour, ten swatches showing the first ten
// entries of the global swatch list, H, L and S labels in per cent, and the two controls that switch the
// automatic colour pick from the tracing image off (tag 700) and on (tag 701), shown only while the
// painting has a tracing image. The panel reads the colour when it is prepared and writes every change
// straight back: the engine's colour is the only state that matters.
//
// Colours: HLS records (x hue in turns, y lightness, z saturation) and RGB records (x red, y green, z
// blue; x = -1 an empty swatch), each 0..1, as the backbone's colour messages carry them. Every engine
// value goes through the interface manager as a question (answer 0: it answered) or a notice, with the
// manager as sender. Without a manager touches change nothing and the panel shows white.
//
// Layout tags the code relies on: 400 the square, 401 the ring, 402 the panel's body (a pod drag
// released there neither acts nor closes the panel), 500 to 509 the swatches, 600 the old colour's pip
// (a pod drag released on it acts on it), 700 and 701 the automatic pick's controls. A pod drag
// released on the colour pod itself counts as a tap (the platform reports moves that do not move): the
// panel stays. The panel's own view passes touches on its empty parts on to the canvas behind it.
//
// Threads: main thread only. Ownership: the painting screen's view, once added to it; the interface
// manager is not owned and outlives it; the panel owns its views (and the square its image).
class PXiPhone_ColourPicker : public PXiPhone_PodPicker {
public:
    static constexpr int32_t kSquareTag = 400;
    static constexpr int32_t kRingTag = 401;
    static constexpr int32_t kKeepOpenTag = 402;
    static constexpr int32_t kOldPipTag = 600;
    static constexpr int32_t kAutoOffTag = 700;
    static constexpr int32_t kAutoOnTag = 701;
    static constexpr int32_t kSwatchCount = 10;

    // manager: the interface manager (null: touches change nothing). scale: the images' pixels per point.
    PXiPhone_ColourPicker(CPX3UIManager* manager, float scale);
    // A panel with its layout loaded (from layout, or the bundle's "ColourPicker.vrf" without one), or
    // null when the layout cannot be read (told to the painter). An incomplete layout is told and the
    // panel made all the same: each part works without the others.
    static PXiPhone_ColourPicker* Make(CPX3UIManager* manager, float scale, vCStream* layout = nullptr);

    // --- What the painting screen and its colour pod call. ---
    void PrepareForShow(bool hasToolbar, int32_t toolbarHeight) override;
    void PodTouchesMoved(vCPoint windowPoint) override;
    void PodTouchesEnded(vCPoint windowPoint) override;
    void SetHideOnDragEnd(bool hide) override { m_hideOnDragEnd = hide; }
    bool HideOnDragEnd() const { return m_hideOnDragEnd; }

    // --- The panel's operations. ---
    // Refreshes the labels, the square, the ring and the current pip.
    void colourChanged(const C3RPoint& hls);
    void updateHLSLabels(const C3RPoint& hls);
    // Shows the control for the automatic pick's state while the painting has a tracing image.
    void updateTraceControlsAnimated(bool animated);
    // Switches the automatic pick off (the sender's tag 700) or on (any other tag).
    void autoColourStateSelected(const CView& sender);
    // Fades the panel out.
    void closePane();

    // --- Engine values through the interface manager. ---
    CPX3UIManager* Manager() const { return m_manager; }
    // A question: data set beforehand by the caller; 0 when the engine answered, 22 without a manager.
    int32_t Ask(uint32_t id, void* data) const;
    // A notice with the value at data; 0, the engine's failure, or 22 without a manager.
    int32_t Tell(uint32_t id, void* data) const;

    // A label's text: prefix, the value (clamped to 0..1, NaN as 0) times 100 rounded half away from
    // zero, and a per-cent sign ("H: 50%").
    static vCString PercentText(const char* prefix, float value);
    // Bytes 0xRRGGBB of an HLS colour (each value clamped to 0..1, NaN as 0), through the shared
    // conversion.
    static uint32_t PackedFromHLS(const C3RPoint& hls);

    // --- The images the pips and swatches draw with (null when missing from the bundle). ---
    const ViewImage& PipAlphaImage() const { return m_imPipAlpha; }
    const ViewImage& DragPipAlphaImage() const { return m_imDragPipAlpha; }
    const ViewImage& SwatchImage() const { return m_imSwatch; }
    const ViewImage& SwatchFullImage() const { return m_imSwatchFull; }
    const ViewImage& SwatchAlphaImage() const { return m_imSwatchAlpha; }
    const std::string& LayoutProblems() const { return m_layoutProblems; }

    // --- The outlets (null when the layout lacks them). ---
    PXiPhone_LSPickerView* lsPicker { nullptr };
    PXiPhone_HPickerView* hPicker { nullptr };
    CView* controlContainer { nullptr };
    PXiPhone_ColourSwatch* swatches[kSwatchCount] {};
    PXiPhone_ColourPip* colourPip { nullptr };
    PXiPhone_ColourPip* oldPip { nullptr };
    PXiPhone_ColourPip* dragPip { nullptr };
    CLabel* labelH { nullptr };
    CLabel* labelL { nullptr };
    CLabel* labelS { nullptr };
    CView* traceOnPane { nullptr };
    CView* traceOffButton { nullptr };

    // The panel's own touches end here: it is no control, and the screen behind it is not its parent.
    void TouchesBegan(vCPoint) override { }
    void TouchesMoved(vCPoint) override { }
    void TouchesEnded(vCPoint) override { }
    void TouchesCancelled(vCPoint) override { }

private:
    bool LoadView(vCStream* layout);
    void ViewDidLoad();
    // The engine's current colour as HLS, or white when it cannot be read.
    C3RPoint CurrentOrWhite() const;

    CPX3UIManager* m_manager;
    float m_scale;
    bool m_hideOnDragEnd { false };
    CView* m_content { nullptr };
    ViewImage m_imPipAlpha;
    ViewImage m_imDragPipAlpha;
    ViewImage m_imSwatch;
    ViewImage m_imSwatchFull;
    ViewImage m_imSwatchAlpha;
    std::string m_layoutProblems;
};
