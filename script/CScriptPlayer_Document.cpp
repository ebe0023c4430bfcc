// The document, layer and tool events of a script: a layer's name, the paper, the canvas view, an
// export and an import, a resize and a quarter turn of the painting, and how a pen input drives a tool
// setting. Each reads its labelled fields and hands the operation to the backbone, the layer stack or
// the interface manager as the painter's own action does. Files a script names stay inside the allowed
// folders, and an export never replaces a file: its name is counted up until it is free.

#include <script/CScriptPlayer.h>

#include <backbone/CHCRBackbone.h>
#include <canvas/CCanvas.h>
#include <canvas/CLayerManager.h>
#include <canvas/LayerMessages.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCFRef.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCString.h>
#include <imaging/CImage8.h>
#include <imaging/ImageCodec.h>
#include <resources/ResourceIds.h>
#include <script/ScriptExportNames.h>
#include <script/ScriptPaths.h>
#include <script/ScriptTextOps.h>
#include <tools/CToolBase.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/managers/LayerChannelFiles.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

using namespace ScriptTextOps;

namespace {

// The most bytes of an image file an import reads.
constexpr int64_t kMaxImportBytes = int64_t { 256 } << 20;

// Converts script text for calls that take a vCString. A failed assignment isn't reported, so a
// caller sees the same empty string for empty input and for a lack of memory.
vCString ToVC(const std::u16string& text)
{
    vCString out;
    (void)out.AssignUnits(text.data(), static_cast<int32_t>(text.size())); // short of memory: empty
    return out;
}

// 0 for values not above 0 (NaN too), else at most 1.
float Unit(float value)
{
    // The comparison is false for NaN, so NaN ends up as 0 rather than passing through std::min.
    // For example, -0.2 gives 0, 0.4 stays 0.4 and 1.7 gives 1.
    return value > 0 ? std::min(value, 1.0f) : 0.0f;
}

// Multiplies in double and rounds halves away from zero, so 1001 at a factor of 0.5 is 500.5 and
// becomes 501, and -1001 becomes -501. The clamp comes before the cast because converting a double
// outside the int32 range is undefined.
int32_t RoundedScaled(int32_t value, float factor)
{
    const double scaled = std::round(static_cast<double>(value) * static_cast<double>(factor));
    return static_cast<int32_t>(std::clamp(scaled, -2147483648.0, 2147483647.0));
}

} // namespace

// Evaluates the string expression that starts at position and runs to the end of the event. The
// position is clamped into the text first, since substr throws when it starts past the end. A
// result other than 0 is the interpreter's error, and callers hand it on unchanged.
int32_t CScriptPlayer::ReadStringField(Text& out, const Text& event, int32_t position)
{
    Text text = event.substr(static_cast<size_t>(std::clamp<int32_t>(position, 0, static_cast<int32_t>(event.size()))));
    TrimLeft(text);
    return m_Interpreter.EvaluateString(out, text);
}

// Without an Idx field the name goes to layer 0, and without a Name field an empty name is sent. A
// field that is present but can't be read ends the event before the backbone hears of it.
int32_t CScriptPlayer::PlayLayerName(const Text& event)
{
    int32_t index = 0;
    Text name;
    int32_t at = CScriptInterpreter::FindField(event, u"Idx:");
    if (at >= 0) {
        if (int32_t status = m_Interpreter.ReadIntField(index, event, at))
            return status;
    }
    if ((at = CScriptInterpreter::FindField(event, u"Name:")) >= 0) {
        if (int32_t status = ReadStringField(name, event, at))
            return status;
    }
    // The record carries a pointer to this string, so both have to stay alive until NotifyBackbone
    // returns.
    vCString text = ToVC(name);
    LayerValueRecord record;
    record.nIndex = index;
    record.value.p = &text;
    // The layer stack holds the index to its layers.
    return NotifyBackbone(
        ResourceIds::kMsgLayerName, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&record), 0);
}

