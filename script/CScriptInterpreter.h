#pragma once

#include <foundation/vCGeometry.h>
#include <script/ScriptValues.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// What the interpreter reaches outside itself: reports, state notices, the script files it reads,
// the painting's values and the pointer. The defaults are those of a program without a window: reports
// and message boxes go to stderr, a question answers no, script files are read from the confined
// folders (ScriptPaths), and every painting query refuses with 10 (not supported) so that a built-in
// whose collaborator is not there fails the statement instead of answering a made-up value.
// Threads: the interpreter's thread. Owned by whoever makes the interpreter; it outlives it.
class CScriptInterpreterHost {
public:
    using Text = std::u16string;
    virtual ~CScriptInterpreterHost() = default;
    // A message box or a report with its title (stderr when headless, a dialog in the window).
    virtual void ShowMessage(const Text& text, const Text& title);
    // A yes/no question; true for yes.
    virtual bool AskYesNo(const Text& text, const Text& title);
    // The manager's state notice (ResourceIds::kMsgScriptState with the state as data).
    virtual void AnnounceState(int32_t) { }
    // A long wait is announced with its seconds.
    virtual void AnnounceWait(float) { }
    // The bytes of a script file that a script names, after ScriptPaths confined the path: 0, or the
    // refusal or the read's failure.
    virtual int32_t ReadScriptFile(const Text& path, std::string& bytes);
    // The painting's and the engine's values, by the query message that the value functions send:
    // 0 with the answer, or a failure (10 when nothing answers).
    virtual int32_t QueryInt(uint32_t, int32_t&) { return 10; }
    virtual int32_t QueryReal(uint32_t, int32_t, float&) { return 10; }
    // One layer's property by the layer function's name: its value as a scalar variable, or a failure.
    virtual int32_t QueryLayer(const Text&, int32_t, CScriptVarDef::VarPtr&) { return 10; }
    // The script colour sent to the engine as the current colour: 0 or the failure.
    enum class Colour { RGB, HLS };
    virtual int32_t SendColour(Colour, float, float, float) { return 0; }
    // The engine's current colour (R, G, B, H, L, S, A, each 0 to 1) and metal value, which the script
    // colour starts from: 0, or a failure (10 when nothing answers: the script colour starts black).
    virtual int32_t QueryColour(float (&)[7], float&) { return 10; }
    // The whole script colour and its metal value sent as the engine's current ones (PopState).
    virtual int32_t SendWholeColour(const float (&)[7], float) { return 0; }
    // Whether a pointer can answer a mouse wait; a program without a window resumes at once.
    virtual bool HasPointer() { return false; }

    // What the value functions and procedures ask of the painting, the pointer, the keyboard, the
    // sounds and the dialogs. Each answers 0 with its value, or a failure; a refusal sets why to a
    // sentence the script's error report shows (the defaults refuse with 10: nothing here answers).
    // The painting's size in pixels and its resolution in dots per inch.
    virtual int32_t QueryPainting(int32_t& width, int32_t& height, float& dpi, Text& why);
    // The current tool's id (0 without a tool) and one of its settings by property id.
    virtual int32_t QueryTool(int32_t& toolId, Text& why);
    virtual int32_t QueryToolSetting(uint32_t property, float& value, Text& why);
    // The pointer button and the modifier keys, as the application reports them.
    enum class Held { PointerButton, Shift, Control, Alt };
    virtual int32_t QueryHeld(Held which, bool& down, Text& why);
    // The pointer where it is now, in canvas pixels: the sample (x, y, pressure, tilt, orientation and
    // three further values), the pen's inverted flag and the event type (1 button down, -1 up).
    struct PointerSample {
        float values[8] { 0, 0, 1, 1, 0, 0, 0, 1 };
        bool inverted { false };
        int32_t eventType { -1 };
    };
    virtual int32_t SamplePointer(PointerSample& sample, Text& why);
    // Samples the painting's colour at a canvas point into the current colour.
    virtual int32_t SampleColour(float x, float y, Text& why);
    // Plays a sound file (its path already confined to the folders scripts may use).
    virtual int32_t PlaySound(const Text& path, Text& why);
    // The question of YesNoBox: 0 with the answer (true for yes), kAnswerLater when a dialog shows it
    // and CScriptInterpreter::AnswerQuestion brings the answer later, or a refusal.
    static constexpr int32_t kAnswerLater = -1;
    virtual int32_t AskQuestion(const Text& question, bool& yes, Text& why);
    // The file dialogs of file variables: an existing file to read, or where to save (suggested: the
    // name the script gave). 0 with the chosen path, 4 when the painter chose nothing, kAnswerLater
    // when a dialog shows and CScriptInterpreter::AnswerFile brings the choice later, or a refusal.
    enum class FileDialog { Open, Save };
    virtual int32_t ChooseFile(FileDialog kind, const Text& suggested, Text& path, Text& why);
    // The milliseconds clock used for slice budgets and waits.
    virtual uint32_t MilliClock();
};

