#pragma once

#include <widgets/CImWidget.h>
#include <widgets/CTxWidget.h>

#include <cstdint>

class CText;
class CTextList;

// An image widget carrying a text label over its image: the label is a text widget embedded as a member,
// made the widget's only child and centred in it. The widget's text, font, colour and text-list
// operations forward to the label and then lay out or redraw the widget itself. Its reader is the image
// widget's plus the text chunks; it builds no children from a 'hier' list. It is the base of the
// text-edit widget; the factory does not create it by type code.
// Threads: main thread only, like every widget; nothing locks.
// Ownership: as CWidget; the label lives and dies with the widget and is never deleted through the
// child list.
class CTxImWidget : public CImWidget {
public:
    static constexpr uint32_t kType = 'tiwg';

    class CTxImWidgetDataHolder : public CImWidgetDataHolder {
    public:
        int32_t listIndex { 0 };
        vCString listName;
    };

    CTxImWidget();
    ~CTxImWidget() override;

    // Adds nothing: the label is the only child. 0.
    [[nodiscard]] int32_t AddChild(CWidget* child, int32_t redraw) override;
    [[nodiscard]] int32_t ReadData(vCStream* stream) override;
    [[nodiscard]] int32_t ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder) override;

    // Every setter taking (relayout, redraw) calls the label with (value, relayout, 0), returns a label
    // error at once, then lays this widget out (relayout, with redraw) or updates it (redraw only).
    virtual CText* GetTextResource() const;
    virtual void GetText(vCString& out) const;
    [[nodiscard]] virtual int32_t SetText(const vCString& text, int32_t relayout, int32_t redraw);
    [[nodiscard]] virtual int32_t SetTextResource(CText* text, int32_t relayout, int32_t redraw);
    virtual void SetSizeToText(int32_t flag);
    virtual int32_t GetSizeToText() const;
    // 6 for null; no relayout or redraw.
    [[nodiscard]] virtual int32_t SetTextList(CTextList* list);
    [[nodiscard]] virtual int32_t SelectTextListEntry(int32_t index, int32_t relayout, int32_t redraw);
    // A label without a mask is first sized 4 x 4.
    [[nodiscard]] virtual int32_t SelectNextTextListEntry(int32_t relayout, int32_t redraw);
    virtual uint32_t GetTextColour() const;
    // The label's colour, re-rendered with relayout and redraw as given; this widget is not laid out. 0.
    [[nodiscard]] virtual int32_t SetTextColour(const uint32_t& colour, int32_t redraw);
    virtual const vCString& GetFontName() const;
    [[nodiscard]] virtual int32_t SetFontName(const vCString& name, int32_t relayout, int32_t redraw);
    // The label's pixel size (0 while a point size is in force).
    virtual int32_t GetFontSize() const;
    [[nodiscard]] virtual int32_t SetFontSize(int32_t pixels, int32_t relayout, int32_t redraw);
    [[nodiscard]] virtual int32_t SetFontPointSize(float points, int32_t relayout, int32_t redraw);
    virtual int32_t GetJustification() const;
    [[nodiscard]] virtual int32_t SetJustification(int32_t justification, int32_t relayout, int32_t redraw);
    // The label's style setters run with relayout and redraw on; then this widget as usual.
    [[nodiscard]] virtual int32_t SetFontStyle(
        int32_t bold, int32_t italic, int32_t underline, int32_t relayout, int32_t redraw);
    [[nodiscard]] virtual int32_t SetBold(int32_t flag, int32_t relayout, int32_t redraw);
    [[nodiscard]] virtual int32_t SetItalic(int32_t flag, int32_t relayout, int32_t redraw);
    [[nodiscard]] virtual int32_t SetUnderline(int32_t flag, int32_t relayout, int32_t redraw);
    // Three further settings the label keeps and re-renders on (its renderer's values A, B and C, whole
    // numbers here); nothing in the toolkit's drawing reads them.
    virtual int32_t GetLabelValueA() const;
    [[nodiscard]] virtual int32_t SetLabelValueA(int32_t value, int32_t relayout, int32_t redraw);
    virtual int32_t GetLabelValueB() const;
    [[nodiscard]] virtual int32_t SetLabelValueB(int32_t value, int32_t relayout, int32_t redraw);
    virtual int32_t GetLabelValueC() const;
    [[nodiscard]] virtual int32_t SetLabelValueC(int32_t value, int32_t relayout, int32_t redraw);

    CTxWidget& GetLabel() { return m_label; }
    const CTxWidget& GetLabel() const { return m_label; }

protected:
    // After a label operation: its error, else this widget's relayout or update.
    [[nodiscard]] int32_t Finish(int32_t labelResult, int32_t relayout, int32_t redraw);
    // The steps of ReadData, shared with the text-edit widget's reader (its own holder): the block and
    // the image or image list it names; then the text list, whose failure is logged and not returned.
    [[nodiscard]] int32_t ReadTextBlock(vCStream* stream, CTxImWidgetDataHolder& holder);
    void ReadTextList(CTxImWidgetDataHolder& holder, vCStream* stream);
    // The widget's own chunks: the label's font ('font' 'fpsz' 'fsiz' 'fbld' 'fita' 'fudl' 'fjst') and
    // its text ('txsz' 'text' 'tex+' 'txls' 'txlx'; the list's name and index go to the holder).
    [[nodiscard]] int32_t ParseFontChunk(uint32_t tag, vCMemFile* data);
    [[nodiscard]] int32_t ParseTextChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder);

    CTxWidget m_label;
};
