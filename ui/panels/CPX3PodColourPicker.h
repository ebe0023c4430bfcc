#pragma once

#include <foundation/vCArray.h>
#include <ui/panels/CPX3ColourPickerSupport.h>
#include <ui/panels/CPX3PaneBase.h>

#include <cstdint>
#include <memory>

class CDiamondPicker;
class CImage;
class CImage8;
class CImWidget;
class CMaskWidget;
class CPX2Button;
class CWidgetEffectTexture;
class vCStream;

// The colour area's drawn pixels, those with (r_area - 2)^2 <= d^2 <= width^2, as runs along the rows,
// with each pixel's angle parameter t and radius parameter u = (d - r_area) / (width - r_area) (0 when
// not above 0), worked out once per size: a redraw then takes no square root, arc tangent or distance
// test per pixel and touches only the drawn pixels. For mode 2 (lightness by angle, saturation by radius)
// each pixel also keeps the two ends p and q between which every HLS channel lies at L = t, S = min(u, 1),
// and their bytes: they do not depend on the hue, so a colour change computes only the channel between
// them.
// Threads: main thread only. Owned by its pod picker.
class PodAreaPlan {
public:
    // Pixels x0 <= x < x1 of row y.
    struct Run {
        int32_t y;
        int32_t x0;
        int32_t x1;
    };
    // Works the plan out for an area image w x h with the inner radius r_area (kept when they are the
    // same as last time). False short of memory: the plan is then empty.
    bool Fit(int32_t w, int32_t h, double inner);
    int32_t RunCount() const { return m_runCount; }
    const Run& GetRun(int32_t i) const { return m_runs[static_cast<size_t>(i)]; }
    size_t PixelCount() const { return m_pixelCount; }
    // Per drawn pixel, in the order of the runs.
    const float* T() const { return m_t.get(); }
    const float* U() const { return m_u.get(); }
    const float* P() const { return m_p.get(); }
    const float* Q() const { return m_q.get(); }
    const uint8_t* PByte() const { return m_pByte.get(); }
    const uint8_t* QByte() const { return m_qByte.get(); }

private:
    void Clear();

    int32_t m_w { 0 };
    int32_t m_h { 0 };
    double m_inner { -1.0 };
    int32_t m_runCount { 0 };
    size_t m_pixelCount { 0 };
    std::unique_ptr<Run[]> m_runs;
    std::unique_ptr<float[]> m_t;
    std::unique_ptr<float[]> m_u;
    std::unique_ptr<float[]> m_p;
    std::unique_ptr<float[]> m_q;
    std::unique_ptr<uint8_t[]> m_pByte;
    std::unique_ptr<uint8_t[]> m_qByte;
};

// The colour picker that opens from the colour pod (pane 122300): quarter rings about the pane's
// bottom-right corner: the metallic control (inner quarter disc), the colour area (two colour axes, one
// by angle and one by radius) and the colour ring (the third axis), with a marker on area and ring. The
// picker mode picks the colour model and axes (0 HLS, 1 HSL, 2 LSH, 3 RGB, 4 RBG, 5 BGR); mode 6 shows the
// diamond picker instead. The area can show a custom picker image whose pixels are sampled. While
// automatic trace colour is on and a tracing image exists, the colour widgets hide behind a cover and a
// curved label offers to turn it off.
// CPX3PodColourPicker_Drawing.cpp draws ring, area, markers, metallic wedge and curved labels;
// CPX3PodColourPicker_Touch.cpp turns touches into colours.
// Threads: main thread only.
// Ownership: as every pane; it owns its controls and the diamond picker (its widgets go with the tree).
// The drags' state lives in the pane (one record per drag handler), so a new pane starts clean.
class CPX3PodColourPicker : public CPX3PaneBase {
public:
    static constexpr int32_t kPaneId = 122300;
    static constexpr uint32_t kPanelStateId = 0xFF003E85u;
    static constexpr uint32_t kSkinPicture = 122301;
    static constexpr uint32_t kTintSkinPicture = 122302;
    static constexpr uint32_t kMetallicId = 122315;
    static constexpr uint32_t kAreaId = 122320;
    static constexpr uint32_t kCustomFramePicture = 122321;
    static constexpr uint32_t kAutoTraceLabelId = 122322;
    static constexpr uint32_t kRingId = 122325;
    static constexpr uint32_t kAutoTraceCoverId = 122327;
    static constexpr uint32_t kAreaMarkerId = 122330;
    static constexpr uint32_t kRingMarkerId = 122331;
    static constexpr uint32_t kMetallicLabelId = 'text';
    static constexpr int32_t kTintToneMode = 6;
    static constexpr int32_t kMetallicInnerRadius = 29;

    explicit CPX3PodColourPicker(CPX3UIManager* manager);
    ~CPX3PodColourPicker() override;

    int32_t OnWidgetsCreated(int32_t a3, int32_t a4) override;
    int32_t ApplyPaneStyle() override { return 0; }
    int32_t GetDefaultPosition(vCRPoint* point, int32_t* mode) override;
    int32_t OnPaneMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    int32_t OnShow(int32_t a1, int32_t a2, int32_t a3, int32_t a4) override;
    int32_t OnHide(int32_t, int32_t, int32_t, int32_t) override { return 0; }
    int32_t RefreshContent() override { return OnShow(0, 0, 0, 0); }
    int32_t OnColourMessage(const uint32_t*, int32_t) override { return 0; }
    int32_t AfterWidgetEvent() override { return 0; }