// What plays the recorded events of a script: the stroke blocks and their lines, and the command event
// lines ("EvType:"), binary data blocks and point lists, and the header's startup features. The
// interpreter hands it the working line (leading white space removed) and the block ids of
// CScriptInterpreter::Block. Every call answers a playback status: 0 (the line is done, the slice
// ends), 2 (done, go on), 4 (a message was shown, go on) or a failure, which the interpreter reports
// with the line and answers with a stop. A player may leave text in the line: the interpreter runs
// what is left as the next statement (a closing tag on the same line).
// Threads: the interpreter's. Owned by whoever hands it to the interpreter; it outlives the playback.
class CScriptEventPlayer {
public:
    using Text = std::u16string;
    virtual ~CScriptEventPlayer() = default;
    // A block was just opened and made current; the block that ends is still current in EndBlock.
    virtual int32_t BeginBlock(int32_t /* block */) { return 2; }
    virtual int32_t EndBlock(int32_t /* block */) { return 2; }
    // A line of a stroke block that the interpreter does not handle itself.
    virtual int32_t StrokeLine(int32_t block, Text& line) = 0;
    // A command event line (it begins with "EvType:" once a Wait is read off), a line inside a binary
    // data block or a point list, and the "Script Startup Features:" line of the header.
    virtual int32_t EventLine(Text& line) = 0;
    virtual int32_t DataLine(int32_t block, Text& line) = 0;
    virtual int32_t StartupFeatures(Text& line) = 0;
    // An idle tick while a stroke event waits for its next sample: a tool that keeps painting while the
    // finger rests takes the current sample again. 0 or the tool's failure.
    virtual int32_t RestingTick() { return 0; }
};

// The script player: reads a script text line by line and runs its statements in idle slices, with
// blocks, conditions, loops, waits, declarations, user functions and nested script files. Nothing is
// compiled: loops and calls seek back in the text and read the lines again.
// Texts are UTF-16 with CR LF line ends (ScriptSource makes every file so before it runs); positions
// are code-unit offsets into that text. A slice ends at a Wait line, a return, the end of the script,
// an error, the slice's statement or time budget, or the stop flag; the headless player runs slices
// back to back (RunToEnd).
// Threads: the main thread runs everything; only RequestStop may be called from another thread.
// Owned by the script manager's player (or a test); variables and frames belong to it.
class CScriptInterpreter {
public:
    using Text = std::u16string;
    using VarPtr = CScriptVarDef::VarPtr;
    using CVariable = CScriptVarDef::CVariable;

    enum : int32_t {
        kStateIdle = 0,
        kStatePlaying = 3,
        kStateHeld = 4,
        kStateStopped = 5,
        kStateWaitResume = 7,
        kStateWaitSample = 8,
        kStateEnded = 9,
    };
    // Frame limits: saved control frames per call, saved calls per file, saved files.
    static constexpr int32_t kMaxControlFrames = 201;
    static constexpr int32_t kMaxCallFrames = 201;
    static constexpr int32_t kMaxFileFrames = 11;
    static constexpr int32_t kMaxBlankLines = 64;
    // Expressions and statements inside one another (parentheses, arguments of calls, subscripts,
    // a statement as the body of an if or a loop, a function called from an expression): deeper is a
    // script error. Every level costs the interpreter's stack, so the bound keeps the deepest script
    // far inside the smallest stack it runs on (the sanitizer build's).
    static constexpr int32_t kMaxNesting = 256;
    // A Wait longer than this is cut to it.
    static constexpr uint32_t kMaxWaitMs = 3600u * 1000u;

