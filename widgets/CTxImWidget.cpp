/*
 * Puts a text label over an image by embedding a text widget and forwarding the text, font and
 * list calls to it. A text or font setter changes the label first, then hands the label's result
 * to Finish, which lays out or updates the outer widget. While loading, font and text chunks go
 * straight to the label, but a text list's name and index are only noted in the holder.
 * ReadTextList acts on them once the chunks are read and the image is loaded.
 */
#include <widgets/CTxImWidget.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCStringTable.h>
#include <widgets/CText.h>
#include <widgets/CTextList.h>
#include <widgets/WidgetChunks.h>

// The label goes in through the base class's AddChild by qualified name, because this class's own
// AddChild takes nothing.
CTxImWidget::CTxImWidget()
{
    SetType(kType);
    // A constructor cannot report: short of memory for the one pointer, the label stays out of the tree
    // and the widget draws without its text (the label is a member, so nothing leaks).
    (void)CWidget::AddChild(&m_label, 0);
    m_label.GetPositioner().xCentred = 1;
    m_label.GetPositioner().yCentred = 1;
    // From here on a render with resize set gives the label the size of its drawn text, which is
    // the extent to be centred.
    m_label.SetAutoSize(1);
    (void)m_label.SetVisible(1, 0); // showing cannot fail
}

CTxImWidget::~CTxImWidget()
{
    // The label is a member: the child list lets go of it without deleting it.
    m_children.Truncate(0);
}

// Success does not mean the child was taken: the pointer is ignored, so the widget stays the
// caller's to delete.
int32_t CTxImWidget::AddChild(CWidget*, int32_t)
{
    return kResultOK;
}

// A label error returns before the outer widget is touched, though the label may already hold the
// new value. Relayout wins over redraw: (0, 1, 1) returns Layout(1) without calling Update here,
// while (0, 0, 1) only updates.
int32_t CTxImWidget::Finish(int32_t labelResult, int32_t relayout, int32_t redraw)
{
    if (labelResult)
        return labelResult;
    if (relayout)
        return Layout(redraw);
    if (redraw)
        (void)Update(); // a failed redraw is reported where it fails; the next full draw repaints the area
    return kResultOK;
}

CText* CTxImWidget::GetTextResource() const
{
    return m_label.GetText();
}

void CTxImWidget::GetText(vCString& out) const
{
    out = m_label.GetTextString();
}

int32_t CTxImWidget::SetText(const vCString& text, int32_t relayout, int32_t redraw)
{
    // The label runs with redraw 0, so drawing waits for Finish, after any outer layout. With
    // relayout 0 the label also skips taking the size of the new text.
    return Finish(m_label.SetText(text, relayout, 0), relayout, redraw);
}

int32_t CTxImWidget::SetTextResource(CText* text, int32_t relayout, int32_t redraw)
{
    // The label takes over a text that is not pooled and deletes it when it is replaced or the
    // label dies, so the caller must not delete it.
    return Finish(m_label.SetTextObject(text, relayout, 0), relayout, redraw);
}

void CTxImWidget::SetSizeToText(int32_t flag)
{
    m_label.SetAutoSize(flag);
}
int32_t CTxImWidget::GetSizeToText() const
{
    return m_label.GetAutoSize();
}
int32_t CTxImWidget::SetTextList(CTextList* list)
{
    return m_label.SetTextList(list);
}

int32_t CTxImWidget::SelectTextListEntry(int32_t index, int32_t relayout, int32_t redraw)
{
    return Finish(m_label.SelectTextListEntry(index, relayout, 0), relayout, redraw);
}

int32_t CTxImWidget::SelectNextTextListEntry(int32_t relayout, int32_t redraw)
{
    // The sizing comes before the list is looked at, so a call refused for want of a second entry
    // can still leave the label 4 x 4.
    if (!m_label.GetMask()) {
        if (int32_t result = m_label.SetSize(4, 4, 0))
            return result;
    }
    return Finish(m_label.SelectNextTextListEntry(relayout, 0), relayout, redraw);
}

uint32_t CTxImWidget::GetTextColour() const
{
    return m_label.GetColour();
}

int32_t CTxImWidget::SetTextColour(const uint32_t& colour, int32_t redraw)
{
    // The base setter is named explicitly because the label's own SetColour would render by itself
    // and only report a failure. This way there is one render, and its result reaches the caller.
    m_label.CCoWidget::SetColour(colour, 0);
    return m_label.RenderText(1, redraw);
}

const vCString& CTxImWidget::GetFontName() const
{
    return m_label.GetFontName();
}

int32_t CTxImWidget::SetFontName(const vCString& name, int32_t relayout, int32_t redraw)
{
    return Finish(m_label.SetFontName(name, relayout, 0), relayout, redraw);
}

int32_t CTxImWidget::GetFontSize() const
{
    return m_label.GetPixelSize();
}

int32_t CTxImWidget::SetFontSize(int32_t pixels, int32_t relayout, int32_t redraw)
{
    return Finish(m_label.SetPixelSize(pixels, relayout, 0), relayout, redraw);
}

