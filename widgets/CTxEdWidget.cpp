/*
 * Implements a text field that edits the text of its inner label. An edit takes the label's text,
 * changes a copy, hands it to the base class and then rebuilds m_caretPositions, the x offset of
 * every gap between characters, which caret drawing, pointer hits and scrolling all read. The
 * selection is the span between m_caret and m_anchor, and equal values mean there is none. Caret
 * and selection are painted by inverting pixels already drawn, so a change has to invalidate the
 * old area before the two indexes move and the new area afterwards. Keys, clipboard messages and
 * pointer drags all end in these same steps.
 */
#include <widgets/CTxEdWidget.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemFile.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <widgets/CBackdrop.h>
#include <widgets/CText.h>
#include <widgets/CWidgetFactory.h>
#include <widgets/WidgetChunks.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Each use below tests this for null: without a host, copying and cutting a selection fail with
// kResultNotFound, pasting does nothing, modifier keys read as up and a press starts no drag.
CTextEditHost* gTextEditHost = nullptr;

namespace {

// Every message-mask bit, kMaskKey through kMaskGesture.
constexpr uint32_t kAllMaskBits = 0x3FF;
// The label's text starts this far from the field's left edge.
constexpr float kTextMargin = 2.0f;

int32_t RoundHalf(double value)
{
    return CTextRenderer::RoundHalfAway(value);
}

// Sends the message with the widget's address as its first word, so receivers can tell which field
// it came from. Without an app nothing is sent and the answer is 0.
int32_t Broadcast(uint32_t id, CWidget* sender)
{
    vCAppServices* app = GetGlobalApp();
    return app ? app->BroadcastMessage(id, reinterpret_cast<PXMsgWord>(sender), 0, 0) : 0;
}

// Puts the part of text between caret and anchor on the clipboard: 0 or the host's answer, 2 without
// a host.
int32_t SelectionToClipboard(const vCString& text, int32_t caret, int32_t anchor)
{
    int32_t start = std::min(caret, anchor);
    vCString selected = text.Mid(start, std::max(caret, anchor) - start);
    return gTextEditHost ? gTextEditHost->SetClipboardText(selected) : kResultNotFound;
}

} // namespace

// The label starts left-aligned at the margin, which matches what ScrollToCaret restores for a
// text that fits.
CTxEdWidget::CTxEdWidget()
{
    SetType(kType);
    AddMessageMask(kAllMaskBits, 0);
    SetFocsFlag(1);
    CPositioner& label = m_label.GetPositioner();
    label.xCentred = 0;
    label.x = kTextMargin;
}

CTxEdWidget::~CTxEdWidget() = default;

CTxEdWidget* CTxEdWidget::CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    return NewWidgetFromResByName<CTxEdWidget>(name, stream, index);
}

vCString CTxEdWidget::LabelText() const
{
    return m_label.GetTextString();
}

// The backdrop holds the focus, so a field without a backdrop counts as unfocused and draws no
// caret.
bool CTxEdWidget::IsFocusWidget()
{
    CBackdrop* backdrop = GetBackdrop();
    return backdrop && backdrop->GetFocusedWidget() == this;
}

// --- Numbers. ---

bool CTxEdWidget::PassesNumeric(const vCString& text) const
{
    return m_decimalsAllowed ? (text.IsInteger() || text.IsNumber()) : text.IsInteger();
}

// May rewrite text: with decimals disallowed, "2.5" becomes "3" and "-2.5" becomes "-3". Text that
// is no number gives kResultNotFound and is left as it was.
int32_t CTxEdWidget::NumericCheck(vCString& text) const
{
    if (!m_numeric)
        return kResultOK;
    if (m_decimalsAllowed)
        return (text.IsInteger() || text.IsNumber()) ? kResultOK : kResultNotFound;
    if (text.IsInteger())
        return kResultOK;
    if (!text.IsNumber())
        return kResultNotFound;
    // A decimal number becomes the nearest integer (halves away from zero) in single precision.
    float value = static_cast<float>(std::strtod(text.ToUTF8().c_str(), nullptr));
    // The longest int, "-2147483648", needs 11 characters and the terminator, so 16 are enough.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", RoundHalf(value));
    (void)text.SetFromUTF8(digits); // as with =: short of memory the text is left empty
    return kResultOK;
}