    explicit CScriptInterpreter(CScriptInterpreterHost* host = nullptr);
    ~CScriptInterpreter();
    CScriptInterpreter(const CScriptInterpreter&) = delete;
    CScriptInterpreter& operator=(const CScriptInterpreter&) = delete;

    // Starts playing a script given as file bytes (UTF-8 or UTF-16, LF or CR LF); path names it in
    // reports and is the folder nested files are found beside. 0, or 6 for text that is no script.
    [[nodiscard]] int32_t Start(const std::string& bytes, const Text& path);
    // One idle slice: 0 to go on, 4 when the script ended or failed (the state says which).
    [[nodiscard]] int32_t RunSlice();
    // Slices back to back, ignoring waits, until the script ends or maxSlices ran: the last status.
    [[nodiscard]] int32_t RunToEnd(int32_t maxSlices);
    // The idle tick: holds the next slice until the last Wait has passed.
    [[nodiscard]] int32_t RunIdleSlice();
    // Ends the current slice at the next statement; the script then stops.
    void RequestStop() { m_bStopRequested.store(true); }
    // A pointer event ends a mouse wait; a wait for a sample first samples the pointer.
    void OnPointerEvent();
    // A question or a file dialog the host shows holds the script (its slices run nothing) until the
    // answer comes; the statement that asked then runs again and YesNoBox or the file variable's dialog
    // method takes the answer. Only a statement in which nothing took effect before the question (no
    // call, no assignment, no random number, no file operation) may wait; elsewhere waiting is refused
    // with its reason. An answer of the other kind than the one awaited is ignored.
    bool IsAwaitingAnswer() const { return m_bAwaitingAnswer; }
    bool IsAwaitingFile() const { return m_bAwaitingAnswer && m_bAskedForFile; }
    void AnswerQuestion(bool yes);
    // The file dialog's answer: the chosen path, or nothing chosen.
    void AnswerFile(bool chosen, const Text& path);
    int32_t GetState() const { return m_nState; }
    // Whether the last slice ended the script with an error (reported to the host).
    bool HasFailed() const { return m_bFailed; }
    uint32_t GetWaitMs() const { return m_nWaitMs; }
    // The script's own clock, in milliseconds: the waits it has run through since it started, each
    // counted whole when it begins. A recording's samples are timed by it, so every player gives a
    // stroke the times it was painted with, however fast it plays.
    uint32_t GetScriptClockMs() const { return m_nScriptClockMs; }
    // Within a wait that a resting tick interrupts: the script clock at the tick (the wait's start plus
    // the time of it passed, on the host's clock).
    uint32_t GetRestingTickMs() const { return m_nRestingTickMs; }
    // Statements per slice and milliseconds per slice; and a limit on the statements of text read
    // again (0: no limit). A line read for the first time is free, since the script's length bounds
    // those; only loops, function calls and files entered from them can run for ever, and every pass
    // of theirs reads its lines again. Reaching the limit is a script error.
    void SetSliceBudget(int32_t statements, uint32_t ms)
    {
        m_nSliceStatements = statements;
        m_nSliceMs = ms;
    }
    void SetTotalStatementLimit(int64_t limit) { m_nStatementLimit = limit; }

    // --- The evaluator (CScriptInterpreter_Expr.cpp); text is consumed from the front. ---
    [[nodiscard]] int32_t EvaluateExpression(VarPtr& out, Text& text);
    [[nodiscard]] int32_t EvaluateInt(int32_t& out, Text& text);
    [[nodiscard]] int32_t EvaluateUnsigned(uint32_t& out, Text& text);
    [[nodiscard]] int32_t EvaluateReal(float& out, Text& text);
    [[nodiscard]] int32_t EvaluateFlag(int32_t& out, Text& text);
    [[nodiscard]] int32_t EvaluateString(Text& out, Text& text);
    // The operator code at the front of text (removed with the white space after it), or -1.
    static int32_t ReadOperator(Text& text);
    // White space off both ends and one leading "=": 0, or 6 when nothing is left.
    static int32_t StripAssignment(Text& text);
    // A declared variable by name (not a copy), or null.
    CVariable* FindVariable(const Text& name);
    // For brace lists, which may run over lines: passes over white space and comments from pos on
    // and, when text is the working line and used up, fetches the next line holding code (pos then
    // starts again at 0). 0 with pos at the next item (or at the end of a text that is not the
    // working line), or the reader's status.
    [[nodiscard]] int32_t NextListItem(Text& text, size_t& pos);
    // A path a script names, made absolute against the folder of the script file that names it.
    Text ResolvePath(const Text& path) const;
    // Declares a global variable from outside (tests and the player's start values).
    CScriptVarDef::CVariable* GlobalVariable(const Text& name);

