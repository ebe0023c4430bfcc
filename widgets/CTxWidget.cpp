/*
 * Renders a string into the widget's 8-bit mask, which is then shown in the widget's colour. The
 * text and font setters store their value and call RenderText, which draws through DrawRotated
 * and, with auto-size on, fits the widget to the mask. RenderText does nothing while m_reading is
 * set or the text or mask is missing, so settings can arrive in any order and show at the next
 * render. ReadData relies on this: it applies the chunks with the flag set, then lays out, renders
 * and builds the children. The text and the text list belong to the widget unless they are pooled.
 */
#include <widgets/CTxWidget.h>

#include <foundation/ErrorHooks.h>
#include <foundation/InterfaceText.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCStringTable.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage8.h>
#include <widgets/CText.h>
#include <widgets/CTextList.h>
#include <widgets/CWidgetFactory.h>
#include <widgets/WidgetChunks.h>

namespace {

// A colour whose red + green + blue passes this is light; the renderer is told so.
constexpr uint32_t kLightTextSum = 380;

void Log23(const char16_t* message)
{
    LogError(kResultReadFailure, vCString(message));
}

// result, with message logged when it is a failure.
int32_t Logged(int32_t result, const char16_t* message)
{
    if (result)
        Log23(message);
    return result;
}

// The justification a 'fjst' chunk names: "right", "centre" (or "center"), anything else left.
int32_t JustificationNamed(const vCString& name)
{
    if (name == vCString(u"right"))
        return CTextRenderer::kJustifyRight;
    if (name == vCString(u"centre") || name == vCString(u"center"))
        return CTextRenderer::kJustifyCentre;
    return CTextRenderer::kJustifyLeft;
}

} // namespace

CTxWidget::CTxWidget()
{
    SetType(kType);
    // The three colour bytes are zero, so RenderText counts the starting colour as dark: a sum of
    // 0 against the limit of 380.
    m_colour = 0xFF000000u;
}

CTxWidget::~CTxWidget()
{
    ReleaseText();
    ReleaseTextList();
}

CTxWidget* CTxWidget::CreateFromRes(uint32_t id, vCStream* stream, const vCResIndex* index)
{
    return NewWidgetFromRes<CTxWidget>(id, stream, index);
}

CTxWidget* CTxWidget::CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    return NewWidgetFromResByName<CTxWidget>(name, stream, index);
}

void CTxWidget::StringTableText(vCString& out, uint32_t id, int32_t entry)
{
    out = ShownInterfaceTextField(id, entry);
}

void CTxWidget::ReleaseText()
{
    // A pooled text belongs to its pool, so only the pointer is dropped. Clearing the pointer
    // makes a second call harmless and leaves nothing dangling if SetText then runs out of memory.
    if (m_text && !m_text->IsPooled())
        PXDelete(m_text);
    m_text = nullptr;
}

void CTxWidget::ReleaseTextList()
{
    if (m_textList && !m_textList->IsPooled())
        PXDelete(m_textList);
    m_textList = nullptr;
}

int32_t CTxWidget::RebuildImage()
{
    if (int32_t result = CMaskWidget::RebuildImage())
        return result;
    // Resize is on, but RenderText holds m_autoSize at 0 while it changes the widget's size, so a
    // rebuild caused by that change does not resize again.
    return RenderText(1, 0);
}

void CTxWidget::SetColour(const uint32_t& colour, int32_t updateNow)
{
    // The base setter runs without an update because the mask has not been rendered for the new
    // colour yet; RenderText passes the colour to the renderer and then updates if asked.
    CCoWidget::SetColour(colour, 0);
    // This setter returns nothing: a failure is reported, the colour is kept, and the next render (a
    // text or size change) draws the text in it.
    if (int32_t r = RenderText(1, updateNow))
        ReportErrorCode(r);
}

