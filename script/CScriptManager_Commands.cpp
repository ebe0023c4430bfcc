// Command events: the generic event (name, parameter type, value), menu commands, tool presets and
// properties, the layer, paper, tracing, import, export, resize, turn and gradient events, and the
// message hook that turns engine messages into events.

#include <script/CScriptManager.h>

#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayerManager.h>
#include <canvas/LayerGeometry.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCMemFile.h>
#include <imaging/CImage8.h>
#include <imaging/ImageCodec.h>
#include <resources/ResourceIds.h>
#include <script/ScriptText.h>
#include <tools/CToolBase.h>
#include <ui/managers/CGradientDef.h>
#include <ui/managers/CommandText.h>

#include <vector>

using ScriptText::AppendAscii;
using ScriptText::AppendExactReal;
using ScriptText::AppendInt;
using ScriptText::AppendReal;
using ScriptText::AppendUInt;

namespace {

// The tools whose size a script carries on the scale their size mapping gives: palette knife,
// airbrush, paint roller, watercolour and ink pen.
bool MapsSize(int32_t toolId)
{
    // Five ids match: 4905, and 4914 to 4917 with both ends included. RecordMappedSize writes
    // nothing for any other tool.
    return toolId == 4905 || (toolId >= 4914 && toolId <= 4917);
}

// Adds only the text of the point; the callers write the parentheses around it.
void AppendPoint(vCString& line, float x, float y)
{
    line += CommandText::FormatPointText(x, y);
}

// A channel of a colour as a byte: x 255 rounded half away from zero, its low 8 bits kept.
uint32_t ChannelByte(float value)
{
    // There is no clamp to 0..1, so a channel outside that range wraps in the last step instead of
    // stopping at 0 or 255.
    const double scaled = static_cast<double>(value) * 255.0;
    // A negative value is rounded on its magnitude and then negated, which keeps halves going away
    // from zero: 0.5 gives 127.5 and then 128, -0.5 gives -127.5 and then -128.
    const double rounded = scaled < 0 ? -std::floor(-scaled + 0.5) : std::floor(scaled + 0.5);
    // The test is written as a negation so that NaN, for which both comparisons are false, also
    // ends here. It must come before the cast, because converting a double outside the int32 range
    // is undefined behaviour.
    if (!(rounded > -2147483648.0 && rounded < 2147483647.0))
        return 0;
    // The cast goes through the signed type first so that a negative value wraps in a defined way:
    // 1.5 gives 383, which leaves 127, and -128 leaves 128.
    return static_cast<uint32_t>(static_cast<int32_t>(rounded)) & 0xFFu;
}

} // namespace

// Builds the common start of a command event but writes nothing. Callers whose event name is a
// vCString pass an empty id and append the name themselves, straight after "CommandID: ". The
// waiting time is taken here, so this call belongs at the start of building an event.
vCString CScriptManager::EventStart(const char* commandId)
{
    vCString line = MakeWaitText();
    AppendAscii(line, "\tEvType: Command\tCommandID: ");
    AppendAscii(line, commandId);
    return line;
}

// Command events go out through here. It closes an open stroke block, so that the event does not
// land inside the stroke, and then decides whether the last layer import can still be cancelled.
void CScriptManager::WriteEventLine(const vCString& line, ImportRole role)
{
    // The Wait text was made before the closing line of an open stroke block, so it counts from the
    // previous event.
    CloseOpenStrokeBlock();
    // The first Placement event after an import keeps the mark and sets m_bImportPlaced. A second
    // one fails this test, falls to the next branch and clears the mark, as does an event that is
    // neither Import nor Placement. An Import event matches neither branch, because
    // WriteEventWithBlock has just set the mark for it. So ImportLayer, LayerXForm can still be
    // cancelled, but ImportLayer, LayerXForm, LayerXForm cannot.
    if (role == ImportRole::Placement && m_nLayerImportMark > 0 && !m_bImportPlaced)
        m_bImportPlaced = 1;
    else if (role != ImportRole::Import)
        m_nLayerImportMark = 0;
    WriteLine(line);
}