int32_t CTxImWidget::SetFontPointSize(float points, int32_t relayout, int32_t redraw)
{
    return Finish(m_label.SetPointSize(points, relayout, 0), relayout, redraw);
}

int32_t CTxImWidget::GetJustification() const
{
    return m_label.GetJustification();
}

int32_t CTxImWidget::SetJustification(int32_t justification, int32_t relayout, int32_t redraw)
{
    return Finish(m_label.SetJustification(justification, relayout, 0), relayout, redraw);
}

int32_t CTxImWidget::SetFontStyle(int32_t bold, int32_t italic, int32_t underline, int32_t relayout, int32_t redraw)
{
    int32_t result = m_label.SetBold(bold, 1, 1);
    // A failure ends the chain with the earlier styles kept: if italic fails, bold stays changed
    // and underline is not touched.
    if (!result)
        result = m_label.SetItalic(italic, 1, 1);
    if (!result)
        result = m_label.SetUnderline(underline, 1, 1);
    return Finish(result, relayout, redraw);
}

int32_t CTxImWidget::SetBold(int32_t flag, int32_t relayout, int32_t redraw)
{
    return Finish(m_label.SetBold(flag, 1, 1), relayout, redraw);
}

int32_t CTxImWidget::SetItalic(int32_t flag, int32_t relayout, int32_t redraw)
{
    return Finish(m_label.SetItalic(flag, 1, 1), relayout, redraw);
}

int32_t CTxImWidget::SetUnderline(int32_t flag, int32_t relayout, int32_t redraw)
{
    return Finish(m_label.SetUnderline(flag, 1, 1), relayout, redraw);
}

// The label holds floats, and the cast drops the fraction toward zero: 2.75 reads as 2, -2.75 as
// -2.
int32_t CTxImWidget::GetLabelValueA() const
{
    return static_cast<int32_t>(m_label.GetRendererValueA());
}
int32_t CTxImWidget::GetLabelValueB() const
{
    return static_cast<int32_t>(m_label.GetRendererValueB());
}
int32_t CTxImWidget::GetLabelValueC() const
{
    return static_cast<int32_t>(m_label.GetRendererValueC());
}

// The label's result is returned directly, without Finish, so this widget is not laid out here.
int32_t CTxImWidget::SetLabelValueA(int32_t value, int32_t relayout, int32_t redraw)
{
    return m_label.SetRendererValueA(static_cast<float>(value), relayout, redraw);
}

int32_t CTxImWidget::SetLabelValueB(int32_t value, int32_t relayout, int32_t redraw)
{
    return m_label.SetRendererValueB(static_cast<float>(value), relayout, redraw);
}

int32_t CTxImWidget::SetLabelValueC(int32_t value, int32_t relayout, int32_t redraw)
{
    return m_label.SetRendererValueC(static_cast<float>(value), relayout, redraw);
}

int32_t CTxImWidget::ReadTextBlock(vCStream* stream, CTxImWidgetDataHolder& holder)
{
    // The text image widget's reader keeps its image as loaded (no compression) and reports under its
    // own name.
    static const LoadMessages kMessages { u"TxImWidget image load failed!", u"TxImWidget assign image failed.",
        u"TxImWidget image list load failed!", u"TxImWidget assign image list failed.",
        u"TxImWidget change image idx failed.", false };
    // The chunks come first because they fill the holder that the image load then works from.
    if (int32_t result = ReadDataChunks(stream, &holder))
        return result;
    return LoadNamedImage(holder, stream, kMessages);
}

void CTxImWidget::ReadTextList(CTxImWidgetDataHolder& holder, vCStream* stream)
{
    if (holder.listName.IsEmpty())
        return;
    CTextList* list = CTextList::CreateFromResByName(holder.listName, stream, nullptr, nullptr);
    if (!list) {
        LogError(kResultCreateFailure, vCString(u"TxImWidget text list failed."));
        return;
    }
    // A list the widget declines (the text-edit widget takes none, and a refusal keeps none) belongs to
    // no one: it is deleted, and the check below tells whether it was taken.
    (void)SetTextList(list);
    // The result code cannot decide this, since an override may answer 0 for a list it declines.
    if (m_label.GetTextList() != list) {
        PXDelete(list);
        return;
    }
    // As the list's own failures, an entry that cannot be selected is logged and the text stays as read.
    if (int32_t result = SelectTextListEntry(holder.listIndex, 0, 0))
        LogError(result, vCString(u"TxImWidget text list entry failed."));
}

int32_t CTxImWidget::ReadData(vCStream* stream)
{
    CTxImWidgetDataHolder holder;
    if (int32_t result = ReadTextBlock(stream, holder))
        return result;
    // A selected list entry replaces the text a 'text' chunk set, wherever the two chunks stood in
    // the block.
    ReadTextList(holder, stream);
    return kResultOK;
}

namespace {

// result, with message logged when it is a failure.
int32_t Failed(int32_t result, const char16_t* message)
{
    // The log shows kResultReadFailure whatever went wrong, a setter's failure included; the
    // caller still gets the original code.
    if (result)
        LogError(kResultReadFailure, vCString(message));
    return result;
}

} // namespace

