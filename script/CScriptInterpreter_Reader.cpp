/*
 * Feeds the interpreter its script one line at a time and passes over what is not to run:
 * comments, skipped statements and brace blocks. m_sRawLine holds the line as read and m_sLine its
 * unread rest, shortened from the front, so the two lengths give the position in the file. A
 * nested file takes the place of m_File while the caller's frame waits on m_FileStack, and
 * ReadNextLine goes back to it when the nested text runs out. Status 4 means the script has ended;
 * some of the reports also stop it themselves.
 */
#include <script/CScriptInterpreter.h>

#include <script/ScriptSource.h>
#include <script/ScriptTextOps.h>

#include <algorithm>

using namespace ScriptTextOps;
using namespace CScriptVarDef;

namespace {

// Indexed by block id, so the order is fixed: 0 is Neutral, 4 is Events and 17, the last,
// RandSeed.
constexpr std::u16string_view kBlockNames[] = { u"Neutral", u"Header", u"Version", u"StartupFeatures", u"Events",
    u"BinaryData", u"Function", u"PointsArray", u"StrokeEvent", u"StrokeHeader", u"Smooth", u"PrevA", u"PrevB",
    u"OldHd", u"NewHd", u"EventPt", u"Recorded", u"RandSeed" };

} // namespace

CScriptInterpreter::Text CScriptInterpreter::MakeBlockTag(int32_t id, bool opening) const
{
    Text tag = opening ? u"<" : u"</";
    tag += kBlockNames[id];
    tag += u">";
    return tag;
}

// Returns 0 with the next line in m_sLine, which may be empty. At the end of a nested file it goes
// on in the calling file; at the end of the outermost one it ends playback and returns 4.
int32_t CScriptInterpreter::ReadNextLine()
{
    const Text& text = *m_File.text;
    const auto size = static_cast<int64_t>(text.size());
    if (m_File.pos < size) {
        // The blank lines add up from the last line read at a file's start: far apart, or read again
        // by a loop, they count all the same.
        if (m_File.pos == 0)
            m_nBlankLines = 0;
        m_nLineStart = m_File.pos;
        size_t end = text.find(u"\r\n", static_cast<size_t>(m_File.pos));
        if (end == Text::npos)
            end = text.size();
        m_sLine.assign(text, static_cast<size_t>(m_File.pos), end - static_cast<size_t>(m_File.pos));
        // Text read before (a loop's pass, a function's body) or in a file entered from such text
        // counts against the statement limit; the first reading of a line does not.
        m_bReadAgain = m_File.readAgain || m_File.pos < m_File.reach;
        // A last line without CR LF puts pos past the end: the text "ab" has size 2 and leaves pos
        // at 4. The test against size above takes that as the end too.
        m_File.pos = static_cast<int64_t>(end) + 2;
        m_File.reach = std::max(m_File.reach, m_File.pos);
        ++Line();
        m_sRawLine = m_sLine;
        if (!m_sLine.empty())
            return 0;
        // The 65th blank line says the file is no script.
        if (++m_nBlankLines > kMaxBlankLines) {
            ReportScriptError(u"Too many blank lines. Probably a bad script file.");
            return 16;
        }
        return 0;
    }
    if (m_nState != kStatePlaying && m_nState != kStateHeld)
        return 4;
    int32_t block = Current().blockId;
    // A text may end in the neutral block (0) or among the events (4); any other block is still
    // waiting for its closing tag, which makes the end an error.
    if (block != 0 && block != 4) {
        ReportUnclosedBlock();
        m_bFailed = true;
        EndPlayback();
        return 4;
    }
    if (!m_FileStack.empty()) {
        PopFileFrame();
        int32_t status = SeekTo(Current().resumePos);
        if (status)
            return status;
        Line() = Current().resumeLine - 1;
        return ReadNextLine();
    }
    EndPlayback();
    return 4;
}

// The text's size itself is a valid position and means the end. The reach stays as it was, so
// lines read after a jump back count as read again; m_sLine still holds the old line until the
// next read.
int32_t CScriptInterpreter::SeekTo(int64_t position)
{
    if (position < 0 || position > static_cast<int64_t>(m_File.text->size()))
        return 6;
    m_File.pos = position;
    return 0;
}