// Works as read, change, write: it queries the present settings into m_PendingPaper, overwrites
// the fields that the event names and sends the whole set back. A grain image in the event splits
// the work, because its bytes come in a data block: the method then returns 2 without sending, and
// EndPaperGrainBlock sends the settings.
int32_t CScriptPlayer::PlayPaperChange(const Text& event)
{
    // An event without an Idx field keeps -1. A negative index makes the last message word -1
    // instead of 0, both in the query and when the settings are sent, so the two have to agree.
    m_nPendingLayerIndex = -1;
    int32_t at = CScriptInterpreter::FindField(event, u"Idx:");
    int32_t status = kResultOK;
    if (at >= 0 && (status = m_Interpreter.ReadIntField(m_nPendingLayerIndex, event, at)))
        return status;
    const int32_t index = m_nPendingLayerIndex;
    // Cleared before the query so that nothing is left over from an earlier paper event.
    m_PendingPaper = CCanvasPresetInfo();
    // The paper as it is: the fields the event leaves out keep their values.
    if ((status = QueryBackbone(ResourceIds::kMsgPaperSettings, reinterpret_cast<PXMsgWord>(&m_PendingPaper),
             static_cast<PXMsgWord>(index), index < 0 ? -1 : 0)))
        return status;
    if ((at = CScriptInterpreter::FindField(event, u"Colour:")) >= 0
        && (status = m_Interpreter.ReadUnsignedField(m_PendingPaper.nColour, event, at)))
        return status;
    if ((at = CScriptInterpreter::FindField(event, u"Opac:")) >= 0) {
        float opacity = 0;
        if ((status = m_Interpreter.ReadRealField(opacity, event, at)))
            return status;
        // Turns the 0 to 1 fraction into a byte-sized value: 0.5 gives 127.5, which rounds to 128.
        // Values of 1 and above give 255, and negative values and NaN give 0.
        const double scaled = std::round(static_cast<double>(opacity) * 255.0);
        m_PendingPaper.nOpacity = scaled >= 255.0 ? 255 : (scaled > 0.0 ? static_cast<int32_t>(scaled) : 0);
    }
    if ((at = CScriptInterpreter::FindField(event, u"Scale:")) >= 0) {
        if ((status = m_Interpreter.ReadRealField(m_PendingPaper.fScale, event, at)))
            return status;
        // The factor applies just to a scale read from the event. A scale that came from the query
        // is sent back as it was.
        m_PendingPaper.fScale *= m_Interpreter.PlaybackSizeFactor();
    }
    if ((at = CScriptInterpreter::FindField(event, u"Depth:")) >= 0) {
        if ((status = m_Interpreter.ReadRealField(m_PendingPaper.fDepth, event, at)))
            return status;
        // Holds the depth within -1 to 1. It is compared this way round so that NaN fails the test
        // and becomes -1.
        m_PendingPaper.fDepth = m_PendingPaper.fDepth > -1.0f ? std::min(m_PendingPaper.fDepth, 1.0f) : -1.0f;
    }
    // Pairs each label with the member it fills, so both values are read and then limited to 0 to
    // 1 by the same loop.
    const struct {
        std::u16string_view label;
        float* value;
    } units[] = { { u"Shine:", &m_PendingPaper.fShine }, { u"Reflect:", &m_PendingPaper.fReflect } };
    for (const auto& unit : units) {
        if ((at = CScriptInterpreter::FindField(event, unit.label)) < 0)
            continue;
        if ((status = m_Interpreter.ReadRealField(*unit.value, event, at)))
            return status;
        *unit.value = Unit(*unit.value);
    }
    int32_t noGrain = 0;
    if ((at = CScriptInterpreter::FindField(event, u"NoGrain:")) >= 0
        && (status = m_Interpreter.ReadFlagField(noGrain, event, at)))
        return status;
    // Clearing the pointer takes away the grain that the query returned. With neither NoGrain nor
    // a grain image, the queried pointer is sent back untouched.
    if (noGrain)
        m_PendingPaper.pGrain = nullptr;
    if ((at = CScriptInterpreter::FindField(event, u"Grain Image:")) >= 0) {
        // An event that asks for no grain and also brings a grain image contradicts itself, so it
        // is refused before a block is opened.
        if (noGrain)
            return kResultBadArgument;
        // The field position lies just past the label. What follows, after blanks, has to be the
        // opening brace of the data block.
        Text rest = event.substr(static_cast<size_t>(at));
        TrimLeft(rest);
        if (!StartsWith(rest, u"{"))
            return kResultBadArgument;
        if ((status = m_Interpreter.OpenDataBlock(CScriptInterpreter::kBlockBinaryData)))
            return status;
        // The block name and the emptied buffer prepare for the bytes to come. m_PendingPaper and
        // m_nPendingLayerIndex must stay untouched until EndPaperGrainBlock has used them; a layer
        // import writes the same index member.
        m_sBlockName = u"Grain Image";
        m_BlockBytes.clear();
        return 2;
    }
    // The stack says what it refuses (a locked layer) to the painter itself.
    (void)NotifyBackbone(ResourceIds::kMsgPaperSettings, reinterpret_cast<PXMsgWord>(&m_PendingPaper),
        static_cast<PXMsgWord>(index), index < 0 ? -1 : 0);
    return kResultOK;
}

