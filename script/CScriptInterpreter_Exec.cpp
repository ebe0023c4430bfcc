#include <script/CScriptInterpreter.h>

#include <script/ScriptTextOps.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

using namespace ScriptTextOps;
using namespace CScriptVarDef;

namespace {

struct TypeKeyword {
    std::u16string_view word;
    int32_t type;
};
constexpr TypeKeyword kTypeKeywords[] = { { u"string ", kString }, { u"real ", kReal }, { u"int ", kInt },
    { u"flag ", kFlag }, { u"stringarray ", kStringArray }, { u"realarray ", kRealArray }, { u"intarray ", kIntArray },
    { u"flagarray ", kFlagArray }, { u"file ", kFile }, { u"void ", kVoid } };

constexpr int32_t kBlockCount = 18;
// The block each tagged block must sit directly inside (0: anywhere).
constexpr int32_t kRequiredParent[kBlockCount] = { 0, 0, 0, 0, 0, 4, 0, 4, 4, 8, 9, 9, 9, 9, 9, 9, 9, 9 };

// Refuses what event playback would do: it is not part of this player yet.
int32_t RefuseEvents()
{
    ReportScriptLog(10, u"Event playback is not supported yet.");
    return 10;
}

// The decimal number at the front of an 8-bit text, in the "C" locale; 0 when there is none.
double ReadLeadingNumber(const std::string& text)
{
    double value = 0;
    (void)std::from_chars(text.data(), text.data() + text.size(), value); // no number leaves 0
    return value;
}

} // namespace

int32_t CScriptInterpreter::ExecuteStatement()
{
    // The body of an if, else or loop is a statement inside this one.
    const Nesting level(*this);
    if (level.deep)
        return TooDeep();
    m_nWaitMs = 0;
    TrimLeft(m_sLine);
    if (m_sLine.empty())
        return 2;
    if (StartsWith(m_sLine, u"//")) {
        m_sLine.clear();
        return 2;
    }
    if (StartsWith(m_sLine, u"/*")) {
        Consume(m_sLine, 2);
        int32_t status = SkipCommentBlock();
        return status ? status : 2;
    }
    const int32_t previous = Current().exitAction;
    Current().exitAction = -1;
    if (Current().blockId == -1)
        return SkipToBlockEnd();
    if (m_sLine[0] == u'<' && m_sLine.size() >= 2)
        return ExecuteTag();
    if (Current().blockId == kBlockBinaryData || Current().blockId == kBlockPointsArray)
        return m_pEventPlayer ? m_pEventPlayer->DataLine(Current().blockId, m_sLine) : RefuseEvents();
    if (Eat(m_sLine, u"{")) {
        int32_t status = PushControlFrame({});
        return status ? status : 2;
    }
    if (Eat(m_sLine, u"}"))
        return ExecuteClosingBrace();
    if (Eat(m_sLine, u";"))
        return 2;
    for (const auto& keyword : kTypeKeywords) {
        if (StartsWith(m_sLine, keyword.word)) {
            Consume(m_sLine, keyword.word.size());
            return ExecuteDeclaration(keyword.type, nullptr);
        }
    }
    return ExecuteNamedStatement(previous);
}

int32_t CScriptInterpreter::SkipToBlockEnd()
{
    // A block being passed over: everything up to its closing tag is dropped.
    Text close = u"</" + Current().tag + u">";
    size_t at = m_sLine.find(close);
    if (at == Text::npos) {
        m_sLine.clear();
        return 2;
    }
    Consume(m_sLine, at + close.size());
    int32_t status = EndBlock();
    return status ? status : 2;
}

int32_t CScriptInterpreter::ExecuteClosingBrace()
{
    int32_t status = EndBlock();
    if (status)
        return status;
    if (Current().exitAction != 6)
        return 2;
    // The body of a function ended without a return.
    if (m_File.current.wantsResult)
        return 6;
    m_sLine = std::move(m_File.current.callerText);
    m_File.current.callerText.clear();
    PopCallFrame();
    int64_t resumePos = Current().resumePos;
    int32_t resumeLine = Current().resumeLine;
    PopControlFrame();
    Current().resumePos = resumePos;
    Current().resumeLine = resumeLine;
    Line() = resumeLine;
    return 2;
}