// Replaces the whole text and selects it. The old caret area is invalidated first, while the old
// offsets still describe it. The check runs on a copy before anything is stored, so a refused text
// leaves the field's text unchanged. The base call does not redraw because SelectAll does so
// afterwards. The view then scrolls to the start, although the caret stands at the end.
int32_t CTxEdWidget::SetText(const vCString& text, int32_t relayout, int32_t redraw)
{
    if (int32_t result = RedrawCaret(0))
        return result;
    vCString checked = text;
    if (int32_t result = NumericCheck(checked))
        return result;
    if (int32_t result = CTxImWidget::SetText(checked, relayout, 0))
        return result;
    m_caret = m_anchor = 0;
    int32_t result = SelectAll(redraw);
    int32_t scrolled = ScrollToCaret(0);
    return result ? result : scrolled;
}

// The list is ignored and the call still succeeds.
int32_t CTxEdWidget::SetTextList(CTextList*)
{
    return kResultOK;
}

// Takes effect at the next check; the text already in the field is not tested again.
void CTxEdWidget::SetNumeric(int32_t numeric, int32_t decimalsAllowed)
{
    m_numeric = numeric;
    m_decimalsAllowed = decimalsAllowed;
}

// --- Alignment and scrolling. ---

void CTxEdWidget::ApplyAlignment(int32_t alignment)
{
    // 0 places the label from the left, 1 from the right and any other value centres it. The
    // offset x is left to the caller.
    CPositioner& label = m_label.GetPositioner();
    label.xCentred = alignment == 0 || alignment == 1 ? 0 : 1;
    label.xFromRight = alignment == 1 ? 1 : 0;
    label.rightAnchored = alignment == 1 ? 1 : 0;
}

// Stores the alignment as well as applying it, because PinLabel overwrites the label's flags while
// scrolling and ScrollToCaret needs the stored value to bring them back.
int32_t CTxEdWidget::SetAlignment(int32_t alignment, int32_t relayout, int32_t redraw)
{
    m_alignment = alignment;
    m_label.GetPositioner().x = 0.0f;
    ApplyAlignment(alignment);
    if (relayout) {
        if (int32_t result = Layout(0))
            return result;
        // Layout moves the children only when this widget's size changed: the label is placed here.
        if (int32_t result = m_label.Layout(0))
            return result;
    }
    if (redraw && m_image)
        return RedrawCaret(1);
    return kResultOK;
}

// Puts the label's left edge at x in this widget, whatever the alignment. The flags must be
// cleared first, or x would not be a plain distance from the left. The immediate Layout lets later
// code read the new frame.
int32_t CTxEdWidget::PinLabel(int32_t x)
{
    CPositioner& label = m_label.GetPositioner();
    label.xCentred = 0;
    label.xFromRight = 0;
    label.rightAnchored = 0;
    label.x = static_cast<float>(x);
    return m_label.Layout(0);
}

// Moves the label so that the character after the given gap is visible. x0 and x1 are that
// character's left and right edges inside the label; at the last gap both are the same. Positions
// outside the list are clamped, and an empty list needs no scrolling.
int32_t CTxEdWidget::ScrollToCaret(int32_t position)
{
    int32_t n = m_caretPositions.GetCount();
    if (n == 0)
        return kResultOK;
    int32_t p = std::clamp(position, 0, n - 1);
    const int32_t width = GetWidth();
    const int32_t labelWidth = m_label.GetWidth();
    const int32_t left = m_label.GetFrame().left;
    const int32_t x0 = m_caretPositions[p];
    const int32_t x1 = p + 1 < n ? m_caretPositions[p + 1] : x0;
    int32_t result = kResultOK;
    // Hidden at the left: with x0 = 50 and the label at -60, the gap lies at -10, so the label is
    // pinned at -48 and the gap lands on 2.
    if (left + x0 <= 1) {
        result = PinLabel(2 - x0);
    } else if (left + x1 <= width - 2) {
        // The character is already visible. A label narrower than the field gets its margin and
        // alignment back; a wider one is moved just to close a gap at either end.
        if (labelWidth < width) {
            m_label.GetPositioner().x = kTextMargin;
            ApplyAlignment(m_alignment);
        } else if (labelWidth > width) {
            if (m_label.GetFrame().right >= width) {
                if (left >= 1)
                    result = PinLabel(2);
            } else {
                // The text ends short of the right edge although it could fill the field: 150 wide
                // in a field of 100, it is pinned at -50 so that its end meets the edge.
                result = PinLabel(width - labelWidth);
            }
        }
    } else {
        // Hidden at the right: with a width of 100 and x1 = 130 the label goes to -32, which puts
        // the character's right edge at 98.
        result = PinLabel(width - 2 - x1);
    }
    return result;
}