// Second half of a paper change with a grain image: decodes the collected bytes, adds the image to
// the settings left in m_PendingPaper and sends them. If decoding fails, nothing is sent, so the
// event's other paper fields aren't applied either.
int32_t CScriptPlayer::EndPaperGrainBlock()
{
    // Lives on this stack frame, so m_PendingPaper may point to it just for the length of the
    // message.
    CImage8 grain;
    vCMemFile stream;
    if (!m_BlockBytes.empty()
        && stream.WriteBytes(m_BlockBytes.data(), static_cast<int32_t>(m_BlockBytes.size())) != kResultOK)
        return kResultOutOfMemory;
    (void)stream.Rewind(); // a memory stream always rewinds
    if (m_BlockBytes.empty() || DecodeImageFromStream(&stream, &grain) != kResultOK || !grain.HasBuffer()) {
        m_Interpreter.ReportPlaybackError(u"The paper's grain image cannot be read; the script stops.");
        return kResultBadArgument;
    }
    // The stack and the layers keep copies of the grain.
    m_PendingPaper.pGrain = &grain;
    const int32_t index = m_nPendingLayerIndex;
    (void)NotifyBackbone(ResourceIds::kMsgPaperSettings, reinterpret_cast<PXMsgWord>(&m_PendingPaper),
        static_cast<PXMsgWord>(index), index < 0 ? -1 : 0);
    // The member outlives the local image, so the pointer is dropped here before it would dangle.
    m_PendingPaper.pGrain = nullptr;
    return kResultOK;
}

// Sets the whole view at once. Unlike a paper change, a field left out doesn't keep its present
// value: it falls back to scale 1, no turn and offset 0, 0. The fields are read before the canvas
// is looked up, so a malformed event gives its own error even without a canvas.
int32_t CScriptPlayer::PlayCanvasXForm(const Text& event)
{
    float scale = 1.0f;
    float turns = 0.0f;
    vCRPoint offset { 0, 0 };
    int32_t at = CScriptInterpreter::FindField(event, u"Scale:");
    int32_t status = kResultOK;
    if (at >= 0) {
        // The value begins one character past the colon's follower.
        if ((status = m_Interpreter.ReadRealField(scale, event, std::min(at + 1, static_cast<int32_t>(event.size())))))
            return status;
        const float factor = m_Interpreter.PlaybackSizeFactor();
        // A painting played larger than recorded is shown proportionally smaller: at a factor of
        // 2, a recorded scale of 1 becomes 0.5. Factors of 1 and below leave the scale alone.
        if (factor > 1.0f)
            scale /= factor;
    }
    if ((at = CScriptInterpreter::FindField(event, u"Rot:")) >= 0
        && (status = m_Interpreter.ReadRealField(turns, event, at)))
        return status;
    if ((at = CScriptInterpreter::FindField(event, u"Off:")) >= 0
        && (status = m_Interpreter.ReadRealPairField(offset, event, at)))
        return status;
    CCanvas* canvas = m_Target.GetCanvas();
    if (!canvas)
        return 4;
    canvas->SetViewTransform(scale, turns, &offset);
    return kResultOK;
}