int32_t CScriptInterpreter::ExecuteNamedStatement(int32_t previous)
{
    // A statement that begins with a name: a variable's, a function's, a keyword's or a built-in
    // procedure's; else a line of the block it stands in.
    size_t wordEnd = FindNameDelimiter(m_sLine);
    if (wordEnd == 0 || wordEnd == Text::npos)
        wordEnd = m_sLine.size();
    Text word = m_sLine.substr(0, wordEnd);
    if (CVariable* variable = FindVariable(word)) {
        Consume(m_sLine, wordEnd);
        return ExecuteOnVariable(*variable);
    }
    auto function = m_File.functions.find(word);
    if (function != m_File.functions.end()) {
        Consume(m_sLine, wordEnd);
        std::vector<VarPtr> arguments;
        int32_t status = ReadArguments(m_sLine, arguments);
        if (status)
            return status;
        m_File.current.wantsResult = false;
        m_File.current.resultSlot = nullptr;
        Function record = function->second;
        status = EnterUserFunction(record, arguments);
        return status ? status : 2;
    }
    if (word == u"if")
        return ExecuteIf(previous);
    if (word == u"else")
        return ExecuteElse(previous);
    if (word == u"for")
        return ExecuteFor(previous);
    if (word == u"while")
        return ExecuteWhile(previous);
    if (word == u"break" || word == u"continue")
        return ExecuteBreak(word == u"break" ? 4 : 5);
    if (word == u"return")
        return ExecuteReturn();
    if (word == u"exit") {
        m_sLine.clear();
        EndPlayback();
        return 4;
    }
    int32_t status = CallBuiltinProcedure(word, m_sLine);
    if (status)
        return status == 2 ? 2 : status;
    return ExecuteBlockLine();
}

int32_t CScriptInterpreter::ExecuteOnVariable(CVariable& variable)
{
    int32_t status = 0;
    // Counted once the statement took effect: a question before that may still wait.
    struct Effect {
        int64_t& effects;
        int32_t& status;
        ~Effect()
        {
            if (status != CScriptInterpreterHost::kAnswerLater)
                ++effects;
        }
    } effect { m_nEffects, status };
    if (Eat(m_sLine, u".")) {
        VarPtr result;
        status = variable.CallMethod(result, m_sLine, *this);
    } else if (Eat(m_sLine, u"[")) {
        uint32_t index = 0;
        if ((status = EvaluateUnsigned(index, m_sLine)))
            return status;
        if (!Eat(m_sLine, u"]"))
            return 6;
        status = variable.AssignElement(index, m_sLine, *this);
    } else {
        status = ExecuteVariableStatement(variable, m_sLine);
    }
    return status ? status : 2;
}

int32_t CScriptInterpreter::ExecuteBlockLine()
{
    // A line that is no statement: a wait, or a line of the recorded block it stands in.
    if (StartsWith(m_sLine, u"Wait:"))
        return ExecuteWait();
    int32_t block = Current().blockId;
    if (block == 3) {
        if (!StartsWith(m_sLine, u"Script Startup Features:"))
            m_sLine.clear(); // a line the block does not know is dropped, not run again
        else
            return m_pEventPlayer ? m_pEventPlayer->StartupFeatures(m_sLine) : RefuseEvents();
        return 2;
    }
    if (block == 1 || block == 2) {
        m_sLine.clear();
        Current().blockId = -1;
        return 2;
    }
    if (block >= kBlockStrokeEvent)
        return m_pEventPlayer ? m_pEventPlayer->StrokeLine(block, m_sLine) : RefuseEvents();
    if (StartsWith(m_sLine, u"EvType:"))
        return m_pEventPlayer ? m_pEventPlayer->EventLine(m_sLine) : RefuseEvents();
    return 6;
}

