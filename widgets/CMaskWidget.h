#pragma once

#include <widgets/CCoWidget.h>

#include <cstdint>

class CImage8;
class vCImageList8;

// Paints its colour through an 8-bit mask: each mask byte scales the colour's alpha at that pixel, so
// one mask resource shows in any colour, at any opacity and through any blend mode. The mask comes
// from a resource (optionally shared through the application's image pool), from one entry of an 8-bit
// image list, or from code, and may be kept compressed (drawn and hit-tested from its run-length form).
// It mirrors the image widget operation for operation. Without a mask it draws like a colour widget.
// Its data chunks: 'imag' mask name, 'imls' mask-list name, 'imlx' index, 'imsh' shared, 'stim' size to
// mask, 'imcm' compress; the rest go to the colour widget's parser.
// Threads: main thread only, like every widget.
// Ownership: the widget owns its mask and list unless they are pooled.
class CMaskWidget : public CCoWidget {
public:
    static constexpr uint32_t kType = 'mkwg';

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

    // a1 = top byte of (colour >> 8) x (m + 1), a = (a1 x (opacity + 1)) >> 8; mode 0 through the pixel
    // writer (copied at a = 255), other modes through their blend procedure. The oblt flag fills the
    // opaque colour; without a mask as the colour widget.
    [[nodiscard]] int32_t Draw(const vCRect& clip, CImage* image, uint32_t opacity) override;
    int32_t HitTest(vCPoint point) override;
    [[nodiscard]] int32_t FillShapeMask(CImage8* mask) override;
    // Hands the effect a temporary image of the colour with the mask as its alpha.
    [[nodiscard]] int32_t OnEffectChanged(CWidgetEffectBase* effect, int32_t redraw) override;
    // Makes the mask match the widget's size (a private copy of a pooled mask) and fills it.
    [[nodiscard]] int32_t RebuildImage() override;
    [[nodiscard]] int32_t ReadData(vCStream* stream) override;
    [[nodiscard]] int32_t ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder) override;

    [[nodiscard]] virtual int32_t SizeToMask(int32_t updateNow);
    [[nodiscard]] virtual int32_t SetMask(CImage8* mask, int32_t sizeToMask, int32_t updateNow);
    [[nodiscard]] virtual int32_t SetMaskList(vCImageList8* list);
    [[nodiscard]] virtual int32_t SelectMask(int32_t index, int32_t sizeToMask, int32_t updateNow);
    [[nodiscard]] virtual int32_t SelectNextMask(int32_t sizeToMask, int32_t updateNow);
    // Fills the mask with the colour's alpha byte; 0 without a mask, 5 without pixels.
    [[nodiscard]] virtual int32_t FillMask();
    [[nodiscard]] virtual int32_t CompressMask();
    [[nodiscard]] virtual int32_t DecompressMask();
    virtual CImage8* GetMask() const;
    // The list's current index, 0 without a list.
    virtual int32_t GetMaskIndex() const;
    virtual vCImageList8* GetMaskList() const;
    virtual int32_t GetCopyMasks() const;
    virtual void SetCopyMasks(int32_t flag);
    virtual int32_t IsMaskCompressed() const;
    [[nodiscard]] virtual int32_t Refresh(int32_t updateNow);

protected:
    // Deletes the mask unless a pool owns it, and forgets it.
    void ReleaseMask();

    CImage8* m_mask { nullptr };
    vCImageList8* m_maskList { nullptr };
    int32_t m_copyMasks { 0 };

private:
    [[nodiscard]] int32_t LoadNamedMask(const CMaskWidgetDataHolder& holder, vCStream* stream);
};