    // --- Event field readers (CScriptInterpreter_Fields.cpp). ---
    // A labelled field of an event line: the position just past the first occurrence of label (exact,
    // case-sensitive, searched in the whole line), or -1 when the line does not hold it.
    static int32_t FindField(const Text& line, std::u16string_view label);
    // One value at position: leading white space is dropped; unless the text then begins with "(", it
    // is cut at its first white space; what is left is evaluated in the running script's scope (text
    // after the expression is ignored). 0 or the evaluator's code; the output keeps its value on failure.
    [[nodiscard]] int32_t ReadFlagField(int32_t& out, const Text& line, int32_t position);
    [[nodiscard]] int32_t ReadIntField(int32_t& out, const Text& line, int32_t position);
    [[nodiscard]] int32_t ReadRealField(float& out, const Text& line, int32_t position);
    [[nodiscard]] int32_t ReadUnsignedField(uint32_t& out, const Text& line, int32_t position);
    // A parenthesised list of 2, 3 or 4 values opened by the first "(" at or after position: 16 when
    // the line is empty, position lies outside it or no "(" follows, 6 when a "," or the ")" is missing,
    // or the evaluator's code. Each component is written as soon as it is read.
    [[nodiscard]] int32_t ReadRealPairField(vCRPoint& out, const Text& line, int32_t position);
    [[nodiscard]] int32_t ReadIntPairField(vCPoint& out, const Text& line, int32_t position);
    [[nodiscard]] int32_t ReadRealTripleField(C3RPoint& out, const Text& line, int32_t position);
    [[nodiscard]] int32_t ReadIntTripleField(int32_t (&out)[3], const Text& line, int32_t position);
    [[nodiscard]] int32_t ReadRealQuadField(vCRRect& out, const Text& line, int32_t position);
    [[nodiscard]] int32_t ReadIntQuadField(vCRect& out, const Text& line, int32_t position);
    // The painting's size over the size the script was recorded at (1, 1 after every start).
    void SetSizeRatio(float x, float y) { m_SizeRatio = { x, y }; }
    vCRPoint GetSizeRatio() const { return m_SizeRatio; }
    // The playback size factor: the mean transform scale times the mean size ratio, held to 0.001..1000.
    float PlaybackSizeFactor() const;
    // Reports a playback error with the file, the line number and the line's text.
    void ReportPlaybackError(const Text& message) { ReportScriptError(message); }
    // A data block that an event opens (its lines then go to the player's DataLine until the player
    // closes it): 0, or the frame's refusal. Closing ends the block's frame.
    [[nodiscard]] int32_t OpenDataBlock(int32_t block);
    [[nodiscard]] int32_t CloseDataBlock() { return EndBlock(); }
    // The player of recorded events; without one, event lines refuse (10).
    void SetEventPlayer(CScriptEventPlayer* player) { m_pEventPlayer = player; }
    // The block ids of the tagged blocks, as the event player receives them.
    enum Block : int32_t {
        kBlockNeutral = 0,
        kBlockHeader = 1,
        kBlockVersion = 2,
        kBlockStartupFeatures = 3,
        kBlockEvents = 4,
        kBlockBinaryData = 5,
        kBlockFunction = 6,
        kBlockPointsArray = 7,
        kBlockStrokeEvent = 8,
        kBlockStrokeHeader = 9,
        kBlockSmooth = 10,
        kBlockPrevA = 11,
        kBlockPrevB = 12,
        kBlockOldHead = 13,
        kBlockNewHead = 14,
        kBlockEventPoint = 15,
        kBlockRecorded = 16,
        kBlockRandSeed = 17,
    };

