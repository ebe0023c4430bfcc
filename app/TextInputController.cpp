/*
 * Runs a one-line text dialog from opening to its answer. ShowTextInputDialog fills a heap-made
 * controller, adds its view to the main view and gives the field the focus; KeyDown and Paste then
 * edit m_text at m_caret and ask for a redraw, and DrawPanel lays the panel out afresh from the
 * current strings. Losing the focus leads through textEditEnd and the delayed fadeAnimationDidStop
 * to the callback and the controller's deletion. PresentedSlot holds the controller that
 * GetPresented hands out.
 */
#include <app/TextInputController.h>

#include <app/VantorMainViewBase.h>
#include <foundation/vCMemory.h>
#include <host/HostGraphics.h>
#include <host/HostKeys.h>
#include <host/HostRunLoop.h>
#include <host/HostScreen.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage8.h>
#include <widgets/CTextRenderer.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

constexpr host::Color kTextColour { 0, 0, 0, 1 };
constexpr host::Color kFieldColour { 1, 1, 1, 1 };
constexpr host::Color kFieldBorder { 0.6f, 0.6f, 0.6f, 1 };

// Points to pixels on the main screen (1 without one): labels are laid out at the pixel size they are
// shown at, so they are as sharp as the screen allows.
float ScreenScale()
{
    std::optional<host::Screen> screen = host::MainScreen();
    // Callers divide by this value, so a scale of zero or less is replaced by 1.
    return screen && screen->scale > 0 ? screen->scale : 1.0f;
}

// A text's coverage laid out by the toolkit's text renderer, and its size in points.
struct Label {
    CImage8 coverage { 1, 1 };
    float width { 0 };
    float height { 0 };
    bool drawn { false };
};

// The interface font at points on a screen of the scale, in pixels.
void SetLabelSize(CTextRenderer& renderer, float points, float scale)
{
    // 15 points at scale 2 give 30 pixels; the floor of 1 keeps a tiny size from rounding to 0.
    renderer.m_pixelSize = std::max(1, CTextRenderer::RoundHalfAway(static_cast<double>(points * scale)));
}

// Lays the text out into the label; an empty text, or one the renderer cannot draw (no font), leaves it
// undrawn and without size.
void RenderLabel(const vCString& text, float points, float scale, Label& out)
{
    if (text.IsEmpty())
        return;
    CTextRenderer renderer;
    SetLabelSize(renderer, points, scale);
    if (renderer.DrawText(text, &out.coverage, 1) != 0 || out.coverage.Width() < 1 || out.coverage.Height() < 1)
        return;
    // Back from pixels to points: coverage 60 pixels wide at scale 2 is 30 points, which the
    // screen shows as 60 pixels again.
    out.width = static_cast<float>(out.coverage.Width()) / scale;
    out.height = static_cast<float>(out.coverage.Height()) / scale;
    out.drawn = true;
}

// Puts a point coordinate on the pixel grid, so the coverage lands pixel for pixel.
float Snap(float value, float scale)
{
    // For example 10.3 points at scale 2 is 20.6 pixels, rounded to 21, so 10.5 points.
    return std::round(value * scale) / scale;
}

// The label's coverage in the fill colour with its top-left corner at (x, y) points.
void DrawLabel(host::GraphicsContext& gc, Label& label, float x, float y, float scale)
{
    if (!label.drawn)
        return;
    CImNav8 nav(&label.coverage);
    if (!nav.IsLocked())
        return;
    // The mask borrows the rows that nav gives access to, so nav has to stay alive until DrawImage
    // has returned.
    host::ImageData mask { nav.RowAddress(0), nav.Width(), nav.Height(), nav.RowBytes(), host::PixelFormat::Alpha8 };
    gc.SetFillColor(kTextColour);
    gc.DrawImage(mask, { Snap(x, scale), Snap(y, scale), label.width, label.height });
}

// Returns a reference, so callers both read the slot and assign to it.
TextInputController*& PresentedSlot()
{
    static TextInputController* presented = nullptr;
    return presented;
}

// The caller's two further words of the last dialog opened.
PXMsgWord gDialogWord1 = 0;
PXMsgWord gDialogWord2 = 0;

} // namespace

// The owner holds this view as a member, so a bare pointer back to it is enough.
TextInputController::Panel::Panel(TextInputController* owner, const host::Rect& frame)
    : host::View(frame)
    , m_owner(owner)
{
}