// An index of -1 exports the whole image, other values a layer, and a missing Idx means layer 0.
// The path is tried first through ExportExclusively. The file chooser is the fallback when the
// place can't be used, when the path names an allowed folder itself, or when that export returns
// kResultNotFound.
int32_t CScriptPlayer::PlayExportLayer(const Text& event)
{
    int32_t index = 0;
    int32_t channels = 0;
    Text path;
    int32_t at = CScriptInterpreter::FindField(event, u"Idx:");
    int32_t status = kResultOK;
    if (at >= 0 && (status = m_Interpreter.ReadIntField(index, event, at)))
        return status;
    if ((at = CScriptInterpreter::FindField(event, u"Channels:")) >= 0
        && (status = m_Interpreter.ReadFlagField(channels, event, at)))
        return status;
    if ((at = CScriptInterpreter::FindField(event, u"Path:")) >= 0 && (status = ReadStringField(path, event, at)))
        return status;
    if (path.empty())
        return kResultBadArgument;
    // The target's name is never followed: a link there is a file that exists, and the name counts on.
    host::ConfinedPlace target;
    // Just kResultBadArgument means outside the folders, and it ends the event with a report.
    // Other failures leave status set and go on to the chooser below.
    if ((status = ScriptPaths::Place(m_Interpreter.ResolvePath(path), false, target)) == kResultBadArgument)
        return ReportAndGoOn(u"The path " + path + u" lies outside the folders this script may use: nothing is done.");
    CPX3UIManager* ui = m_Target.GetInterface();
    if (status == kResultOK && !target.IsAllowedFolder()) {
        // The target is moved from here, so it must not be read afterwards. The path is passed on
        // for the messages.
        status = ExportExclusively(index, channels, std::move(target), path);
        if (status != kResultNotFound)
            return status;
    }
    // The painter chooses the file instead: without a window nobody can.
    if (m_Target.IsHeadless() || !ui)
        return ReportAndGoOn(u"The export to " + path + u" needs the painter to choose a file: it is not done.");
    // The null file is what sets this call apart from the one in ExportExclusively, which passes
    // the file to write.
    return index == -1 ? ui->ExportImageFile() : ui->ExportLayerImage(index, nullptr, channels);
}

// Runs in three steps whose order matters: Begin supplies the name to write to, the exporter fills
// it, and Publish gives the result its final name. A return of kResultNotFound tells
// PlayExportLayer to let the painter choose; failures without a window are reported and the script
// goes on.
int32_t CScriptPlayer::ExportExclusively(int32_t index, int32_t channels, host::ConfinedPlace target, const Text& path)
{
    CPX3UIManager* ui = m_Target.GetInterface();
    // The whole image is exported by a backbone message and needs no interface manager, while a
    // layer does.
    if (index != -1 && !ui)
        return ReportAndGoOn(u"No interface manager exports the layer.");
    std::vector<Text> suffixes;
    // A layer exported with its channels uses several file names, so their suffixes are handed
    // over along with the target.
    if (index != -1 && channels)
        suffixes.assign(std::begin(kLayerChannelSuffixes), std::end(kLayerChannelSuffixes));
    ScriptExportNames::ExclusiveExport exported(std::move(target), std::move(suffixes));
    Text writeTo;
    if (exported.Begin(writeTo) != kResultOK)
        return ReportAndGoOn(u"The export to " + path + u" cannot make its file: nothing is written.");
    // The exporter writes into the folder that was checked, through its descriptor, under a name of
    // the export's own; the file takes its final name only where no file is.
    const vCFRef file(ToVC(writeTo));
    const int32_t result = index == -1 ? NotifyBackbone(ResourceIds::kMsgExport, reinterpret_cast<PXMsgWord>(this),
                               reinterpret_cast<PXMsgWord>(&file), 0)
                                       : ui->ExportLayerImage(index, &file, channels);
    // kResultNotFound from the exporter isn't treated as a failure here, so it goes on to Publish.
    // It must not be returned as it is, since the caller would take it as a request for the
    // chooser.
    if (result != kResultOK && result != kResultNotFound) {
        if (!m_Target.IsHeadless() && ui)
            return kResultNotFound; // the painter chooses the file instead
        return ReportAndGoOn(u"The export to " + path + u" failed (result " + CScriptVarDef::FormatInt(result)
            + u"): nothing is written.");
    }
    Text name;
    const int32_t published = exported.Publish(name);
    if (published == kResultCannotOpen)
        return ReportAndGoOn(u"The export to " + path + u" found no free name: nothing is written.");
    return kResultOK;
}