int32_t CScriptInterpreter::ExecuteTag()
{
    const bool closing = m_sLine[1] == u'/';
    for (int32_t id = 0; id < kBlockCount; ++id) {
        Text tag = MakeBlockTag(id, !closing);
        if (!StartsWith(m_sLine, tag))
            continue;
        Consume(m_sLine, tag.size());
        if (closing) {
            if (id != Current().blockId) {
                ReportScriptError(
                    u"Wrong close block. Expected: </" + Current().tag + u"> but found: " + MakeBlockTag(id, false));
                return 4;
            }
            // The block's own end (a stroke begins or ends there) comes first; a failing block end
            // takes precedence over it.
            const int32_t played = m_pEventPlayer ? m_pEventPlayer->EndBlock(id) : 2;
            int32_t status = EndBlock();
            if (status)
                return status;
            return played;
        }
        if (kRequiredParent[id] != 0 && kRequiredParent[id] != Current().blockId) {
            ReportScriptError(u"Block cant be nested here.");
            return 4;
        }
        int32_t status = PushControlFrame(Text(tag.substr(1, tag.size() - 2)));
        if (status)
            return status;
        Current().blockId = id;
        return m_pEventPlayer ? m_pEventPlayer->BeginBlock(id) : 2;
    }
    size_t close = m_sLine.find(u'>');
    if (close == Text::npos) {
        ReportScriptError(u"I have no idea what to do with this, sorry.");
        m_sLine.clear(); // consumed, so that the run loop moves on
        return 4;
    }
    int32_t status = PushControlFrame(m_sLine.substr(1, close - 1));
    if (status)
        return status;
    Current().blockId = -1;
    Consume(m_sLine, close + 1);
    return 2;
}

int32_t CScriptInterpreter::OpenDataBlock(int32_t block)
{
    if (int32_t status = PushControlFrame({}))
        return status;
    Current().blockId = block;
    return 0;
}

int32_t CScriptInterpreter::EndBlock()
{
    if (m_File.current.saved.empty()) {
        ReportScriptError(u"Unexpected block end. ");
        return 4;
    }
    PopControlFrame();
    int32_t action = Current().exitAction;
    if (action == 2 || action == 3 || action == 6) {
        int32_t status = SeekTo(Current().resumePos);
        if (status)
            return status;
        Line() = Current().resumeLine - 1;
        m_sLine.clear();
    }
    return 0;
}

int32_t CScriptInterpreter::EvaluateCondition(bool& out)
{
    int32_t flag = 0;
    int32_t status = EvaluateFlag(flag, m_sLine);
    out = flag != 0;
    return status;
}

// Runs (or skips) the branch after a condition: a brace block or one statement.
int32_t CScriptInterpreter::ExecuteBranch(bool run)
{
    if (NextCodeLine())
        return 6;
    if (Eat(m_sLine, u"{")) {
        if (run) {
            Current().exitAction = 0;
            int32_t status = PushControlFrame({});
            return status ? status : 2;
        }
        int32_t status = SkipBraceBlock(1);
        Current().exitAction = 1;
        return status ? status : 2;
    }
    if (run) {
        const CallMark mark = MarkCalls();
        int32_t status = ExecuteStatement();
        // 0 (a declaration, a Wait, a return) ends the slice as it would have alone; a return has
        // left the block the branch belongs to.
        if (status != 2 && (status != 0 || LeftCall(mark)))
            return status;
        // A statement that called a function now runs its body: the branch's mark goes on the
        // block the call returns to.
        ControlFrame& after = EnteredCall(mark) ? m_File.savedCalls.back().saved.back() : Current();
        if (after.exitAction != 4 && after.exitAction != 5)
            after.exitAction = 0;
        return status;
    }
    int32_t status = SkipStatement(0);
    if (status)
        return status;
    if (Current().exitAction != 4 && Current().exitAction != 5)
        Current().exitAction = 1;
    return 2;
}

// "if", "(" condition ")": 0 with the condition's value, or the failure.
int32_t CScriptInterpreter::ReadIfCondition(bool& holds)
{
    Consume(m_sLine, 2);
    if (!Eat(m_sLine, u"("))
        return 6;
    int32_t status = EvaluateCondition(holds);
    if (status)
        return status;
    return Eat(m_sLine, u")") ? 0 : 6;
}