void TextInputController::Panel::Draw(host::GraphicsContext& gc, const host::Rect&)
{
    m_owner->DrawPanel(gc);
}

// The panel is handed this before the later members are constructed; its constructor only stores
// the pointer, so it must not start using the owner there.
TextInputController::TextInputController(host::RunLoop* loop)
    : m_view(this, host::Rect { 0, 0, kPanelWidth, kPanelHeight })
    , m_loop(loop)
{
    m_view.SetBackgroundColor({ 0.93f, 0.93f, 0.93f, 1.0f });
}

TextInputController::~TextInputController()
{
    // The delayed fade call captures this, so it must not stay queued once the controller is gone.
    if (m_loop)
        m_loop->CancelPreviousPerformRequests(this);
    // Another dialog may have taken the slot by now, for instance one opened from the callback, so
    // only the controller's own entry is cleared.
    if (PresentedSlot() == this)
        PresentedSlot() = nullptr;
}

void TextInputController::BecomeFirstResponder()
{
    m_firstResponder = true;
    m_caret = m_text.Length();
    m_view.SetNeedsDisplay();
}

// Finds the start of the character that ends at position. With "a" followed by a surrogate pair
// (units 0, 1, 2), position 3 gives 1, and position 1 gives 0. A lone half counts as one
// character.
int32_t TextInputController::CharacterBefore(int32_t position) const
{
    if (position <= 0)
        return 0;
    const std::u16string_view units = m_text.View();
    int32_t before = position - 1;
    if (before > 0 && units[static_cast<size_t>(before)] >= 0xDC00 && units[static_cast<size_t>(before)] <= 0xDFFF
        && units[static_cast<size_t>(before - 1)] >= 0xD800 && units[static_cast<size_t>(before - 1)] <= 0xDBFF)
        --before;
    return before;
}

// The mirror of CharacterBefore: with the same three units, position 1 gives 3. At or past the end
// it returns the length.
int32_t TextInputController::CharacterAfter(int32_t position) const
{
    const int32_t length = m_text.Length();
    if (position >= length)
        return length;
    const std::u16string_view units = m_text.View();
    int32_t after = position + 1;
    if (after < length && units[static_cast<size_t>(position)] >= 0xD800
        && units[static_cast<size_t>(position)] <= 0xDBFF && units[static_cast<size_t>(after)] >= 0xDC00
        && units[static_cast<size_t>(after)] <= 0xDFFF)
        ++after;
    return after;
}

int32_t TextInputController::KeyDown(int32_t key)
{
    if (!m_firstResponder)
        return 0;
    // The text may have been set from outside since the last key.
    m_caret = std::clamp(m_caret, 0, m_text.Length());
    switch (key) {
    case host::keys::kReturn:
    case host::keys::kEnter:
        // Without a run loop this call deletes the controller before it returns, so no member may
        // be touched afterwards.
        textFieldShouldReturn();
        return 1;
    case host::keys::kBackspace: {
        // At the start of the text from equals the caret, so the count to delete is 0; kDelete at
        // the end of the text works out the same way.
        const int32_t from = CharacterBefore(m_caret);
        m_text.Delete(from, m_caret - from);
        m_caret = from;
        break;
    }
    case host::keys::kDelete:
        m_text.Delete(m_caret, CharacterAfter(m_caret) - m_caret);
        break;
    case host::keys::kLeft:
    case host::keys::kUp:
        m_caret = CharacterBefore(m_caret);
        break;
    case host::keys::kRight:
    case host::keys::kDown:
        m_caret = CharacterAfter(m_caret);
        break;
    case host::keys::kHome:
    case host::keys::kPageUp:
        m_caret = 0;
        break;
    case host::keys::kEnd:
    case host::keys::kPageDown:
        m_caret = m_text.Length();
        break;
    default: {
        // Characters: printable ASCII and everything from 128 up (a pair's halves arrive one by one).
        const bool character = (key >= 32 && key <= 126) || (key >= 128 && key <= 0xFFFF);
        if (!character)
            return 0;
        // The number pad has digits only.
        if (m_keyboardType == kKeyboardNumberPad && (key < '0' || key > '9'))
            return 1;
        // A failed insertion leaves the caret where it was, since there is no new unit to step
        // over; the key still counts as taken.
        if (m_text.InsertChar(static_cast<char16_t>(key), m_caret) != 0)
            return 1;
        ++m_caret;
        break;
    }
    }
    m_view.SetNeedsDisplay();
    return 1;
}