// --- Caret positions and geometry. ---

int32_t CTxEdWidget::RebuildCaretPositions()
{
    // Must run after each text change, since the list has one entry per gap: "abc" gives four,
    // from before 'a' to after 'c'. Without an image or a text the list is emptied and the caret
    // returns to 0.
    CText* text = m_label.GetText();
    if (!m_image || !text) {
        m_caret = m_anchor = 0;
        m_caretPositions.Truncate(0);
        return kResultOK;
    }
    int32_t length = text->GetText().Length();
    if (m_caretPositions.SetSize(length + 1))
        return kResultOutOfMemory;
    // Zeroed first, so an entry the renderer does not write reads as 0 and not as an offset of the
    // previous text.
    for (int32_t& entry : m_caretPositions)
        entry = 0;
    if (int32_t result = m_label.GetRenderer().GetCharOffsets(text->GetText(), m_caretPositions.GetData()))
        return result;
    // A shorter text may have left the indexes past its end. Callers that set the caret before
    // rebuilding rely on this clamp too.
    m_caret = std::clamp(m_caret, 0, length);
    m_anchor = std::clamp(m_anchor, 0, length);
    return kResultOK;
}

// Two pixels wide and one text line high, centred in the image: a height of 24 and a line of 16
// give 4 to 20. Past the first gap it starts one pixel early, so that it straddles the gap.
vCRect CTxEdWidget::CaretRect() const
{
    const int32_t imageHeight = m_image ? m_image->Height() : GetHeight();
    const double line = m_label.GetRenderer().m_lineHeight;
    const int32_t top = RoundHalf((imageHeight - line) / 2.0);
    const int32_t bottom = RoundHalf((imageHeight + line) / 2.0);
    int32_t x = m_label.GetFrame().left;
    int32_t n = m_caretPositions.GetCount();
    if (m_caret > 0 && n > 0)
        x += m_caretPositions[std::min(m_caret, n - 1)] - 1;
    return { x, top, x + 2, bottom };
}

// Takes top and bottom from the caret. The smaller and larger index give the sides, so it does not
// matter in which direction the selection was made. Without offsets the rectangle is empty.
vCRect CTxEdWidget::SelectionRect() const
{
    vCRect rect = CaretRect();
    int32_t n = m_caretPositions.GetCount();
    if (n == 0)
        return { rect.left, rect.top, rect.left, rect.bottom };
    const int32_t left = m_label.GetFrame().left;
    rect.left = left + m_caretPositions[std::min(std::min(m_caret, m_anchor), n - 1)];
    rect.right = left + m_caretPositions[std::min(std::max(m_caret, m_anchor), n - 1)];
    return rect;
}

// Invalidates the area of the current caret and selection. Call it with 0 before changing either
// index and with 1 afterwards; called just afterwards, it would leave the old inverted pixels on
// screen. The flag restarts the blink and also asks the last invalidation to redraw, so the
// selection's part waits for the caret's.
int32_t CTxEdWidget::RedrawCaret(int32_t restart)
{
    if (restart)
        m_blinkTrack.Start();
    if (HasSelection()) {
        if (int32_t r = InvalidateRect(SelectionRect(), 0))
            return r;
    }
    return InvalidateRect(CaretRect(), restart);
}

int32_t CTxEdWidget::DrawCaretAndSelection(const vCRect& clip, CImage* image)
{
    if (!image || !IsFocusWidget())
        return kResultOK;
    // A selection is shown steadily, while a lone caret appears in phase 0 alone.
    if (!HasSelection() && m_blinkPhase != 0)
        return kResultOK;
    // clip is in the parent's space; the rectangles in this widget's.
    vCRect area = HasSelection() ? SelectionRect() : CaretRect();
    vCRect local { clip.left - m_frame.left, clip.top - m_frame.top, clip.right - m_frame.left,
        clip.bottom - m_frame.top };
    // Cut down to the clip because inverting twice restores a pixel: touching pixels that this
    // pass did not repaint would erase the caret there.
    area = { std::max(area.left, local.left), std::max(area.top, local.top), std::min(area.right, local.right),
        std::min(area.bottom, local.bottom) };
    if (area.left >= area.right || area.top >= area.bottom)
        return kResultOK;
    // With the origin moved, area can stay in this widget's coordinates. The caller's origin must
    // come back on failure as well, so the result is kept and returned at the end.
    const vCPoint saved = image->Origin();
    image->SetOrigin({ saved.x + m_frame.left, saved.y + m_frame.top });
    int32_t result = kResultOK;
    {
        // The block ends the access object's life before the origin is restored.
        CImNav nav(image, &area);
        if (!nav.IsLocked()) {
            result = kResultOutOfMemory;
        } else {
            // Each pixel's colour inverted, its alpha kept: p ^ 0x00FFFFFF.
            for (int32_t y = 0; y < nav.Height(); ++y) {
                uint32_t* row = nav.PixelRow(y);
                for (int32_t x = 0; x < nav.Width(); ++x)
                    row[x] ^= 0x00FFFFFFu;
            }
        }
    }
    image->SetOrigin(saved);
    return result;
}