int32_t CScriptInterpreter::ExecuteIf(int32_t)
{
    bool holds = false;
    int32_t status = ReadIfCondition(holds);
    return status ? status : ExecuteBranch(holds);
}

int32_t CScriptInterpreter::ExecuteElse(int32_t previous)
{
    Consume(m_sLine, 4);
    if (previous != 0 && previous != 1)
        return 6;
    if (StartsWith(m_sLine, u"if") && (m_sLine.size() == 2 || IsNameDelimiter(m_sLine[2]))) {
        if (previous == 1)
            return ExecuteStatement();
        bool unused = false;
        int32_t status = ReadIfCondition(unused);
        if (status)
            return status;
        status = ExecuteBranch(false);
        Current().exitAction = 0;
        return status;
    }
    int32_t status = ExecuteBranch(previous == 1);
    // An else ends its chain: nothing after it looks at what it left.
    if (Current().exitAction == 0 || Current().exitAction == 1)
        Current().exitAction = -1;
    return status == 0 ? 2 : status;
}

int32_t CScriptInterpreter::ExecuteFor(int32_t previous)
{
    const int64_t resumePos = ConsumedPosition();
    const int32_t resumeLine = Line();
    Consume(m_sLine, 3);
    if (!Eat(m_sLine, u"("))
        return 6;
    const bool laterPass = previous == 2 || previous == 4 || previous == 5;
    int32_t status = 0;
    if (laterPass) {
        if ((status = SkipStatement(0)))
            return status;
    } else {
        if (!StartsWith(m_sLine, u";")) {
            status = ExecuteStatement();
            if (status != 0 && status != 2)
                return status;
        }
        Current().resumePos = resumePos;
        Current().resumeLine = resumeLine;
    }
    (void)Eat(m_sLine, u";");
    Text condition = m_sLine;
    if ((status = SkipStatement(1)))
        return status;
    (void)Eat(m_sLine, u";");
    if (previous == 2 || previous == 5) {
        if ((status = PushControlFrame({})))
            return status;
        if (!StartsWith(m_sLine, u")")) {
            status = ExecuteStatement();
            if (status != 0 && status != 2)
                return status;
        }
        if ((status = EndBlock()))
            return status;
    } else if ((status = SkipStatement(1))) {
        return status;
    }
    bool holds = true;
    TrimLeft(condition);
    if (!StartsWith(condition, u";") && !StartsWith(condition, u")")) {
        int32_t flag = 0;
        if ((status = EvaluateFlag(flag, condition)))
            return status;
        holds = flag != 0;
    }
    if (previous == 4)
        holds = false;
    return LoopBody(holds, 2, resumePos, resumeLine);
}

// The body of a for (action 2) or while (action 3) loop after its condition.
int32_t CScriptInterpreter::LoopBody(bool holds, int32_t action, int64_t resumePos, int32_t resumeLine)
{
    if (holds)
        Current().exitAction = action;
    if (!Eat(m_sLine, u")"))
        return 6;
    if (NextCodeLine())
        return 6;
    int32_t status = 0;
    if (Eat(m_sLine, u"{")) {
        if (holds) {
            status = PushControlFrame({});
            return status ? status : 2;
        }
        status = SkipBraceBlock(1);
        return status ? status : 2;
    }
    if (!holds) {
        status = SkipStatement(0);
        return status ? status : 2;
    }
    if ((status = PushControlFrame({})))
        return status;
    const CallMark mark = MarkCalls();
    status = ExecuteStatement();
    // 0 (a declaration, a Wait) still ends the pass, then the slice; a return has left the loop.
    if (status != 2 && (status != 0 || LeftCall(mark)))
        return status;
    const int32_t passStatus = status;
    if (EnteredCall(mark)) {
        // The body called a function, whose statements run next: the pass ends when it returns,
        // as a brace block's does at its closing brace.
        m_File.current.callerText = u"}";
        return 2;
    }
    // A brace-less break or continue already ended the body's block and set the loop's action.
    int32_t left = Current().exitAction;
    if (left != 4 && left != 5) {
        if ((status = EndBlock()))
            return status;
        Current().exitAction = action;
    }
    if ((status = SeekTo(resumePos)))
        return status;
    Line() = resumeLine - 1;
    m_sLine.clear();
    return passStatus;
}

