/*
 * Draws a one-pixel bevel by blending up to four straight lines into the locked part of the
 * target, and keeps a colour and a pattern for each edge. Setters pass through SetEdges, which
 * spreads one value over the edges chosen by a mask, and then notify the owner through OnChanged.
 * Render compares the locked area with m_bounds to decide which edges it touches, so UpdateBounds
 * has to run after the owner's size changes and before drawing.
 */
#include <widgets/CWidgetEffectBorder.h>

#include <foundation/ResultCode.h>
#include <imaging/PixelHooks.h>
#include <widgets/CWidget.h>
#include <widgets/EffectPixels.h>

using namespace EffectPixels;

namespace {

// Stores value into each of the four edge fields whose bit is in mask.
void SetEdges(uint32_t mask, uint32_t value, uint32_t& top, uint32_t& bottom, uint32_t& left, uint32_t& right)
{
    // The tests are independent, so bits combine: mask 5 stores into top and left, and mask 0
    // stores nothing.
    if (mask & CWidgetEffectBorder::kTop)
        top = value;
    if (mask & CWidgetEffectBorder::kBottom)
        bottom = value;
    if (mask & CWidgetEffectBorder::kLeft)
        left = value;
    if (mask & CWidgetEffectBorder::kRight)
        right = value;
}

} // namespace

CWidgetEffectBorder::CWidgetEffectBorder() = default;
CWidgetEffectBorder::~CWidgetEffectBorder() = default;

uint32_t CWidgetEffectBorder::GetType() const
{
    return kType;
}

int32_t CWidgetEffectBorder::UpdateBounds()
{
    // TakeOwnerFrame does the work here by setting m_bounds, from which Render finds the right and
    // bottom edges.
    const auto [w, h] = TakeOwnerFrame();
    if (w <= 0)
        return kResultOK;
    return kResultOK;
}

int32_t CWidgetEffectBorder::UpdateBoundsForImage(CImage*)
{
    return UpdateBounds();
}

int32_t CWidgetEffectBorder::SetWidth(float width, int32_t redraw)
{
    m_width = width;
    return OnChanged(redraw);
}

float CWidgetEffectBorder::GetWidth() const
{
    return m_width;
}

int32_t CWidgetEffectBorder::SetEdgePattern(uint32_t mask, uint32_t pattern, int32_t redraw)
{
    // The order must stay top, bottom, left, right as in SetEdges; all four are references of the
    // same type, so the compiler would accept a swap.
    SetEdges(mask, pattern, m_topPattern, m_bottomPattern, m_leftPattern, m_rightPattern);
    return OnChanged(redraw);
}

int32_t CWidgetEffectBorder::SetEdgeColour(uint32_t mask, uint32_t colour, int32_t redraw)
{
    SetEdges(mask, colour, m_topColour, m_bottomColour, m_leftColour, m_rightColour);
    return OnChanged(redraw);
}

int32_t CWidgetEffectBorder::SetLightColour(uint32_t colour, int32_t redraw)
{
    // One call with both bits stores the two edges together and notifies the owner once.
    return SetEdgeColour(kTop | kLeft, colour, redraw);
}

int32_t CWidgetEffectBorder::SetDarkColour(uint32_t colour, int32_t redraw)
{
    return SetEdgeColour(kBottom | kRight, colour, redraw);
}

uint32_t CWidgetEffectBorder::GetEdgeColour(uint32_t edge) const
{
    // Matches whole values rather than testing bits, so a combined mask such as 5 falls to the
    // default.
    switch (edge) {
    case kTop:
        return m_topColour;
    case kBottom:
        return m_bottomColour;
    case kLeft:
        return m_leftColour;
    case kRight:
        return m_rightColour;
    default:
        return 0;
    }
}

uint32_t CWidgetEffectBorder::GetEdgePattern(uint32_t edge) const
{
    switch (edge) {
    case kTop:
        return m_topPattern;
    case kBottom:
        return m_bottomPattern;
    case kLeft:
        return m_leftPattern;
    case kRight:
        return m_rightPattern;
    default:
        return 0;
    }
}

int32_t CWidgetEffectBorder::Render(const vCRect& area, CImage* target, uint32_t opacity)
{
    if (opacity == 0)
        return kResultOK;
    LocalNav nav(target, area);
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    const int32_t w = nav.Width();
    const int32_t h = nav.Height();
    // An empty area has no last row or column; without this return, h - 1 and w - 1 could become
    // -1 below.
    if (w <= 0 || h <= 0)
        return kResultOK;
    // Each edge is drawn only when the locked part of the area reaches it, so an area split into pieces
    // draws every edge pixel once; colours are scaled by the opacity and blended through the hook.
    const bool left = nav.X0 == 0;
    const bool top = nav.Y0 == 0;
    // For bounds 0, 0, 100, 20 and a locked part starting at 0, 0 of 50 x 20, 0 + 50 is not 100,
    // so the right edge is left to the piece that ends at 100.
    const bool right = nav.X0 + w == m_bounds.right;
    const bool bottom = nav.Y0 + h == m_bounds.bottom;
    if (left) {
        const uint32_t c = ScaleByOpacity(m_leftColour, opacity);
        for (int32_t y = 0; y < h; ++y)
            PixelBlendHook(&nav.Row(y)[0], &c);
    }
    if (top) {
        const uint32_t c = ScaleByOpacity(m_topColour, opacity);
        uint32_t* row = nav.Row(0);
        for (int32_t x = 0; x < w; ++x)
            PixelBlendHook(&row[x], &c);
    }
    if (right) {
        const uint32_t c = ScaleByOpacity(m_rightColour, opacity);
        // Column w - 1 of the locked part is the frame's last column only because right holds.
        for (int32_t y = 0; y < h; ++y)
            PixelBlendHook(&nav.Row(y)[w - 1], &c);
    }
    if (bottom) {
        const uint32_t c = ScaleByOpacity(m_bottomColour, opacity);
        uint32_t* row = nav.Row(h - 1);
        for (int32_t x = 0; x < w; ++x)
            PixelBlendHook(&row[x], &c);
    }
    return kResultOK;
}