// Right only while m_sLine is a tail of m_sRawLine: a line that starts at 100, is 20 units long
// and has 8 unread gives 112.
int64_t CScriptInterpreter::ConsumedPosition() const
{
    return m_nLineStart + static_cast<int64_t>(m_sRawLine.size()) - static_cast<int64_t>(m_sLine.size());
}

// On 0 there is text in m_sLine. A line that still has code is kept, so a caller that is done with
// it must clear it first.
int32_t CScriptInterpreter::NextCodeLine()
{
    TrimLeft(m_sLine);
    if (StartsWith(m_sLine, u"//"))
        m_sLine.clear();
    if (!m_sLine.empty())
        return 0;
    for (;;) {
        int32_t status = ReadNextLine();
        if (status)
            return status;
        TrimLeft(m_sLine);
        if (StartsWith(m_sLine, u"//")) {
            m_sLine.clear();
        } else if (StartsWith(m_sLine, u"/*")) {
            Consume(m_sLine, 2);
            if ((status = SkipCommentBlock()))
                return status;
        }
        if (!m_sLine.empty())
            return 0;
    }
}

// Moves pos to the next item, over white space and comments. When text is m_sLine itself, told by
// its address, the list may run on over further lines; any other text is searched alone, and pos
// at its end then means no item is left.
int32_t CScriptInterpreter::NextListItem(Text& text, size_t& pos)
{
    for (;;) {
        while (pos < text.size() && IsWhite(text[pos]))
            ++pos;
        // pos may lie past the end, where substr would throw, hence the min.
        const std::u16string_view rest = std::u16string_view(text).substr(std::min(pos, text.size()));
        if (rest.substr(0, 2) == u"//") {
            pos = text.size();
        } else if (rest.substr(0, 2) == u"/*") {
            const size_t close = text.find(u"*/", pos + 2);
            if (close != Text::npos) {
                pos = close + 2;
                continue;
            }
            if (&text != &m_sLine) {
                pos = text.size();
                return 0;
            }
            // The comment runs over lines: the reader passes over it.
            m_sLine.erase(0, pos + 2);
            pos = 0;
            if (int32_t status = SkipCommentBlock())
                return status;
            continue;
        }
        if (pos < text.size() || &text != &m_sLine)
            return 0;
        // NextCodeLine returns at once while the line has text, so without the clear the same
        // finished line would come back.
        m_sLine.clear();
        pos = 0;
        // The script ending inside the list is an error, unless a comment left open has said so.
        if (int32_t status = NextCodeLine())
            return status == 4 && !m_bFailed ? 6 : status;
    }
}

int32_t CScriptInterpreter::SkipCommentBlock()
{
    // A line inside the comment that begins with "/*" opens a comment within it, which closes first;
    // the depth is counted here rather than by calling itself, so that no number of such lines can
    // exhaust the stack. A line that begins with "//" is passed over whole, "*/" or not.
    int32_t line = Line();
    // Copied because each read overwrites m_sRawLine, and the report has to show the line that
    // opened the comment.
    Text raw = m_sRawLine;
    int64_t depth = 1;
    for (;;) {
        size_t end = m_sLine.find(u"*/");
        if (end != Text::npos) {
            Consume(m_sLine, end + 2);
            if (--depth == 0)
                return 0;
            continue;
        }
        m_sLine.clear();
        int32_t status = 0;
        while (m_sLine.empty() && !status) {
            status = ReadNextLine();
            TrimLeft(m_sLine);
            if (StartsWith(m_sLine, u"//"))
                m_sLine.clear();
        }
        if (status) {
            ReportLineError(u"Comment block '/*' not closed with '*/'", line, raw);
            return 0;
        }
        if (StartsWith(m_sLine, u"/*")) {
            Consume(m_sLine, 2);
            ++depth;
        }
    }
}