// Writes an event that carries binary data: the header line, the block and the closing line. The
// header must already end with an opening brace, since WriteBlockEnd supplies only the closing
// one. On failure the recording is cut back to where the event began and the error is returned.
int32_t CScriptManager::WriteEventWithBlock(const vCString& line, vCStream* data, const char* what, ImportRole role)
{
    // The stroke has to be closed before the position is taken. Otherwise its closing line would
    // lie after start, and cutting back a failed event would remove that line too and leave the
    // stroke open in the recording.
    CloseOpenStrokeBlock();
    const int64_t start = m_Lines.Tell();
    // The mark is the position where the ImportLayer event begins, which is where
    // CancelLastLayerImport cuts. Zero stands for no mark, so the tests on it use "> 0".
    if (role == ImportRole::Import)
        m_nLayerImportMark = start;
    WriteEventLine(line, role);
    if (int32_t result = WriteBinaryBlock(data)) {
        // A block cut short would leave the rest of the recording unreadable: the event goes whole.
        CutRecordingTo(start);
        return result;
    }
    WriteBlockEnd(what);
    return kResultOK;
}

// Closes a brace block with a labelled line, for example "    }    // End of tool preset binary
// data."
void CScriptManager::WriteBlockEnd(const char* what)
{
    CloseOpenStrokeBlock();
    vCString line(u"    }    // End of ");
    AppendAscii(line, what);
    AppendAscii(line, ".");
    WriteLine(line);
}

// Writes the generic event with its three parts. For name AutoCleanTool, type flag and value true,
// the text after the waiting time is "EvType: Command", "CommandID: AutoCleanTool", "ParamType:
// flag" and "Value: { true }", separated by tabs.
void CScriptManager::RecordCommand(const vCString& name, const vCString& type, const vCString& value)
{
    const Scope scope(*this);
    // A paused recording is also a state other than kStateRecording, so commands given during a
    // pause are dropped, not queued.
    if (m_nState != kStateRecording)
        return;
    vCString line = EventStart("");
    line += name;
    AppendAscii(line, "\tParamType: ");
    line += type;
    AppendAscii(line, "\tValue: { ");
    line += value;
    AppendAscii(line, " }");
    WriteEventLine(line);
}

// A menu command has no parameter, so its line ends after the name, without the ParamType and
// Value fields that RecordCommand adds.
void CScriptManager::RecordMenuCommand(const vCString& name)
{
    const Scope scope(*this);
    if (m_nState != kStateRecording)
        return;
    vCString line = EventStart("");
    line += name;
    WriteEventLine(line);
}

// Writes the tool's present size as a SetToolProperty event, on the scale of MapSizeOut. A null
// tool or one outside MapsSize writes nothing. The recording state is not tested here because
// RecordCommand does that.
void CScriptManager::RecordMappedSize(CToolBase* tool)
{
    if (!tool || !MapsSize(tool->GetToolID()))
        return;
    vCString value = CommandText::FormatColourHexText(kPropertySize);
    AppendAscii(value, " (");
    value += m_pHost->GetInterfaceText(kPropertySize);
    AppendAscii(value, "), ");
    AppendExactReal(value, tool->MapSizeOut(tool->GetSize()));
    RecordCommand(vCString(u"SetToolProperty"), vCString(u"ToolProp"), value);
}