int32_t CScriptInterpreter::ExecuteWhile(int32_t previous)
{
    const int64_t resumePos = ConsumedPosition();
    const int32_t resumeLine = Line();
    Current().resumePos = resumePos;
    Current().resumeLine = resumeLine;
    Consume(m_sLine, 5);
    if (!Eat(m_sLine, u"("))
        return 6;
    bool holds = false;
    int32_t status = EvaluateCondition(holds);
    if (status)
        return status;
    if (previous == 4)
        holds = false;
    return LoopBody(holds, 3, resumePos, resumeLine);
}

int32_t CScriptInterpreter::ExecuteBreak(int32_t action)
{
    for (;;) {
        if (m_File.current.saved.empty())
            return 6; // no loop around it
        int32_t status = EndBlock();
        if (status)
            return status;
        int32_t current = Current().exitAction;
        if (current == 6)
            return 6; // a loop cannot be left across a function's body
        if (current == 2 || current == 3)
            break;
    }
    Current().exitAction = action;
    m_sLine.clear();
    return 2;
}

int32_t CScriptInterpreter::ExecuteReturn()
{
    Consume(m_sLine, 6);
    VarPtr value;
    if (!m_sLine.empty() && m_sLine[0] != u';' && m_sLine[0] != u'\\') {
        int32_t status = EvaluateExpression(value, m_sLine);
        if (status)
            return status;
    }
    if (m_File.savedCalls.empty())
        return 6; // a return outside a function
    if (m_File.current.resultSlot) {
        *m_File.current.resultSlot = std::move(value);
        m_File.current.resultSlot = nullptr;
    }
    while (Current().exitAction != 6) {
        if (m_File.current.saved.empty())
            return 6;
        PopControlFrame();
    }
    Text callerText = std::move(m_File.current.callerText);
    PopCallFrame();
    int32_t status = SeekTo(Current().resumePos);
    if (status)
        return status;
    Line() = Current().resumeLine;
    m_sLine = std::move(callerText);
    int64_t resumePos = Current().resumePos;
    int32_t resumeLine = Current().resumeLine;
    PopControlFrame();
    Current().resumePos = resumePos;
    Current().resumeLine = resumeLine;
    return 0;
}

int32_t CScriptInterpreter::ExecuteWait()
{
    Consume(m_sLine, 5);
    double ms = 0;
    if (StartsWith(m_sLine, u"(")) {
        float seconds = 0;
        int32_t status = EvaluateReal(seconds, m_sLine);
        if (status)
            return status;
        ms = static_cast<double>(seconds) * 1000.0;
    } else {
        size_t colon = m_sLine.find(u':');
        size_t white = FindWhite(m_sLine);
        if (colon != Text::npos && colon > 0 && (white == Text::npos || white > colon)) {
            std::string minutes = ToAscii(std::u16string_view(m_sLine).substr(0, colon));
            ms += 60000.0 * std::atoi(minutes.c_str());
            m_sLine.erase(0, colon + 1);
        }
        std::string seconds = ToAscii(m_sLine);
        ms += 1000.0 * ReadLeadingNumber(seconds);
        DropFirstWord();
    }
    // A negative or NaN wait is no wait; a huge one is cut to an hour.
    if (!(ms > 0))
        ms = 0;
    ms = std::round(ms);
    m_nWaitMs = ms >= kMaxWaitMs ? kMaxWaitMs : static_cast<uint32_t>(ms);
    m_nScriptClockMs += m_nWaitMs; // wraps as the program's millisecond clock does
    if (m_nWaitMs > 1000)
        m_pHost->AnnounceWait(static_cast<float>(m_nWaitMs / 1000.0));
    return 0;
}

// --- Declarations. ---