// Takes the image from a file or from a data block. A Path field wins, and Name and Image are then
// not looked at. Without a path, the Image block is opened and EndLayerImportBlock does the import
// from the collected bytes. An event with neither does nothing and succeeds.
int32_t CScriptPlayer::PlayImportLayer(const Text& event)
{
    int32_t index = 0;
    int32_t at = CScriptInterpreter::FindField(event, u"Idx:");
    int32_t status = kResultOK;
    if (at >= 0 && (status = m_Interpreter.ReadIntField(index, event, at)))
        return status;
    if ((at = CScriptInterpreter::FindField(event, u"Path:")) < 0) {
        // Emptied before the Name field is looked for, so an event without one can't pass on the
        // name of an earlier import.
        m_sPendingLayerName.clear();
        if ((at = CScriptInterpreter::FindField(event, u"Name:")) >= 0
            && (status = ReadStringField(m_sPendingLayerName, event, at)))
            return status;
        if ((at = CScriptInterpreter::FindField(event, u"Image:")) < 0)
            return kResultOK;
        Text rest = event.substr(static_cast<size_t>(at));
        TrimLeft(rest);
        if (!StartsWith(rest, u"{"))
            return kResultBadArgument;
        // The index has to outlast this call, because the import itself happens after the block's
        // bytes are in.
        m_nPendingLayerIndex = index;
        if ((status = m_Interpreter.OpenDataBlock(CScriptInterpreter::kBlockBinaryData)))
            return status;
        m_sBlockName = u"Layer Import Image";
        m_BlockBytes.clear();
        return 2;
    }
    Text path;
    if ((status = ReadStringField(path, event, at)))
        return status;
    if (path.empty())
        return kResultBadArgument;
    std::string bytes;
    status = ScriptPaths::ReadConfinedFile(m_Interpreter.ResolvePath(path), bytes);
    if (status == kResultBadArgument)
        return ReportAndGoOn(u"The path " + path + u" lies outside the folders this script may use: nothing is done.");
    // The limit of 256 MiB, or 268435456 bytes, also keeps the size well inside the int32_t that
    // EndLayerImportBlock casts it to.
    if (status != kResultOK || bytes.empty() || static_cast<int64_t>(bytes.size()) > kMaxImportBytes)
        return ReportAndGoOn(u"The image " + path + u" cannot be read: nothing is imported.");
    // The file's bytes go into the same buffer that a data block fills, so both forms of the event
    // finish in EndLayerImportBlock.
    m_BlockBytes.assign(bytes.begin(), bytes.end());
    m_nPendingLayerIndex = index;
    m_sPendingLayerName.clear();
    status = EndLayerImportBlock();
    // The buffer is a member, so it is emptied once the import is over, whether it worked or not.
    m_BlockBytes.clear();
    return status;
}

// Expects m_BlockBytes, m_nPendingLayerIndex and m_sPendingLayerName to be set by PlayImportLayer.
// Data that is no image is reported and the script goes on, whereas an unreadable paper grain
// stops it.
int32_t CScriptPlayer::EndLayerImportBlock()
{
    CPX3UIManager* ui = m_Target.GetInterface();
    if (!ui)
        return ReportAndGoOn(u"No interface manager imports the image.");
    vCMemFile stream;
    if (!m_BlockBytes.empty()
        && stream.WriteBytes(m_BlockBytes.data(), static_cast<int32_t>(m_BlockBytes.size())) != kResultOK)
        return kResultOutOfMemory;
    (void)stream.Rewind(); // a memory stream always rewinds
    // The check reads from the stream, which is why it is rewound again before the import command
    // gets it.
    if (m_BlockBytes.empty() || !IsImageStream(&stream)) {
        return ReportAndGoOn(u"The imported data is no image: nothing is imported.");
    }
    (void)stream.Rewind(); // a memory stream always rewinds
    const int32_t index = m_nPendingLayerIndex;
    // An index of -1 imports the image as a file rather than as a layer. A recorded name isn't
    // used in this case.
    if (index == -1)
        return ui->ExecuteStreamCommand(ResourceIds::kCmdFileImportFromStream, &stream, 0);
    // The layer at the recorded index is made current first, because the import command itself is
    // given no index.
    int32_t current = index;
    (void)NotifyBackbone(ResourceIds::kMsgLayerCurrent, reinterpret_cast<PXMsgWord>(this),
        reinterpret_cast<PXMsgWord>(&current), 0); // an index past the stack selects the top layer
    CCanvas* canvas = m_Target.GetCanvas();
    // The count is taken before the import to tell whether a layer was added. Going from 3 to 4
    // allows the renaming below; if it stays at 3, the current layer is an old one and keeps its
    // name.
    const int32_t before = canvas ? canvas->GetLayerManager()->GetCount() : 0;
    if (int32_t result = ui->ExecuteStreamCommand(ResourceIds::kCmdLayerImportFromStream, &stream, 0))
        return result;
    // The new layer is the current one; it takes the recorded name when the event gives one.
    if (canvas && !m_sPendingLayerName.empty() && canvas->GetLayerManager()->GetCount() > before) {
        vCString name = ToVC(m_sPendingLayerName);
        LayerValueRecord record;
        // The index comes from the stack after the import, not from the event, since the event's
        // index was that of the layer selected beforehand.
        record.nIndex = canvas->GetLayerManager()->GetCurrent();
        record.value.p = &name;
        return NotifyBackbone(
            ResourceIds::kMsgLayerName, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&record), 0);
    }
    return kResultOK;
}

