/*
 * Keeps a title, an image and a background per control state and shows the current ones through
 * three subviews. Setters store into the slot of their state and call Refresh, and a state change
 * calls it too, so the subviews follow both. Refresh picks each value through ForState, which
 * handles the fallback to the normal state.
 */
#include <ui/views/CButton.h>

#include <ui/views/CImageView.h>
#include <ui/views/CLabel.h>

#include <foundation/Verify.h>
#include <foundation/vCMemory.h>

namespace {

// The enumerators run from 0 to 3 and index the four-element arrays directly, so a new state needs
// larger arrays.
size_t Index(ControlState state)
{
    return static_cast<size_t>(state);
}

bool HasTitle(const vCString& title)
{
    return !title.IsEmpty();
}

bool HasImage(const ViewImage& image)
{
    return image != nullptr;
}

} // namespace

CButton::CButton()
    : m_background(PXNew<CImageView>())
    , m_image(PXNew<CImageView>())
    , m_title(PXNew<CLabel>())
{
    SetType(kType);
    VERIFY(m_background && m_image && m_title && "out of memory making a button");
    // The order of adding sets the stacking: background first, then image, then title over both.
    AddSubview(m_background);
    AddSubview(m_image);
    AddSubview(m_title);
    m_image->SetContentMode(ContentMode::Centre);
    m_title->SetAlignment(TextAlignment::Centre);
}

// With only a normal title set, a highlighted button finds slot 1 empty and returns slot 0. When
// slot 0 is empty as well, the caller gets that empty value, so the result is a valid reference
// either way.
template<typename T> const T& CButton::ForState(const T (&values)[4], bool (*present)(const T&)) const
{
    const T& own = values[Index(State())];
    return present(own) ? own : values[Index(ControlState::Normal)];
}

void CButton::SetTitle(const vCString& title, ControlState state)
{
    m_titles[Index(state)] = title;
    Refresh();
}

void CButton::SetImage(ViewImage image, ControlState state)
{
    m_images[Index(state)] = std::move(image);
    Refresh();
}

void CButton::SetBackgroundImage(ViewImage image, ControlState state)
{
    m_backgrounds[Index(state)] = std::move(image);
    Refresh();
}

const vCString& CButton::CurrentTitle() const
{
    return ForState(m_titles, &HasTitle);
}

const ViewImage& CButton::CurrentImage() const
{
    return ForState(m_images, &HasImage);
}

const ViewImage& CButton::CurrentBackgroundImage() const
{
    return ForState(m_backgrounds, &HasImage);
}

void CButton::LayoutSubviews()
{
    // Each part gets the full bounds; centring is left to the image's content mode and the label's
    // alignment.
    for (CView* part :
        { static_cast<CView*>(m_background), static_cast<CView*>(m_image), static_cast<CView*>(m_title) })
        part->SetFrame(Bounds());
}

void CButton::StateChanged()
{
    Refresh();
    CControl::StateChanged();
}

void CButton::Refresh()
{
    m_background->SetImage(CurrentBackgroundImage());
    m_image->SetImage(CurrentImage());
    // Setting a label's text measures and lays it out again, so an unchanged title is skipped.
    if (!(m_title->Text() == CurrentTitle()))
        m_title->SetText(CurrentTitle());
}

void CButton::ApplyLayoutText(const vCString& text)
{
    SetTitle(text, ControlState::Normal);
}