// The inversion must come after the base has drawn, or the field's own picture would cover it.
int32_t CTxEdWidget::DrawTree(const vCRect& clip, CImage* image, uint32_t opacity, vCRect& covered)
{
    if (int32_t result = CTxImWidget::DrawTree(clip, image, opacity, covered))
        return result;
    return m_visible ? DrawCaretAndSelection(clip, image) : kResultOK;
}

// The same late inversion for this drawing path, left out when m_obltFlag is set or the widget is
// hidden.
int32_t CTxEdWidget::DrawChild(const vCRect& clip, CImage* image, uint32_t opacity)
{
    if (int32_t result = CTxImWidget::DrawChild(clip, image, opacity))
        return result;
    if (m_obltFlag || !m_visible)
        return kResultOK;
    return DrawCaretAndSelection(clip, image);
}

int32_t CTxEdWidget::OnHeartbeat()
{
    if (!GetParent() || !IsFocusWidget())
        return kResultOK;
    // A stopped track reads as its end value. The cast drops the fraction, so the caret is
    // invalidated when the whole number changes and not on every beat.
    float value = m_blinkTrack.IsRunning() ? m_blinkTrack.Evaluate() : m_blinkTrack.GetTo();
    int32_t phase = static_cast<int32_t>(value);
    if (phase != m_blinkPhase) {
        m_blinkPhase = phase;
        // A failed blink is reported where it fails and the next phase marks the caret again; returned,
        // it would stop the heartbeat walk for every widget after this one.
        (void)InvalidateRect(CaretRect(), 1);
    }
    return kResultOK;
}

void CTxEdWidget::SetBlinkPeriod(int32_t milliseconds)
{
    m_blinkTrack.SetPeriod(static_cast<float>(milliseconds));
}
int32_t CTxEdWidget::GetBlinkPeriod() const
{
    return static_cast<int32_t>(m_blinkTrack.GetPeriod());
}

// --- Selection and caret. ---

int32_t CTxEdWidget::SelectAll(int32_t redraw)
{
    // The offsets are rebuilt first because the end of the selection comes from their count, which
    // is the text length plus one. With an empty list both indexes become 0.
    if (int32_t result = RebuildCaretPositions())
        return result;
    if (int32_t result = RedrawCaret(0))
        return result;
    m_anchor = 0;
    m_caret = std::max(m_caretPositions.GetCount() - 1, 0);
    if (int32_t result = OnHeartbeat())
        return result;
    return RedrawCaret(redraw);
}

int32_t CTxEdWidget::CollapseSelection(int32_t redraw)
{
    // The selected area has to be invalidated now: once the anchor meets the caret, its extent is
    // lost.
    if (int32_t result = RedrawCaret(0))
        return result;
    m_anchor = m_caret;
    if (int32_t result = OnHeartbeat())
        return result;
    return RedrawCaret(redraw);
}

int32_t CTxEdWidget::SetCaret(int32_t position, int32_t extend, int32_t redraw)
{
    if (!m_label.GetText() || m_caretPositions.GetCount() == 0)
        return kResultOK;
    // Valid positions run from 0 to the text length inclusive. One outside is an error, unlike the
    // missing text above, which quietly succeeds.
    if (position < 0 || position >= m_caretPositions.GetCount())
        return kResultNotFound;
    m_caret = position;
    if (!extend)
        m_anchor = position;
    if (int32_t result = ScrollToCaret(m_caret))
        return result;
    // Scrolling may have moved the whole label, so the whole widget is invalidated and not just
    // the caret.
    return InvalidateSelf(redraw);
}

int32_t CTxEdWidget::RequestFocus(int32_t notify)
{
    // If the base refuses the focus, the selection stays as it was.
    if (int32_t result = CTxImWidget::RequestFocus(notify))
        return result;
    return SelectAll(1);
}

