// The text tool's settings block:
//
//   tag          payload                                   field
//   0xFF003F01   4   bool                                  first flag
//   0xFF003F02   4   bool                                  second flag
//   0xFF003F03   4   bool                                  third flag
//   0xFF003F04   4   float                                 text size
//   0xFF003F05   the string chunk (UTF-16, CR LF, ...)     the text, its first 255 characters
//   0xFF003F06   (260 - characters written) x 2 zeros      padding
//   0xFF003F07   8   two int32, the first low              word pair
//   0xFF003F08   4   int32                                 integer setting
//
// each item {tag u32, payload length i64, payload}.

#include <tools/CTextTool.h>

#include <app/AppTextEditHost.h>
#include <app/AppTextToolField.h>
#include <app/CAppBase.h>
#include <canvas/CCanvas.h>
#include <canvas/CLayerManager.h>
#include <canvas/CTextLayer.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCStream.h>
#include <resources/ResourceIds.h>
#include <tools/CTextToolText.h>
#include <widgets/CTxEdWidget.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int64_t kItemHeader = 12;

vCString CutText(const vCString& text)
{
    return text.Length() > CTextTool::kMaxTextLength ? text.Left(CTextTool::kMaxTextLength) : text;
}

// The string item's characters: UTF-16 units up to the first NUL within the payload, at most 255 kept,
// then the trailing tabs, spaces, line feeds and carriage returns removed (the writer's CR LF among
// them), so that what is kept writes and reads back as it is.
int32_t ReadTextPayload(vCStream* stream, int64_t length, vCString* out)
{
    const int32_t bytes = static_cast<int32_t>(length);
    std::vector<unsigned char> raw(static_cast<size_t>(bytes));
    if (bytes > 0)
        PX_TRY(stream->ReadExact(raw.data(), bytes));
    std::u16string units;
    for (int32_t i = 0; i + 1 < bytes; i += 2) {
        const char16_t unit
            = static_cast<char16_t>(raw[static_cast<size_t>(i)] | (raw[static_cast<size_t>(i) + 1] << 8));
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    if (units.size() > static_cast<size_t>(CTextTool::kMaxTextLength))
        units.resize(static_cast<size_t>(CTextTool::kMaxTextLength));
    while (!units.empty()
        && (units.back() == u'\t' || units.back() == u' ' || units.back() == u'\n' || units.back() == u'\r'))
        units.pop_back();
    if (out->AssignUnits(units.data(), static_cast<int32_t>(units.size())))
        return kResultOutOfMemory;
    return kResultOK;
}

} // namespace

CTextTool::CTextTool()
{
    m_nToolID = ResourceIds::kToolText;
    m_fAutoClean = 0;
    // Text is edited in text-edit fields, which reach the application's keys, pointer and clipboard
    // through the installed host.
    InstallAppTextEditHost();
    // A text layer read back from a document or an undo step gets a text that draws itself.
    SetLayerTextFactory(&CTextToolText::FromState);
}

CTextTool::~CTextTool()
{
    EndEditing();
}

void CTextTool::ResetToDefaults()
{
    CToolBase::ResetToDefaults();
    AnnounceSettings();
}

float CTextTool::GetEffectiveSize(const CStrokePoint&)
{
    return GetMinSize() + GetSize() * (GetMaxSize() - GetMinSize());
}

