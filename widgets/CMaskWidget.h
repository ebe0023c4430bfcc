#pragma once

#include <widgets/CCoWidget.h>

#include <cstdint>

class CImage8;
class vCImageList8;

// A widget that paints its colour through an 8-bit mask: each mask byte scales the colour's alpha at its
// pixel, so one mask shows in any colour, at any opacity, through any blend mode. The text widget
// derives from it and draws its text into the mask.
// FIXME: this is the part the text widget needs (the mask, drawing, rebuilding, sizing to the mask, the
// reader's holder and tags); mask lists, compressed masks, copied masks and effects shaped by the mask
// belong to the full mask widget, which replaces this one.
// Threads: main thread only, like every widget; nothing locks.
// Ownership: as CWidget; the widget owns its mask unless the mask is pooled.
class CMaskWidget : public CCoWidget {
public:
    static constexpr uint32_t kType = 'mkwg';

    // What the mask widget's block collects: the mask or mask list named, the list index and the flags.
    class CMaskWidgetDataHolder : public CWidgetDataHolder {
    public:
        int32_t index { 0 };
        vCString maskName;
        vCString maskListName;
        int32_t shared { 0 };
        int32_t sizeToMask { 0 };
        int32_t compress { 0 };
    };

    CMaskWidget();
    ~CMaskWidget() override;

    static CMaskWidget* CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index);

    // Draws the colour through the mask (without a mask, as a colour widget).
    // Formula per pixel, mask byte m, colour c, opacity o: a1 = top byte of (c >> 8) x (m + 1);
    // a = top byte of a1 x ((o + 1) << 16); a = 0 leaves the pixel; mode 0 copies c with alpha a1 when
    // a = 255, else hands c to the alpha pixel writer with a; other modes blend (top = c with alpha a).
    int32_t Draw(const vCRect& clip, CImage* image, uint32_t opacity) override;
    // 1 at opacity threshold 0; 0 without a mask or outside it; else the mask byte against the threshold.
    int32_t HitTest(vCPoint point) override;
    // Gives the mask the widget's size (made when missing, 5 without pixels) and fills it (FillMask).
    int32_t RebuildImage() override;
    int32_t ReadData(vCStream* stream) override;
    int32_t ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder) override;

    // SetSize to the mask's size; 0 without a mask.
    virtual int32_t SizeToMask(int32_t updateNow);
    // Takes the mask (the old one deleted unless pooled), then sizes the widget to it when asked.
    virtual int32_t SetMask(CImage8* mask, int32_t sizeToMask, int32_t updateNow);
    // FIXME: mask lists come with the full mask widget; here they are refused with 6.
    virtual int32_t SetMaskList(vCImageList8* list);
    virtual int32_t SelectMask(int32_t index, int32_t sizeToMask, int32_t updateNow);
    virtual int32_t SelectNextMask(int32_t sizeToMask, int32_t updateNow);
    // Fills the whole mask with the colour's alpha; 0 without a mask, 5 without pixels.
    virtual int32_t FillMask();
    CImage8* GetMask() const { return m_mask; }
    // RebuildEffects (its error returned), then InvalidateAll.
    virtual int32_t Refresh(int32_t updateNow);
    // RebuildEffects, then InvalidateExtent; the first error is returned.
    int32_t RefreshEffects(int32_t updateNow);

protected:
    // Deletes the mask unless a pool owns it, and forgets it.
    void ReleaseMask();

    CImage8* m_mask { nullptr };
    vCImageList8* m_maskList { nullptr };
    int32_t m_copyMasks { 0 };
};