    // --- The reader's state, for tests. ---
    const Text& WorkingLine() const { return m_sLine; }
    int32_t LineNumber() const;

    // The playback transform, colour and pointer sample that the built-ins read and set.
    struct State {
        float centreX { 0 }, centreY { 0 }, scaleX { 1 }, scaleY { 1 }, offsetX { 0 }, offsetY { 0 }, rotation { 0 };
        float r { 0 }, g { 0 }, b { 0 }, h { 0 }, l { 0 }, s { 0 }, a { 1 }, metal { 0 };
    };
    const State& GetDrawState() const { return m_Draw; }
    // The pointer as the last SampleMouse (or a wait for a sample) found it.
    const CScriptInterpreterHost::PointerSample& GetMouseSample() const { return m_Mouse; }
    // The file dialogs of file variables, through the host: 0 with the path, 4 for no choice,
    // kAnswerLater while a dialog shows (the statement runs again with its answer), or the host's
    // refusal, reported with the statement.
    [[nodiscard]] int32_t ChooseFile(CScriptInterpreterHost::FileDialog kind, const Text& suggested, Text& path);
    void SeedRandom(uint32_t z, uint32_t w)
    {
        m_RandomZ = z;
        m_RandomW = w;
    }

private:
    struct ControlFrame;
    struct CallFrame;
    struct FileFrame;
    struct Function {
        int64_t position { 0 };
        int32_t line { 0 };
        int32_t type { 0 };
    };
    // A block's variables, sorted by name; the list owns them.
    class VarList {
    public:
        CVariable* Find(const Text& name) const;
        // false when the name is there already.
        bool Add(VarPtr& variable);
        void Remove(const Text& name);
        void Clear() { m_Vars.clear(); }

    private:
        std::vector<VarPtr> m_Vars;
    };
    struct ControlFrame {
        VarList vars;
        int32_t blockId { 0 };
        int32_t openedLine { 0 };
        Text tag;
        int32_t exitAction { -1 };
        int64_t resumePos { 0 };
        int32_t resumeLine { 0 };
    };
    struct CallFrame {
        int32_t line { 0 };
        std::vector<ControlFrame> saved;
        VarPtr* resultSlot { nullptr };
        bool wantsResult { false };
        Text callerText;
        ControlFrame current;
    };
    struct FileFrame {
        std::vector<CallFrame> savedCalls;
        CallFrame current;
        std::map<Text, Function> functions;
        std::shared_ptr<const Text> text;
        int64_t pos { 0 };
        // The furthest the file has been read, and whether every line of it counts as read again (the
        // file was entered from text read again).
        int64_t reach { 0 };
        bool readAgain { false };
        Text path;
    };

    // --- Reader (CScriptInterpreter_Reader.cpp). ---
    int32_t ReadNextLine();
    int32_t NextCodeLine();
    int32_t SkipCommentBlock();
    int32_t SkipBraceBlock(int32_t depth);
    int32_t SkipStatement(int32_t mode);
    // Passes over what a skipping scan must not look into, at position i of the working line: a
    // string literal (Skipped, i after it), "//" (LineEnd), or a comment block, skipped (Restart: the
    // working line now holds what follows it). Code at i otherwise. 0 or the comment's failure.
    enum class ScanStep { Code, Skipped, LineEnd, Restart };
    int32_t ScanPast(size_t& i, ScanStep& step);
    void DropFirstWord();
    Text MakeBlockTag(int32_t id, bool opening) const;
    int32_t PushFileFrame(const Text& path);
    int32_t PopFileFrame();
    void ReportScriptError(const Text& message);
    void ReportUnclosedBlock();
    void ReportLineError(const Text& message, int32_t line, const Text& lineText);
    int32_t ReportAssertFailure();
    Text ReportHead(int32_t line, const Text& lineText) const;
    int64_t ConsumedPosition() const;
    int32_t SeekTo(int64_t position);

    // --- Frames. ---
    int32_t PushControlFrame(const Text& tag);
    void PopControlFrame();
    int32_t PushCallFrame();
    void PopCallFrame();
    ControlFrame& Current() { return m_File.current.current; }
    int32_t& Line() { return m_File.current.line; }
    void UnwindAll();
    void SetState(int32_t state);
    void EndPlayback();