int32_t CTextTool::WriteToolSettings(vCStream* stream)
{
    if (!stream)
        return kResultBadArgument;
    const vCString text = CutText(m_Settings.text);
    PX_TRY(WriteLongChunk(stream, kTagFirstFlag, m_Settings.firstFlag != 0 ? 1 : 0));
    PX_TRY(WriteLongChunk(stream, kTagSecondFlag, m_Settings.secondFlag != 0 ? 1 : 0));
    PX_TRY(WriteLongChunk(stream, kTagThirdFlag, m_Settings.thirdFlag != 0 ? 1 : 0));
    PX_TRY(WriteFloatChunk(stream, kTagTextSize, m_Settings.textSize));
    PX_TRY(WriteStringChunk(stream, kTagText, text));
    const std::vector<unsigned char> padding(static_cast<size_t>(kTextRoom - text.Length()) * 2, 0);
    PX_TRY(WriteBytesChunk(stream, kTagPadding, padding.data(), static_cast<int32_t>(padding.size())));
    const uint64_t pair = static_cast<uint32_t>(m_Settings.wordPair[0])
        | (static_cast<uint64_t>(static_cast<uint32_t>(m_Settings.wordPair[1])) << 32);
    PX_TRY(WriteUInt64Chunk(stream, kTagWordPair, pair));
    return WriteLongChunk(stream, kTagIntegerSetting, m_Settings.integerSetting);
}

int32_t CTextTool::ReadToolSettings(vCStream* stream, int32_t length)
{
    if (!stream || length < 0)
        return kResultBadArgument;
    const int64_t start = stream->Tell();
    const int64_t block = length;
    if (stream->GetSize() - start < block)
        return kResultEndOfData;
    // The items go into the fields as they are read; a block that does not read whole leaves the
    // settings as they were.
    const CTextSettings kept = m_Settings;
    const int32_t result = ReadTextItems(stream, start, block);
    if (result != kResultOK) {
        m_Settings = kept;
        return result;
    }
    return AnnounceSettings();
}

int32_t CTextTool::ReadTextItems(vCStream* stream, int64_t start, int64_t block)
{
    int64_t consumed = 0;
    int32_t result = kResultOK;
    while (consumed < block) {
        // A header that does not fit in the rest of the block counts as an item running past it.
        if (block - consumed < kItemHeader) {
            result = kResultEndOfData;
            break;
        }
        uint32_t tag = 0;
        int64_t itemLength = 0;
        PX_TRY(stream->ReadULong(&tag));
        PX_TRY(stream->ReadInt64(&itemLength));
        if (itemLength < 0 || itemLength > block - consumed - kItemHeader) {
            result = kResultEndOfData;
            break;
        }
        PX_TRY(ReadTextItem(stream, tag, itemLength));
        consumed += kItemHeader + itemLength;
        PX_TRY(stream->Seek(start + consumed));
    }
    PX_TRY(stream->Seek(start + block));
    return result;
}

int32_t CTextTool::ReadTextItem(vCStream* stream, uint32_t tag, int64_t length)
{
    bool flag = false;
    switch (tag) {
    case kTagFirstFlag:
    case kTagSecondFlag:
    case kTagThirdFlag: {
        if (length < 4)
            return kResultOK;
        PX_TRY(stream->ReadBool(&flag));
        int32_t& field = tag == kTagFirstFlag ? m_Settings.firstFlag
            : tag == kTagSecondFlag           ? m_Settings.secondFlag
                                              : m_Settings.thirdFlag;
        field = flag ? 1 : 0;
        return kResultOK;
    }
    case kTagTextSize: {
        if (length < 4)
            return kResultOK;
        float size = 0;
        PX_TRY(stream->ReadFloat(&size));
        m_Settings.textSize = size * m_fReadLoadScale;
        return kResultOK;
    }
    case kTagText:
        return ReadTextPayload(stream, length, &m_Settings.text);
    case kTagWordPair: {
        if (length < 8)
            return kResultOK;
        uint64_t pair = 0;
        PX_TRY(stream->ReadUInt64(&pair));
        m_Settings.wordPair[0] = static_cast<int32_t>(static_cast<uint32_t>(pair));
        m_Settings.wordPair[1] = static_cast<int32_t>(static_cast<uint32_t>(pair >> 32));
        return kResultOK;
    }
    case kTagIntegerSetting:
        if (length < 4)
            return kResultOK;
        return stream->ReadLong(&m_Settings.integerSetting);
    default:
        return kResultOK;
    }
}

// --- The text feature. ---

int32_t CTextTool::SetText(const vCString& text)
{
    m_Settings.text = CutText(text);
    return AnnounceSettings();
}

