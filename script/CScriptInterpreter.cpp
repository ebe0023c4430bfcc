/*
 * Runs a script's text statement by statement in short slices. Start turns the file's bytes into
 * text and resets the run's state; RunSlice then drives RunSliceInner, which reads lines and
 * executes them until a wait, an end, an error or a spent budget. Both share the working line, the
 * state number and the frames in m_File, and statement statuses steer the loop: 0 ends the slice,
 * 2 and 4 go on, others are failures. Frames are unwound in RunSlice, after the statements in
 * progress have returned. The host defaults at the top serve a program without a window.
 */
#include <script/CScriptInterpreter.h>

#include <foundation/ErrorHooks.h>
#include <script/ScriptPaths.h>
#include <script/ScriptSource.h>
#include <script/ScriptTextOps.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace ScriptTextOps;
using namespace CScriptVarDef;

// --- Host defaults. ---

void CScriptInterpreterHost::ShowMessage(const Text& text, const Text& title)
{
    std::string line = ToAscii(title) + ": " + ToAscii(text) + "\n";
    std::fputs(line.c_str(), stderr);
}

bool CScriptInterpreterHost::AskYesNo(const Text& text, const Text& title)
{
    // The question is only printed; nothing is read back, so a caller sees the same result as for
    // a painter who said no.
    ShowMessage(text, title);
    return false;
}

int32_t CScriptInterpreterHost::ReadScriptFile(const Text& path, std::string& bytes)
{
    return ScriptPaths::ReadConfinedFile(path, bytes);
}

int32_t CScriptInterpreterHost::QueryPainting(int32_t&, int32_t&, float&, Text& why)
{
    why = u"There is no painting here to give its size or resolution.";
    return 10;
}

int32_t CScriptInterpreterHost::QueryTool(int32_t&, Text& why)
{
    why = u"There is no painting tool here to ask.";
    return 10;
}

int32_t CScriptInterpreterHost::QueryToolSetting(uint32_t, float&, Text& why)
{
    why = u"There is no painting tool here to ask.";
    return 10;
}

int32_t CScriptInterpreterHost::QueryHeld(Held, bool&, Text& why)
{
    why = u"Nothing here reports the pointer button or the keyboard.";
    return 10;
}

int32_t CScriptInterpreterHost::SamplePointer(PointerSample&, Text& why)
{
    why = u"There is no pointer here to sample.";
    return 10;
}

int32_t CScriptInterpreterHost::SampleColour(float, float, Text& why)
{
    why = u"There is no painting here to sample a colour from.";
    return 10;
}

int32_t CScriptInterpreterHost::PlaySound(const Text&, Text& why)
{
    why = u"Sounds cannot be played here.";
    return 10;
}

int32_t CScriptInterpreterHost::AskQuestion(const Text&, bool&, Text& why)
{
    why = u"YesNoBox needs a window to ask its question; without one it is not answered.";
    return 10;
}

int32_t CScriptInterpreterHost::ChooseFile(FileDialog, const Text&, Text&, Text& why)
{
    why = u"The file dialogs need a window; without one no file can be chosen.";
    return 10;
}