    // --- Executor (CScriptInterpreter_Exec.cpp). ---
    int32_t ExecuteStatement();
    // The statement's steps: passing over a block to its closing tag, a closing brace, a statement
    // that begins with a name, one on a variable, and a line of a recorded block.
    int32_t SkipToBlockEnd();
    int32_t ExecuteClosingBrace();
    int32_t ExecuteNamedStatement(int32_t previous);
    int32_t ExecuteOnVariable(CVariable& variable);
    int32_t ExecuteBlockLine();
    int32_t EndBlock();
    int32_t ExecuteTag();
    int32_t ReadIfCondition(bool& holds);
    int32_t ExecuteIf(int32_t previous);
    int32_t ExecuteElse(int32_t previous);
    int32_t ExecuteFor(int32_t previous);
    int32_t ExecuteWhile(int32_t previous);
    int32_t ExecuteBreak(int32_t action);
    int32_t ExecuteReturn();
    int32_t ExecuteWait();
    int32_t ExecuteBranch(bool run);
    // Whether a statement entered a user function, whose body then runs in the following statements.
    struct CallMark {
        size_t files;
        size_t calls;
    };
    CallMark MarkCalls() const { return { m_FileStack.size(), m_File.savedCalls.size() }; }
    bool EnteredCall(const CallMark& mark) const
    {
        return m_FileStack.size() == mark.files && m_File.savedCalls.size() > mark.calls;
    }
    // Whether a statement left the function (or the file) it stood in.
    bool LeftCall(const CallMark& mark) const
    {
        return m_FileStack.size() != mark.files || m_File.savedCalls.size() < mark.calls;
    }
    int32_t LoopBody(bool holds, int32_t action, int64_t resumePos, int32_t resumeLine);
    int32_t EvaluateCondition(bool& out);
    int32_t ExecuteDeclaration(int32_t type, VarPtr* initial);
    int32_t CreateVariable(int32_t type, VarPtr* initial);
    int32_t AddFunction(int32_t type, int64_t position);
    int32_t ExecuteVariableStatement(CVariable& variable, Text& text);
    int32_t CallUserFunction(VarPtr& out, const Text& name, Text& text);
    int32_t ReadArguments(Text& text, std::vector<VarPtr>& arguments);
    int32_t EnterUserFunction(const Function& function, std::vector<VarPtr>& arguments);
    int32_t RunUserFunctionBody(VarPtr& result);
    int32_t RunSliceInner();
    bool BudgetSpent();
    // One level more of expressions and statements while it lives; deep says the bound is passed.
    struct Nesting {
        explicit Nesting(CScriptInterpreter& ip)
            : interpreter(ip)
            , deep(++ip.m_nNesting > kMaxNesting)
        {
        }
        ~Nesting() { --interpreter.m_nNesting; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
        CScriptInterpreter& interpreter;
        const bool deep;
    };
    // The failure of a level past the bound, with its reason for the report.
    int32_t TooDeep();

    // --- Evaluator internals (CScriptInterpreter_Expr.cpp). ---
    int32_t ReadOperand(VarPtr& out, Text& text);
    int32_t ReadParenthesized(VarPtr& out, Text& text);
    int32_t ReadIndex(Text& text, int32_t& index);
    // Calls the method after "." on target and counts it as an effect once it took effect; 6 when it
    // gives no value.
    int32_t CallCountedMethod(CVariable& target, VarPtr& result, Text& text);
    // A parenthesized value alone (leaving what follows it), else a whole expression.
    int32_t ReadValue(VarPtr& out, Text& text);
    int32_t ReadNumber(VarPtr& out, Text& text, const CScriptVarDef::UnaryFlags& flags);
    int32_t ReadName(VarPtr& out, Text& text, const CScriptVarDef::UnaryFlags& flags);
    int32_t ExpandStringLiteral(Text& value);

