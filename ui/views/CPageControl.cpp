/*
 * Keeps a page count and a current page clamped to it, draws the dots and turns a tap into a
 * one-page step. Both number setters go through SetCurrentPage, which asks for the redraw; only
 * EndTracking sends an action.
 */
#include <ui/views/CPageControl.h>

#include <foundation/ResultCode.h>

#include <algorithm>

CPageControl::CPageControl()
{
    SetType(kType);
}

void CPageControl::SetNumberOfPages(int32_t pages)
{
    m_pages = std::max(0, pages);
    // Clamps the current page to the new count: with page 4 current, a count of 3 gives page 2.
    SetCurrentPage(m_current);
    UpdateHidden();
}

void CPageControl::SetCurrentPage(int32_t page)
{
    m_current = std::clamp(page, 0, std::max(0, m_pages - 1));
    SetNeedsDisplay();
}

void CPageControl::SetHidesForSinglePage(bool hides)
{
    m_hidesForSinglePage = hides;
    UpdateHidden();
}

void CPageControl::UpdateHidden()
{
    SetHidden(m_hidesForSinglePage && m_pages <= 1);
}

void CPageControl::EndTracking(vCPoint point, bool inside)
{
    if (!inside || !RectContains(Bounds(), point))
        return;
    const int32_t before = m_current;
    SetCurrentPage(point.x * 2 >= Bounds().Width() ? m_current + 1 : m_current - 1);
    // On the first or last page the clamp can undo the step, and then nothing is sent.
    if (m_current != before)
        SendActions(kControlValueChanged);
}

int32_t CPageControl::DrawContent(const vCRect& clip, CImage* image, uint32_t opacity)
{
    // 6-point dots 10 points apart, centred.
    const vCRect b = Bounds();
    // The last dot has no gap after it: 3 pages take 38 points, so a width of 100 starts them at
    // 31.
    const int32_t first = (b.Width() - (m_pages * 16 - 10)) / 2;
    for (int32_t i = 0; i < m_pages; ++i) {
        const uint32_t colour = i == m_current ? 0xFFFFFFFFu : 0x80808080u;
        if (int32_t result
            = FillLocal(image, clip, MakeRect(first + i * 16, b.Height() / 2 - 3, 6, 6), colour, opacity))
            return result;
    }
    return kResultOK;
}
