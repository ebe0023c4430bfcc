#pragma once

#include <foundation/CPixel.h>
#include <widgets/CWidget.h>

#include <cstdint>

class CImage8;
class vCStream;

// A widget that fills its area with one colour, at the opacity it is drawn with, either through the
// process-wide pixel writer (blend mode 0) or through one of the blend modes 1..27. It is the base of
// every drawing widget class, which inherit its colour, blend mode, hit test and shape mask.
// Its data chunks: 'colr' (the colour) and the effect chunks 'brde', 'shad', 'ctot', 'glow', 'grdf';
// any other tag goes to the plain widget's parser.
// Threads: main thread only, like every widget; nothing locks.
// Ownership: as CWidget (owned by its parent, or by whoever created it while detached).
class CCoWidget : public CWidget {
public:
    static constexpr uint32_t kType = 'cowg';
    static constexpr uint32_t kBlendModeLast = 27;

    // A plain widget with type 'cowg', opaque white, blend mode 0.
    CCoWidget();
    ~CCoWidget() override;

    // Allocate a CCoWidget, load it from its 'cowg' chunk by id or name and return it; null (the widget
    // deleted) when the load fails. The widget factory creates 'cowg' children through the second one.
    static CCoWidget* CreateFromRes(uint32_t id, vCStream* stream, const vCResIndex* index);
    static CCoWidget* CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index);

    // The colour painted for a stored colour at an opacity 0..255 (larger values count as 255): with
    // the oblt flag the colour made opaque; otherwise its alpha becomes the top byte of
    // ((colour >> 8) x (opacity + 1)).
    static uint32_t PaintedColour(uint32_t colour, uint32_t opacity, int32_t obltFlag);

    // Fills clip (local space) with the painted colour through the blend mode (a mode without a blend
    // procedure draws as mode 0). 0, or 5 when the image yields no pixels.
    [[nodiscard]] int32_t Draw(const vCRect& clip, CImage* image, uint32_t opacity) override;
    // 1 when the opacity is at least the opacity threshold (the opct word), whatever the point.
    int32_t HitTest(vCPoint point) override;

    // Fills the part of an uncompressed 8-bit mask covered by the widget with 255 (oblt flag set) or
    // the colour's alpha. 0, also for a mask without pixels or a compressed one (nothing written);
    // 5 when its pixels cannot be locked.
    [[nodiscard]] virtual int32_t FillShapeMask(CImage8* mask);

    // Applies one data chunk whose tag has been read; the payload starts at the stream's position.
    // 0 or a result code.
    [[nodiscard]] int32_t ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder) override;

    // Stores a different colour and invalidates the widget; updateNow then redraws through the root.
    virtual void SetColour(const uint32_t& colour, int32_t updateNow);
    virtual uint32_t GetColour() const;
    virtual uint32_t GetBlendMode() const;
    // As SetColour; 0. A mode above 27 is refused with 6 and changes nothing.
    [[nodiscard]] virtual int32_t SetBlendMode(uint32_t mode, int32_t updateNow);

protected:
    // Invalidates the widget's own area (0, 0, width, height).
    [[nodiscard]] int32_t InvalidateSelf(int32_t updateNow);
    // Fills area (local space) of image with an already painted colour: opaque colours replace the
    // pixels, others go through the process-wide pixel writer. 0, or 5 without pixels.
    [[nodiscard]] static int32_t FillWithWriter(CImage* image, const vCRect& area, uint32_t painted);

    uint32_t m_colour { 0xFFFFFFFFu };
    uint32_t m_blendMode { 0 };
};