// The mask is drawn here from the text, so the mask setters accept the call and change nothing. An
// image or list passed in is not taken and stays the caller's.
int32_t CTxWidget::SetMask(CImage8*, int32_t, int32_t)
{
    return kResultOK;
}
int32_t CTxWidget::SetMaskList(vCImageList8*)
{
    return kResultOK;
}
int32_t CTxWidget::SelectMask(int32_t, int32_t, int32_t)
{
    return kResultOK;
}
int32_t CTxWidget::SelectNextMask(int32_t, int32_t)
{
    return kResultOK;
}

// Used when a fresh render has the size the widget already has: the pixels changed, so the effects
// are rebuilt and the extent is marked, but no resizing is needed.
int32_t CTxWidget::RefreshEffects(int32_t updateNow)
{
    if (int32_t result = RebuildEffects())
        return result;
    return InvalidateExtent(updateNow);
}

int32_t CTxWidget::DrawRotated(const vCString& text)
{
    if (m_rotation == kRotationNone)
        return m_renderer.DrawText(text, m_mask, m_autoSize);
    // SetRotation stores its value unchecked; one out of range ends here with success and the mask
    // as it was.
    if (m_rotation < kRotationNone || m_rotation > kRotationClockwise)
        return kResultOK;
    bool quarter = m_rotation != kRotationHalf;
    // For a quarter turn the text is drawn upright into an image with the mask's sides swapped: a
    // 20 x 100 mask gives a 100 x 20 image for the line to run along.
    int32_t tempWidth = quarter ? m_mask->Height() : m_mask->Width();
    int32_t tempHeight = quarter ? m_mask->Width() : m_mask->Height();
    CImage8 temp;
    if (int32_t result = temp.SetSize(tempWidth, tempHeight))
        return result;
    if (int32_t result = m_renderer.DrawText(text, &temp, m_autoSize))
        return result;
    // The sizes are read back from temp because drawing with auto-size may have changed them since
    // the image was set up.
    int32_t maskWidth = quarter ? temp.Height() : temp.Width();
    int32_t maskHeight = quarter ? temp.Width() : temp.Height();
    if (int32_t result = m_mask->SetSize(maskWidth, maskHeight))
        return result;
    // The navigators are made only after both images have their final size, since a later SetSize
    // could replace the pixels they point at.
    CImNav8 from(&temp);
    CImNav8 to(m_mask);
    if (!from.IsLocked() || !to.IsLocked())
        return kResultOutOfMemory;
    // Turns, with W and H the mask's width and height:
    //   1 (counter-clockwise): (x, y) -> (y, H - 1 - x); 2: (x, y) -> (W - 1 - x, H - 1 - y);
    //   3 (clockwise): (x, y) -> (W - 1 - y, x).
    for (int32_t y = 0; y < from.Height(); ++y) {
        const uint8_t* row = from.PixelRow(y);
        for (int32_t x = 0; x < from.Width(); ++x) {
            // With a 3 x 2 temp and rotation 1 the mask is 2 x 3: pixel (0, 0) goes to (0, 2), the
            // bottom left, and (2, 0) to (0, 0). With rotation 3, (0, 0) goes to (1, 0), the top
            // right.
            int32_t tx = m_rotation == 1 ? y : m_rotation == 2 ? maskWidth - 1 - x : maskWidth - 1 - y;
            int32_t ty = m_rotation == 1 ? maskHeight - 1 - x : m_rotation == 2 ? maskHeight - 1 - y : x;
            to.PixelRow(ty)[tx] = row[x];
        }
    }
    return kResultOK;
}