int32_t CTxImWidget::ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder)
{
    if (!data)
        return kResultBadArgument;
    // The helpers handle their last tag in the default case, so a new tag needs a case there too:
    // a font tag added only here would be read as 'fjst'.
    switch (tag) {
    case 'font':
    case 'fpsz':
    case 'fsiz':
    case 'fbld':
    case 'fita':
    case 'fudl':
    case 'fjst':
        return ParseFontChunk(tag, data);
    case 'txsz':
    case 'text':
    case 'tex+':
    case 'txls':
    case 'txlx':
        return ParseTextChunk(tag, data, holder);
    default:
        return CImWidget::ParseChunk(tag, data, holder);
    }
}

// A read whose failure logs its message and returns, then the setter, whose failure does the same.
int32_t CTxImWidget::ParseFontChunk(uint32_t tag, vCMemFile* data)
{
    // Font chunks ahead of the text only store their value, since the label renders nothing
    // without a text; later ones render it again.
    uint32_t value = 0;
    float real = 0;
    vCString string;
    switch (tag) {
    case 'font':
        if (int32_t result = Failed(WidgetChunks::ReadString(data, string), u"TxWidget font."))
            return result;
        return Failed(SetFontName(string, 0, 0), u"TxWidget font.");
    case 'fpsz':
        if (int32_t result = Failed(WidgetChunks::ReadReal(data, real), u"TxWidget fpsz."))
            return result;
        // The label's point and pixel sizes exclude each other, so of 'fpsz' and 'fsiz' the later
        // chunk wins.
        return Failed(SetFontPointSize(real, 0, 0), u"TxWidget fpsz.");
    case 'fsiz':
        if (int32_t result = Failed(WidgetChunks::ReadReal(data, real), u"TxWidget fsiz."))
            return result;
        return Failed(SetFontSize(CTextRenderer::RoundHalfAway(real), 0, 0), u"TxWidget fsiz.");
    case 'fbld':
        if (int32_t result = Failed(WidgetChunks::ReadValue(data, value), u"TxWidget fbld."))
            return result;
        // Only 1 turns the style on; 2, for example, reads as off.
        return Failed(SetBold(value == 1 ? 1 : 0, 0, 0), u"TxWidget fbld.");
    case 'fita':
        if (int32_t result = Failed(WidgetChunks::ReadValue(data, value), u"TxWidget fita."))
            return result;
        return Failed(SetItalic(value == 1 ? 1 : 0, 0, 0), u"TxWidget fita.");
    case 'fudl':
        if (int32_t result = Failed(WidgetChunks::ReadValue(data, value), u"TxWidget fudl."))
            return result;
        return Failed(SetUnderline(value == 1 ? 1 : 0, 0, 0), u"TxWidget fudl.");
    default: // 'fjst'
        if (int32_t result = Failed(WidgetChunks::ReadString(data, string), u"TxWidget fjst."))
            return result;
        // Only "centre" centres the label; any other word puts it at the left edge.
        if (string == vCString(u"centre")) {
            m_label.GetPositioner().xCentred = 1;
        } else {
            m_label.GetPositioner().x = 0;
        }
        return kResultOK;
    }
}

int32_t CTxImWidget::ParseTextChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder)
{
    // Null when the holder is of another type: the list chunks are then still read, but their
    // values are dropped.
    auto* texts = dynamic_cast<CTxImWidgetDataHolder*>(holder);
    uint32_t value = 0;
    vCString string;
    switch (tag) {
    case 'txsz':
        if (int32_t result = Failed(WidgetChunks::ReadValue(data, value), u"TxWidget txsz."))
            return result;
        SetSizeToText(value == 1 ? 1 : 0);
        return kResultOK;
    case 'text':
        if (int32_t result = Failed(WidgetChunks::ReadString(data, string), u"TxWidget text."))
            return result;
        // SetText is virtual, so a derived widget's checks apply to loaded text too, and a refusal
        // is returned from here.
        return Failed(SetText(string, 0, 0), u"TxWidget text.");
    case 'tex+': {
        if (int32_t result = Failed(WidgetChunks::ReadValue(data, value), u"TxWidget tex+ - ID."))
            return result;
        // Saved because the next read overwrites value; the chunk holds the table id first, then
        // the entry.
        uint32_t id = value;
        if (int32_t result = Failed(WidgetChunks::ReadValue(data, value), u"TxWidget tex+ - Entry."))
            return result;
        CTxWidget::StringTableText(string, id, static_cast<int32_t>(value));
        return Failed(SetText(string, 0, 0), u"TxWidget tex+ - Failed to set text.");
    }
    case 'txls':
        if (int32_t result = Failed(WidgetChunks::ReadString(data, string), u"TxWidget txls."))
            return result;
        if (texts)
            texts->listName = string;
        return kResultOK;
    default: // 'txlx'
        if (int32_t result = Failed(WidgetChunks::ReadValue(data, value), u"TxWidget txlx."))
            return result;
        // A stored 0xFFFFFFFF becomes -1, which the label refuses as out of range; ReadTextList
        // logs that and keeps the text as read.
        if (texts)
            texts->listIndex = static_cast<int32_t>(value);
        return kResultOK;
    }
}