// Fills a resize record from the canvas and the backbone, overlays the event's fields and sends it
// as one message. Reading stops at the first malformed field, before the painting is touched.
int32_t CScriptPlayer::PlayPaintingResize(const Text& event)
{
    CCanvas* canvas = m_Target.GetCanvas();
    if (!canvas)
        return 4;
    // A field the event leaves out keeps the painting as it is: its size, resolution and units, no
    // stretch, the first stretch type.
    LayerResizeRecord record;
    record.newWidth = canvas->GetWidth();
    record.newHeight = canvas->GetHeight();
    float resolution = 72.0f;
    int32_t units = 0;
    (void)QueryBackbone(ResourceIds::kMsgResolution, reinterpret_cast<PXMsgWord>(this),
        reinterpret_cast<PXMsgWord>(&resolution), 0); // unanswered: 72
    (void)QueryBackbone(ResourceIds::kMsgUnits, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&units),
        0); // unanswered: 0
    int32_t at = -1;
    int32_t status = kResultOK;
    // The labels point straight into the record and the local units, so a value is overwritten
    // just when its field is there.
    const struct {
        std::u16string_view label;
        int32_t* value;
    } ints[] = { { u"Width:", &record.newWidth }, { u"Height:", &record.newHeight }, { u"Units:", &units },
        { u"StretchType:", &record.stretchType } };
    for (const auto& field : ints) {
        if ((at = CScriptInterpreter::FindField(event, field.label)) >= 0
            && (status = m_Interpreter.ReadIntField(*field.value, event, at)))
            return status;
    }
    if ((at = CScriptInterpreter::FindField(event, u"DPI:")) >= 0
        && (status = m_Interpreter.ReadRealField(resolution, event, at)))
        return status;
    // Has to be read before the sizes are adjusted below, as it decides whether they are.
    if ((at = CScriptInterpreter::FindField(event, u"Stretch:")) >= 0
        && (status = m_Interpreter.ReadFlagField(record.scaled, event, at)))
        return status;
    if ((at = CScriptInterpreter::FindField(event, u"Off:")) >= 0) {
        vCPoint offset { 0, 0 };
        if ((status = m_Interpreter.ReadIntPairField(offset, event, at)))
            return status;
        record.offsetX = offset.x;
        record.offsetY = offset.y;
    }
    // With Stretch set, the sizes and offset are sent as read. Otherwise they are multiplied by
    // the playback factor: at 0.5, a width of 800 and an offset of -25 become 400 and -13.
    if (!record.scaled) {
        // The canvas grows or shrinks around the painting: sizes follow the size the script plays at.
        const float factor = m_Interpreter.PlaybackSizeFactor();
        record.newWidth = RoundedScaled(record.newWidth, factor);
        record.newHeight = RoundedScaled(record.newHeight, factor);
        record.offsetX = RoundedScaled(record.offsetX, factor);
        record.offsetY = RoundedScaled(record.offsetY, factor);
    }
    // Copies the float's bits, not its value: 72.0 travels as 0x42900000. The receiver has to copy
    // them back the same way, as a plain conversion would give a wrong number.
    std::memcpy(&record.spare1, &resolution, sizeof resolution);
    record.spare2 = units;
    const int32_t result = NotifyBackbone(
        ResourceIds::kMsgResize, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&record), 0);
    // kResultNotFound counts as success here, as it does for a quarter turn.
    if (result != kResultOK && result != kResultNotFound) {
        // The painting keeps its size: the rest of the script would play on another painting.
        m_Interpreter.ReportPlaybackError(u"The painting cannot be resized; the script stops.");
        return result;
    }
    return kResultOK;
}