// Writes a ToolPreset event: a header with the tool's id and name, the settings as a binary block
// and, for tools with a mapped size, a SetToolProperty event after it.
void CScriptManager::RecordToolPreset(uint32_t toolId, const vCString& toolName, vCMemFile* settings)
{
    const Scope scope(*this);
    if (m_nState != kStateRecording)
        return;
    // Bit 0 of the feature flags decides who keeps the set of recorded tools. When it is set, each
    // preset event adds its tool here; when it is clear, DescribeToolOnFirstUse and
    // RecordPresetApplied add the id before they call this method.
    if (m_Header.nFeatureFlags & 1u)
        (void)AddRecordedTool(toolId); // already there: nothing to add
    vCString line = EventStart("ToolPreset");
    AppendAscii(line, "\tToolID: ");
    AppendUInt(line, toolId);
    AppendAscii(line, " (");
    line += toolName;
    AppendAscii(line, ")\tTool Data: {");
    WriteEventLine(line);
    // Null settings leave the block empty, but the closing line below is still written because the
    // header has already opened the brace.
    if (settings)
        WriteBinaryBytes(settings->Data(), settings->GetSize64());
    WriteBlockEnd("tool preset binary data");
    // This is an event of its own, so it has to follow the closing line; written earlier it would
    // fall inside the binary block.
    RecordMappedSize(m_pHost->GetCurrentTool());
}

// Puts a ToolPreset event before the first recorded use of a tool, so that the recording holds the
// settings the tool had at that point. The caller must already be recording: the id enters the set
// before RecordToolPreset tests the state, so in another state the tool would count as described
// with nothing written.
void CScriptManager::DescribeToolOnFirstUse(CToolBase* tool)
{
    if (!tool || (m_Header.nFeatureFlags & 1u))
        return;
    const uint32_t toolId = static_cast<uint32_t>(tool->GetToolID());
    // A false result means that the id is already in the set, so a tool is described at most once
    // for as long as the set is kept.
    if (!AddRecordedTool(toolId))
        return;
    vCMemFile settings;
    // Settings that cannot be written are not described; the tool stays in the set all the same.
    if (tool->WriteSettings(&settings) == kResultOK)
        RecordToolPreset(toolId, m_pHost->GetInterfaceText(toolId), &settings);
}

// Records a property change in one of two forms: as a ToolProp line inside an open stroke, or as a
// SetToolProperty event outside one. The value is written as given, so a caller that wants the
// size on the tool's mapped scale converts it first, as OnMessage does.
void CScriptManager::RecordToolProperty(uint32_t propertyId, float value)
{
    const Scope scope(*this);
    if (m_nState != kStateRecording)
        return;
    vCString label = CommandText::FormatColourHexText(propertyId);
    AppendAscii(label, " (");
    label += m_pHost->GetInterfaceText(propertyId);
    AppendAscii(label, ")");
    if (!m_bStrokeBlockClosed) {
        // Inside a stroke block the change stays in the stroke, which the player reads back in place.
        vCString line(u"\t");
        line += MakeWaitText();
        AppendAscii(line, "\tToolProp\t{ ");
        line += label;
        AppendAscii(line, ", ");
        AppendExactReal(line, value);
        AppendAscii(line, " }");
        // WriteLine is called directly because WriteEventLine would close the stroke block that
        // this line has to stay in.
        WriteLine(line);
        return;
    }
    vCString text(label);
    AppendAscii(text, ", ");
    AppendExactReal(text, value);
    // No stroke is open here, so the change becomes an ordinary command event and ends the chance
    // to cancel a layer import.
    RecordCommand(vCString(u"SetToolProperty"), vCString(u"ToolProp"), text);
}

