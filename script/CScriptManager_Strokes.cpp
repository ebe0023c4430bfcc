// The stroke events of a recording and the pieces every event shares: lines, Wait texts, the stroke
// block, and binary data lines.

#include <script/CScriptManager.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <script/ScriptText.h>
#include <tools/CFillTool.h>
#include <tools/CToolBase.h>
#include <ui/managers/CommandText.h>

using ScriptText::AppendAscii;

CScriptManager::Scope::Scope(CScriptManager& manager)
    : m_lock(manager.m_mutex)
    , m_manager(manager)
{
    ++m_manager.m_nScopeDepth;
}

CScriptManager::Scope::~Scope()
{
    if (--m_manager.m_nScopeDepth == 0 && m_manager.m_bStrokeBlockClosed && m_manager.m_Lines.BufferedBytes() > 0)
        (void)m_manager.m_Lines.Flush(); // best effort: a full disk shows when the painting is saved
}

void CScriptManager::WriteLine(const vCString& line)
{
    m_Lines.WriteLine(line);
}

void CScriptManager::CutRecordingTo(int64_t position)
{
    // A cut that fails leaves the event in the file; nothing better can be done with the file refusing.
    (void)m_Lines.CutTo(position);
}

vCString CScriptManager::MakeWaitText()
{
    const Scope scope(*this);
    const uint32_t now = m_pHost->MilliClock();
    if (!m_bEventClockRunning) {
        m_nEventStampMs = now;
        m_bEventClockRunning = 1;
    }
    // Unsigned difference: a clock that wrapped still gives the interval.
    const uint32_t elapsed = now - m_nEventStampMs;
    m_nEventStampMs = now;
    m_bSampleStamped = 0;
    vCString text(u"Wait: ");
    text += ScriptText::FormatElapsedTime(elapsed);
    return text;
}

vCString CScriptManager::MakeWaitTextAt(uint32_t takenMs)
{
    const Scope scope(*this);
    uint32_t elapsed = 0;
    if (!m_bEventClockRunning) {
        m_nEventStampMs = m_pHost->MilliClock();
        m_bEventClockRunning = 1;
    } else if (!m_bSampleStamped) {
        elapsed = m_pHost->MilliClock() - m_nEventStampMs;
        m_nEventStampMs += elapsed;
    } else {
        // Between two samples the wait is the interval of the tool's own times (a time before the last
        // sample's, from another reading, waits 0); the recording's clock moves on by it.
        const uint32_t step = takenMs - m_nSampleStampMs;
        elapsed = static_cast<int32_t>(step) > 0 ? step : 0;
        m_nEventStampMs += elapsed;
    }
    m_nSampleStampMs = takenMs;
    m_bSampleStamped = 1;
    vCString text(u"Wait: ");
    text += ScriptText::FormatElapsedTime(elapsed);
    return text;
}

void CScriptManager::CloseOpenStrokeBlock()
{
    const Scope scope(*this);
    if (m_bStrokeBlockClosed)
        return;
    const CToolBase* tool = m_pStrokeTool;
    if (tool && tool->HasDeferredEnd()) {
        // The stroke's tool still holds its end for the canvas's heartbeat, which may take further
        // samples before it renders it: the end is finished now, and records itself, so the stroke
        // ends before this event as it does in the recording.
        m_pHost->FinishHeldStrokeEnd();
        if (m_bStrokeBlockClosed)
            return;
    }
    if (tool && tool->HasDeferredEnd()) {
        // No canvas finished it: the end the tool will render is already known, the sample of the lift
        // and the tool's count.
        CStrokePoint end = tool->GetLatestSample();
        end.cornerFlag = 0;
        m_LastPoint.x = CStrokeRecord::kUnset;
        m_LastPoint.y = CStrokeRecord::kUnset;
        WriteStrokePoint(end, tool->GetSampleCount(), tool->GetPendingEndMs());
        WriteLine(vCString(u"</StrokeEvent>"));
    } else {
        WriteLine(vCString(u"</StrokeEvent>\t\t// Close stroke block"));
    }
    m_bStrokeBlockClosed = 1;
    m_pStrokeTool = nullptr;
    m_bStrokeRests = 0;
}