// Turns clockwise unless the event says otherwise. The message word is the reverse of the flag: 0
// for clockwise and 1 for counter-clockwise.
int32_t CScriptPlayer::PlayPaintingRotate90(const Text& event)
{
    int32_t clockwise = 1;
    if (const int32_t at = CScriptInterpreter::FindField(event, u"Clockwise:"); at >= 0) {
        if (int32_t status = m_Interpreter.ReadFlagField(clockwise, event, at))
            return status;
    }
    const int32_t result
        = NotifyBackbone(ResourceIds::kMsgRotate, reinterpret_cast<PXMsgWord>(this), clockwise ? 0 : 1, 0);
    // Reported as a playback error and returned, not passed over: later strokes would land on a
    // painting lying the wrong way.
    if (result != kResultOK && result != kResultNotFound) {
        m_Interpreter.ReportPlaybackError(u"The painting cannot be turned; the script stops.");
        return result;
    }
    return kResultOK;
}

// Sends the adjustment's id and layer index in a record, with the whole event text beside them so
// that a receiver can read further fields itself.
int32_t CScriptPlayer::PlayLayerAdjustment(const Text& event)
{
    LayerAdjustmentRecord record;
    if (const int32_t at = CScriptInterpreter::FindField(event, u"ID:"); at >= 0) {
        if (int32_t status = m_Interpreter.ReadUnsignedField(record.nAdjustment, event, at))
            return status;
    }
    if (const int32_t at = CScriptInterpreter::FindField(event, u"Idx:"); at >= 0) {
        if (int32_t status = m_Interpreter.ReadIntField(record.nIndex, event, at))
            return status;
    }
    vCString text = ToVC(event);
    const int32_t result = NotifyBackbone(
        ResourceIds::kMsgLayerAdjustment, reinterpret_cast<PXMsgWord>(&record), reinterpret_cast<PXMsgWord>(&text), 0);
    // Just kResultOK counts as done here. kResultNotFound, which a resize or a turn accepts, leads
    // to the report below.
    if (result == kResultOK)
        return kResultOK;
    // The layer stack makes no adjustment: the painter is told that this one changed nothing.
    return ReportAndGoOn(u"The layer adjustment " + FromAscii(std::to_string(record.nAdjustment))
        + u" is not supported by this version: the layer is unchanged.");
}

// Reads which pen input drives which setting of which tool, finds the tool by its id and sends the
// value to it directly. Input defaults to 0, and without an Effect field the value keeps what
// CInputEffectValue starts with.
int32_t CScriptPlayer::PlayToolSettingEffect(const Text& event)
{
    CInputEffectValue value;
    uint32_t input = 0;
    uint32_t toolId = 0;
    uint32_t property = 0;
    const struct {
        std::u16string_view label;
        uint32_t* value;
    } words[] = { { u"Input:", &input }, { u"ToolID:", &toolId }, { u"ToolProp:", &property } };
    int32_t at = -1;
    int32_t status = kResultOK;
    for (const auto& word : words) {
        if ((at = CScriptInterpreter::FindField(event, word.label)) >= 0
            && (status = m_Interpreter.ReadUnsignedField(*word.value, event, at)))
            return status;
    }
    if ((at = CScriptInterpreter::FindField(event, u"Effect:")) >= 0
        && (status = m_Interpreter.ReadRealField(value.effect, event, at)))
        return status;
    // Zero is also what a missing ToolID or ToolProp field leaves, so such an event is passed over
    // without a report.
    if (toolId == 0 || property == 0)
        return kResultOK;
    value.toolId = static_cast<int32_t>(toolId);
    value.input = static_cast<int32_t>(input);
    value.propertyId = property;
    // The tool of that id takes it, current or not.
    CHCRBackbone::SFindTool find { value.toolId, 0, nullptr };
    (void)QueryBackbone(ResourceIds::kMsgFindTool, reinterpret_cast<PXMsgWord>(this),
        reinterpret_cast<PXMsgWord>(&find), 0); // an unknown id finds none
    // The pointer starts as null, so it is still null when the query goes unanswered. The script
    // goes on after the report.
    if (!find.pTool)
        return ReportAndGoOn(u"No tool has the id of the pen input's setting: nothing changes.");
    (void)find.pTool->OnMessage(ResourceIds::kMsgInputEffect, reinterpret_cast<PXMsgWord>(this),
        reinterpret_cast<PXMsgWord>(&value), 0, 1); // the tool's handler answers 0
    return kResultOK;
}