// Records a layer's transform. Mode 0 is described by scale and rotation, other modes by a source
// rectangle and the four corners it maps to; offset and mirroring are written for both. A null
// record writes nothing and still returns success.
int32_t CScriptManager::RecordLayerXForm(int32_t index, const LayerTransformRecord* record)
{
    const Scope scope(*this);
    if (m_nState != kStateRecording || !record)
        return kResultOK;
    static constexpr const char* kModeNames[] = { "Normal", "Bilinear", "Perspective" };
    // The unsigned cast lets the single test "mode < 3" guard the name table against negative
    // values too: -1 becomes 4294967295, is written with an empty name and takes the quad branch.
    const uint32_t mode = static_cast<uint32_t>(record->nMode);
    vCString line = EventStart("LayerXForm");
    AppendAscii(line, "\tMode: ");
    AppendUInt(line, mode);
    AppendAscii(line, " (");
    AppendAscii(line, mode < 3 ? kModeNames[mode] : "");
    AppendAscii(line, ")\tIdx: ");
    AppendInt(line, index);
    if (mode == 0) {
        AppendAscii(line, "\tScale: (");
        AppendPoint(line, record->fScaleX, record->fScaleY);
        AppendAscii(line, ")\tRot: ");
        AppendReal(line, record->fRotation);
    } else {
        AppendAscii(line, "\tSrc: (");
        line += CommandText::FormatRectText(
            record->aSource[0], record->aSource[1], record->aSource[2], record->aSource[3]);
        AppendAscii(line, ")\tQuad: {");
        for (int32_t i = 0; i < 4; ++i) {
            AppendAscii(line, " (");
            AppendPoint(line, record->aQuad[i].x, record->aQuad[i].y);
            // The corners are separated by commas with none after the last: "{ (a), (b), (c), (d)
            // }".
            AppendAscii(line, i < 3 ? ")," : ")");
        }
        AppendAscii(line, " }");
    }
    AppendAscii(line, "\tOff: (");
    AppendPoint(line, record->fOffsetX, record->fOffsetY);
    AppendAscii(line, ")\tMirH: ");
    AppendAscii(line, ScriptText::YesNo(record->nFlipX));
    AppendAscii(line, "\tMirV: ");
    AppendAscii(line, ScriptText::YesNo(record->nFlipY));
    // Despite its name, nUnused does reach the recording, as the Ras field.
    AppendAscii(line, "\tRas: ");
    AppendAscii(line, ScriptText::YesNo(record->nUnused));
    // The Placement role lets the first transform after an ImportLayer event count as part of that
    // import, so that cancelling the import removes both.
    WriteEventLine(line, ImportRole::Placement);
    return kResultOK;
}

int32_t CScriptManager::RecordLayerName(int32_t index, const vCString& name)
{
    const Scope scope(*this);
    if (m_nState != kStateRecording)
        return kResultOK;
    vCString line = EventStart("LayerName");
    AppendAscii(line, "\tIdx: ");
    AppendInt(line, index);
    AppendAscii(line, "\tName: ");
    line += ScriptText::Quoted(name);
    WriteEventLine(line);
    return kResultOK;
}

// Records the paper's values and, if the grain changed, the grain too. An unchanged grain adds
// nothing to the line, a grain changed to none adds "NoGrain: YES", and a new grain follows as a
// PNG block.
int32_t CScriptManager::RecordPaperChange(int32_t index, const CCanvasPresetInfo* record, int32_t grainChanged)
{
    const Scope scope(*this);
    if (m_nState != kStateRecording || !record || !m_pOutStream)
        return kResultOK;
    vCString line = EventStart("PaperChange");
    AppendAscii(line, "\tIdx: ");
    AppendInt(line, index);
    AppendAscii(line, "\tColour: ");
    line += CommandText::FormatColourHexText(record->nColour);
    AppendAscii(line, "\tOpac: ");
    // The stored opacity runs up to 255 and the script carries a fraction: 51 is written as 0.2
    // and 255 as 1.
    AppendReal(line, static_cast<float>(record->nOpacity) / 255.0f);
    const struct {
        const char* label;
        float value;
    } values[] = { { "\tScale: ", record->fScale }, { "\tDepth: ", record->fDepth }, { "\tShine: ", record->fShine },
        { "\tReflect: ", record->fReflect } };
    for (const auto& value : values) {
        AppendAscii(line, value.label);
        AppendReal(line, value.value);
    }
    if (grainChanged && !record->pGrain)
        AppendAscii(line, "\tNoGrain: YES");
    // Without a new grain image the event is one complete line. The opening brace is added only
    // below this point, so no block is left open.
    if (!grainChanged || !record->pGrain) {
        WriteEventLine(line);
        return kResultOK;
    }
    AppendAscii(line, "\tGrain Image: {");
    // The grain is encoded before anything is written, so a failure leaves no half event.
    vCMemFile png;
    if (int32_t result = WriteImageToStream(&png, record->pGrain, vCString(u"PNG"), nullptr))
        return result;
    WriteEventLine(line);
    WriteBinaryBytes(png.Data(), png.GetSize64());
    WriteBlockEnd("paper texture image binary data");
    return kResultOK;
}

