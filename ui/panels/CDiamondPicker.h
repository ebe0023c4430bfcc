#pragma once

#include <foundation/vCCmdTarget.h>
#include <foundation/vCGeometry.h>

#include <cstdint>

class CImageBase;
class CImWidget;
class CMaskWidget;
class CTxWidget;
class CWidget;
class CXFormWidget;

// The tint/tone picker of the pod colour picker's mode 6: a hue ring (inside a grey bezel) around a
// diamond whose horizontal axis is lightness (black at the left corner, white at the right) and whose
// vertical axis is saturation (full at the top, grey at the bottom), a marker on the diamond and a grey
// triangular hue pointer that turns around the ring. It is no pane: it builds its widgets inside a
// parent widget, colours them pixel by pixel, takes their touches and sends the picked colour (to its
// owner as ResourceIds::kMsgDiamondColour, or without one to the backbone as its current colour). While
// automatic trace colour is on its ring and diamond are greyed and a cover on the diamond offers to
// turn it off.
// Threads: main thread only.
// Ownership: owned by its pod picker; the widgets belong to the widget tree once the container is in
// the parent (they go with it).
class CDiamondPicker : public vCCmdTarget {
public:
    // The ring's outer and inner diameters and the diamond's size as fractions of the picker's size.
    static constexpr float kRingOuter = 12.0f / 13.0f;
    static constexpr float kRingInner = 9.0f / 13.0f;
    static constexpr float kDiamondSize = 17.0f / 26.0f;
    // The cover's text widget.
    static constexpr uint32_t kCoverId = 122250;
    // The grey of ring and diamond while the cover is on.
    static constexpr uint32_t kCoverGrey = 0xE6E6E6u;

    CDiamondPicker() = default;
    ~CDiamondPicker() override = default;
    CDiamondPicker(const CDiamondPicker&) = delete;
    CDiamondPicker& operator=(const CDiamondPicker&) = delete;

    // Builds what is missing inside parent over rect; a non-null owner replaces the stored one. 0; 6
    // without a parent; 5 when a widget or effect cannot be made; the toolkit's result when sizing,
    // placing or adding fails (the widget made in that step is deleted).
    [[nodiscard]] virtual int32_t Create(CWidget* parent, const vCRect& rect, vCCmdTarget* owner);
    void SetVisible(int32_t visible);
    void SetAutoTraceCover(int32_t on, int32_t redraw);
    // 0, 24 when the ring image cannot be locked, 0 without a ring.
    int32_t DrawHueRing(int32_t redraw);
    // 0; 0 without diamond or container.
    int32_t DrawToneDiamond(float hue, int32_t redraw);
    // Moves marker and hue pointer while the container is visible and stores the colour. 0.
    int32_t PlaceMarkers(float hue, float lightness, float saturation, int32_t redraw);
    // Maps a touch of one of its widgets (widget pixels) and sends the colour.
    void TrackPoint(CWidget* widget, vCPoint point);

    // The pointer hook of bezel, hue ring and diamond: kind 0 press, 1 move, 2 release.
    static int32_t OnPointerHook(void* context, CWidget* widget, intptr_t* handled, vCPoint point, int32_t kind);
    // Alpha of a ring between the outer and inner fractions of the image's size, anti-aliased over one
    // pixel: the pixel of an 8-bit image, the alpha byte of a 32-bit one. 0, 6 for another depth, 5 when
    // the image cannot be locked.
    static int32_t BuildDiscMask(CImageBase* image, float outer, float inner);

    // --- State. ---
    CWidget* GetContainer() const { return m_pContainer; }
    CMaskWidget* GetBezel() const { return m_pBezel; }
    CImWidget* GetHueRing() const { return m_pHueRing; }
    CImWidget* GetDiamond() const { return m_pDiamond; }
    CImWidget* GetMarker() const { return m_pMarker; }
    CXFormWidget* GetHuePointer() const { return m_pHuePointer; }
    CTxWidget* GetCover() const { return m_pCover; }
    int32_t IsCoverOn() const { return m_coverOn; }
    float GetHue() const { return m_hue; }
    float GetLightness() const { return m_lightness; }
    float GetSaturation() const { return m_saturation; }
    vCCmdTarget* GetPickerOwner() const { return m_pOwner; }
    // The distance from the diamond's centre to its corners.
    float DiamondRadius() const;

private:
    [[nodiscard]] int32_t MakeContainer(const vCRect& rect);
    [[nodiscard]] int32_t MakeBezel(int32_t rs);
    [[nodiscard]] int32_t MakeHueRing(int32_t rs);
    [[nodiscard]] int32_t MakeDiamond(int32_t rs);
    [[nodiscard]] int32_t MakeMarker(int32_t rs);
    [[nodiscard]] int32_t MakeHuePointer(const vCRect& rect, int32_t rs);
    void MakeCover();
    // Makes the widgets a picker widget that takes touches: gesture messages, the pointer hook and the
    // hit threshold 128.
    void TakeTouches(CWidget* widget);
    void SendColour(float hue, float lightness, float saturation);

    vCCmdTarget* m_pOwner { nullptr };
    CWidget* m_pParent { nullptr };
    CWidget* m_pContainer { nullptr };
    CMaskWidget* m_pBezel { nullptr };
    CImWidget* m_pHueRing { nullptr };
    CImWidget* m_pDiamond { nullptr };
    CImWidget* m_pMarker { nullptr };
    CXFormWidget* m_pHuePointer { nullptr };
    float m_ringOuter { kRingOuter };
    float m_ringInner { kRingInner };
    float m_diamondSize { kDiamondSize };
    float m_hue { 0.0f };
    float m_lightness { 0.0f };
    float m_saturation { 0.0f };
    int32_t m_coverOn { 0 };
    CTxWidget* m_pCover { nullptr };
};
