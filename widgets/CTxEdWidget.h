#pragma once

#include <foundation/CTimeTrack.h>
#include <foundation/CTimer.h>
#include <foundation/vCArray.h>
#include <widgets/CTxImWidget.h>

#include <cstdint>

// What the text-edit widget needs of the application layer above it: modifier keys, the pointer while a
// press drags, the clipboard and the pen input's text-focus flag. The application installs an
// implementation in gTextEditHost once at start-up (process-wide: one application, one keyboard and
// clipboard for every field; main thread only, never swapped while a widget uses it); without one
// no key is down, the pointer is up, the clipboard stores and gives nothing (2) and the flag is dropped.
class CTextEditHost {
public:
    virtual ~CTextEditHost() = default;
    virtual int32_t IsShiftDown() = 0;
    virtual int32_t IsCommandDown() = 0;
    virtual int32_t IsPointerDown() = 0;
    // Lets the platform deliver its pending events (while a press drags a selection).
    virtual void PumpEvents() = 0;
    // The pointer in window coordinates.
    virtual vCPoint GetPointerPosition() = 0;
    // 0, or a result code (2 when the platform keeps no clipboard text).
    [[nodiscard]] virtual int32_t SetClipboardText(const vCString& text) = 0;
    [[nodiscard]] virtual int32_t GetClipboardText(vCString& out) = 0;
    virtual void SetTextFocusFlag(int32_t value) = 0;
};
extern CTextEditHost* gTextEditHost;

// The toolkit's single-line editable text field: a text image widget (its image the field's background,
// its label the text) with a caret, a selection, keyboard editing, selection by single, double and
// triple press and by dragging, horizontal scrolling of text longer than the field, cut, copy and paste,
// an optional numeric mode, and two notifications (commit on Return, cancel on Escape). The caret and the
// selection are drawn over the widget by inverting pixels, only while it is its backdrop's focus widget.
// Caret positions are the label's rounded caret offsets, one per position 0..length.
// Threads: main thread only, like every widget; nothing locks.
// Ownership: as CTxImWidget; the text lives in the label's CText.
class CTxEdWidget : public CTxImWidget {
public:
    static constexpr uint32_t kType = 'tewg';

    // Notifications sent (sender this widget) and commands received.
    static constexpr uint32_t kMsgCommit = 0xF0000003;
    static constexpr uint32_t kMsgCancel = 0xF0000004;
    static constexpr uint32_t kMsgCut = 0xF000000A;
    static constexpr uint32_t kMsgCopy = 0xF000000B;
    static constexpr uint32_t kMsgPaste = 0xF000000C;
    // Movement key codes: back, forward, start, end (each twice, -256..-249).
    static constexpr int32_t kKeyMoveFirst = -256;
    static constexpr int32_t kKeyMoveLast = -249;

    class CTxEdWidgetDataHolder : public CTxImWidgetDataHolder {
    public:
        uint32_t textColour { 0xFF000000u };
    };

    CTxEdWidget();
    ~CTxEdWidget() override;