// The image itself goes into the recording, not a path to it. An error means that the event was
// cut out again.
int32_t CScriptManager::RecordLoadTraceImage(vCStream* image)
{
    const Scope scope(*this);
    if (m_nState != kStateRecording || !m_pOutStream || !image)
        return kResultOK;
    vCString line = EventStart("LoadTraceImage");
    AppendAscii(line, "\tTracing Image: {");
    return WriteEventWithBlock(line, image, "tracing image binary data");
}

void CScriptManager::RecordTracingXForm(vCPoint offset, float scale)
{
    const Scope scope(*this);
    if (m_nState != kStateRecording)
        return;
    vCString line = EventStart("TracingXForm");
    AppendAscii(line, "\tScale: (");
    // Tracing has a single scale factor; it is written twice to give the same x and y pair that
    // LayerXForm uses.
    AppendPoint(line, scale, scale);
    AppendAscii(line, ")\tOff: (");
    line += CommandText::FormatIntPointText(offset.x, offset.y);
    AppendAscii(line, ")");
    WriteEventLine(line);
}

// Only the layer, the channels choice and the path are recorded; no pixels go into the recording.
void CScriptManager::RecordExportLayer(int32_t index, const vCString& path, int32_t channels)
{
    const Scope scope(*this);
    if (m_nState != kStateRecording)
        return;
    vCString line = EventStart("ExportLayer");
    AppendAscii(line, "\tIdx: ");
    AppendInt(line, index);
    AppendAscii(line, "\tChannels: ");
    AppendAscii(line, ScriptText::YesNo(channels));
    AppendAscii(line, "\tPath: ");
    line += ScriptText::Quoted(path);
    WriteEventLine(line);
}

// Records an imported layer together with its image and makes it the import that
// CancelLastLayerImport can take back. That lasts until an event other than its first LayerXForm
// is written.
int32_t CScriptManager::RecordImportLayer(int32_t index, vCStream* image, const vCString& name)
{
    const Scope scope(*this);
    if (m_nState != kStateRecording || !m_pOutStream || !image)
        return kResultOK;
    vCString line = EventStart("ImportLayer");
    AppendAscii(line, "\tIdx: ");
    AppendInt(line, index);
    AppendAscii(line, "\tName: ");
    line += ScriptText::Quoted(name);
    AppendAscii(line, "\tImage: {");
    // Cleared before the event goes out, so that the next LayerXForm counts as the placement of
    // this import and not as a second one.
    m_bImportPlaced = 0;
    const int32_t result = WriteEventWithBlock(line, image, "layer image binary data", ImportRole::Import);
    // The failed event has already been cut, so the mark would point at the place where the next
    // event begins, and a later cancel would delete that event instead.
    if (result)
        m_nLayerImportMark = 0;
    return result;
}

// Takes the last import back out of the recording. It tests the stream and the mark but not the
// state, so it also works during a pause. With no mark it cuts nothing and still returns success.
int32_t CScriptManager::CancelLastLayerImport()
{
    const Scope scope(*this);
    // The mark survives only the import's own events (see WriteEventLine), so the cut removes exactly
    // the ImportLayer event, its image and the LayerXForm that placed the layer.
    if (m_pOutStream && m_nLayerImportMark > 0 && m_Lines.Tell() > m_nLayerImportMark)
        CutRecordingTo(m_nLayerImportMark);
    // With the mark cleared, a second call finds nothing to cut.
    m_nLayerImportMark = 0;
    m_bImportPlaced = 0;
    return kResultOK;
}

