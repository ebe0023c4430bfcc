#pragma once

#include <foundation/vCString.h>
#include <host/HostView.h>
#include <imaging/CImage8.h>

// The panel a long operation shows over the painting while its progress reporter is shown: a small grey
// box in the look of the text dialog, with the reporter's title above a bar filled to its fraction. It
// never takes a touch (the fingers are not delivered during the operation anyway).
// The owner puts it in front of the display's views when the reporter shows (ShowIn), feeds it the
// fractions and takes it away at the end; each change marks only the panel dirty, so a frame presented
// meanwhile redraws the panel over the picture the window last showed.
// Threads: main thread only. Ownership: a member of whoever shows progress (the program's view layer).
class CProgressPanel : public host::View {
public:
    static constexpr float kWidth = 360;
    static constexpr float kHeight = 84;

    CProgressPanel();

    // Centres the panel in parent and puts it in front of its other views, with the title and the bar
    // empty.
    void ShowIn(host::View& parent, const vCString& title);
    // Takes the panel away (nothing when it is not shown).
    void Hide();
    bool IsShown() const { return Superview() != nullptr; }

    // The fraction the bar shows, held to 0..1 (a fraction that is not a number shows as 0).
    void SetFraction(float fraction);
    float GetFraction() const { return m_fraction; }
    const vCString& GetTitle() const { return m_title; }
    // The bar's track and its filled part, in the panel's points.
    host::Rect TrackRect() const;
    host::Rect FilledRect() const;

    void Draw(host::GraphicsContext& gc, const host::Rect& dirty) override;

    // The colours of the box, the track and the fill.
    static constexpr host::Color kPanelColour { 0.93f, 0.93f, 0.93f, 1 };
    static constexpr host::Color kTrackColour { 0.6f, 0.6f, 0.6f, 1 };
    static constexpr host::Color kFillColour { 0.16f, 0.42f, 0.82f, 1 };

private:
    void RenderTitle();

    vCString m_title;
    float m_fraction { 0 };
    // The title's coverage at the scale it was laid out for, and its size in points.
    CImage8 m_titleCoverage { 1, 1 };
    float m_titleWidth { 0 };
    float m_titleHeight { 0 };
    float m_titleScale { 0 };
    bool m_titleDrawn { false };
};