    static CTxEdWidget* CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index);

    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    [[nodiscard]] int32_t OnKeyDown(intptr_t* handled, int32_t key) override;
    [[nodiscard]] int32_t OnHeartbeat() override;
    [[nodiscard]] int32_t OnLeftDown(intptr_t* handled, vCPoint point) override;
    int32_t HandleMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra) override;
    // Takes the focus, then selects the whole text.
    [[nodiscard]] int32_t RequestFocus(int32_t notify) override;
    [[nodiscard]] int32_t DrawTree(const vCRect& clip, CImage* image, uint32_t opacity, vCRect& covered) override;
    [[nodiscard]] int32_t DrawChild(const vCRect& clip, CImage* image, uint32_t opacity) override;
    [[nodiscard]] int32_t ReadData(vCStream* stream) override;
    [[nodiscard]] int32_t ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder) override;
    // Numeric checks, the label's text, then the whole text selected. 2 (nothing changed) for a text that
    // is not a number in numeric mode.
    [[nodiscard]] int32_t SetText(const vCString& text, int32_t relayout, int32_t redraw) override;
    // Declines every list: 0, the list not taken.
    [[nodiscard]] int32_t SetTextList(CTextList* list) override;
    // In this widget the justification slots are the field's alignment: 0 left, 1 right, else centre.
    int32_t GetJustification() const override { return GetAlignment(); }
    [[nodiscard]] int32_t SetJustification(int32_t alignment, int32_t relayout, int32_t redraw) override
    {
        return SetAlignment(alignment, relayout, redraw);
    }
    int32_t GetAlignment() const { return m_alignment; }
    [[nodiscard]] int32_t SetAlignment(int32_t alignment, int32_t relayout, int32_t redraw);

    virtual void SetBlinkPeriod(int32_t milliseconds);
    virtual int32_t GetBlinkPeriod() const;
    [[nodiscard]] virtual int32_t SelectAll(int32_t redraw);
    [[nodiscard]] virtual int32_t CollapseSelection(int32_t redraw);
    [[nodiscard]] virtual int32_t Cut();
    [[nodiscard]] virtual int32_t Copy();
    [[nodiscard]] virtual int32_t Paste();
    // 0 and nothing without text or caret positions; 2 for a position not below their count.
    [[nodiscard]] virtual int32_t SetCaret(int32_t position, int32_t extend, int32_t redraw);
    virtual void SetNumeric(int32_t numeric, int32_t decimalsAllowed);
    // The text typing ch would make (the selection replaced); with commit the caret follows it.
    virtual void PreviewInsert(char16_t ch, vCString& out, int32_t commit);
    [[nodiscard]] virtual int32_t InsertChar(char16_t ch);
    // Backspace (1) or delete (0).
    [[nodiscard]] virtual int32_t DeleteChar(int32_t backwards);
    [[nodiscard]] virtual int32_t RebuildCaretPositions();
    // Inverts the selection, or the caret while it blinks on; clip in the parent's space as DrawChild
    // receives it.
    [[nodiscard]] virtual int32_t DrawCaretAndSelection(const vCRect& clip, CImage* image);
    [[nodiscard]] virtual int32_t RedrawCaret(int32_t restart);
    [[nodiscard]] virtual int32_t ScrollToCaret(int32_t position);
    [[nodiscard]] virtual int32_t MoveByKey(int32_t key);

    [[nodiscard]] int32_t DeleteSelection(int32_t clearAll, int32_t redraw);
    // A null text deletes the selection.
    [[nodiscard]] int32_t InsertText(const vCString* text, int32_t redraw);
    void ApplyAlignment(int32_t alignment);

    int32_t GetCaret() const { return m_caret; }
    int32_t GetAnchor() const { return m_anchor; }
    const vCArray<int32_t>& GetCaretPositions() const { return m_caretPositions; }
    int32_t GetBlinkPhase() const { return m_blinkPhase; }
    int32_t GetPressCount() const { return m_pressCount; }
    // The caret's and the selection's rectangles in the widget's space.
    vCRect CaretRect() const;
    vCRect SelectionRect() const;

private:
    bool HasSelection() const { return m_caret != m_anchor; }
    // Removes the selected span (held within the text) from text; where it started.
    int32_t CutSelection(vCString& text) const;
    // The edited text shown without a redraw, its caret positions rebuilt and the caret scrolled into view.
    [[nodiscard]] int32_t ShowEdit(const vCString& text);
    bool IsFocusWidget();
    vCString LabelText() const;
    // The caret position a label x gives (x below 1: 0; at or beyond the label's width: the last).
    int32_t PositionAt(int32_t labelX) const;
    [[nodiscard]] int32_t PinLabel(int32_t x);
    int32_t NumericCheck(vCString& text) const;
    bool PassesNumeric(const vCString& text) const;

    int32_t m_caret { 0 };
    int32_t m_anchor { 0 };
    vCArray<int32_t> m_caretPositions { -1 };
    CTimeTrack m_blinkTrack { 0.0f, 100.0f, 500.0f, 2.0f, CTimeTrack::kPingPong, 1 };
    int32_t m_blinkPhase { 0 };
    int32_t m_alignment { 0 };
    int32_t m_numeric { 0 };
    int32_t m_decimalsAllowed { 1 };
    uint32_t m_doublePressMs { 200 };
    CTimer m_pressStamp;
    int32_t m_pressCount { 0 };
    vCPoint m_lastPointer {};
};
