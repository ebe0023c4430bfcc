// Command events of a script: the event line taken apart into name, parameter type and value; tool and
// colour properties sent to the backbone; a tool's description with its settings block handed to the
// current tool; every other name run as the command table's command, through the interface manager's
// own entry, so that a script's command gets the checks, notices and failure reports of a command the
// painter gives.

#include <script/CScriptPlayer.h>

#include <canvas/CCanvas.h>
#include <foundation/ResultCode.h>
#include <foundation/StencilHooks.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCString.h>
#include <resources/ResourceIds.h>
#include <script/ScriptTextOps.h>
#include <tools/CToolBase.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/managers/CommandTable.h>

#include <algorithm>
#include <string_view>

using namespace ScriptTextOps;

namespace {

// The binary data units: 0x2500 + byte.
constexpr char16_t kBinaryBase = 0x2500;
// The most bytes one data block may gather.
constexpr size_t kMaxBlockBytes = size_t { 256 } << 20;

// Command-specific events that change nothing this program plays: passed over (0). A data block one of
// them opens is still read, and handed to its user by the block's name (a tracing image is loaded).
constexpr std::u16string_view kIgnored[]
    = { u"StickerAdded", u"StickerXForm", u"StickerDelete", u"LoadTraceImage", u"TracingXForm", u"LoadReferenceImage",
          u"DeleteReferenceImage", u"ShowReferenceImage", u"ReferenceImageXForm", u"CloneSourceChange",
          u"FrisketLoaded", u"ShowFrisket", u"DeleteFrisket", u"FrisketXForm", u"SelectionQuad", u"SelectionEllipse",
          u"SelectionPolygon", u"SelectionMagicWand", u"SelectionPan", u"TextLayerAutoAdded", u"TextLayer" };
// Commands that let the painter choose a file or answer a dialog: without a window they fail at once.
constexpr std::u16string_view kNeedsThePainter[] = { u"File Open", u"File Save", u"File Save As", u"File Import",
    u"File Export", u"File Print", u"File Print Preferences", u"Load Reference Image", u"Export Layer",
    u"Export Layer To Channels", u"Import Image To Layer", u"Load Custom Colour Picker", u"Import Global Swatches",
    u"Import Local Swatches", u"Export Global Swatches", u"Export Local Swatches", u"Load Tracing Image",
    u"Load Stencil From Disk", u"Load Ruler From Disk", u"Load Guide From Disk", u"Import PS Brush", u"Load Script",
    u"Save Toolbox", u"Load Toolbox", u"CID_UserLoadReferenceImage", u"CID_LoadSpecificFile", u"CID_ShowSavePrompt",
    u"CID_ShowYesNoDialog", u"CID_ShowAssignShortcutDialog", u"CID_ShowShadowEditDialog", u"CID_ShowDropDialog" };

// Only the ASCII letters A to Z are folded, so "file OPEN" equals "File Open", while any other
// character has to match exactly. The length test comes first because the loop reads both texts
// with one index and would otherwise run past the end of the shorter.
bool NoCaseEquals(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Case counts here, unlike in NoCaseEquals. A text shorter than the prefix is cut to its own
// length and so compares unequal, without reading past its end.
bool StartsWithView(std::u16string_view text, std::u16string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

float Clamp01(float value)
{
    return value > 0 ? std::min(value, 1.0f) : 0.0f;
}

vCString ToVC(const std::u16string& text)
{
    vCString out;
    (void)out.AssignUnits(text.data(), static_cast<int32_t>(text.size())); // short of memory: empty, not found
    return out;
}

} // namespace

int32_t CScriptPlayer::ReportAndGoOn(const Text& message)
{
    m_Interpreter.ReportPlaybackError(message);
    return 4;
}

// Takes the line apart from the left: the name up to "ParamType:", the type up to the next white
// space, then the value between braces. What each step has read is cut off the line. A label that
// is missing where it must stand ends the event with kResultEndOfData before anything has been
// run.
int32_t CScriptPlayer::EventLine(Text& line)
{
    Consume(line, 7); // "EvType:"
    if (!Eat(line, u"Command"))
        return kResultEndOfData;
    if (!Eat(line, u"CommandID:"))
        return kResultEndOfData;
    const size_t typeAt = line.find(u"ParamType:");
    if (typeAt == Text::npos) {
        // Without a parameter type the whole rest of the line becomes the name, with any further
        // fields still in it. The events that DispatchCommandEvent matches by prefix depend on
        // this, since they look up their fields in that text.
        Text name = std::move(line);
        line.clear();
        Text none;
        return DispatchCommandEvent(name, none, none);
    }
    // At 0 or 1 there is at most one character before "ParamType:", which leaves no room for a
    // name and the blank after it.
    if (typeAt <= 1)
        return kResultBadArgument;
    Text name = line.substr(0, typeAt);
    while (!name.empty() && IsWhite(name.back()))
        name.pop_back();
    line.erase(0, typeAt);
    Consume(line, 10);
    Text type;
    const size_t white = FindWhite(line);
    if (white == Text::npos) {
        // The type is the last thing on the line here. The emptied line then has no "Value:" to
        // offer, so the test below ends the event.
        type = std::move(line);
        line.clear();
    } else {
        type = line.substr(0, white);
        Consume(line, white + 1);
    }
    if (!Eat(line, u"Value:") || !Eat(line, u"{"))
        return kResultEndOfData;
    if (NoCaseEquals(type, u"BinaryData")) {
        // A binary value follows on later lines: DataLine gathers its bytes and EndDataBlock picks
        // their user by the name kept here. The block is opened first, so that a refusal leaves
        // the earlier name and bytes as they were.
        if (int32_t status = m_Interpreter.OpenDataBlock(CScriptInterpreter::kBlockBinaryData))
            return status;
        m_sBlockName = name;
        m_BlockBytes.clear();
        return 2;
    }
    // The first closing brace ends the value, so a value cannot contain one. With "0.5 }" the
    // brace is at 4 and the value is the first three characters, "0.5".
    const size_t close = line.find(u'}');
    if (close == Text::npos)
        return kResultEndOfData;
    // The recorder writes a blank before the brace: the character there is not the value's.
    Text value = close > 0 ? line.substr(0, close - 1) : Text();
    TrimLeft(value);
    // Only the text up to and including the brace is taken; whatever follows it stays in the line
    // for the caller.
    Consume(line, close + 1);
    return DispatchCommandEvent(name, type, value);
}

// The first match wins, in this order: properties by full name, events by prefix, passed-over
// events by prefix, then the command table. A table command whose name begins with one of the
// prefixes would therefore never reach RunTableCommand, which matters when a name is added to a
// list.
int32_t CScriptPlayer::DispatchCommandEvent(const Text& name, const Text& type, const Text& value)
{
    // The tool and colour properties.
    struct Property {
        std::u16string_view name;
        std::u16string_view type;
    };
    // The position of a row is its meaning: PlayPropertyEvent switches on this index, with the
    // last row as its default case. Reordering or inserting rows requires the same change in that
    // switch.
    static constexpr Property kProperties[] = { { u"SetForeColour", u"Pixel" }, { u"AutoCleanTool", u"flag" },
        { u"SetMetallicValue", u"real" }, { u"SetToolWeight", u"real" }, { u"SetToolProperty", u"ToolProp" } };
    for (size_t i = 0; i < std::size(kProperties); ++i) {
        if (!NoCaseEquals(name, kProperties[i].name))
            continue;
        // A known property with another type ends here and is not tried as a table command.
        if (!NoCaseEquals(type, kProperties[i].type))
            return kResultEndOfData;
        return PlayPropertyEvent(i, value);
    }
    if (StartsWithView(name, u"LayerXForm"))
        return PlayLayerXForm(name);
    if (StartsWithView(name, u"ToolPreset"))
        return PlayToolPreset(name);
    using Player = int32_t (CScriptPlayer::*)(const Text&);
    static constexpr struct {
        std::u16string_view name;
        Player player;
    } kPlayers[] = { { u"LayerName", &CScriptPlayer::PlayLayerName },
        { u"PaperChange", &CScriptPlayer::PlayPaperChange }, { u"CanvasXForm", &CScriptPlayer::PlayCanvasXForm },
        { u"ExportLayer", &CScriptPlayer::PlayExportLayer }, { u"ImportLayer", &CScriptPlayer::PlayImportLayer },
        { u"PaintingResize", &CScriptPlayer::PlayPaintingResize },
        { u"PaintingRotate90", &CScriptPlayer::PlayPaintingRotate90 },
        { u"ToolSettingEffect", &CScriptPlayer::PlayToolSettingEffect },
        { u"LayerAdjustment", &CScriptPlayer::PlayLayerAdjustment },
        { u"CurrentGradient", &CScriptPlayer::PlayCurrentGradient },
        { u"CurrentFillTexture", &CScriptPlayer::PlayCurrentFillTexture } };
    // Prefixes are compared because the name may still carry the event's fields. The player gets
    // the whole text, not just the part that matched.
    for (const auto& entry : kPlayers) {
        if (StartsWithView(name, entry.name))
            return (this->*entry.player)(name);
    }
    for (std::u16string_view ignored : kIgnored) {
        if (StartsWithView(name, ignored))
            return OpenBlockOfEvent(name);
    }
    return RunTableCommand(name, type, value);
}

// The messages carry the addresses of local variables, so a receiver must copy the value before it
// returns. Their results are dropped: apart from a tool property, an event fails only when its
// value cannot be read.
int32_t CScriptPlayer::PlayPropertyEvent(size_t property, const Text& value)
{
    int32_t status = kResultOK;
    switch (property) {
    case 0: {
        uint32_t pixel = 0;
        if ((status = m_Interpreter.ReadUnsignedField(pixel, value, 0)))
            return status;
        // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte is ignored.
        // 0xFF8000 gives 1.0, about 0.502 and 0.0.
        float rgb[3] = { static_cast<float>((pixel >> 16) & 0xFF) / 255.0f,
            static_cast<float>((pixel >> 8) & 0xFF) / 255.0f, static_cast<float>(pixel & 0xFF) / 255.0f };
        (void)NotifyBackbone(ResourceIds::kMsgForegroundColour + 1, reinterpret_cast<PXMsgWord>(this),
            reinterpret_cast<PXMsgWord>(rgb), 0);
        return kResultOK;
    }
    case 1: {
        int32_t flag = 0;
        if ((status = m_Interpreter.ReadFlagField(flag, value, 0)))
            return status;
        (void)NotifyBackbone(ResourceIds::kMsgAutoCleanChanged, reinterpret_cast<PXMsgWord>(this),
            reinterpret_cast<PXMsgWord>(&flag), 0);
        return kResultOK;
    }
    case 2:
    case 3: {
        float real = 0;
        if ((status = m_Interpreter.ReadRealField(real, value, 0)))
            return status;
        real = Clamp01(real);
        (void)NotifyBackbone(property == 2 ? ResourceIds::kMsgMetallicValue : ResourceIds::kMsgToolWeight,
            reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&real), 0);
        return kResultOK;
    }
    default: {
        const size_t comma = value.find(u',');
        // Emptiness is tested before the missing comma because the two end differently: an empty
        // value is a failure, while a value without a comma returns 2 with nothing sent to the
        // tool.
        if (value.empty())
            return kResultFailure;
        if (comma == Text::npos)
            return 2;
        int32_t id = 0;
        if ((status = m_Interpreter.ReadIntField(id, value.substr(0, comma), 0)))
            return status;
        Text after = value.substr(comma + 1);
        TrimLeft(after);
        float real = 0;
        if ((status = m_Interpreter.ReadRealField(real, after, 0)))
            return status;
        // Property ids such as 0xB2D05E64 have their top bit set and are negative as int32_t; the
        // cast restores the same bits. The settings notice is asked for at once, as this event
        // stands outside a stroke's header.
        return ApplyToolProperty(static_cast<uint32_t>(id), real, 1);
    }
    }
}

int32_t CScriptPlayer::OpenBlockOfEvent(const Text& event)
{
    // Trailing white space is skipped first, so that a brace followed by blanks still counts as
    // the last character. An event that does not end in a brace has no block and is finished.
    size_t end = event.size();
    while (end > 0 && IsWhite(event[end - 1]))
        --end;
    if (end == 0 || event[end - 1] != u'{')
        return kResultOK;
    // The block is named by the field that opens it: the label before its ":".
    const size_t tab = event.find_last_of(u'\t', end - 1);
    // For an event ending in a tab and "Tracing Image: {", the cut runs from behind the last tab
    // to before the brace, and dropping everything from the colon on leaves "Tracing Image".
    // EndDataBlock compares this label exactly, so no colon or blank may remain. Without a tab the
    // label starts at the beginning of the event.
    Text label = event.substr(tab == Text::npos ? 0 : tab + 1, end - 1 - (tab == Text::npos ? 0 : tab + 1));
    const size_t colon = label.find(u':');
    if (colon != Text::npos)
        label.erase(colon);
    if (int32_t status = m_Interpreter.OpenDataBlock(CScriptInterpreter::kBlockBinaryData))
        return status;
    m_sBlockName = std::move(label);
    m_BlockBytes.clear();
    return 2;
}

// The id's range decides how a command runs. Up to kMenuCommandsEnd it takes no parameter, and the
// script's type and value are ignored; from there to kParamCommandsEnd the type text decides how
// the value is read and passed. Ids outside the table return 0, so playback goes on.
int32_t CScriptPlayer::RunTableCommand(const Text& name, const Text& type, const Text& value)
{
    const auto id = static_cast<uint32_t>(CPX3UIManager::CommandIdFromName(ToVC(name)));
    if (id <= CommandTable::kFirstRowId)
        return kResultOK;
    if (id > CommandTable::kParamCommandsEnd)
        return kResultOK; // a stream command runs with its data block, and an unknown name runs nothing
    CPX3UIManager* ui = m_Target.GetInterface();
    if (!ui)
        return ReportAndGoOn(u"No interface manager runs the command " + name + u".");
    if (m_Target.IsHeadless()) {
        // This test stands before any execution, so a command that would open a dialog is reported
        // and left out, and the script continues with the next event.
        for (std::u16string_view dialog : kNeedsThePainter) {
            if (NoCaseEquals(name, dialog))
                return ReportAndGoOn(u"The command " + name + u" needs the painter and a window: it is not run.");
        }
    }
    if (id <= CommandTable::kMenuCommandsEnd)
        return CommandOutcome(name, ui->ExecuteCommand(id, 0, 0, this, 1));
    const auto startsWith = [&](std::u16string_view prefix) { return StartsWithView(type, prefix); };
    int32_t status = kResultOK;
    if (startsWith(u"int") || startsWith(u"uint") || startsWith(u"Pixel") || startsWith(u"ToolID")) {
        uint32_t word = 0;
        if ((status = m_Interpreter.ReadUnsignedField(word, value, 0)))
            return status;
        // Whole numbers travel in the message word itself, whereas the flags and reals below are
        // passed by address. A command must get the form that belongs to its type, or it would
        // take a number for a pointer.
        return CommandOutcome(name, ui->ExecuteCommand(id, static_cast<PXMsgWord>(word), 0, this, 1));
    }
    if (startsWith(u"flag") || startsWith(u"Flag")) {
        int32_t flag = 0;
        if ((status = m_Interpreter.ReadFlagField(flag, value, 0)))
            return status;
        return CommandOutcome(name, ui->ExecuteCommand(id, reinterpret_cast<PXMsgWord>(&flag), 0, this, 1));
    }
    if (type == u"real" || type == u"real64") {
        float real = 0;
        if ((status = m_Interpreter.ReadRealField(real, value, 0)))
            return status;
        // The command gets a pointer, so the variable behind it must have the width its type
        // names: float for "real", double for "real64". The value is read as a float in both
        // cases, so a real64 carries no more than float precision.
        double wide = real;
        return CommandOutcome(name,
            ui->ExecuteCommand(id,
                type == u"real" ? reinterpret_cast<PXMsgWord>(&real) : reinterpret_cast<PXMsgWord>(&wide), 0, this, 1));
    }
    if (type == u"Point2D" || type == u"Rect" || type == u"Point3D")
        return RunIntGeometryCommand(*ui, id, name, type, value);
    if (type == u"RPoint2D" || type == u"RRect" || type == u"RPoint3D")
        return RunRealGeometryCommand(*ui, id, name, type, value);
    if (type == u"LayerTwoOp" || type == u"LayerProp")
        return RunLayerParamCommand(*ui, id, name, type, value);
    return kResultOK; // an empty or unknown parameter type runs nothing
}

int32_t CScriptPlayer::RunLayerParamCommand(
    CPX3UIManager& ui, uint32_t id, const Text& name, const Text& type, const Text& value)
{
    // The layout is shared with the receivers through a bare pointer: the layer, a zero word, then
    // one word that is a whole number or a float. "2, 5" as LayerTwoOp gives first 2 and second 5;
    // "2, 0.5" as LayerProp gives first 2 and real 0.5.
    struct Param {
        int32_t first { 0 };
        int32_t zero { 0 };
        union {
            int32_t second;
            float real;
        } third { 0 };
    } param;
    // The evaluators take what they read off the front of the text, which leaves the comma to be
    // checked between the two values. They work on a copy because the value is const.
    Text copy = value;
    int32_t status = kResultOK;
    if ((status = m_Interpreter.EvaluateInt(param.first, copy)))
        return status;
    TrimLeft(copy);
    if (!Eat(copy, u","))
        return kResultBadArgument;
    status = type == u"LayerTwoOp" ? m_Interpreter.EvaluateInt(param.third.second, copy)
                                   : m_Interpreter.EvaluateReal(param.third.real, copy);
    if (status)
        return status;
    if (id == ResourceIds::kParamSetSpecificLayerOpacity) {
        // A layer's opacity: sent to the layer stack directly, since the command itself asks the
        // painter for the value.
        param.third.real = type == u"LayerProp" ? Clamp01(param.third.real) : 0.0f;
        // Only LayerProp has filled the real member. For LayerTwoOp 0 is sent, so that the bits of
        // a whole number are not taken for a float. The backbone's answer is the event's result
        // here, without passing through CommandOutcome.
        return NotifyBackbone(
            ResourceIds::kMsgLayerOpacity, reinterpret_cast<PXMsgWord>(this), reinterpret_cast<PXMsgWord>(&param), 0);
    }
    return CommandOutcome(name, ui.ExecuteCommand(id, reinterpret_cast<PXMsgWord>(&param), 0, this, 1));
}

// Both fields are optional, but their order of handling matters: the tool is selected first,
// because EndDataBlock hands the settings to whichever tool is current when the block closes.
int32_t CScriptPlayer::PlayToolPreset(const Text& event)
{
    int32_t at = CScriptInterpreter::FindField(event, u"ToolID:");
    if (at >= 0) {
        uint32_t toolId = 0;
        if (int32_t status = m_Interpreter.ReadUnsignedField(toolId, event, at))
            return status;
        int32_t tool = static_cast<int32_t>(toolId);
        // Ids from this value up are command ids and are translated to a tool type; smaller ones
        // are taken as the tool type itself.
        if (toolId >= 0xB2D05E01u)
            tool = CPX3UIManager::ToolTypeFromCommand(toolId);
        // Catches a command id that gives no tool, and also ids from 0x80000000 up to the limit
        // above, which turn negative in the cast.
        if (tool < 0)
            return kResultBadArgument;
        (void)NotifyBackbone(ResourceIds::kMsgSelectTool, reinterpret_cast<PXMsgWord>(this), tool, 0);
    }
    if ((at = CScriptInterpreter::FindField(event, u"Tool Data:")) < 0)
        return kResultOK;
    if (int32_t status = m_Interpreter.OpenDataBlock(CScriptInterpreter::kBlockBinaryData))
        return status;
    m_sBlockName = u"Tool Data";
    m_BlockBytes.clear();
    return 2;
}

// Point lists go to their own readers; a binary line is a run of data characters, then either
// nothing or the closing brace. Several lines add to the same buffer until that brace arrives.
int32_t CScriptPlayer::DataLine(int32_t block, Text& line)
{
    if (block == CScriptInterpreter::kBlockPointsArray)
        return m_sBlockName == u"Gradient" ? GradientPointLine(line) : PointListLine(line);
    if (block != CScriptInterpreter::kBlockBinaryData)
        return kResultBadFormat;
    size_t run = 0;
    while (run < line.size() && line[run] >= kBinaryBase && line[run] <= kBinaryBase + 0xFF)
        ++run;
    // Tested before anything is appended, so the buffer never exceeds the limit. The limit also
    // keeps the size within int32_t, to which EndDataBlock casts it when it fills a stream.
    if (m_BlockBytes.size() + run > kMaxBlockBytes)
        return kResultOutOfMemory;
    // The base's low byte is zero, so masking is enough to recover the byte: U+2541 gives 0x41.
    for (size_t i = 0; i < run; ++i)
        m_BlockBytes.push_back(static_cast<uint8_t>(line[i] & 0xFF));
    Consume(line, run);
    if (line.empty())
        return 2;
    if (line[0] != u'}')
        return kResultBadArgument;
    line.clear(); // the closing line's comment
    const int32_t status = EndDataBlock();
    // Success at the block's end becomes 2, the same answer as for a line of bytes; a failure or a
    // 4 is passed on unchanged.
    return status ? status : 2;
}

// Each branch leaves its outcome in result. With 0 the bytes are dropped and the block is closed
// at the bottom; other values return there with the block still open. A branch that reports a
// problem and lets playback go on must therefore close the block itself before it returns 4, as
// the layer import, the fill texture and the unknown name do.
int32_t CScriptPlayer::EndDataBlock()
{
    int32_t result = kResultOK;
    if (m_sBlockName == u"Script Startup Features") {
        if (!m_BlockBytes.empty()) {
            vCMemFile stream;
            if (stream.WriteBytes(m_BlockBytes.data(), static_cast<int32_t>(m_BlockBytes.size())) != kResultOK)
                return kResultOutOfMemory;
            (void)stream.Rewind(); // a memory stream always rewinds
            const vCRPoint ratio = m_Interpreter.GetSizeRatio();
            // A painting has one scale, so the two ratios are averaged: 2 and 1 give 1.5. A result
            // that is not above zero is replaced by 1.
            const float scale = (ratio.x + ratio.y) / 2;
            result = m_Target.LoadStartingPainting(
                &stream, static_cast<int64_t>(m_BlockBytes.size()), scale > 0 ? scale : 1.0f);
            if (result)
                m_Interpreter.ReportPlaybackError(
                    u"The script's starting painting is damaged or cannot be loaded; the script stops.");
        }
    } else if (m_sBlockName == u"Grain Image") {
        result = EndPaperGrainBlock();
    } else if (m_sBlockName == u"Layer Import Image") {
        result = EndLayerImportBlock();
        if (result == 4) {
            m_BlockBytes.clear();
            (void)m_Interpreter.CloseDataBlock(); // the block ends whatever its user said
            return result;
        }
    } else if (m_sBlockName == u"FillTexture Image") {
        result = EndFillTextureBlock();
        if (result == 4) {
            m_BlockBytes.clear();
            (void)m_Interpreter.CloseDataBlock(); // the block ends whatever its user said
            return result;
        }
    } else if (m_sBlockName == u"Tool Data") {
        CToolBase* tool = m_Target.GetCurrentTool();
        if (!tool)
            return kResultBadArgument;
        vCMemFile stream;
        if (!m_BlockBytes.empty()
            && stream.WriteBytes(m_BlockBytes.data(), static_cast<int32_t>(m_BlockBytes.size())) != kResultOK)
            return kResultOutOfMemory;
        (void)stream.Rewind(); // a memory stream always rewinds
        // The reset comes before the read, so that settings the block does not give start from the
        // defaults and not from the tool's previous state. An empty block thus still resets the
        // tool.
        tool->ResetToDefaults();
        // The settings are the tool's own; a recorded painting played at another size scales the size.
        (void)tool->ReadSettings(&stream, 1, m_Interpreter.PlaybackSizeFactor()); // as the preset does: best effort
        (void)NotifyBackbone(ResourceIds::kMsgAfterPresetOrTransformMode, 0, 0, 0);
        (void)NotifyUI(ResourceIds::kMsgToolSettingsChanged, 0, 0, 0);
    } else if (m_sBlockName == u"Tracing Image" && m_Target.GetInterface()) {
        // Without an interface manager this branch is not entered, and the block ends in the last
        // one with kResultBadFormat.
        vCMemFile stream;
        if (!m_BlockBytes.empty()
            && stream.WriteBytes(m_BlockBytes.data(), static_cast<int32_t>(m_BlockBytes.size())) != kResultOK)
            return kResultOutOfMemory;
        (void)stream.Rewind(); // a memory stream always rewinds
        result = m_Target.GetInterface()->LoadTraceImageFromStream(&stream);
    } else if (m_sBlockName == u"Frisket Image") {
        // A stencil picture goes to the interface manager's stencil object, which this program never
        // has: without one the block is refused (6); with one its hook takes it.
        CPX3UIManager* ui = m_Target.GetInterface();
        result = ui && ui->GetStencilObject() ? StencilScriptHookStub() : kResultBadArgument;
    } else if (m_sBlockName == u"Selection Polygon" || m_sBlockName == u"Gradient") {
        // The block only names the point list that follows it; its bytes are not used.
    } else if (CPX3UIManager* ui = m_Target.GetInterface()) {
        vCMemFile stream;
        if (!m_BlockBytes.empty()
            && stream.WriteBytes(m_BlockBytes.data(), static_cast<int32_t>(m_BlockBytes.size())) != kResultOK)
            return kResultOutOfMemory;
        (void)stream.Rewind(); // a memory stream always rewinds
        // Any name not handled above is tried as a stream command. An empty block still runs it,
        // with an empty stream. Only an unknown name is reported and passed over; another failure
        // of the command is returned as it is.
        result = ui->ExecuteStreamCommandByName(ToVC(m_sBlockName), &stream);
        if (result == kResultNotFound) {
            m_BlockBytes.clear();
            (void)m_Interpreter.CloseDataBlock(); // the block ends whatever its user said
            return ReportAndGoOn(u"The data block " + m_sBlockName + u" is not played by this version.");
        }
    } else {
        result = kResultBadFormat;
    }
    if (result)
        return result;
    m_BlockBytes.clear();
    return m_Interpreter.CloseDataBlock();
}