void CScriptManager::RecordPaintingResize(const LayerResizeRecord& record, float resolution, int32_t units)
{
    const Scope scope(*this);
    if (m_nState != kStateRecording)
        return;
    vCString line = EventStart("PaintingResize");
    AppendAscii(line, "\tWidth: ");
    AppendInt(line, record.newWidth);
    AppendAscii(line, "\tHeight: ");
    AppendInt(line, record.newHeight);
    AppendAscii(line, "\tDPI: ");
    AppendReal(line, resolution);
    AppendAscii(line, "\tUnits: ");
    AppendInt(line, units);
    AppendAscii(line, "\tStretch: ");
    AppendAscii(line, ScriptText::YesNo(record.scaled));
    AppendAscii(line, "\tStretchType: ");
    AppendInt(line, record.stretchType);
    AppendAscii(line, "\tOff: (");
    line += CommandText::FormatIntPointText(record.offsetX, record.offsetY);
    AppendAscii(line, ")");
    WriteEventLine(line);
}

void CScriptManager::RecordPaintingRotate90(int32_t clockwise)
{
    const Scope scope(*this);
    if (m_nState != kStateRecording)
        return;
    vCString line = EventStart("PaintingRotate90");
    AppendAscii(line, "\tClockwise: ");
    AppendAscii(line, ScriptText::YesNo(clockwise));
    WriteEventLine(line);
}

// Writes a gradient as a header with both point counts, then one colour point a line, then the
// alpha points two to a line, then the closing line. Each array must hold at least as many points
// as its count; with a count of zero its pointer is not read.
void CScriptManager::RecordCurrentGradient(const vCString& name, float smooth, const SScriptColourPoint* colours,
    int32_t colourCount, const SScriptAlphaPoint* alphas, int32_t alphaCount)
{
    const Scope scope(*this);
    if (m_nState != kStateRecording)
        return;
    static constexpr const char* kTypeNames[] = { "User", "Fore", "Back" };
    vCString line = EventStart("CurrentGradient");
    AppendAscii(line, "\tName: ");
    line += ScriptText::Quoted(name);
    AppendAscii(line, "\tSmooth: ");
    AppendReal(line, smooth);
    AppendAscii(line, "\tColourPointCount: ");
    AppendInt(line, colourCount);
    AppendAscii(line, "\tAlphaPointCount: ");
    AppendInt(line, alphaCount);
    AppendAscii(line, "\tPoints: {");
    // The header is the only line that goes through WriteEventLine. The points belong to its
    // block, so they are written with WriteLine.
    WriteEventLine(line);
    for (int32_t i = 0; i < colourCount; ++i) {
        const SScriptColourPoint& point = colours[i];
        vCString text(u"\t\t(Type: ");
        AppendUInt(text, point.type);
        AppendAscii(text, " (");
        AppendAscii(text, point.type < 3 ? kTypeNames[point.type] : "");
        AppendAscii(text, ")\tRGB: (");
        text += CommandText::FormatFloatTripleText(point.red, point.green, point.blue);
        AppendAscii(text, ")\tPos: ");
        AppendReal(text, point.position);
        AppendAscii(text, "\tMid: ");
        AppendReal(text, point.midpoint);
        AppendAscii(text, ")");
        // Colour and alpha points form one comma-separated list. The last colour point therefore
        // gets a comma only if alpha points follow: two colours and no alphas give a comma after
        // the first colour only.
        if (i + 1 < colourCount || alphaCount > 0)
            AppendAscii(text, ",");
        WriteLine(text);
    }
    vCString text(u"\t");
    for (int32_t i = 0; i < alphaCount; ++i) {
        AppendAscii(text, "\t(Alpha: ");
        AppendReal(text, alphas[i].alpha);
        AppendAscii(text, "\tPos: ");
        AppendReal(text, alphas[i].position);
        AppendAscii(text, "\tMid: ");
        AppendReal(text, alphas[i].midpoint);
        AppendAscii(text, ")");
        if (i + 1 < alphaCount)
            AppendAscii(text, ",");
        // An odd index completes a pair, so the line is written and a new one started. Three alpha
        // points give one line with points 0 and 1, and leave point 2 in text.
        if (i % 2 == 1) {
            WriteLine(text);
            text = vCString(u"\t");
        }
    }
    // After a complete pair, or with no alpha points, text holds just its starting tab and has
    // length 1. A longer text is an unpaired last point that still has to be written.
    if (text.Length() >= 2)
        WriteLine(text);
    WriteBlockEnd("Gradient point list");
}