// --- Editing. ---

void CTxEdWidget::PreviewInsert(char16_t ch, vCString& out, int32_t commit)
{
    // Gives the text that typing ch would produce without touching the label. With "12345", caret
    // 3 and anchor 1, the selected "23" goes and 'x' lands at 1: "1x45". With commit the caret
    // moves to 2; without it the field is unchanged, as the numeric test for a key needs.
    if (!m_label.GetText()) {
        out = vCString();
        (void)out.InsertChar(ch, 0); // a preview: short of memory it lacks the character
        if (commit)
            m_caret = m_anchor = 1;
        return;
    }
    out = LabelText();
    const int32_t start = CutSelection(out);
    (void)out.InsertChar(ch, start); // as above
    if (commit)
        m_caret = m_anchor = start + 1;
}

int32_t CTxEdWidget::InsertChar(char16_t ch)
{
    vCString text;
    PreviewInsert(ch, text, 1);
    return ShowEdit(text);
}

// Shows an edited text whose caret the caller has already set. It calls the base's SetText because
// this class's own would select everything. Redrawing is left to the caller.
int32_t CTxEdWidget::ShowEdit(const vCString& text)
{
    if (int32_t result = CTxImWidget::SetText(text, 1, 0))
        return result;
    if (int32_t result = RebuildCaretPositions())
        return result;
    return ScrollToCaret(m_caret);
}

// Changes the string it is given and not the caret, and returns where the selection began. Without
// a selection nothing is removed and the caret's position comes back, so inserting code needs no
// separate case.
int32_t CTxEdWidget::CutSelection(vCString& text) const
{
    const int32_t length = text.Length();
    const int32_t start = std::clamp(std::min(m_caret, m_anchor), 0, length);
    const int32_t end = std::clamp(std::max(m_caret, m_anchor), 0, length);
    text.Delete(start, end - start);
    return start;
}

int32_t CTxEdWidget::DeleteChar(int32_t backwards)
{
    vCString text = LabelText();
    int32_t length = text.Length();
    if (HasSelection()) {
        // A selection is removed whole, whichever delete key was used.
        m_caret = m_anchor = CutSelection(text);
    } else if (length == 0) {
        m_caret = m_anchor = 0;
        return kResultOK;
    } else if (backwards) {
        if (m_caret <= 0)
            return kResultOK;
        // In "abcd" with the caret at 2 this removes 'b' and the caret goes to 1; the forward case
        // below removes 'c' and the caret stays at 2.
        text.Delete(m_caret - 1, 1);
        --m_caret;
    } else {
        if (m_caret >= length)
            return kResultOK;
        text.Delete(m_caret, 1);
    }
    m_anchor = m_caret;
    return ShowEdit(text);
}

int32_t CTxEdWidget::DeleteSelection(int32_t clearAll, int32_t redraw)
{
    if (!m_label.GetText()) {
        if (redraw)
            (void)Update(); // a failed redraw is reported where it fails; the next full draw repaints the area
        return kResultOK;
    }
    vCString text = LabelText();
    if (HasSelection()) {
        m_caret = m_anchor = CutSelection(text);
    } else {
        // Without a selection the caret goes to the start, and the text is emptied just when
        // clearAll asks for it.
        m_caret = m_anchor = 0;
        if (clearAll)
            text = vCString();
    }
    if (int32_t result = CTxImWidget::SetText(text, 1, redraw))
        return result;
    return RebuildCaretPositions();
}

int32_t CTxEdWidget::InsertText(const vCString* inserted, int32_t redraw)
{
    // A null text means insert nothing, so the call becomes a plain deletion of the selection.
    if (!inserted)
        return DeleteSelection(0, redraw);
    if (!m_label.GetText()) {
        if (int32_t result = CTxImWidget::SetText(*inserted, 1, redraw))
            return result;
        m_caret = m_anchor = inserted->Length();
        return RebuildCaretPositions();
    }
    vCString text = LabelText();
    const int32_t start = CutSelection(text);
    if (int32_t result = text.InsertString(*inserted, start))
        return result;
    if (int32_t result = CTxImWidget::SetText(text, 1, redraw))
        return result;
    // Selecting "el" in "hello" and inserting "XY" gives "hXYlo" with the caret at 3. It is set
    // before the rebuild, which clamps it to the new text.
    m_caret = m_anchor = start + inserted->Length();
    if (int32_t result = RebuildCaretPositions())
        return result;
    return ScrollToCaret(m_caret);
}