int32_t CScriptInterpreter::ExecuteDeclaration(int32_t type, VarPtr* initial)
{
    int32_t block = Current().blockId;
    size_t paren = m_sRawLine.find(u'(');
    if (!initial && (block == 0 || block == 4) && paren != Text::npos && paren >= 1) {
        if (type == kFile) {
            ReportScriptLog(6, m_sRawLine + u" : Not a valid function type.");
            return 6;
        }
        int32_t status = AddFunction(type, m_nLineStart + static_cast<int64_t>(paren));
        if (status != 2) {
            if (status)
                return status;
            size_t close = m_sLine.find(u')');
            if (close == Text::npos)
                return 6;
            Consume(m_sLine, close + 1);
            return SkipStatement(0);
        }
    }
    int32_t status = CreateVariable(type, initial);
    if (status)
        return status;
    TrimLeft(m_sLine);
    return 0;
}

int32_t CScriptInterpreter::CreateVariable(int32_t type, VarPtr* initial)
{
    Text name;
    size_t end = FindNameDelimiter(m_sLine);
    if (end == Text::npos) {
        name = std::move(m_sLine);
        m_sLine.clear();
    } else {
        name = m_sLine.substr(0, end);
        Consume(m_sLine, end);
    }
    // A file parameter shares the caller's open file; any other file variable gets a stream of its own.
    VarPtr variable = (type == kFile && initial && *initial && (*initial)->Type() == kFile) ? (*initial)->Clone()
                                                                                            : MakeVariable(type);
    if (!variable || name.empty())
        return 6;
    if (type == kFile)
        initial = nullptr;
    variable->m_sName = name;
    const bool global = StartsWith(name, u"global_");
    VarList& list = global ? m_Globals : Current().vars;
    CVariable* target = variable.get();
    const bool added = list.Add(variable);
    if (!added) {
        if (!global)
            return 5;
        // A global declared again keeps the first variable and takes the new value, if any.
        target = list.Find(name);
    }
    ++m_nEffects;
    if (StartsWith(m_sLine, u"=")) {
        const int32_t status = target->AssignExpression(m_sLine, *this);
        // A declaration whose value waits for a question's answer is made again with the answer.
        if (status == CScriptInterpreterHost::kAnswerLater) {
            --m_nEffects;
            if (added)
                list.Remove(name);
        }
        return status;
    }
    if (!initial || !*initial)
        return 0;
    VarPtr unused;
    return target->ApplyOperator(kOpAssign, **initial, unused) == kAssigned ? 0 : 6;
}

int32_t CScriptInterpreter::AddFunction(int32_t type, int64_t position)
{
    size_t end = FindNameDelimiter(m_sLine);
    if (end == Text::npos || end == 0)
        return 2;
    size_t at = end;
    while (at < m_sLine.size() && (m_sLine[at] == u' ' || m_sLine[at] == u'\t'))
        ++at;
    if (at >= m_sLine.size() || m_sLine[at] != u'(')
        return 2;
    Text name = m_sLine.substr(0, end);
    if (m_File.functions.count(name))
        return 5;
    m_File.functions[name] = Function { position, Line(), type };
    return 0;
}

int32_t CScriptInterpreter::ExecuteVariableStatement(CVariable& variable, Text& text)
{
    TrimLeft(text);
    int32_t op = ReadOperator(text);
    if (op == kOpAssign && StartsWith(text, u"{")) {
        return variable.AssignExpression(text, *this);
    }
    if (op == kOpDecrement)
        return variable.Decrement();
    if (op == kOpIncrement)
        return variable.Increment();
    VarPtr value;
    int32_t status = EvaluateExpression(value, text);
    if (status)
        return status;
    if (!value || value->Type() == kVoid)
        return 6;
    VarPtr fresh;
    return variable.ApplyOperator(op, *value, fresh) == kAssigned ? 0 : 6;
}

// --- User functions. ---

int32_t CScriptInterpreter::ReadArguments(Text& text, std::vector<VarPtr>& arguments)
{
    if (!Eat(text, u"("))
        return 6;
    while (!StartsWith(text, u")")) {
        if (text.empty())
            return 6;
        VarPtr value;
        int32_t status = EvaluateExpression(value, text);
        if (status)
            return status;
        if (!value)
            return 6;
        arguments.push_back(std::move(value));
        if (Eat(text, u",") && text.empty())
            return 6;
    }
    Consume(text, 1);
    return 0;
}