uint32_t CScriptInterpreterHost::MilliClock()
{
    using namespace std::chrono;
    // The cast lets the count wrap about every 49.7 days. Callers must only subtract two readings
    // in uint32_t: from 0xFFFFFFF0 to 0x10 still gives 32 ms.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// --- Variable lists. ---

CVariable* CScriptInterpreter::VarList::Find(const Text& name) const
{
    // The binary search relies on the list staying sorted by name. It yields the first name not
    // less than the key, so equality still has to be checked.
    auto it = std::lower_bound(
        m_Vars.begin(), m_Vars.end(), name, [](const VarPtr& v, const Text& key) { return v->m_sName < key; });
    return (it != m_Vars.end() && (*it)->m_sName == name) ? it->get() : nullptr;
}

bool CScriptInterpreter::VarList::Add(VarPtr& variable)
{
    // The variable is moved into the list only on success; on a duplicate name it stays with the
    // caller, untouched.
    auto it = std::lower_bound(m_Vars.begin(), m_Vars.end(), variable->m_sName,
        [](const VarPtr& v, const Text& key) { return v->m_sName < key; });
    if (it != m_Vars.end() && (*it)->m_sName == variable->m_sName)
        return false;
    // Inserting at the search position keeps the order that Find and Remove depend on.
    m_Vars.insert(it, std::move(variable));
    return true;
}

void CScriptInterpreter::VarList::Remove(const Text& name)
{
    auto it = std::lower_bound(
        m_Vars.begin(), m_Vars.end(), name, [](const VarPtr& v, const Text& key) { return v->m_sName < key; });
    if (it != m_Vars.end() && (*it)->m_sName == name)
        m_Vars.erase(it);
}

// --- Construction and state. ---

CScriptInterpreter::CScriptInterpreter(CScriptInterpreterHost* host)
    : m_pHost(host ? host : &m_DefaultHost)
{
}

CScriptInterpreter::~CScriptInterpreter() = default;

int32_t CScriptInterpreter::LineNumber() const
{
    return m_File.current.line;
}

void CScriptInterpreter::SetState(int32_t state)
{
    // Setting the state it already has is silent, so the host hears changes only.
    if (m_nState == state)
        return;
    m_nState = state;
    m_pHost->AnnounceState(state);
}

int32_t CScriptInterpreter::Start(const std::string& bytes, const Text& path)
{
    // The previous script's frames and globals go before the new bytes are looked at, so they are
    // lost even when those bytes are refused with 6.
    UnwindAll();
    auto text = std::make_shared<Text>();
    if (ScriptSource::Normalise(bytes, *text))
        return 6;
    m_File = FileFrame {};
    m_File.text = std::move(text);
    m_File.path = path;
    m_sLine.clear();
    m_sRawLine.clear();
    m_nBlankLines = 0;
    m_nStatementsRun = 0;
    m_nScriptClockMs = 0;
    // A stop requested before this point is forgotten; only one made after it ends the new script.
    m_bStopRequested.store(false);
    StartDrawState();
    m_Mouse = CScriptInterpreterHost::PointerSample {};
    m_sFailureText.clear();
    m_bAwaitingAnswer = false;
    m_nAnswer = -1;
    m_nFileAnswer = -1;
    m_StateStack.clear();
    // Set last, so a host told of the playing state finds the interpreter already reset.
    SetState(kStatePlaying);
    return 0;
}

void CScriptInterpreter::UnwindAll()
{
    m_FileStack.clear();
    // The file's text and path are kept; only its frames, functions and position are cleared.
    // Before the first start there is no text and nothing to clear here.
    if (m_File.text) {
        m_File.savedCalls.clear();
        m_File.current = CallFrame {};
        m_File.functions.clear();
        m_File.pos = 0;
    }
    m_Globals.Clear();
    m_sLine.clear();
    m_SizeRatio = { 1.0f, 1.0f };
    m_bAwaitingAnswer = false;
    m_nAnswer = -1;
    m_nFileAnswer = -1;
}

void CScriptInterpreter::EndPlayback()
{
    // The frames are unwound by RunSlice once every statement in progress has returned.
    SetState(kStateStopped);
    // Sent straight to the host and not through SetState: the host hears 5 and then 9, while
    // GetState keeps answering 5.
    m_pHost->AnnounceState(kStateEnded);
}

// --- The run loop. ---

bool CScriptInterpreter::BudgetSpent()
{
    if (m_bStopRequested.load())
        return true;
    // The total limit is checked here only to leave the loop; RunSlice makes the same comparison
    // afterwards and turns it into a script error.
    if (m_nStatementLimit > 0 && m_nStatementsRun >= m_nStatementLimit)
        return true;
    // Each call counts one statement, so with the default budget the 10000th call ends the slice
    // even if its 20 ms are not used up.
    if (++m_nSliceCount >= m_nSliceStatements)
        return true;
    // The clock is read every 64 statements: a slice overruns its time by at most that many.
    return (m_nSliceCount & 63) == 0 && m_pHost->MilliClock() - m_nSliceStart >= m_nSliceMs;
}

int32_t CScriptInterpreter::RunSlice()
{
    // A wait for the pointer answers 0 so that the caller keeps ticking; idle, held and stopped
    // answer 4, as nothing will run.
    if (m_nState != kStatePlaying)
        return m_nState == kStateWaitResume || m_nState == kStateWaitSample ? 0 : 4;
    if (m_bAwaitingAnswer && !m_bStopRequested.load())
        return 0;
    m_nSliceCount = 0;
    m_nSliceStart = m_pHost->MilliClock();
    // Cleared before the statements run, so GetWaitMs afterwards tells of a wait from this slice
    // and not of an older one.
    m_nWaitMs = 0;
    m_bFailed = false;
    // A stop while a question waits ends the script without asking again.
    int32_t status = 0;
    if (m_bAwaitingAnswer)
        m_bAwaitingAnswer = false;
    else
        status = RunSliceInner();
    // These branches ask for the playing state because a failed statement has already been
    // reported and has set the stopped state; without the test it could be reported twice.
    if (m_nState == kStatePlaying && m_nStatementLimit > 0 && m_nStatementsRun >= m_nStatementLimit) {
        ReportScriptError(u"The script ran " + FromAscii(std::to_string(m_nStatementLimit))
            + u" statements in loops and function calls, its limit, and was stopped: it may never end.");
        m_bFailed = true;
        SetState(kStateStopped);
    } else if (m_nState == kStatePlaying && m_bStopRequested.load()) {
        // A requested stop is no failure: m_bFailed stays false, so the globals survive as after a
        // normal end.
        EndPlayback();
    } else if (m_nState == kStatePlaying && status != 0 && status != 4) {
        // A line that could not be read (too many blank lines): the reader has reported it.
        m_bFailed = true;
        SetState(kStateStopped);
    }
    if (m_nState == kStatePlaying || m_nState == kStateWaitResume || m_nState == kStateWaitSample)
        return 0;
    // The script has ended: the frames go, and the globals too after an error (after a normal end
    // they stay readable until the next start).
    VarList globals = std::move(m_Globals);
    // UnwindAll clears the globals as well, which is why they were moved aside first and are put
    // back only without an error.
    UnwindAll();
    if (!m_bFailed)
        m_Globals = std::move(globals);
    return 4;
}

int32_t CScriptInterpreter::RunSliceInner()
{
    for (;;) {
        int32_t status = 2;
        // Text left on the line by the last statement is run before a new line is read, so several
        // statements may share one line.
        if (m_sLine.empty()) {
            status = ReadNextLine();
            if (status)
                return status;
        }
        if (m_bReadAgain)
            ++m_nStatementsRun;
        // Executing consumes the line and may change the block's exit action. Both are kept, with
        // the effects count, so that a statement that must wait for an answer can be run again
        // from its beginning.
        const Text statement = m_sLine;
        const int32_t action = Current().exitAction;
        const int64_t effects = m_nEffects;
        status = ExecuteStatement();
        if (status == CScriptInterpreterHost::kAnswerLater) {
            // Running a statement twice is harmless only if its first run changed nothing, hence
            // the equal effects count. At a greater slice depth the callers' half-finished
            // evaluation could not be resumed.
            if (m_nSliceDepth == 0 && m_nEffects == effects) {
                // The statement runs again once the answer is in.
                m_sLine = statement;
                Current().exitAction = action;
                m_bAwaitingAnswer = true;
                return 0;
            }
            // The refusal replaces the status with 10 and so falls into the error report below.
            status = Refused(10,
                Text(m_bAskedForFile ? u"A file dialog" : u"YesNoBox")
                    + u" can wait for its answer only where nothing took effect before it in the statement "
                      u"(not inside a function called from an expression, nor after a call, an assignment or a "
                      u"random number).");
        }
        // An answer belongs to the statement that asked. One left unused is dropped here, or a
        // later question would take it.
        m_nAnswer = -1;
        m_nFileAnswer = -1;
        if (status != 0 && status != 2 && status != 4) {
            ReportScriptError(m_sFailureText);
            m_sFailureText.clear();
            m_bFailed = true;
            // The frames are unwound by RunSlice: inside a user function called from an
            // expression the callers still hold texts and values until they have returned.
            SetState(kStateStopped);
            return 4;
        }
        // The statement changed the state, for example to a wait for the pointer, so the slice
        // ends whatever its budget.
        if (m_nState != kStatePlaying && m_nState != kStateHeld)
            return status == 4 ? 4 : 0;
        if (status == 0 || BudgetSpent())
            return 0;
    }
}

int32_t CScriptInterpreter::RunToEnd(int32_t maxSlices)
{
    int32_t status = 0;
    for (int32_t i = 0; i < maxSlices; ++i) {
        // Pointer waits are released at once, but a pending question is not: those slices return 0
        // and do nothing until maxSlices is used up.
        if (m_nState == kStateWaitResume || m_nState == kStateWaitSample)
            OnPointerEvent();
        status = RunSlice();
        if (status)
            return status;
    }
    return status;
}

int32_t CScriptInterpreter::RunIdleSlice()
{
    const uint32_t waited = m_pHost->MilliClock() - m_nWaitStart;
    if (m_nState == kStatePlaying && m_nWaitMs && waited < m_nWaitMs) {
        // The finger rested while the stroke was recorded: the stroke goes on at its current sample.
        if (m_pEventPlayer && Current().blockId == kBlockStrokeEvent) {
            // The script clock already holds the whole wait, so it is taken off and the part
            // passed is added: a clock of 5000 after a wait of 400 ms, with 150 ms passed, gives
            // 4750.
            m_nRestingTickMs = m_nScriptClockMs - m_nWaitMs + waited;
            return m_pEventPlayer->RestingTick();
        }
        return 0;
    }
    int32_t status = RunSlice();
    // Taken after the slice, so the time its statements needed does not shorten the wait.
    m_nWaitStart = m_pHost->MilliClock();
    return status;
}

void CScriptInterpreter::OnPointerEvent()
{
    if (m_nState == kStateWaitSample) {
        // The sample the script waited for; without a pointer the last one stays.
        Text why;
        // Sampled into a local, so that a host that fails halfway cannot spoil the last good
        // sample.
        CScriptInterpreterHost::PointerSample sample;
        if (m_pHost->SamplePointer(sample, why) == 0)
            m_Mouse = sample;
    }
    if (m_nState == kStateWaitResume || m_nState == kStateWaitSample)
        SetState(m_nStateBeforeWait);
}

void CScriptInterpreter::AnswerQuestion(bool yes)
{
    // An answer that comes late, twice or for a file dialog is ignored, so it cannot release the
    // wrong wait.
    if (!m_bAwaitingAnswer || m_bAskedForFile)
        return;
    m_bAwaitingAnswer = false;
    m_nAnswer = yes ? 1 : 0;
}

void CScriptInterpreter::AnswerFile(bool chosen, const Text& path)
{
    if (!m_bAwaitingAnswer || !m_bAskedForFile)
        return;
    m_bAwaitingAnswer = false;
    m_nFileAnswer = chosen ? 1 : 0;
    m_sFileAnswer = chosen ? path : Text();
}

int32_t CScriptInterpreter::TooDeep()
{
    return Refused(6,
        u"Expressions or statements are nested more than " + FormatInt(kMaxNesting)
            + u" deep here (parentheses, calls, subscripts or statements inside one another).");
}

int32_t CScriptInterpreter::Refused(int32_t code, Text why)
{
    // The reason is only stored; the code travels back through the callers to RunSliceInner, which
    // reports the two together and clears the text.
    m_sFailureText = std::move(why);
    return code;
}

int32_t CScriptInterpreter::ChooseFile(CScriptInterpreterHost::FileDialog kind, const Text& suggested, Text& path)
{
    // A host that answers later makes this run twice: the first pass returns kAnswerLater, and
    // after AnswerFile the repeated statement arrives here with 1 (a path) or 0 (nothing chosen,
    // answered as 4).
    if (m_nFileAnswer >= 0) {
        // The statement runs again with the choice the dialog gave.
        const bool chosen = m_nFileAnswer == 1;
        // Each answer serves one dialog call; the next one asks the host again.
        m_nFileAnswer = -1;
        if (!chosen)
            return 4;
        path = std::move(m_sFileAnswer);
        return 0;
    }
    Text why;
    const int32_t status = m_pHost->ChooseFile(kind, suggested, path, why);
    if (status == CScriptInterpreterHost::kAnswerLater) {
        m_bAskedForFile = true;
        return status;
    }
    return status == 0 || status == 4 ? status : Refused(status, std::move(why));
}

CVariable* CScriptInterpreter::GlobalVariable(const Text& name)
{
    // Returns null when no global has the name. The variable stays owned by the list, so the
    // pointer must not be kept past an unwind or a new start.
    return m_Globals.Find(name);
}

// --- Frames. ---

int32_t CScriptInterpreter::PushControlFrame(const Text& tag)
{
    CallFrame& call = m_File.current;
    // Checked before anything moves, so a refused push leaves the current block as it was.
    if (static_cast<int32_t>(call.saved.size()) >= kMaxControlFrames) {
        m_pHost->ShowMessage(u"Stack overflow", u"Message");
        return 6;
    }
    // The saved copy takes the block's variables; the new current block starts empty.
    call.saved.push_back(std::move(call.current));
    ControlFrame& saved = call.saved.back();
    call.current = ControlFrame {};
    // The new block inherits its block id and resume point, while its exit action starts at -1 and
    // its variables are empty.
    call.current.blockId = saved.blockId;
    call.current.resumePos = saved.resumePos;
    call.current.resumeLine = saved.resumeLine;
    call.current.tag = tag;
    call.current.openedLine = call.line;
    return 0;
}

void CScriptInterpreter::PopControlFrame()
{
    CallFrame& call = m_File.current;
    if (call.saved.empty())
        return;
    // The move replaces the ending block, which deletes its variables. Without a saved frame the
    // outermost block stays.
    call.current = std::move(call.saved.back());
    call.saved.pop_back();
}

int32_t CScriptInterpreter::PushCallFrame()
{
    if (static_cast<int32_t>(m_File.savedCalls.size()) >= kMaxCallFrames) {
        m_pHost->ShowMessage(u"Stack overflow", u"Message");
        return 6;
    }
    // The caller's blocks move to the saved copy; the parameter block's fields stay current in both,
    // and its variables (the parameters) move into the call, which deletes them when it ends.
    CallFrame& caller = m_File.current;
    // Built completely before the caller is moved away, because caller refers to m_File.current,
    // which is then overwritten.
    CallFrame next;
    next.current.vars = std::move(caller.current.vars);
    caller.current.vars.Clear();
    next.line = caller.line;
    next.current.blockId = caller.current.blockId;
    next.current.tag = caller.current.tag;
    next.current.openedLine = caller.current.openedLine;
    next.current.exitAction = caller.current.exitAction;
    next.current.resumePos = caller.current.resumePos;
    next.current.resumeLine = caller.current.resumeLine;
    m_File.savedCalls.push_back(std::move(caller));
    m_File.current = std::move(next);
    return 0;
}

void CScriptInterpreter::PopCallFrame()
{
    if (m_File.savedCalls.empty())
        return;
    // The finished call's blocks and parameters are deleted here, and the caller gets back its own
    // line and saved blocks.
    m_File.current = std::move(m_File.savedCalls.back());
    m_File.savedCalls.pop_back();
}
