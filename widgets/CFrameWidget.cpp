/*
 * Splits the widget area between m_bodyRegion, painted in m_colour, and m_frameRegion, painted in
 * m_frameColour. AddFrameRect and RemoveFrameRect subtract a rectangle from one region and add it
 * to the other; keeping the two apart matters because a translucent pixel lying in both would be
 * blended twice. Draw sends each region through FillRegion to the inherited FillWithWriter. Both
 * regions start empty, so the body shows only after something such as RebuildImage or
 * ClearFrameRects has filled its region from the current size.
 */
#include <widgets/CFrameWidget.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCStream.h>
#include <foundation/vCString.h>
#include <widgets/CWidgetFactory.h>
#include <widgets/WidgetChunks.h>

#include <algorithm>

namespace {

// Rectangles that do not meet give an inverted result: right edge 10 against left edge 20 yields
// left 20, right 10. Callers must test it with IsEmptyRect before use, as FillRegion does.
vCRect IntersectRects(const vCRect& a, const vCRect& b)
{
    return { std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
        std::min(a.bottom, b.bottom) };
}

} // namespace

CFrameWidget::CFrameWidget()
{
    SetType(kType);
}

CFrameWidget::~CFrameWidget() = default;

CFrameWidget* CFrameWidget::CreateFromRes(uint32_t id, vCStream* stream, const vCResIndex* index)
{
    return NewWidgetFromRes<CFrameWidget>(id, stream, index);
}

CFrameWidget* CFrameWidget::CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    return NewWidgetFromResByName<CFrameWidget>(name, stream, index);
}

// The first failed fill ends the loop; rectangles painted before it stay painted.
int32_t CFrameWidget::FillRegion(CImage* image, const CRegion& region, const vCRect& clip, uint32_t painted)
{
    for (int32_t i = 0; i < region.GetCount(); ++i) {
        vCRect part = IntersectRects(region.GetRect(i), clip);
        if (CRegion::IsEmptyRect(part))
            continue;
        int32_t result = FillWithWriter(image, part, painted);
        if (result != kResultOK)
            return result;
    }
    return kResultOK;
}

int32_t CFrameWidget::Draw(const vCRect& clip, CImage* image, uint32_t opacity)
{
    if (opacity == 0)
        return kResultOK;
    // For example, 0x80FF0000 at opacity 127 is painted with alpha 64, while the oblt flag would
    // make it 255.
    uint32_t body = PaintedColour(m_colour, opacity, m_obltFlag);
    uint32_t frame = PaintedColour(m_frameColour, opacity, m_obltFlag);
    if (CPixel::A(body) != 0) {
        int32_t result = FillRegion(image, m_bodyRegion, clip, body);
        if (result != kResultOK)
            return result;
    }
    if (CPixel::A(frame) != 0)
        return FillRegion(image, m_frameRegion, clip, frame);
    return kResultOK;
}

int32_t CFrameWidget::RebuildImage()
{
    m_bodyRegion.MakeEmpty();
    int32_t result = m_bodyRegion.AddRect({ 0, 0, GetWidth(), GetHeight() });
    if (result != kResultOK)
        return result;
    if (m_clearFramesOnRebuild) {
        m_frameRegion.MakeEmpty();
        return kResultOK;
    }
    // The kept frames are not clipped to the new size; they are only cut out of the body.
    return m_bodyRegion.SubtractRegion(m_frameRegion);
}

int32_t CFrameWidget::ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder)
{
    if (tag != 'frcl')
        return CCoWidget::ParseChunk(tag, data, holder);
    if (!data)
        return kResultBadArgument;
    uint32_t colour = 0;
    int32_t result = WidgetChunks::ReadValue(data, colour);
    if (result != kResultOK) {
        LogError(kResultReadFailure, vCString(u"FrameWidget frcl."));
        return result;
    }
    // Stored only after a complete read, so a short chunk leaves the previous colour.
    m_frameColour = colour;
    return kResultOK;
}

void CFrameWidget::SetFrameColour(const uint32_t& colour, int32_t updateNow)
{
    m_frameColour = colour;
    (void)InvalidateSelf(updateNow); // an area the dirty region cannot take is repainted by the next full draw
}

uint32_t CFrameWidget::GetFrameColour() const
{
    return m_frameColour;
}

void CFrameWidget::SetClearFramesOnRebuild(int32_t flag)
{
    // Takes effect at the next RebuildImage; the present regions are not touched.
    m_clearFramesOnRebuild = flag;
}

int32_t CFrameWidget::AddFrameRect(const vCRect& rect, int32_t updateNow)
{
    // The body gives up the rectangle first; if that fails, the frame region is left as it was.
    int32_t result = m_bodyRegion.SubtractRect(rect);
    if (result == kResultOK)
        result = m_frameRegion.AddRect(rect);
    if (result != kResultOK)
        return result;
    return InvalidateRect(rect, updateNow);
}

int32_t CFrameWidget::RemoveFrameRect(const vCRect& rect, int32_t updateNow)
{
    int32_t result = m_frameRegion.SubtractRect(rect);
    if (result == kResultOK)
        result = m_bodyRegion.AddRect(rect);
    if (result != kResultOK)
        return result;
    return InvalidateRect(rect, updateNow);
}

int32_t CFrameWidget::ClearFrameRects(int32_t updateNow)
{
    m_bodyRegion.MakeEmpty();
    int32_t result = m_bodyRegion.AddRect({ 0, 0, GetWidth(), GetHeight() });
    if (result != kResultOK)
        return result;
    // Emptied only once the body covers the area, so a failed AddRect keeps the frames.
    m_frameRegion.MakeEmpty();
    return InvalidateSelf(updateNow);
}