int32_t CScriptManager::RecordStrokeBegin(const CStrokePoint& first, CToolBase* tool)
{
    const Scope scope(*this);
    if (m_nState != kStateRecording)
        return kResultOK;
    CStrokeRecord record;
    if (tool) {
        // Without room for the smoothing points the stroke is recorded without them.
        (void)tool->FillStrokeRecord(&record, first);
    } else {
        record.eventPoint = first;
    }
    record.penDevice = m_pHost->IsPenDevice();
    RecordStrokeBeginRecord(record);
    return kResultOK;
}

void CScriptManager::RecordStrokeBeginRecord(const CStrokeRecord& record)
{
    const Scope scope(*this);
    CloseOpenStrokeBlock();
    m_nLayerImportMark = 0; // a stroke is another event: a later deletion keeps the import
    DescribeToolOnFirstUse(record.tool);
    if (!m_bFillTextureRecorded && record.tool && record.tool->GetToolID() == kToolFill) {
        const auto* fill = dynamic_cast<const CFillTool*>(record.tool);
        if (fill && fill->GetFillType() == CFillTool::kTextureFill)
            m_bFillTextureRecorded = 1;
    }
    m_bStrokeBlockClosed = 0;
    m_pStrokeTool = record.tool;
    m_bStrokeRests = record.tool && record.tool->PaintsAtRest() ? 1 : 0;
    WriteLine(vCString(u"<StrokeEvent>"));
    WriteLine(vCString(u"\t<StrokeHeader>"));
    vCString eventLine(u"\t\t<EventPt>\t");
    eventLine += MakeWaitText();
    ScriptText::AppendPointText(eventLine, record.eventPoint);
    AppendAscii(eventLine, "\tRv: NO\tIv: ");
    AppendAscii(eventLine, ScriptText::YesNo(record.penDevice));
    AppendAscii(eventLine, "\t</EventPt>");
    WriteLine(eventLine);
    WriteLine(vCString(u"\t\t<Recorded>\tYes\t</Recorded>"));
    // The seed words in the order the reader takes them back: first word, then second.
    vCString seeds(u"\t\t<RandSeed>\t");
    seeds += CommandText::FormatColourHexText(record.seedFirst);
    AppendAscii(seeds, ", ");
    seeds += CommandText::FormatColourHexText(record.seedSecond);
    AppendAscii(seeds, "\t</RandSeed>");
    WriteLine(seeds);
    WriteStrokeHeaderPoints(record);
    if (m_bStrokeRests) {
        // The stroke's resting ticks are among its samples: a player feeds those and no ticks of its own.
        WriteLine(vCString(u"\t\tRestingSamples: YES"));
    }
    m_LastPoint.x = CStrokeRecord::kUnset;
    m_LastPoint.y = CStrokeRecord::kUnset;
    WriteLine(vCString(u"\t</StrokeHeader>"));
    m_bEventClockRunning = 0;
}

void CScriptManager::WriteStrokeHeaderPoints(const CStrokeRecord& record)
{
    const int32_t smoothCount = record.smoothing.GetCount();
    if (smoothCount >= 1 && smoothCount <= 12) {
        vCString head(u"\t\t<Smooth>\tCount:\t");
        ScriptText::AppendInt(head, smoothCount);
        WriteLine(head);
        for (const CStrokePoint& point : record.smoothing) {
            vCString line(u"\t\t\t");
            ScriptText::AppendPointText(line, point);
            WriteLine(line);
        }
        WriteLine(vCString(u"\t\t</Smooth>"));
    }
    struct Named {
        const char16_t* open;
        const char* close;
        const CStrokePoint* point;
    };
    const Named previous[]
        = { { u"\t\t<PrevA>", "\t</PrevA>", &record.prevA }, { u"\t\t<PrevB>", "\t</PrevB>", &record.prevB } };
    for (const Named& named : previous) {
        vCString line(named.open);
        ScriptText::AppendPointText(line, *named.point);
        AppendAscii(line, named.close);
        WriteLine(line);
    }
    struct Head {
        const char16_t* open;
        const char* close;
        const CHeadState* head;
    };
    const Head heads[]
        = { { u"\t\t<OldHd>", "\t</OldHd>", &record.oldHead }, { u"\t\t<NewHd>", "\t</NewHd>", &record.newHead } };
    for (const Head& named : heads) {
        vCString line(named.open);
        ScriptText::AppendPointText(line, named.head->sample);
        AppendAscii(line, "\tDr: (");
        ScriptText::AppendExactReal(line, named.head->direction[0]);
        AppendAscii(line, ", ");
        ScriptText::AppendExactReal(line, named.head->direction[1]);
        AppendAscii(line, ")\tHd: (");
        ScriptText::AppendExactReal(line, named.head->normal[0]);
        AppendAscii(line, ", ");
        ScriptText::AppendExactReal(line, named.head->normal[1]);
        AppendAscii(line, ")");
        AppendAscii(line, named.close);
        WriteLine(line);
    }
}