int32_t CTxEdWidget::MoveByKey(int32_t key)
{
    // Any other key just brings the caret back into view.
    if (key < kKeyMoveFirst || key > kKeyMoveLast)
        return ScrollToCaret(m_caret);
    const int32_t n = m_caretPositions.GetCount();
    if (!m_label.GetText() || n == 0)
        return kResultOK;
    const int32_t m = key - kKeyMoveFirst;
    const bool shift = gTextEditHost && gTextEditHost->IsShiftDown();
    const bool word = gTextEditHost && gTextEditHost->IsCommandDown();
    const vCString text = LabelText();
    const int32_t length = text.Length();
    // The caret may stand after the last character, where there is nothing to read; a zero
    // character stands in and matches no space.
    auto at = [&](int32_t i) { return i >= 0 && i < length ? text.View()[static_cast<size_t>(i)] : u'\0'; };
    if (m == 0 || m == 2) {
        // Without shift an existing selection collapses to its near edge and no step is taken:
        // caret 5 and anchor 2 give 2 here and 5 in the forward case.
        if (shift || !HasSelection())
            m_caret = std::max(m_caret - 1, 0);
        else
            m_caret = std::min(m_caret, m_anchor);
        // From the end of "one two" the step above gives 6, then the scan finds the space at 3 and
        // the caret lands on 4, the start of "two".
        if (word) {
            while (m_caret > 0 && at(m_caret) == u' ')
                --m_caret;
            int32_t i = m_caret - 1;
            while (i >= 0 && at(i) != u' ')
                --i;
            m_caret = i >= 0 ? std::min(i + 1, n - 1) : 0;
        }
    } else if (m == 1 || m == 3) {
        if (shift || !HasSelection())
            m_caret = std::min(m_caret + 1, n - 1);
        else
            m_caret = std::max(m_caret, m_anchor);
        if (word) {
            // From 0 in "one two" the step gives 1, this loop stops at the space at 3 and the next
            // one passes it, so the caret lands on 4.
            while (m_caret < n - 1 && at(m_caret) != u' ')
                ++m_caret;
            while (m_caret < n - 1 && at(m_caret) == u' ')
                ++m_caret;
        }
    } else if (m == 4 || m == 6) {
        m_caret = 0;
    } else {
        m_caret = n - 1;
    }
    int32_t result = ScrollToCaret(m_caret);
    // With shift the anchor stays put, which is what extends the selection.
    if (!shift)
        m_anchor = m_caret;
    return result;
}

// --- Clipboard. ---

int32_t CTxEdWidget::Copy()
{
    if (!m_label.GetText() || !HasSelection())
        return kResultOK;
    int32_t result = SelectionToClipboard(LabelText(), m_caret, m_anchor);
    if (result)
        LogError(result, vCString(u"Failed to copy the requested text."));
    return result;
}

int32_t CTxEdWidget::Cut()
{
    if (!m_label.GetText() || !HasSelection())
        return kResultOK;
    int32_t result = SelectionToClipboard(LabelText(), m_caret, m_anchor);
    // The text is deleted after the clipboard has accepted it, so a failure leaves the field as it
    // was.
    if (result) {
        LogError(result, vCString(u"Failed to cut the requested text."));
        return result;
    }
    return DeleteSelection(0, 1);
}

int32_t CTxEdWidget::Paste()
{
    vCString text;
    int32_t result = gTextEditHost ? gTextEditHost->GetClipboardText(text) : kResultNotFound;
    // This answer, from the host or for want of one, means there is nothing to paste and is no
    // error.
    if (result == kResultNotFound)
        return kResultOK;
    if (result) {
        LogError(result, vCString(u"Failed to paste clipboard text."));
        return result;
    }
    // An empty clipboard text pastes nothing: it would only delete the selection.
    if (text.IsEmpty() || (m_numeric && !PassesNumeric(text)))
        return kResultOK;
    return InsertText(&text, 1);
}

int32_t CTxEdWidget::OnMessage(uint32_t id, PXMsgWord, PXMsgWord, PXMsgWord, int32_t)
{
    switch (id) {
    case kMsgCut:
        return Cut();
    case kMsgCopy:
        return Copy();
    case kMsgPaste:
        return Paste();
    default:
        return kResultOK;
    }
}

// --- Input. ---