// Records a preset chosen for a tool. Unlike DescribeToolOnFirstUse, it writes the event even if
// the tool is already in the set, because the new preset replaces the settings recorded earlier.
void CScriptManager::RecordPresetApplied(int32_t toolId, vCMemFile* settings)
{
    const Scope scope(*this);
    if (m_nState != kStateRecording)
        return;
    // The tool is described by the preset's own event: its first stroke needs no description of its own.
    (void)AddRecordedTool(static_cast<uint32_t>(toolId)); // already there: nothing to add
    RecordToolPreset(static_cast<uint32_t>(toolId), m_pHost->GetInterfaceText(static_cast<uint32_t>(toolId)), settings);
}

// Copies the gradient's points into the plain arrays that RecordCurrentGradient takes. The vectors
// only need to live until that call returns, since it writes the points out before then.
void CScriptManager::RecordGradientChange(const CGradientDef& gradient)
{
    const Scope scope(*this);
    if (m_nState != kStateRecording)
        return;
    std::vector<SScriptColourPoint> colours;
    colours.reserve(gradient.colourPoints.size());
    for (const CGradientDef::CPXGradientPoint& point : gradient.colourPoints)
        colours.push_back({ point.position, point.midpoint, point.type, point.rgb[0], point.rgb[1], point.rgb[2] });
    std::vector<SScriptAlphaPoint> alphas;
    alphas.reserve(gradient.alphaPoints.size());
    for (const CGradientDef::CPXAlphaPoint& point : gradient.alphaPoints)
        alphas.push_back({ point.position, point.midpoint, point.alpha });
    RecordCurrentGradient(gradient.name, gradient.smooth, colours.data(), static_cast<int32_t>(colours.size()),
        alphas.data(), static_cast<int32_t>(alphas.size()));
}

// Records the current fill texture. Without a picture the event is a single line with the name;
// with one, the picture follows as a block, and a failed write removes the whole event.
int32_t CScriptManager::RecordFillTexture(const vCString& name, vCMemFile* picture)
{
    const Scope scope(*this);
    if (m_nState != kStateRecording || !m_pOutStream)
        return kResultOK;
    vCString line = EventStart("CurrentFillTexture");
    AppendAscii(line, "\tName: ");
    line += ScriptText::Quoted(name);
    if (!picture) {
        WriteEventLine(line);
        return kResultOK;
    }
    AppendAscii(line, "\tImage: {");
    return WriteEventWithBlock(line, picture, "fill texture image binary data");
}

void CScriptManager::RecordToolSettingEffect(int32_t input, int32_t toolId, uint32_t propertyId, float effect)
{
    const Scope scope(*this);
    if (m_nState != kStateRecording)
        return;
    static constexpr const char* kInputNames[] = { "Pressure", "Finger Wheel", "Barrel Twist" };
    vCString line = EventStart("ToolSettingEffect");
    AppendAscii(line, "\tInput: ");
    AppendUInt(line, static_cast<uint32_t>(input));
    AppendAscii(line, " (");
    // The range test keeps the index inside the table. Input 1 is written as "1 (Finger Wheel)",
    // while -1 appears as 4294967295 with an empty name because the number is written unsigned.
    AppendAscii(line, input >= 0 && input < 3 ? kInputNames[input] : "");
    AppendAscii(line, ")\tToolID: ");
    AppendUInt(line, static_cast<uint32_t>(toolId));
    AppendAscii(line, " (");
    line += m_pHost->GetInterfaceText(static_cast<uint32_t>(toolId));
    AppendAscii(line, ")\tToolProp: ");
    line += CommandText::FormatColourHexText(propertyId);
    AppendAscii(line, " (");
    line += m_pHost->GetInterfaceText(propertyId);
    AppendAscii(line, ")\tEffect: ");
    AppendReal(line, effect);
    WriteEventLine(line);
}