void CScriptManager::RecordStrokePointOf(const CStrokePoint& point)
{
    const Scope scope(*this);
    if (m_bStrokeBlockClosed)
        return;
    WriteStrokePoint(point, -1, m_pStrokeTool ? m_pStrokeTool->GetInputMs() : m_pHost->MilliClock());
}

void CScriptManager::WriteStrokePoint(const CStrokePoint& point, int32_t sampleCount, uint32_t takenMs)
{
    const Scope scope(*this);
    if (m_nState != kStateRecording || m_bStrokeBlockClosed)
        return;
    // A sample is dropped only when it repeats the last one in every value the text carries: one that
    // differs only in tilt, rotation or barrel twist still changes the stroke. A stroke that lays dabs
    // at rest keeps every sample: its tool took each one, and each may have laid a resting dab.
    const CStrokePoint& last = m_LastPoint;
    if (!m_bStrokeRests && point.x == last.x && point.y == last.y && point.pressure == last.pressure
        && point.tilt == last.tilt && point.rotation == last.rotation && point.fingerWheel == last.fingerWheel
        && point.barrelTwist == last.barrelTwist && (point.cornerFlag != 0) == (last.cornerFlag != 0))
        return;
    m_LastPoint = point;
    vCString line(u"\t");
    line += m_pStrokeTool ? MakeWaitTextAt(takenMs) : MakeWaitText();
    ScriptText::AppendPointText(line, point);
    AppendAscii(line, "\tRv: ");
    AppendAscii(line, ScriptText::YesNo(point.cornerFlag));
    AppendAscii(line, "\tIv: ");
    AppendAscii(line, ScriptText::YesNo(m_pHost->IsPenDevice()));
    if (sampleCount >= 0) {
        AppendAscii(line, "\tSn: ");
        ScriptText::AppendInt(line, sampleCount);
    }
    WriteLine(line);
}

void CScriptManager::RecordStrokeEndOf(const CStrokePoint& point)
{
    const Scope scope(*this);
    if (m_nState != kStateRecording)
        return;
    m_LastPoint.x = CStrokeRecord::kUnset;
    m_LastPoint.y = CStrokeRecord::kUnset;
    if (!m_bStrokeBlockClosed) {
        // The end sample carries how many samples the stroke's tool took: its end depends on it.
        const CToolBase* tool = m_pStrokeTool ? m_pStrokeTool : m_pHost->GetCurrentTool();
        WriteStrokePoint(point, tool ? tool->GetSampleCount() : -1,
            m_pStrokeTool ? m_pStrokeTool->GetInputMs() : m_pHost->MilliClock());
        WriteLine(vCString(u"</StrokeEvent>"));
    }
    m_bStrokeBlockClosed = 1;
    m_pStrokeTool = nullptr;
    m_bStrokeRests = 0;
}

void CScriptManager::WriteBinaryBytes(const uint8_t* bytes, int64_t count)
{
    const Scope scope(*this);
    for (int64_t at = 0; at < count; at += ScriptText::kBinaryLineBytes) {
        const int64_t left = count - at;
        CloseOpenStrokeBlock();
        WriteLine(ScriptText::BinaryLine(bytes + at,
            static_cast<int32_t>(left < ScriptText::kBinaryLineBytes ? left : ScriptText::kBinaryLineBytes)));
    }
}

int32_t CScriptManager::WriteBinaryBlock(vCStream* stream)
{
    const Scope scope(*this);
    const int64_t kept = stream->Tell();
    if (int32_t result = stream->Rewind())
        return result;
    uint8_t piece[ScriptText::kBinaryLineBytes];
    for (;;) {
        const int64_t before = stream->Tell();
        if (int32_t result = stream->ReadBytes(piece, ScriptText::kBinaryLineBytes))
            return result;
        const int64_t got = stream->Tell() - before;
        if (got <= 0)
            break;
        WriteBinaryBytes(piece, got);
        if (got < ScriptText::kBinaryLineBytes)
            break;
    }
    return stream->Seek(kept);
}