int32_t CTxWidget::RenderText(int32_t resize, int32_t redraw)
{
    // Success here can mean that nothing was drawn; the stored settings wait for the next render
    // that has both text and mask.
    if (m_reading || !m_text || !m_mask)
        return kResultOK;
    m_renderer.m_colour = m_colour;
    // The top byte is left out of the sum. 0xFF7F7F7F gives 3 x 127 = 381 and counts as light,
    // 0xFF7E7E7E gives 378 and counts as dark; pure red, at 255, is dark as well.
    uint32_t sum = ((m_colour >> 16) & 0xFF) + ((m_colour >> 8) & 0xFF) + (m_colour & 0xFF);
    m_renderer.m_lightText = sum > kLightTextSum ? 1 : 0;
    if (int32_t result = DrawRotated(m_text->GetText()))
        return result;
    if (resize && m_autoSize) {
        // Off while the widget takes the mask's size, so the relayout that follows renders without
        // resizing again.
        m_autoSize = 0;
        int32_t result = (m_mask->Width() == GetWidth() && m_mask->Height() == GetHeight()) ? RefreshEffects(redraw)
                                                                                            : SizeToMask(redraw);
        // Restored before the result is tested, so a failed resize does not leave auto-size off.
        // Any non-zero flag comes back as 1.
        m_autoSize = 1;
        if (result)
            return result;
    }
    // A hidden widget has no frame to mark, but redraw still calls Update. The result of marking
    // the frame is what the caller gets.
    int32_t result = IsVisible() ? InvalidateFrame(0) : kResultOK;
    if (redraw)
        (void)Update(); // a failed redraw is reported where it fails; the next full draw repaints the area
    return result;
}

CText* CTxWidget::GetText() const
{
    return m_text;
}

vCString CTxWidget::GetTextString() const
{
    return m_text ? m_text->GetText() : vCString();
}

int32_t CTxWidget::SetText(const vCString& text, int32_t resize, int32_t redraw)
{
    // The old text goes before the new one is read, so text must be a string of the caller's own,
    // such as the copy GetTextString returns. If the allocation below fails, the widget is left
    // without a text.
    ReleaseText();
    m_text = PXNew<CText>();
    if (!m_text)
        return kResultOutOfMemory;
    m_text->SetText(text);
    // RenderText skips a widget without a mask, so a small one is made for the first text; with
    // auto-size on, the render can then give it its real size.
    if (!m_mask) {
        m_mask = PXNew<CImage8>(4, 4);
        // The image object can exist without its pixels, so both are tested. Releasing the
        // half-made mask lets the next call try again.
        if (!m_mask || !m_mask->HasBuffer()) {
            ReleaseMask();
            return kResultOutOfMemory;
        }
    }
    if (m_reading)
        return kResultOK;
    return RenderText(resize, redraw);
}

int32_t CTxWidget::SetTextObject(CText* text, int32_t resize, int32_t redraw)
{
    // Passing the text already held keeps it and only renders again, which shows changes made to
    // that object. A different text that is not pooled becomes the widget's to delete.
    if (text != m_text) {
        ReleaseText();
        m_text = text;
    }
    if (!m_mask) {
        // The text is already held when this fails, so it belongs to the widget even on an error
        // return.
        if (int32_t result = SetSize(4, 4, 0))
            return result;
    }
    return RenderText(resize, redraw);
}

void CTxWidget::SetAutoSize(int32_t flag)
{
    // Nothing is rendered here: the new flag takes effect at the next render.
    m_autoSize = flag;
}
int32_t CTxWidget::GetAutoSize() const
{
    return m_autoSize;
}
CTextRenderer& CTxWidget::GetRenderer()
{
    // Changes made directly on the renderer show only at the next render, and RenderText
    // overwrites its m_colour and m_lightText each time it draws.
    return m_renderer;
}

int32_t CTxWidget::SetTextList(CTextList* list)
{
    if (!list)
        return kResultBadArgument;
    // Passing the list already held must not release it, or the widget would keep a pointer to a
    // deleted list.
    if (list != m_textList) {
        ReleaseTextList();
        m_textList = list;
    }
    return kResultOK;
}

int32_t CTxWidget::SelectTextListEntry(int32_t index, int32_t resize, int32_t redraw)
{
    if (!m_textList || index < 0 || index >= m_textList->GetCount())
        return kResultBadArgument;
    vCString text = m_textList->SelectAt(index);
    return SetText(text, resize, redraw);
}