int32_t CScriptInterpreter::CallUserFunction(VarPtr& out, const Text& name, Text& text)
{
    out.reset();
    auto it = m_File.functions.find(name);
    if (it == m_File.functions.end() || it->second.type == kVoid)
        return 6;
    Function function = it->second;
    std::vector<VarPtr> arguments;
    int32_t status = ReadArguments(text, arguments);
    if (status)
        return status;
    // The caller's text is the working line itself when the call stands in a statement.
    const bool ownLine = &text == &m_sLine;
    Text saved;
    if (!ownLine)
        saved = std::move(text);
    if ((status = EnterUserFunction(function, arguments)))
        return status;
    m_File.current.resultSlot = &out;
    m_File.current.wantsResult = true;
    status = RunUserFunctionBody(out);
    if (!ownLine && status == 0)
        text = std::move(saved);
    return status;
}

int32_t CScriptInterpreter::EnterUserFunction(const Function& function, std::vector<VarPtr>& arguments)
{
    ++m_nEffects;
    const int32_t callerLine = Line();
    const int64_t callerPos = m_File.pos;
    int32_t status = SeekTo(function.position);
    if (status)
        return status;
    Line() = function.line - 1;
    Text callerText = std::move(m_sLine);
    m_sLine.clear();
    // Puts the caller back when the entry fails.
    auto fail = [&](int32_t code) {
        m_File.pos = callerPos;
        Line() = callerLine;
        m_sLine = std::move(callerText);
        return code;
    };
    if ((status = ReadNextLine()))
        return fail(status);
    if (!Eat(m_sLine, u"("))
        return fail(6);
    if ((status = PushControlFrame({})))
        return fail(status);
    size_t next = 0;
    while (!StartsWith(m_sLine, u")")) {
        int32_t type = -1;
        for (const auto& keyword : kTypeKeywords) {
            if (keyword.type != kVoid && StartsWith(m_sLine, keyword.word)) {
                Consume(m_sLine, keyword.word.size());
                type = keyword.type;
                break;
            }
        }
        if (type < 0 || next >= arguments.size() || ExecuteDeclaration(type, &arguments[next])) {
            PopControlFrame();
            return fail(6);
        }
        ++next;
        if (Eat(m_sLine, u",") && m_sLine.empty()) {
            PopControlFrame();
            return fail(6);
        }
        if (m_sLine.empty()) {
            PopControlFrame();
            return fail(6);
        }
    }
    arguments.clear();
    Consume(m_sLine, 1);
    Current().resumePos = callerPos;
    Current().resumeLine = callerLine;
    if (NextCodeLine() || !Eat(m_sLine, u"{")) {
        PopControlFrame();
        return fail(6);
    }
    if ((status = PushCallFrame())) {
        PopControlFrame();
        return fail(status);
    }
    m_File.current.callerText = std::move(callerText);
    Current().exitAction = 6;
    if ((status = PushControlFrame({}))) {
        callerText = std::move(m_File.current.callerText);
        PopCallFrame();
        PopControlFrame();
        return fail(status);
    }
    return 0;
}

int32_t CScriptInterpreter::RunUserFunctionBody(VarPtr& result)
{
    // The call runs to its end inside the caller's slice; only the stop flag and the total statement
    // limit end it early.
    const size_t depth = m_File.savedCalls.size();
    const size_t files = m_FileStack.size();
    ++m_nSliceDepth;
    int32_t status = 0;
    for (;;) {
        if (m_bStopRequested.load() || (m_nStatementLimit > 0 && m_nStatementsRun >= m_nStatementLimit)) {
            status = 4;
            break;
        }
        m_nSliceCount = 0;
        status = RunSliceInner();
        if (m_nState != kStatePlaying) {
            status = 4;
            break;
        }
        // The call has returned when its frame is gone.
        if (m_FileStack.size() == files && m_File.savedCalls.size() < depth) {
            status = 0;
            break;
        }
    }
    --m_nSliceDepth;
    // A call that ended without a value cannot stand in an expression. Frames are unwound by the
    // outermost slice, once every caller has let go of its texts and values.
    if (status == 0 && !result)
        status = 6;
    return status;
}