int32_t TextInputController::Paste(const vCString& text)
{
    if (!m_firstResponder)
        return 0;
    m_caret = std::clamp(m_caret, 0, m_text.Length());
    if (m_keyboardType == kKeyboardNumberPad) {
        // The whole text is checked before anything is inserted, so "12a" on the number pad
        // inserts nothing rather than "12".
        for (char16_t unit : text.View()) {
            if (unit < u'0' || unit > u'9')
                return 1;
        }
    }
    // Out of memory the text stays as it was.
    if (text.IsEmpty() || m_text.InsertString(text, m_caret) != 0)
        return 1;
    m_caret += text.Length();
    m_view.SetNeedsDisplay();
    return 1;
}

host::Rect TextInputController::FieldRect()
{
    const float scale = ScreenScale();
    float left = kMargin, right = kPanelWidth - kMargin;
    if (!m_prefix.IsEmpty()) {
        CTextRenderer renderer;
        SetLabelSize(renderer, kLabelSize, scale);
        const int32_t width = renderer.MeasureText(m_prefix);
        // A prefix 120 pixels wide at scale 2 moves left from 16 to 16 + 60 + 8 = 84.
        left += static_cast<float>(width) / scale + kGap;
    }
    if (!m_postfix.IsEmpty()) {
        CTextRenderer renderer;
        SetLabelSize(renderer, kLabelSize, scale);
        const int32_t width = renderer.MeasureText(m_postfix);
        right -= static_cast<float>(width) / scale + kGap;
    }
    // Labels too wide for the panel leave the field at least a third of it.
    const float least = kPanelWidth / 3;
    // The least width is 480 / 3 = 160, so left can be at most 480 - 16 - 160 = 304. When only the
    // postfix is too wide, left stays at 16 and right becomes 176.
    if (right - left < least) {
        left = std::min(left, kPanelWidth - kMargin - least);
        right = left + least;
    }
    return { left, kFieldTop, right - left, kFieldHeight };
}

void TextInputController::DrawPanel(host::GraphicsContext& gc)
{
    const float scale = ScreenScale();
    const host::Rect field = FieldRect();

    Label title;
    RenderLabel(m_title, kTitleSize, scale, title);
    // An undrawn label has size 0, so the centring sums stay valid and DrawLabel skips it.
    DrawLabel(gc, title, (kPanelWidth - title.width) / 2, (kFieldTop - title.height) / 2, scale);

    Label prefix;
    RenderLabel(m_prefix, kLabelSize, scale, prefix);
    DrawLabel(gc, prefix, kMargin, field.y + (field.height - prefix.height) / 2, scale);
    Label postfix;
    RenderLabel(m_postfix, kLabelSize, scale, postfix);
    DrawLabel(gc, postfix, field.x + field.width + kGap, field.y + (field.height - postfix.height) / 2, scale);

    // The field: a white box with a one-pixel border.
    const float pixel = 1 / scale;
    gc.SetFillColor(kFieldBorder);
    // The border is what still shows of this full rectangle once the smaller white one covers it.
    gc.FillRect(field);
    gc.SetFillColor(kFieldColour);
    gc.FillRect({ field.x + pixel, field.y + pixel, field.width - 2 * pixel, field.height - 2 * pixel });

    // The text scrolled so the caret stays inside the field.
    CTextRenderer renderer;
    SetLabelSize(renderer, kLabelSize, scale);
    float caretX = 0;
    const int32_t length = m_text.Length();
    // Clamped here too, because textEdit() lets the string change without moving the caret, and
    // the caret indexes offsets below.
    const int32_t caret = std::clamp(m_caret, 0, length);
    if (length > 0) {
        // One entry more than there are units, because a caret at the end reads offsets[length].
        std::vector<int32_t> offsets(static_cast<size_t>(length) + 1, 0);
        if (renderer.GetCharOffsets(m_text, offsets.data()) == 0)
            caretX = static_cast<float>(offsets[static_cast<size_t>(caret)]) / scale;
    }
    const float room = field.width - 2 * kFieldInset;
    // With a field 448 wide, room is 436; a caret at 500 scrolls by 64 and so sits at the right
    // inset. A shorter text does not scroll.
    const float scroll = std::max(0.0f, caretX - room);
    const float textX = field.x + kFieldInset - scroll;
    Label text;
    RenderLabel(m_text, kLabelSize, scale, text);
    // An empty text has no height of its own, so the caret gets 1.2 times the font size: 30 pixels
    // at scale 2 give 18 points.
    const float lineHeight = text.drawn ? text.height : static_cast<float>(renderer.m_pixelSize) * 1.2f / scale;
    const float textY = field.y + (field.height - lineHeight) / 2;
    // The clip keeps scrolled text off the border and the labels; Restore below has to balance
    // this Save.
    gc.Save();
    gc.ClipToRect({ field.x + pixel, field.y + pixel, field.width - 2 * pixel, field.height - 2 * pixel });
    DrawLabel(gc, text, textX, textY, scale);
    if (m_firstResponder) {
        gc.SetFillColor(kTextColour);
        gc.FillRect(
            { Snap(textX + caretX, scale), Snap(textY, scale), std::max(pixel, 1.0f), Snap(lineHeight, scale) });
    }
    gc.Restore();
}