int32_t CTxWidget::SelectNextTextListEntry(int32_t resize, int32_t redraw)
{
    if (!m_textList || m_textList->GetCount() < 2)
        return kResultBadArgument;
    int32_t next = m_textList->GetCurrentIndex() + 1;
    // Wraps to the start: with three entries and the last one (2) current, next becomes 3 and then
    // 0. A current index of -1 also leads to entry 0.
    if (next >= m_textList->GetCount() || next < 0)
        next = 0;
    return SelectTextListEntry(next, resize, redraw);
}

int32_t CTxWidget::GetTextListIndex() const
{
    return m_textList ? m_textList->GetCurrentIndex() : -1;
}

const vCString& CTxWidget::GetFontName() const
{
    return m_renderer.m_fontName;
}

int32_t CTxWidget::SetFontName(const vCString& name, int32_t resize, int32_t redraw)
{
    m_renderer.m_fontName = name;
    return RenderText(resize, redraw);
}

int32_t CTxWidget::GetPixelSize() const
{
    return m_renderer.m_pixelSize;
}

int32_t CTxWidget::SetPixelSize(int32_t size, int32_t resize, int32_t redraw)
{
    m_renderer.m_pixelSize = size;
    // The two sizes exclude each other, and zero marks the one not in force: after
    // SetPointSize(10.5f), GetPixelSize gives 0.
    m_renderer.m_pointSize = 0;
    return RenderText(resize, redraw);
}

float CTxWidget::GetPointSize() const
{
    return m_renderer.m_pointSize;
}

int32_t CTxWidget::SetPointSize(float size, int32_t resize, int32_t redraw)
{
    m_renderer.m_pointSize = size;
    m_renderer.m_pixelSize = 0;
    return RenderText(resize, redraw);
}

int32_t CTxWidget::GetJustification() const
{
    return m_renderer.m_justification;
}

int32_t CTxWidget::SetJustification(int32_t justification, int32_t resize, int32_t redraw)
{
    m_renderer.m_justification = justification;
    return RenderText(resize, redraw);
}

// Sets the three styles with one render, where calling SetBold, SetItalic and SetUnderline would
// take three.
int32_t CTxWidget::SetStyle(int32_t bold, int32_t italic, int32_t underline, int32_t resize, int32_t redraw)
{
    m_renderer.m_bold = bold;
    m_renderer.m_italic = italic;
    m_renderer.m_underline = underline;
    return RenderText(resize, redraw);
}

int32_t CTxWidget::SetBold(int32_t flag, int32_t resize, int32_t redraw)
{
    m_renderer.m_bold = flag;
    return RenderText(resize, redraw);
}

int32_t CTxWidget::SetItalic(int32_t flag, int32_t resize, int32_t redraw)
{
    m_renderer.m_italic = flag;
    return RenderText(resize, redraw);
}

int32_t CTxWidget::SetUnderline(int32_t flag, int32_t resize, int32_t redraw)
{
    m_renderer.m_underline = flag;
    return RenderText(resize, redraw);
}

int32_t CTxWidget::GetBold() const
{
    return m_renderer.m_bold;
}
int32_t CTxWidget::GetItalic() const
{
    return m_renderer.m_italic;
}
int32_t CTxWidget::GetUnderline() const
{
    return m_renderer.m_underline;
}

int32_t CTxWidget::SetWrap(int32_t flag, int32_t resize, int32_t redraw)
{
    m_renderer.m_wrap = flag;
    return RenderText(resize, redraw);
}

int32_t CTxWidget::GetWrap() const
{
    return m_renderer.m_wrap;
}

int32_t CTxWidget::SetRotation(int32_t rotation, int32_t resize, int32_t redraw)
{
    // Kept as given; DrawRotated decides at the next render whether the value is a turn it knows.
    m_rotation = rotation;
    return RenderText(resize, redraw);
}