// Turns engine messages into script events. The data word carries a pointer to the value, and a
// null one is ignored. While recording, a change becomes an event; otherwise a colour or metallic
// value set by another sender updates the script's own copy, and the remaining messages have no
// effect. The result is success in every case.
int32_t CScriptManager::OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord, int32_t set)
{
    const Scope scope(*this);
    const bool recording = m_nState == kStateRecording;
    // The sender is compared as the address of the vCCmdTarget base, which can differ from the
    // address of the whole object when a class has several bases.
    const bool fromSelf = sender == reinterpret_cast<PXMsgWord>(static_cast<vCCmdTarget*>(this));
    switch (id) {
    case ResourceIds::kMsgForegroundChanged: {
        // The sender's colour record: a word, then the seven floats.
        if (!data)
            break;
        // Adding 1 to a uint32_t pointer steps over the four bytes of the leading word.
        const auto* colour = reinterpret_cast<const CColourFloats*>(reinterpret_cast<const uint32_t*>(data) + 1);
        if (recording) {
            // Packed with alpha in the top byte, then red, green and blue: A 1, R 1, G 0.5 and B 0
            // give 0xFFFF8000.
            const uint32_t packed = (ChannelByte(colour->A) << 24) | (ChannelByte(colour->R) << 16)
                | (ChannelByte(colour->G) << 8) | ChannelByte(colour->B);
            RecordCommand(vCString(u"SetForeColour"), vCString(u"Pixel"), CommandText::FormatColourHexText(packed));
        } else if (set && !fromSelf) {
            // Reached only when not recording. Colours sent by this object are left out, so its
            // own messages do not overwrite the script's colour.
            m_ScriptColour = *colour;
        }
        break;
    }
    case ResourceIds::kMsgMetallicValue:
        if (!set || !data)
            break;
        if (recording)
            RecordCommand(vCString(u"SetMetallicValue"), vCString(u"real"),
                CommandText::ConcatFloat(vCString(), *reinterpret_cast<const float*>(data)));
        else if (!fromSelf)
            m_fScriptMetal = *reinterpret_cast<const float*>(data);
        break;
    case ResourceIds::kMsgProperty: {
        if (!set || !recording || !data)
            break;
        const auto* property = reinterpret_cast<const CToolPropertyValue*>(data);
        float value = property->value;
        if (CToolBase* tool = m_pHost->GetCurrentTool()) {
            // The description has to come before the property, so that the change applies on top
            // of the recorded settings. It may also close an open stroke block, which is why
            // RecordToolProperty, which chooses its form by that state, runs afterwards.
            DescribeToolOnFirstUse(tool);
            if (property->propertyId == kPropertySize)
                value = tool->MapSizeOut(value);
        }
        // Only the size is converted to the tool's mapped scale; other properties, and a size that
        // arrives with no current tool, are recorded as received.
        RecordToolProperty(property->propertyId, value);
        break;
    }
    case ResourceIds::kMsgToolWeight:
        if (set && recording && data)
            RecordCommand(vCString(u"SetToolWeight"), vCString(u"real"),
                CommandText::ConcatFloat(vCString(), *reinterpret_cast<const float*>(data)));
        break;
    case ResourceIds::kMsgAutoCleanChanged:
        if (set && recording && data)
            RecordCommand(vCString(u"AutoCleanTool"), vCString(u"flag"),
                vCString(*reinterpret_cast<const int32_t*>(data) ? u"true" : u"false"));
        break;
    default:
        break;
    }
    return kResultOK;
}
