#pragma once

#include <ui/views/CControl.h>

#include <foundation/vCString.h>

class CImageView;
class CLabel;

// A push button: a title, an image and a background image for each state, falling back to the normal
// state's where a state has none. The background fills the bounds, the image sits centred, the title is
// centred over them. Taps arrive as touch-up-inside actions.
// Threads: main thread only. Ownership: as every view; owns its parts (subviews) and shares its images.
class CButton : public CControl {
public:
    static constexpr uint32_t kType = 'butn';
    CButton();

    void SetTitle(const vCString& title, ControlState state);
    void SetImage(ViewImage image, ControlState state);
    void SetBackgroundImage(ViewImage image, ControlState state);
    // What the current state shows.
    const vCString& CurrentTitle() const;
    const ViewImage& CurrentImage() const;
    const ViewImage& CurrentBackgroundImage() const;
    CLabel* TitleLabel() const { return m_title; }

    void LayoutSubviews() override;

protected:
    void StateChanged() override;
    void ApplyLayoutText(const vCString& text) override;

private:
    template<typename T> const T& ForState(const T (&values)[4], bool (*present)(const T&)) const;
    void Refresh();

    vCString m_titles[4];
    ViewImage m_images[4];
    ViewImage m_backgrounds[4];
    CImageView* m_background { nullptr };
    CImageView* m_image { nullptr };
    CLabel* m_title { nullptr };
};