int32_t CTxWidget::GetRotation() const
{
    return m_rotation;
}

float CTxWidget::GetRendererValueB() const
{
    return m_renderer.m_valueB;
}

int32_t CTxWidget::SetRendererValueB(float value, int32_t resize, int32_t redraw)
{
    m_renderer.m_valueB = value;
    return RenderText(resize, redraw);
}

float CTxWidget::GetRendererValueC() const
{
    return m_renderer.m_valueC;
}

int32_t CTxWidget::SetRendererValueC(float value, int32_t resize, int32_t redraw)
{
    m_renderer.m_valueC = value;
    return RenderText(resize, redraw);
}

float CTxWidget::GetRendererValueA() const
{
    return m_renderer.m_valueA;
}

int32_t CTxWidget::SetRendererValueA(float value, int32_t resize, int32_t redraw)
{
    m_renderer.m_valueA = value;
    return RenderText(resize, redraw);
}

int32_t CTxWidget::ReadData(vCStream* stream)
{
    // The flag stops every setter from rendering while the chunks are applied; whatever happens, it is
    // cleared before returning.
    struct ReadingScope {
        int32_t& flag;
        explicit ReadingScope(int32_t& f)
            : flag(f)
        {
            flag = 1;
        }
        // Sets 0 rather than the earlier value, so these scopes must not be nested.
        ~ReadingScope() { flag = 0; }
    };
    CTxWidgetDataHolder holder;
    {
        ReadingScope reading(m_reading);
        if (int32_t result = ReadDataChunks(stream, &holder))
            return result;
        // Handled after all chunks, so a selected entry replaces the text of a 'text' chunk
        // wherever that stood in the block.
        if (!holder.listName.IsEmpty()) {
            CTextList* list = CTextList::CreateFromResByName(holder.listName, stream, nullptr, nullptr);
            if (!list) {
                LogError(kResultCreateFailure, vCString(u"TxWidget text list failed."));
                // A list that cannot be created fails the whole load here, whereas the text image
                // widget logs it and carries on.
                return kResultCreateFailure;
            }
            (void)SetTextList(list); // a list that is not null is always taken
            // An entry the list does not have leaves the text as read; any other failure (short of
            // memory) fails the load.
            const int32_t selected = SelectTextListEntry(holder.listIndex, 0, 0);
            if (selected != kResultOK && selected != kResultBadArgument)
                return selected;
        }
    }
    // This must stay outside the block above: while the reading flag is set, RenderText returns at
    // once and the text would not be drawn.
    if (int32_t result = Layout(0))
        return result;
    if (int32_t result = RenderText(1, 0))
        return result;
    // The children come last, after the render that may have resized the widget to its text.
    if (int32_t result = ConstructHierarchy(&holder, stream)) {
        LogError(kResultCreateFailure, vCString(u"Error constructing widget hierarchy."));
        return result;
    }
    return kResultOK;
}

int32_t CTxWidget::ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder)
{
    if (!data)
        return kResultBadArgument;
    switch (tag) {
    case 'fbld':
    case 'fita':
    case 'fudl':
    case 'fjst':
    case 'font':
    case 'fpsz':
    case 'fsiz':
        return ParseFontChunk(tag, data);
    case 'tex+':
    case 'text':
    case 'txls':
    case 'txlx':
    case 'txsz':
    case 'txwr':
        return ParseTextChunk(tag, data, holder);
    default:
        return CMaskWidget::ParseChunk(tag, data, holder);
    }
}