// With depth 0 the next code must start with '{', otherwise the result is 6; a larger depth says
// how many braces the caller has already opened. m_sLine ends up behind the matching '}'. A block
// left open is reported and still gives 0.
int32_t CScriptInterpreter::SkipBraceBlock(int32_t depth)
{
    int32_t line = Line();
    Text raw = m_sRawLine;
    if (depth == 0) {
        int32_t status = NextCodeLine();
        if (status)
            return status;
        if (m_sLine.empty() || m_sLine[0] != u'{')
            return 6;
        Consume(m_sLine, 1);
        depth = 1;
    }
    while (depth > 0) {
        if (m_sLine.empty() && (NextCodeLine() || m_sLine.empty())) {
            ReportLineError(u"Block '{' not closed with '}'", line, raw);
            return 0;
        }
        size_t i = 0;
        bool restart = false;
        while (i < m_sLine.size()) {
            ScanStep step = ScanStep::Code;
            int32_t status = ScanPast(i, step);
            if (status)
                return status;
            if (step == ScanStep::Skipped)
                continue;
            if (step != ScanStep::Code) {
                restart = step == ScanStep::Restart;
                break;
            }
            char16_t c = m_sLine[i];
            if (c == u'{') {
                ++depth;
            } else if (c == u'}' && --depth == 0) {
                Consume(m_sLine, i + 1);
                return 0;
            }
            ++i;
        }
        // After a comment m_sLine holds new text that has not been scanned, so it is kept and
        // scanned from its start; otherwise the line is used up.
        if (!restart)
            m_sLine.clear();
    }
    return 0;
}

// Keeps strings and comments away from the callers' search for braces and semicolons. Code leaves
// i for the caller to judge and advance, Skipped has moved i behind a string, LineEnd means the
// rest is a comment, and Restart means m_sLine was replaced and i no longer fits it.
int32_t CScriptInterpreter::ScanPast(size_t& i, ScanStep& step)
{
    step = ScanStep::Code;
    const char16_t c = m_sLine[i];
    const char16_t next = i + 1 < m_sLine.size() ? m_sLine[i + 1] : u'\0';
    if (c == u'"') {
        // A string ends at the next quote without a backslash before it, or at the line's end.
        ++i;
        while (i < m_sLine.size() && !(m_sLine[i] == u'"' && m_sLine[i - 1] != u'\\'))
            ++i;
        // Steps over the closing quote. A string without one leaves i at size + 1, which ends the
        // callers' loops as well.
        ++i;
        step = ScanStep::Skipped;
    } else if (c == u'/' && next == u'/') {
        step = ScanStep::LineEnd;
    } else if (c == u'/' && next == u'*') {
        Consume(m_sLine, i + 2);
        step = ScanStep::Restart;
        return SkipCommentBlock();
    }
    return 0;
}

// The statement ends behind its ';' or, without one, at the line's end. Mode 0 also stops before a
// '}', mode 1 before a ')' that the statement did not open: "i = f(2)) x" leaves ") x".
int32_t CScriptInterpreter::SkipStatement(int32_t mode)
{
    int32_t status = NextCodeLine();
    if (status)
        return status;
    int32_t parentheses = 0;
    size_t i = 0;
    while (i < m_sLine.size()) {
        char16_t c = m_sLine[i];
        if (c == u';') {
            Consume(m_sLine, i + 1);
            return 0;
        }
        if (c == u'{')
            return SkipBraceBlock(0);
        // A closing brace ends the skipped statement and stays for the block around it, as it does
        // when the statement runs.
        if (mode == 0 && c == u'}') {
            m_sLine.erase(0, i);
            return 0;
        }
        ScanStep step = ScanStep::Code;
        if ((status = ScanPast(i, step)))
            return status;
        if (step == ScanStep::LineEnd)
            break;
        // The statement goes on behind the comment, on whichever line that closed, with the
        // parenthesis count kept.
        if (step == ScanStep::Restart)
            i = 0;
        if (step != ScanStep::Code)
            continue;
        if (mode == 1 && c == u'(') {
            ++parentheses;
        } else if (mode == 1 && c == u')') {
            if (parentheses == 0) {
                m_sLine.erase(0, i);
                return 0;
            }
            --parentheses;
        }
        ++i;
    }
    m_sLine.clear();
    return 0;
}

void CScriptInterpreter::DropFirstWord()
{
    size_t at = FindWhite(m_sLine);
    if (at == Text::npos)
        m_sLine.clear();
    else
        Consume(m_sLine, at);
}