int32_t CTextTool::SetTextSize(float size)
{
    m_Settings.textSize = size > 0 ? size : 0;
    return AnnounceSettings();
}

int32_t CTextTool::AnnounceSettings()
{
    // A text read back from a record learns its canvas from the tool, so that its edits are recorded
    // and recomposited.
    if (CCanvas* canvas = GetCanvas()) {
        CLayerManager* stack = canvas->GetLayerManager();
        if (auto* layer = dynamic_cast<CTextLayer*>(stack->GetLayerAt(stack->GetCurrent()))) {
            auto* text = dynamic_cast<CTextToolText*>(layer->GetText());
            if (text && !text->GetCanvas())
                text->SetCanvas(canvas);
        }
    }
    return NotifyBackbone(
        ResourceIds::kMsgTextSettings, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&m_Settings), 0);
}

int32_t CTextTool::GetTextPixelSize()
{
    const float size = m_Settings.textSize > 0 ? m_Settings.textSize : GetEffectiveSize(CStrokePoint {});
    return std::max(1, RoundHalfAway(size));
}

int32_t CTextTool::PressOnTextLayer(CCanvas* canvas, CTextLayer* layer, const vCRPoint& point)
{
    if (!canvas || !layer)
        return kResultBadArgument;
    if (auto* text = dynamic_cast<CTextToolText*>(layer->GetText())) {
        if (!text->GetCanvas())
            text->SetCanvas(canvas);
        LayerTextState moved = text->GetState();
        moved.anchor = point;
        PX_TRY(text->Change(layer, moved));
        return OpenEditingField();
    }
    std::unique_ptr<CTextToolText> text(
        new (std::nothrow) CTextToolText(canvas, m_Settings, point, GetCurrentColour(), GetTextPixelSize()));
    if (!text)
        return kResultOutOfMemory;
    // The layer owns the text once the place has handed it over, even when its drawing then fails.
    const int32_t placed = text->Place(layer);
    if (layer->GetText() == text.get())
        (void)text.release();
    PX_TRY(placed);
    return OpenEditingField();
}

int32_t CTextTool::OpenEditingField()
{
    // A session whose field is still shown goes on: a press that moves the text keeps what is being
    // typed (the field gets the focus back with its caret where it was). A field that was put away by
    // its commit or cancel starts afresh with the tool's text.
    CTxEdWidget* shown = GetTextToolField();
    const bool typing = shown && shown == m_pEditor && shown->IsVisible();
    CTxEdWidget* field = ProvideTextToolField();
    if (!field || (typing && field == m_pEditor))
        return kResultOK;
    return BeginEditing(field);
}

int32_t CTextTool::BeginEditing(CTxEdWidget* field)
{
    if (!field)
        return kResultBadArgument;
    EndEditing();
    auto* app = dynamic_cast<CAppBase*>(GetGlobalApp());
    if (app)
        PX_TRY(app->AddMessageListener(this));
    m_pEditor = field;
    PX_TRY(field->SetText(m_Settings.text, 1, 1));
    return field->RequestFocus(1);
}

void CTextTool::EndEditing()
{
    if (!m_pEditor)
        return;
    m_pEditor = nullptr;
    if (auto* app = dynamic_cast<CAppBase*>(GetGlobalApp()))
        app->RemoveMessageListener(this);
}

int32_t CTextTool::OnCommand(uint32_t id, PXMsgWord a, PXMsgWord, PXMsgWord)
{
    if (!m_pEditor || a != reinterpret_cast<PXMsgWord>(m_pEditor))
        return kResultOK;
    if (id == CTxEdWidget::kMsgCommit) {
        vCString edited;
        m_pEditor->GetText(edited);
        SetText(edited);
        // The field shows what the tool keeps (a text cut to its limit).
        return m_pEditor->SetText(m_Settings.text, 1, 1);
    }
    if (id == CTxEdWidget::kMsgCancel)
        return m_pEditor->SetText(m_Settings.text, 1, 1);
    return kResultOK;
}