int32_t CTxWidget::ParseFontChunk(uint32_t tag, vCMemFile* data)
{
    // Under ReadData the setters below only store their values, so font and text chunks may come
    // in any order without a render for each.
    uint32_t value = 0;
    float real = 0;
    vCString string;
    switch (tag) {
    case 'fbld':
        if (int32_t result = Logged(WidgetChunks::ReadValue(data, value), u"TxWidget fbld."))
            return result;
        return Logged(SetBold(value == 1 ? 1 : 0, 0, 0), u"TxWidget fbld.");
    case 'fita':
        if (int32_t result = Logged(WidgetChunks::ReadValue(data, value), u"TxWidget fita."))
            return result;
        return Logged(SetItalic(value == 1 ? 1 : 0, 0, 0), u"TxWidget fita.");
    case 'fudl':
        if (int32_t result = Logged(WidgetChunks::ReadValue(data, value), u"TxWidget fudl."))
            return result;
        return Logged(SetUnderline(value == 1 ? 1 : 0, 0, 0), u"TxWidget fudl.");
    case 'fjst':
        if (int32_t result = Logged(WidgetChunks::ReadString(data, string), u"TxWidget fjst."))
            return result;
        return Logged(SetJustification(JustificationNamed(string), 0, 0), u"TxWidget fjst.");
    case 'font':
        if (int32_t result = Logged(WidgetChunks::ReadString(data, string), u"TxWidget font."))
            return result;
        return Logged(SetFontName(string, 0, 0), u"TxWidget font.");
    case 'fpsz':
        if (int32_t result = WidgetChunks::ReadReal(data, real))
            return result;
        return Logged(SetPointSize(real, 0, 0), u"TxWidget fpsz.");
    default: // 'fsiz'
        if (int32_t result = WidgetChunks::ReadReal(data, real))
            return result;
        // The chunk holds a real number, but the renderer keeps whole pixels. This also zeroes the
        // point size, so the later of 'fpsz' and 'fsiz' counts.
        return Logged(SetPixelSize(CTextRenderer::RoundHalfAway(real), 0, 0), u"TxWidget fsiz.");
    }
}

int32_t CTxWidget::ParseTextChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder)
{
    // Null for a holder of another type; the list chunks are then read and their values dropped.
    auto* texts = dynamic_cast<CTxWidgetDataHolder*>(holder);
    uint32_t value = 0;
    vCString string;
    switch (tag) {
    case 'tex+': {
        if (int32_t result = Logged(WidgetChunks::ReadValue(data, value), u"TxWidget tex+ - ID."))
            return result;
        uint32_t id = value;
        if (int32_t result = Logged(WidgetChunks::ReadValue(data, value), u"TxWidget tex+ - Entry."))
            return result;
        StringTableText(string, id, static_cast<int32_t>(value));
        return Logged(SetText(string, 0, 0), u"TxWidget tex+ - Failed to set text.");
    }
    case 'text':
        if (int32_t result = Logged(WidgetChunks::ReadString(data, string), u"TxWidget text."))
            return result;
        return Logged(SetText(string, 0, 0), u"TxWidget text.");
    case 'txls':
        if (int32_t result = Logged(WidgetChunks::ReadString(data, string), u"TxWidget txls."))
            return result;
        // Only noted: creating the list needs the stream, which this method does not receive, so
        // ReadData does it afterwards.
        if (texts)
            texts->listName = string;
        return kResultOK;
    case 'txlx':
        if (int32_t result = WidgetChunks::ReadValue(data, value))
            return result;
        // A stored 0xFFFFFFFF becomes -1, which SelectTextListEntry refuses as a bad argument;
        // ReadData accepts that and leaves the text as read.
        if (texts)
            texts->listIndex = static_cast<int32_t>(value);
        return kResultOK;
    case 'txsz':
        if (int32_t result = Logged(WidgetChunks::ReadValue(data, value), u"TxWidget txsz."))
            return result;
        SetAutoSize(value == 1 ? 1 : 0);
        return kResultOK;
    default: // 'txwr'
        if (int32_t result = WidgetChunks::ReadValue(data, value))
            return result;
        // Any non-zero value turns wrapping on, so 2 wraps, while 2 in 'fbld' means off. The
        // resize and redraw flags have no effect under ReadData, where RenderText returns before
        // using them.
        return SetWrap(value != 0 ? 1 : 0, 1, 1);
    }
}