void TextInputController::ResignFirstResponder()
{
    if (!m_firstResponder)
        return;
    // Cleared before textEditEnd, which may delete the controller.
    m_firstResponder = false;
    textEditEnd();
}

void TextInputController::setCallback(TextInputCallback callback, void* handler, uint32_t id)
{
    m_tProc = callback;
    m_pHandler = handler;
    m_nID = id;
}

bool TextInputController::textFieldShouldReturn()
{
    ResignFirstResponder();
    return false;
}

void TextInputController::textEditEnd()
{
    if (m_ending)
        return;
    m_ending = true;
    // Repeated for direct callers of textEditEnd: with the flag down, KeyDown and Paste refuse
    // input during the fade.
    m_firstResponder = false;
    m_view.SetNeedsDisplay();
    m_view.RemoveFromSuperview();
    m_view.SetTransform(host::Affine::Scaling(kFadeScale, kFadeScale));
    // The request is filed under this, which is the key the destructor cancels by.
    if (m_loop)
        m_loop->PerformAfterDelay(this, kFadeSeconds, [this] { fadeAnimationDidStop(); });
    else
        fadeAnimationDidStop();
}

void TextInputController::fadeAnimationDidStop()
{
    m_view.SetTransform(host::Affine::Identity());
    vCString text = m_text;
    // Emptied before the callback, so that the callback can open a new dialog and have it
    // registered.
    if (PresentedSlot() == this)
        PresentedSlot() = nullptr;
    if (m_tProc)
        m_tProc(m_pHandler, m_nID, &text);
    // Must stay the last statement, as no member exists after it.
    PXDelete(this);
}

TextInputController* TextInputController::GetPresented()
{
    return PresentedSlot();
}

void ShowTextInputDialog(const vCString* title, const vCString* prefix, const vCString* text, const vCString* postfix,
    int32_t numeric, TextInputCallback callback, void* handler, uint32_t id, PXMsgWord extra1, PXMsgWord extra2)
{
    VantorMainViewBase* main = GetMainViewController();
    if (!main)
        return;
    VantorView* mainView = main->GetView();
    auto* controller = PXNew<TextInputController>(mainView->GetRunLoop());
    if (!controller)
        return;
    // Stored only once a controller exists, so a failed opening leaves the previous words in
    // place.
    gDialogWord1 = extra1;
    gDialogWord2 = extra2;
    PresentedSlot() = controller;
    host::View* view = controller->GetView();
    const host::Rect bounds = mainView->Bounds();
    view->SetCenter({ bounds.x + bounds.width / 2, bounds.y + bounds.height / 2 });
    mainView->AddSubview(view);
    if (title)
        controller->labelTitle() = *title;
    if (prefix)
        controller->labelPrefixText() = *prefix;
    if (text)
        controller->textEdit() = *text;
    if (postfix)
        controller->labelPostfixText() = *postfix;
    controller->setCallback(callback, handler, id);
    controller->SetKeyboardType(
        numeric != 0 ? TextInputController::kKeyboardNumberPad : TextInputController::kKeyboardDefault);
    // Comes after the text is set, because it places the caret at the text's current end.
    controller->BecomeFirstResponder();
}