int32_t CTxEdWidget::PositionAt(int32_t labelX) const
{
    // Turns an x in the label into a gap index. With offsets 0, 10 and 20, x = 5 gives 0, since 10
    // is above 5 + 4, while x = 6 gives 1. The list must not be empty, as n - 1 would be -1;
    // OnLeftDown returns earlier in that case.
    const int32_t n = m_caretPositions.GetCount();
    if (labelX < 1)
        return 0;
    if (labelX >= m_label.GetWidth())
        return n - 1;
    // A press on the first 60 % of a character puts the caret before it.
    for (int32_t i = 1; i < n; ++i) {
        const double w = m_caretPositions[i] - m_caretPositions[i - 1];
        if (m_caretPositions[i] > labelX + 0.4 * w)
            return i - 1;
    }
    return n - 1;
}

int32_t CTxEdWidget::OnLeftDown(intptr_t* handled, vCPoint point)
{
    if (handled)
        *handled = reinterpret_cast<intptr_t>(this);
    if (int32_t result = RebuildCaretPositions())
        return result;
    const int32_t n = m_caretPositions.GetCount();
    if (n == 0) {
        m_caret = m_anchor = 0;
        return kResultOK;
    }
    // Counts quick repeats: 0 is a single press, 1 a double and 2 a triple. A pause of
    // m_doublePressMs or longer starts again at 0.
    const uint32_t elapsed = GetTickCountMs() - m_pressStamp.GetStartMs();
    m_pressCount = elapsed < m_doublePressMs ? m_pressCount + 1 : 0;
    m_pressStamp.Restart();
    if (int32_t result = RedrawCaret(0))
        return result;
    // The offsets count from the label's left edge, so the press must be in label coordinates.
    vCPoint local = point;
    m_label.ParentToLocal(local);
    m_caret = m_anchor = PositionAt(local.x);
    const vCString text = LabelText();
    const int32_t length = text.Length();
    auto at = [&](int32_t i) { return text.View()[static_cast<size_t>(i)]; };
    if (m_pressCount == 2) {
        m_caret = length;
        m_anchor = 0;
        return RedrawCaret(1);
    }
    if (m_pressCount == 1) {
        // Selects the word around the caret: at 5 in "one two" the anchor becomes 4 and the caret
        // 7. With the caret just before a space, that space is selected. The limit keeps the first
        // read inside the text when the caret is at its end; in an empty text both loops are
        // skipped.
        int32_t back = std::min(m_caret, length - 1);
        while (back >= 0 && at(back) != u' ')
            --back;
        m_anchor = back + 1;
        int32_t forward = m_caret;
        while (forward < length && at(forward) != u' ')
            ++forward;
        m_caret = forward;
        return RedrawCaret(1);
    }
    // From the fourth quick press on, the press places the caret but starts no drag.
    if (m_pressCount >= 3)
        return RedrawCaret(1);
    if (int32_t result = ScrollToCaret(m_caret))
        return result;
    // A drag extends the selection from the press while the button is held.
    while (gTextEditHost && gTextEditHost->IsPointerDown()) {
        gTextEditHost->PumpEvents();
        vCPoint pointer = gTextEditHost->GetPointerPosition();
        // A pointer at rest changes nothing, so the pass is skipped without a redraw.
        if (pointer == m_lastPointer)
            continue;
        // The drag follows the pointer until the button is released whatever a step's redraw gives; the
        // redraw after the loop reports a failure.
        (void)RedrawCaret(0);
        // The host's pointer is in window coordinates, unlike the press point. The drag moves
        // m_caret alone; m_anchor keeps the place of the press.
        vCPoint inLabel = pointer;
        m_label.WindowToLocal(inLabel);
        m_caret = PositionAt(inLabel.x);
        (void)ScrollToCaret(m_caret);
        (void)RedrawCaret(1);
        m_lastPointer = pointer;
    }
    return RedrawCaret(1);
}