// --- Nested script files. ---

int32_t CScriptInterpreter::PushFileFrame(const Text& path)
{
    // Also stops a file that runs itself, which would otherwise nest without end.
    if (static_cast<int32_t>(m_FileStack.size()) >= kMaxFileFrames) {
        m_pHost->ShowMessage(u"File Stack overflow", u"Message");
        return 16;
    }
    Text full = ResolvePath(path);
    std::string bytes;
    int32_t status = m_pHost->ReadScriptFile(full, bytes);
    auto text = std::make_shared<Text>();
    if (!status && ScriptSource::Normalise(bytes, *text))
        status = 6;
    if (status)
        return status; // nothing was saved or changed yet
    // Must come before m_sLine is cleared and m_File moved away: the position is worked out from
    // the unread rest of the line and belongs to the calling file's frame.
    Current().resumePos = ConsumedPosition();
    Current().resumeLine = Line();
    int32_t block = Current().blockId;
    m_FileStack.push_back(std::move(m_File));
    m_File = FileFrame {};
    m_File.current.current.blockId = block;
    m_File.text = std::move(text);
    m_File.path = std::move(full);
    m_File.readAgain = m_bReadAgain || m_FileStack.back().readAgain;
    // The rest of the calling line must not run ahead of the nested file; it is read again from
    // resumePos on the way back.
    m_sLine.clear();
    return 0;
}

CScriptInterpreter::Text CScriptInterpreter::ResolvePath(const Text& path) const
{
    if (path.empty() || path[0] == u'/')
        return path;
    size_t slash = m_File.path.rfind(u'/');
    // From "/a/b/main" the path "sub" becomes "/a/b/sub": a relative path starts at the folder of
    // the running file.
    return slash == Text::npos ? path : m_File.path.substr(0, slash + 1) + path;
}

// Restores the frame only; ReadNextLine then seeks to the resume position and sets the line
// number.
int32_t CScriptInterpreter::PopFileFrame()
{
    if (m_FileStack.empty())
        return 0;
    m_File = std::move(m_FileStack.back());
    m_FileStack.pop_back();
    return 0;
}

// --- Reports. ---

CScriptInterpreter::Text CScriptInterpreter::ReportHead(int32_t line, const Text& lineText) const
{
    return m_File.path + u"\n\rLine: " + FormatInt(line) + u"  String: " + lineText;
}

// Shows the message and changes no state; stopping is left to the caller, through the status it
// returns.
void CScriptInterpreter::ReportScriptError(const Text& message)
{
    Text text = ReportHead(m_File.current.line, m_sRawLine);
    if (!message.empty())
        text += u"\n\r" + message;
    m_pHost->ShowMessage(text, u"ScriptError");
}

void CScriptInterpreter::ReportUnclosedBlock()
{
    m_pHost->ShowMessage(m_File.path + u"\n\rat file end:  <" + Current().tag
            + u"> block not closed.  Was opened on line: " + FormatInt(Current().openedLine),
        u"Script Error");
}

// Takes the line from the caller because the fault is often noticed far below the place where the
// comment or block was opened.
void CScriptInterpreter::ReportLineError(const Text& message, int32_t line, const Text& lineText)
{
    Text text = ReportHead(line, lineText);
    if (!message.empty())
        text += u"\n\r" + message;
    m_pHost->ShowMessage(text, u"Script Error");
    // The script stops with an error, whatever state it was in.
    m_bFailed = true;
    if (m_nState != kStateIdle) {
        m_sLine.clear();
        SetState(kStateIdle);
    }
}

// The result is 0 for either answer; a refusal shows in m_bFailed and the idle state.
int32_t CScriptInterpreter::ReportAssertFailure()
{
    Text text = ReportHead(m_File.current.line, m_sRawLine) + u"\n\r\n\rWould you like to keep running the script?";
    if (m_pHost->AskYesNo(text, u"Debug 'Assert' failed"))
        return 0;
    // Stopped by a failed assertion: an error stop.
    m_bFailed = true;
    if (m_nState != kStateIdle)
        SetState(kStateIdle);
    return 0;
}