    virtual int32_t OnPickerControlHeld(PXMsgWord control);
    virtual int32_t OnPickerControlPointer(PXMsgWord control, PXMsgWord data);
    virtual int32_t OnPickerControlReleased(PXMsgWord control);
    virtual int32_t OnPickerControlRightUp(PXMsgWord control);

    // Mode 0..6 (another value is refused with 6); clears the custom image. 0 or the failing step's result.
    int32_t SetPickerMode(int32_t mode, int32_t redraw);
    int32_t SetAutoTraceState(int32_t on, int32_t redraw);
    // Reads a custom picker image from the stream (the hardened decoders, within the load budget) and
    // shows it. 6 for a null stream; 0 otherwise: a picture that cannot be read or shown is told to the
    // painter and changes nothing.
    int32_t LoadCustomPickerFromStream(vCStream* stream);
    // Shows the image (resampled to the area's size) over white in the colour area, in mode 2 with the
    // ring as in mode 1. 24 for a null image, 22 without the frame picture, 24 when the frame is not the
    // area's size or a picture cannot be locked, 0 otherwise. A failure leaves the pane as it was.
    int32_t SetCustomPickerImage(CImage* image, int32_t redraw);

    // --- Drawing (CPX3PodColourPicker_Drawing.cpp). ---
    int32_t DrawRing(int32_t redraw);
    int32_t DrawArea(int32_t redraw);
    int32_t PlaceMarkers(int32_t redraw);
    int32_t DrawMetallicControl(float value, int32_t redraw);
    // The steps of DrawMetallicControl: the label's text bent along the wedge's arc into its mask, and
    // the wedge's texture effect, made and attached on first use (null when short of memory).
    int32_t DrawMetallicLabel(float value);
    CWidgetEffectTexture* MetallicTexture();
    // Bends an 8-bit text image along a quarter arc about a point o pixels beyond the mask's bottom-right
    // corner: outer radius outer, band thickness thickness, the text squeezed to squeeze of its length.
    static void BendText(CImage8* text, CImage8* mask, int32_t outer, int32_t thickness, float squeeze, int32_t offset);
    // The label of a metallic value: field 0 of its interface text, a blank, round(v x 100), "%".
    static vCString MetallicLabel(float value);

    // --- State. ---
    int32_t GetPickerMode() const { return m_mode; }
    int32_t HasCustomImage() const { return m_customImage; }
    CDiamondPicker* GetDiamondPicker() const { return m_pDiamond; }
    CWidget* GetMetallic() const { return m_pMetallic; }
    CImWidget* GetArea() const { return m_pArea; }
    CImWidget* GetRing() const { return m_pRing; }
    CWidget* GetAreaMarker() const { return m_pAreaMarker; }
    CWidget* GetRingMarker() const { return m_pRingMarker; }
    CPX2Button* FindControl(uint32_t id) const;
    // The text of the metallic label as last drawn.
    const vCString& GetMetallicText() const { return m_metallicText; }
    // Forgets the drags' state (a new drag starts clean).
    void ResetDrags();

protected:
    // The stand-ins a test may replace: the diamond picker's allocation and the backbone's integer answers.
    virtual CDiamondPicker* NewDiamondPicker();
    virtual int32_t AskBackboneInt(uint32_t id, int32_t start);

private:
    void BindPickerControl(CWidget* widget);
    void BuildAutoTraceLabel(CWidget* label);
    void ShowColourWidgets(int32_t visible);
    void UseSkinPicture(uint32_t id);
    // The mode the drawing and touches use: the picker mode, or 1 while a custom image shows.
    int32_t DrawingMode() const { return m_customImage ? 1 : m_mode; }
    void OnColourChanged();
    // The colour area's pixels by the mode (mode 2, or the modes that do not follow the colour), and
    // their marking for redraw (CPX3PodColourPicker_Drawing.cpp).
    void DrawLightnessArea(CImNav& nav, float hue);
    void DrawFixedArea(CImNav& nav);
    void InvalidateAreaRuns();
    // Drops the references into the widget tree (before the tree goes).
    void ForgetWidgets();
    void DropCustomPicture();

    // --- Touch (CPX3PodColourPicker_Touch.cpp). ---
    int32_t MetallicDrag(vCPoint point, int32_t kind);
    int32_t ColourDrag(ColourPicker::DragState& state, CWidget* widget, vCPoint point, int32_t kind, bool ring);
    int32_t CustomSamplingDrag(vCPoint point, int32_t kind);
    void UpdateFromArea(CColourFloats& colour, double t, double u) const;
    void UpdateFromRing(CColourFloats& colour, double t) const;
    void FeedMagnifier(ColourPicker::DragState& state, int32_t alreadyShown);

    vCArray<CPX2Button*> m_controls;
    CWidget* m_pMetallic { nullptr };
    CImWidget* m_pArea { nullptr };
    CImWidget* m_pRing { nullptr };
    CWidget* m_pAreaMarker { nullptr };
    CWidget* m_pRingMarker { nullptr };
    int32_t m_mode { 2 };
    int32_t m_customImage { 0 };
    CDiamondPicker* m_pDiamond { nullptr };
    // The custom picture as shown (resampled to the area), while the custom-image flag is set: its
    // transparent pixels are not sampled.
    CImage* m_pCustomPicture { nullptr };
    vCString m_metallicText;
    vCPoint m_metallicLast { -1, -1 };
    vCPoint m_customLast { -1, -1 };
    ColourPicker::QuarterGeometry m_ringGeometry;
    PodAreaPlan m_areaPlan;
    ColourPicker::DragState m_areaDrag;
    ColourPicker::DragState m_ringDrag;
};