int32_t CTxEdWidget::OnKeyDown(intptr_t* handled, int32_t key)
{
    // Acts on a key nobody has handled yet, and just when this field is both its parent's focus
    // child and the backdrop's focused widget.
    if ((handled && *handled) || !GetParent() || GetParent()->GetFocusChild() != this || !IsFocusWidget())
        return kResultOK;
    if (int32_t result = RedrawCaret(0))
        return result;
    // Marks the key as handled and shows the result. Its argument is evaluated before the body
    // runs, so this redraw already sees the new caret. The action's error wins over the redraw's.
    auto take = [&](int32_t result) {
        if (handled)
            *handled = reinterpret_cast<intptr_t>(this);
        int32_t redraw = RedrawCaret(1);
        return result ? result : redraw;
    };
    if (gTextEditHost && gTextEditHost->IsCommandDown()) {
        if (key >= kKeyMoveFirst && key <= kKeyMoveLast)
            return take(MoveByKey(key));
        switch (key) {
        case 'A':
        case 'a':
            return take(SelectAll(1));
        case 'C':
        case 'c':
            return take(Copy());
        case 'X':
        case 'x':
            return take(Cut());
        case 'V':
        case 'v':
            return take(Paste());
        default:
            // Other command combinations stay unmarked, so they remain available to other
            // handlers.
            return kResultOK;
        }
    }
    if ((key >= 32 && key <= 126) || key >= 128) {
        const char16_t ch = static_cast<char16_t>(key);
        if (m_numeric) {
            // A lone sign, point or exponent mark passes once a digit follows it.
            vCString preview;
            // The preview leaves the caret alone. A '-' typed into an empty field is tested as
            // "-0" and passes, while an 'x' gives "x0" and is refused; a refused key still counts
            // as handled.
            PreviewInsert(ch, preview, 0);
            preview += vCString(u"0");
            if (!PassesNumeric(preview))
                return take(kResultOK);
        }
        return take(InsertChar(ch));
    }
    switch (key) {
    case 8:
        return take(DeleteChar(1));
    case 127:
        return take(DeleteChar(0));
    case 9:
        // Tab is left unhandled, so it remains available to other handlers.
        return kResultOK;
    case 11:
    case 13:
        if (handled)
            *handled = reinterpret_cast<intptr_t>(this);
        // The answer is the broadcast's own. Neither committing nor cancelling changes the text
        // here; what follows is up to the receivers.
        return Broadcast(kMsgCommit, this);
    case 27:
        if (handled)
            *handled = reinterpret_cast<intptr_t>(this);
        return Broadcast(kMsgCancel, this);
    default:
        if (key >= kKeyMoveFirst && key <= kKeyMoveLast)
            return take(MoveByKey(key));
        return RedrawCaret(1);
    }
}

int32_t CTxEdWidget::HandleMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra)
{
    if (id == kMsgFocusLost) {
        // The sender is the widget that lost the focus, so the same message tells one field to
        // clean up and another that it may have gained the focus.
        if (sender == reinterpret_cast<PXMsgWord>(this)) {
            if (int32_t result = CollapseSelection(0))
                return result;
            // Phase 1 is the hidden one. When the focus returns, the heartbeat's change to phase 0
            // is then noticed and shows the caret again.
            m_blinkPhase = 1;
            // A non-zero answer would hide the notice from the rest of the tree: a failed redraw reports
            // itself, and an area the dirty region cannot take waits for the next full draw.
            (void)InvalidateSelf(1);
            if (m_numeric && gTextEditHost)
                gTextEditHost->SetTextFocusFlag(0);
        } else if (m_numeric && IsFocusWidget() && gTextEditHost) {
            // Another widget lost the focus and this numeric field now holds it, so the host's
            // flag goes on; losing it switches the flag off above.
            gTextEditHost->SetTextFocusFlag(1);
        }
    }
    return CTxImWidget::HandleMessage(id, sender, data, extra);
}

// --- Resource data. ---

int32_t CTxEdWidget::ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder)
{
    if (tag == 'txcl' && data) {
        uint32_t colour = 0;
        if (int32_t result = WidgetChunks::ReadValue(data, colour)) {
            LogError(kResultReadFailure, vCString(u"TxEdWidget txcl."));
            return result;
        }
        // With another kind of holder the colour is read and dropped, and the chunk still counts
        // as handled.
        if (auto* edit = dynamic_cast<CTxEdWidgetDataHolder*>(holder))
            edit->textColour = colour;
        return kResultOK;
    }
    return CTxImWidget::ParseChunk(tag, data, holder);
}

int32_t CTxEdWidget::ReadData(vCStream* stream)
{
    CTxEdWidgetDataHolder holder;
    if (int32_t result = ReadTextBlock(stream, holder))
        return result;
    // The qualified name calls this exact implementation and bypasses any override in the label's
    // class. The colour is set before RenderText so that the text is rendered after the colour is
    // known.
    m_label.CCoWidget::SetColour(holder.textColour, 0);
    if (int32_t result = m_label.RenderText(1, 1))
        return result;
    ReadTextList(holder, stream);
    return kResultOK;
}
