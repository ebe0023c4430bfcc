#include <script/CScriptHeadlessRun.h>

#include <backbone/CHCRBackbone.h>
#include <canvas/CCanvas.h>
#include <canvas/CCanvasPresetInfo.h>
#include <document/PaintingDocumentReader.h>
#include <foundation/ResultCode.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCString.h>
#include <resources/ResourceIds.h>
#include <script/ScriptValues.h>
#include <tools/CToolBase.h>
#include <ui/managers/CPX3UIManager.h>

#include <cstdio>

CCanvas* CBackbonePlaybackTarget::GetCanvas()
{
    return m_pBackbone ? m_pBackbone->GetCanvas() : nullptr;
}

CToolBase* CBackbonePlaybackTarget::GetCurrentTool()
{
    return m_pBackbone ? m_pBackbone->GetCurrentTool() : nullptr;
}

int32_t CBackbonePlaybackTarget::LoadStartingPainting(vCStream* document, int64_t length, float scale)
{
    if (!m_pBackbone || !m_pBackbone->GetCanvas())
        return kResultBadFormat;
    CProjectInfo* current = nullptr;
    (void)m_pBackbone->OnMessage(ResourceIds::kMsgDocumentInfo, 0, reinterpret_cast<PXMsgWord>(&current), 0, 0);
    if (!current)
        return kResultBadFormat;
    return LoadPaintingForScript(
        m_pBackbone->GetDocumentHost(), document, length, scale, current, m_pBackbone->GetCanvas());
}

CPX3UIManager* CBackbonePlaybackTarget::GetInterface()
{
    return dynamic_cast<CPX3UIManager*>(GetUITarget());
}

CScriptHeadlessRun::CScriptHeadlessRun(CHCRBackbone* backbone)
    : m_Target(backbone)
    , m_Interpreter(this)
    , m_Player(m_Interpreter, m_Target)
{
    m_Target.SetHeadless(true);
    m_Interpreter.SetEventPlayer(&m_Player);
}

CScriptHeadlessRun::~CScriptHeadlessRun()
{
    m_Player.Stop();
    m_Interpreter.SetEventPlayer(nullptr);
}

namespace {

std::string Utf8Of(const std::u16string& text)
{
    vCString string;
    (void)string.AssignUnits(text.data(), static_cast<int32_t>(text.size())); // short of memory: empty
    return string.ToUTF8();
}

} // namespace

void CScriptHeadlessRun::ShowMessage(const Text& text, const Text& title)
{
    std::string line = Utf8Of(title) + ": " + Utf8Of(text);
    // The reports use CR LF or LF CR between their parts; a terminal wants plain line ends.
    std::string clean;
    for (char c : line) {
        if (c != '\r')
            clean.push_back(c);
    }
    if (!m_bQuiet)
        std::fprintf(stderr, "%s\n", clean.c_str());
    // The reports are kept whole up to a bound: a script that reports in a loop cannot fill memory.
    if (m_sReports.size() < kMaxReportBytes)
        m_sReports += clean + "\n";
}

CScriptHeadlessRun::Outcome CScriptHeadlessRun::Play(const std::string& bytes, const std::u16string& path)
{
    if (m_Interpreter.Start(bytes, path) != 0)
        return Outcome::NotAScript;
    if (m_bSeeded) {
        m_Interpreter.SeedRandom(m_nSeed | 1u, ~m_nSeed);
        // A recorded stroke carries its tool's state and sets it again; the others draw from this.
        if (CHCRBackbone* backbone = m_Target.GetBackbone()) {
            for (CToolBase* tool : backbone->GetTools()) {
                if (tool)
                    tool->SetRandomState(RandomState { m_nSeed, ~m_nSeed });
            }
        }
    }
    m_Interpreter.SetTotalStatementLimit(m_nStatementLimit);
    while (m_Interpreter.GetState() != CScriptInterpreter::kStateStopped
        && m_Interpreter.GetState() != CScriptInterpreter::kStateIdle) {
        // Nothing answers a wait for the pointer without a window: it resumes at once.
        m_Interpreter.OnPointerEvent();
        const int32_t status = m_Interpreter.RunSlice();
        m_nNow += m_Interpreter.GetWaitMs();
        if (status != 0)
            break;
    }
    m_Player.Stop();
    StopSounds();
    ShowPlayedPicture();
    return m_Interpreter.HasFailed() ? Outcome::ScriptError : Outcome::Done;
}

void CScriptHeadlessRun::ShowPlayedPicture()
{
    CCanvas* canvas = m_Target.GetCanvas();
    if (!canvas)
        return;
    // The strokes left the area they painted for a later composite (nobody watched them): it is made
    // once now, so the picture the run leaves behind is current. Had it failed, the blocks stay stale
    // and the next draw or reader of the picture composites them.
    if (const int32_t result = canvas->CompositeDeferred()) {
        const std::u16string message
            = u"The played painting could not be composited (result " + CScriptVarDef::FormatInt(result) + u")";
        ShowMessage(message, u"Playback");
    }
}
