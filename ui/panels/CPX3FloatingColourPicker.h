#pragma once

#include <foundation/vCArray.h>
#include <imaging/ColourModels.h>
#include <ui/panels/CPX3ColourPickerSupport.h>
#include <ui/panels/CPX3PaneBase.h>

#include <cstdint>

class CCoWidget;
class CImage;
class CImageBase;
class CImWidget;
class CPX2Control;
class CXFormWidget;

// The colour picker that opens under the finger (pane 122200): a hue ring over 0.8 of a circle (hue 0
// at the angle fraction 0.1 from straight down, growing toward the right), a lightness/saturation
// diamond inside it, a marker on each and two swatches: the start colour (pressing it reverts) and the
// picked colour (pressing it closes the picker). Every change of the picked colour is broadcast at once
// (ResourceIds::kMsgColourFromInterface); hiding commits it to the owner, or to the interface manager,
// which hands it to the backbone as the current colour.
// Threads: main thread only.
// Ownership: as every pane; it owns its controls. Its drags' remembered points live in the picker (one
// per drag handler), so every picker starts clean.
class CPX3FloatingColourPicker : public CPX3PaneBase {
public:
    static constexpr int32_t kPaneId = 122200;
    static constexpr uint32_t kSkinPicture = 122201;
    static constexpr uint32_t kRingId = 122210;
    static constexpr uint32_t kDiamondId = 122212;
    static constexpr uint32_t kStartSwatchId = 122230;
    static constexpr uint32_t kNewSwatchId = 122231;
    // The swatches take every pointer and gesture message kind.
    static constexpr uint32_t kSwatchMask = 888;

    explicit CPX3FloatingColourPicker(CPX3UIManager* manager);
    ~CPX3FloatingColourPicker() override;

    int32_t OnWidgetsCreated(int32_t a3, int32_t a4) override;
    int32_t ApplyPaneStyle() override { return 0; }
    int32_t OnPaneMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    // Takes the start colour (the one given by SetStartColour, else the backbone's current colour),
    // places the picker under the pointer, shows it on both swatches and places the markers. 0.
    int32_t OnShow(int32_t a1, int32_t a2, int32_t a3, int32_t a4) override;
    // With a3 and a4 both 0 commits the picked colour; always broadcasts kMsgColourPickerHidden. 0.
    int32_t OnHide(int32_t animate, int32_t a2, int32_t a3, int32_t a4) override;
    int32_t OnShown() override { return 0; }
    void OnFadeComplete() override;

    virtual int32_t OnPickerControlHeld(PXMsgWord control, PXMsgWord data, PXMsgWord extra);
    virtual int32_t OnPickerControlPointer(PXMsgWord control, PXMsgWord data, PXMsgWord extra);
    virtual int32_t OnPickerControlReleased(PXMsgWord control, PXMsgWord data, PXMsgWord extra);
    virtual int32_t OnPickerControlRightUp(PXMsgWord control, PXMsgWord data, PXMsgWord extra);

    // The colour the next show starts from: six floats R, G, B, H, L, S (copied; null forgets it). The
    // command's parameter cannot travel through the pane's 32-bit show arguments, so whoever opens the
    // picker with a colour hands it here first.
    void SetStartColour(const float* rgbhls);

    // The hue of a point of the ring (ring pixels): with c = 120 s, a = atan2(x - c, y - c) / 2 pi, its
    // fractional part f in 0..1 and h = fmod((f - 0.1) / 0.8, 1) made non-negative.
    static float HueAtRingPoint(double x, double y, float scale);
    // Alpha of a thin ring (see CDiamondPicker::BuildDiscMask, which it shares). 0 or 5.
    static int32_t ApplyRingAlpha(CImageBase* image, float outer, float inner);

    // --- State. ---
    const CColourFloats& GetStartColour() const { return m_start; }
    const CColourFloats& GetPickedColour() const { return m_picked; }
    CImWidget* GetRing() const { return m_pRing; }
    CImWidget* GetDiamond() const { return m_pDiamond; }
    CCoWidget* GetStartSwatch() const { return m_pStartSwatch; }
    CCoWidget* GetNewSwatch() const { return m_pNewSwatch; }
    CImWidget* GetDiamondMarker() const { return m_pDiamondMarker; }
    CXFormWidget* GetHueMarker() const { return m_pHueMarker; }
    int32_t GetControlCount() const { return m_controls.GetCount(); }
    CPX2Control* GetControl(int32_t index) const { return m_controls[index]; }

private:
    void PaintRing();
    void DrawDiamondShape();
    void RecolourDiamond(int32_t redraw);
    void PlaceMarkers(int32_t redraw);
    [[nodiscard]] int32_t MakeDiamondMarker();
    [[nodiscard]] int32_t MakeHueMarker();
    void BindControls();
    void ShowPicked(int32_t redraw);
    void Broadcast();
    void RingDrag(vCPoint point, int32_t kind);
    void DiamondDrag(vCPoint point, int32_t kind);
    // Steps 1 and 2 of both drags: false when the event is to be ignored.
    static bool NextPoint(ColourPicker::DragState& state, vCPoint point, int32_t kind);

    vCArray<CPX2Control*> m_controls;
    CImWidget* m_pDiamond { nullptr };
    CImWidget* m_pRing { nullptr };
    CCoWidget* m_pStartSwatch { nullptr };
    CCoWidget* m_pNewSwatch { nullptr };
    CImWidget* m_pDiamondMarker { nullptr };
    CXFormWidget* m_pHueMarker { nullptr };
    CColourFloats m_start { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f };
    CColourFloats m_picked { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f };
    bool m_hasPendingStart { false };
    float m_pendingStart[6] {};
    ColourPicker::DragState m_ringDrag;
    ColourPicker::DragState m_diamondDrag;
};
