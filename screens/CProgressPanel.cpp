/*
 * Draws a small box with a title above a bar that fills with a fraction from 0 to 1. ShowIn resets
 * the title and the fraction, centres the box in its parent and brings it to the front.
 * SetFraction then changes only the bar. The title is turned into a coverage mask lazily, at the
 * first draw after ShowIn or after a change of screen scale, and later draws use the mask again.
 * The bar's geometry comes from TrackRect, which the fill, the title's placing and the dirty area
 * all share.
 */
#include <screens/CProgressPanel.h>

#include <host/HostGraphics.h>
#include <host/HostScreen.h>
#include <imaging/CImNav8.h>
#include <widgets/CTextRenderer.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr float kMargin = 18;
constexpr float kTitleSize = 15;
constexpr float kTrackHeight = 12;
constexpr host::Color kTextColour { 0, 0, 0, 1 };

// Points to pixels on the main screen (1 without one): the title is laid out at the pixel size it is
// shown at.
float ScreenScale()
{
    std::optional<host::Screen> screen = host::MainScreen();
    return screen && screen->scale > 0 ? screen->scale : 1.0f;
}

float Snap(float value, float scale)
{
    // Rounds to the nearest whole pixel and goes back to points: 10.3 at scale 2 gives 20.6, then
    // 21, then 10.5.
    return std::round(value * scale) / scale;
}

} // namespace

CProgressPanel::CProgressPanel()
    : host::View(host::Rect { 0, 0, kWidth, kHeight })
{
    SetBackgroundColor(kPanelColour);
    SetUserInteractionEnabled(false);
}

void CProgressPanel::ShowIn(host::View& parent, const vCString& title)
{
    m_title = title;
    m_fraction = 0;
    m_titleScale = 0; // laid out again at the next draw
    const host::Rect area = parent.Bounds();
    SetFrame({ Snap(area.x + (area.width - kWidth) / 2, 1), Snap(area.y + (area.height - kHeight) / 2, 1), kWidth,
        kHeight });
    if (Superview() != &parent) {
        RemoveFromSuperview();
        (void)parent.AddSubview(this); // a view not yet in a hierarchy is always taken
    }
    parent.BringSubviewToFront(this);
    SetNeedsDisplay();
}

void CProgressPanel::Hide()
{
    RemoveFromSuperview();
}

void CProgressPanel::SetFraction(float fraction)
{
    const float held = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
    // An unchanged fraction costs no redraw, so a caller may report as often as it likes.
    if (held == m_fraction)
        return;
    m_fraction = held;
    SetNeedsDisplayInRect(TrackRect());
}

host::Rect CProgressPanel::TrackRect() const
{
    return { kMargin, kHeight - kMargin - kTrackHeight, kWidth - 2 * kMargin, kTrackHeight };
}

host::Rect CProgressPanel::FilledRect() const
{
    const host::Rect track = TrackRect();
    const float inset = 1;
    // The inset keeps the one-point outline visible around the fill. The track is 324 wide, so a
    // fraction of 0.5 fills (324 - 2) * 0.5 = 161 points from x = 19.
    return { track.x + inset, track.y + inset, (track.width - 2 * inset) * m_fraction, track.height - 2 * inset };
}

void CProgressPanel::RenderTitle()
{
    const float scale = ScreenScale();
    if (m_titleScale == scale)
        return;
    // The scale is noted before the attempt, so a title that is empty or fails to draw is not
    // tried again at each draw; ShowIn's zero or a new scale starts it afresh.
    m_titleScale = scale;
    m_titleDrawn = false;
    m_titleWidth = m_titleHeight = 0;
    if (m_title.IsEmpty())
        return;
    CTextRenderer renderer;
    renderer.m_pixelSize = std::max(1, CTextRenderer::RoundHalfAway(static_cast<double>(kTitleSize * scale)));
    // A title the renderer cannot draw (no font) leaves the panel with its bar only.
    if (renderer.DrawText(m_title, &m_titleCoverage, 1) != 0 || m_titleCoverage.Width() < 1
        || m_titleCoverage.Height() < 1)
        return;
    m_titleWidth = static_cast<float>(m_titleCoverage.Width()) / scale;
    m_titleHeight = static_cast<float>(m_titleCoverage.Height()) / scale;
    m_titleDrawn = true;
}

void CProgressPanel::Draw(host::GraphicsContext& gc, const host::Rect&)
{
    RenderTitle();
    if (m_titleDrawn) {
        CImNav8 nav(&m_titleCoverage);
        if (nav.IsLocked()) {
            const host::ImageData mask { nav.RowAddress(0), nav.Width(), nav.Height(), nav.RowBytes(),
                host::PixelFormat::Alpha8 };
            const float top = (TrackRect().y - m_titleHeight) / 2;
            // The capped width serves the centring only. A title wider than 324 points starts at
            // the left margin at its full size, and the clip cuts its right end.
            const float width = std::min(m_titleWidth, kWidth - 2 * kMargin);
            gc.Save();
            gc.ClipToRect({ kMargin, 0, kWidth - 2 * kMargin, kHeight });
            gc.SetFillColor(kTextColour);
            gc.DrawImage(mask,
                { Snap(kMargin + (kWidth - 2 * kMargin - width) / 2, m_titleScale), Snap(top, m_titleScale),
                    m_titleWidth, m_titleHeight });
            gc.Restore();
        }
    }
    gc.SetFillColor(kTrackColour);
    gc.FillRect(TrackRect());
    gc.SetFillColor(kPanelColour);
    const host::Rect track = TrackRect();
    // Painting the inside in the panel's colour leaves a one-point frame of the track's colour.
    gc.FillRect({ track.x + 1, track.y + 1, track.width - 2, track.height - 2 });
    if (m_fraction > 0) {
        gc.SetFillColor(kFillColour);
        gc.FillRect(FilledRect());
    }
}
