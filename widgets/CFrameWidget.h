#pragma once

#include <imaging/CRegion.h>
#include <widgets/CCoWidget.h>

#include <cstdint>

// A colour widget that splits its area into two complementary regions: frame rectangles painted in
// the frame colour and the body (the rest of the area) painted in the widget's colour. Rebuilding
// after a resize makes the body the whole area again and, unless told otherwise, drops the frame
// rectangles. The blend mode is not used. Its data chunk: 'frcl' (the frame colour).
// Threads: main thread only; nothing locks.
// Ownership: as CWidget; the widget owns both regions.
class CFrameWidget : public CCoWidget {
public:
    static constexpr uint32_t kType = 'fmwg';

    // Type 'fmwg', opaque black frames, empty regions, frames cleared on rebuild.
    CFrameWidget();
    ~CFrameWidget() override;

    // Allocate a CFrameWidget, load it from its 'fmwg' chunk by id or name and return it; null (the widget
    // deleted) when the load fails. The widget factory creates 'fmwg' children through the second one.
    static CFrameWidget* CreateFromRes(uint32_t id, vCStream* stream, const vCResIndex* index);
    static CFrameWidget* CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index);

    // The body region in the widget's colour, then the frame region in the frame colour, both at the
    // painted alpha and clipped to clip. 0, or 5 when the image yields no pixels.
    [[nodiscard]] int32_t Draw(const vCRect& clip, CImage* image, uint32_t opacity) override;
    // The body becomes the whole area; the frames are dropped, or, when frames are kept, cut out of
    // the body again. 0 or the first region error.
    [[nodiscard]] int32_t RebuildImage() override;
    [[nodiscard]] int32_t ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder) override;

    // Stores the colour (no comparison) and invalidates the widget.
    virtual void SetFrameColour(const uint32_t& colour, int32_t updateNow);
    virtual uint32_t GetFrameColour() const;
    virtual void SetClearFramesOnRebuild(int32_t flag);
    // Moves rect (local space) from the body to the frames and invalidates it. 0, or the region's
    // error (nothing invalidated).
    [[nodiscard]] virtual int32_t AddFrameRect(const vCRect& rect, int32_t updateNow);
    // Moves rect from the frames back to the body and invalidates it. 0 or the region's error.
    [[nodiscard]] virtual int32_t RemoveFrameRect(const vCRect& rect, int32_t updateNow);
    // The body becomes the whole area and the frames are emptied; then the widget is invalidated.
    [[nodiscard]] virtual int32_t ClearFrameRects(int32_t updateNow);

    const CRegion& GetFrameRegion() const { return m_frameRegion; }
    const CRegion& GetBodyRegion() const { return m_bodyRegion; }
    int32_t GetClearFramesOnRebuild() const { return m_clearFramesOnRebuild; }

private:
    // Paints every rectangle of region that meets clip with an already painted colour.
    [[nodiscard]] static int32_t FillRegion(CImage* image, const CRegion& region, const vCRect& clip, uint32_t painted);

    uint32_t m_frameColour { 0xFF000000u };
    CRegion m_frameRegion;
    CRegion m_bodyRegion;
    int32_t m_clearFramesOnRebuild { 1 };
};