    // --- Built-ins (CScriptInterpreter_Builtins.cpp). ---
    int32_t CallBuiltin(VarPtr& out, const Text& name, Text& text);
    // The functions' bodies by kind, each reading its arguments and the closing bracket: 2 with the
    // value in out, else the status to return.
    int32_t CallMathFunction(int index, Text& text, VarPtr& out);
    int32_t CallRandomFunction(const Text& name, Text& text, VarPtr& out);
    int32_t CallBuiltinProcedure(const Text& name, Text& text);
    // ScriptFile and the waits for the pointer: 2 when the statement is done, else the status.
    int32_t CallFlowProcedure(int procedure, Text& text);
    // PushState (push) and PopState, which takes back the colour too: 0 or the status.
    int32_t CallStateStackProcedure(bool push);
    // The procedures' bodies by kind, each reading its arguments up to the closing bracket: 0 when the
    // bracket is next, else the status to return.
    int32_t CallDrawProcedure(int procedure, Text& text);
    int32_t SetColourHLS(const float v[3]);
    int32_t SetColourRGB(const float v[3]);
    int32_t CallNoteProcedure(int procedure, Text& text);
    int32_t PlaySoundProcedure(Text& text);
    int32_t AssertProcedure(Text& text);
    int32_t CallFileFunction(int index, Text& text, bool& result);
    int32_t CallHostValue(VarPtr& out, const Text& name, Text& text, bool& handled);
    // CurrentToolID and CurrentToolSetting (setting), and YesNoBox: 0 with the value in out, else the
    // status to return.
    int32_t QueryToolValue(bool setting, VarPtr& out, Text& text);
    int32_t AskYesNo(VarPtr& out, Text& text);
    // A failure the host explained: kept for the statement's error report, then the code.
    int32_t Refused(int32_t code, Text why);
    int32_t ReadRealArgument(Text& text, float& out);
    // The transform's centre at the painting's middle and the script colour from the engine's current
    // colour, where the host answers (a script's start).
    void StartDrawState();
    // The script colour to the engine, unless the engine's colour and metal value already equal it.
    int32_t ApplyScriptColour();
    float NextRandom();

    CScriptInterpreterHost m_DefaultHost;
    CScriptInterpreterHost* m_pHost;
    int32_t m_nState { kStateIdle };
    FileFrame m_File;
    std::vector<FileFrame> m_FileStack;
    VarList m_Globals;
    Text m_sLine;
    Text m_sRawLine;
    int64_t m_nLineStart { 0 };
    int32_t m_nBlankLines { 0 };
    uint32_t m_nWaitMs { 0 };
    uint32_t m_nWaitStart { 0 };
    uint32_t m_nScriptClockMs { 0 };
    uint32_t m_nRestingTickMs { 0 };
    int32_t m_nStateBeforeWait { kStatePlaying };
    int32_t m_nSliceStatements { 10000 };
    uint32_t m_nSliceMs { 20 };
    int32_t m_nSliceCount { 0 };
    uint32_t m_nSliceStart { 0 };
    int64_t m_nStatementLimit { 0 };
    int64_t m_nStatementsRun { 0 };
    // Whether the current line was read before (see ReadNextLine): its statements count.
    bool m_bReadAgain { false };
    // Expressions and statements in progress, one inside the other (NestingGuard).
    int32_t m_nNesting { 0 };
    int32_t m_nSliceDepth { 0 };
    // Set by a failed statement; the outermost slice then unwinds every frame and variable.
    bool m_bFailed { false };
    std::atomic<bool> m_bStopRequested { false };
    State m_Draw;
    std::vector<State> m_StateStack;
    uint32_t m_RandomZ { 362436069u };
    uint32_t m_RandomW { 521288629u };
    vCRPoint m_SizeRatio { 1.0f, 1.0f };
    CScriptInterpreterHost::PointerSample m_Mouse;
    // Why the failing statement failed, when a host refusal said so; shown with its error report.
    Text m_sFailureText;
    // The question waiting for its answer, the answer for the statement that runs again, and a count
    // of the operations that took effect (whether a statement may run again).
    bool m_bAwaitingAnswer { false };
    int32_t m_nAnswer { -1 };
    // Whether the last ask that answers later was a file dialog (else a question), and the file
    // dialog's answer for the statement that runs again (-1 none, 0 nothing chosen, 1 the path).
    bool m_bAskedForFile { false };
    int32_t m_nFileAnswer { -1 };
    Text m_sFileAnswer;
    int64_t m_nEffects { 0 };
    CScriptEventPlayer* m_pEventPlayer { nullptr };
};
