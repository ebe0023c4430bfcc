/*
 * Turns source text into trees of statement nodes. ParseFile and the include hook both go through
 * ParseFileAt, which refuses cycles, reads the file and hands its text to ParseText. There a Lexer
 * makes tokens on demand and a SourceReader, one token ahead, builds nodes by recursion. An
 * include statement calls back through the hook, so a nested file appends to the node vector being
 * filled. The reader and the parser share one error string, and a false return passes up to the
 * first caller.
 */
#include <buildtools/pxrc/SourceParser.h>

#include <buildtools/pxrc/PxrcDriver.h>

#include <host/HostText.h>

#include <algorithm>
#include <charconv>
#include <filesystem>

std::string SourceLocation::Describe() const
{
    return file + ":" + std::to_string(line) + ":" + std::to_string(column);
}

namespace {

// Semicolon and LineEnd both end a statement. At the end of the text the lexer gives End again on
// each further call.
enum class TokenKind { Word, Integer, Real, String, FourCC, OpenBrace, CloseBrace, Semicolon, LineEnd, End };

// The field that holds the value depends on kind: word for Word, integer for Integer and FourCC,
// number for Real, text for String. Next starts from a fresh Token, so the others are empty or
// zero.
struct Token {
    TokenKind kind { TokenKind::End };
    std::string word;
    int64_t integer { 0 };
    std::u16string text;
    // A real number's spelling, as written.
    std::string number;
    SourceLocation where;
};

// Splits one source text into tokens; line breaks are tokens because they end statements. A local of
// CSourceParser::ParseText over text it keeps alive.
class Lexer {
public:
    Lexer(const std::string& text, const std::string& file)
        : m_text(text)
        , m_file(file)
    {
    }

    // Returns false with error set on a fault; reaching the end is a success with kind End. The
    // first character picks the kind of token, and the chosen branch consumes it whole.
    bool Next(Token& token, std::string& error)
    {
        SkipBlanksAndComments();
        // SkipBlanksAndComments returns nothing, so an unclosed comment is reported through
        // m_error. That is not cleared, so later calls fail too.
        if (!m_error.empty()) {
            error = m_error;
            return false;
        }
        token = Token {};
        token.where = Here();
        if (m_pos >= m_text.size()) {
            token.kind = TokenKind::End;
            return true;
        }
        char c = m_text[m_pos];
        if (c == '\n') {
            Advance();
            token.kind = TokenKind::LineEnd;
            return true;
        }
        if (c == '{' || c == '}' || c == ';') {
            Advance();
            token.kind = c == '{' ? TokenKind::OpenBrace : c == '}' ? TokenKind::CloseBrace : TokenKind::Semicolon;
            return true;
        }
        if (c == '"')
            return LexString(token, error);
        if (c == '\'')
            return LexFourCC(token, error);
        // A minus sign can only begin a number. A leading '+' or '.' matches no branch, so "+5" is
        // refused.
        if (c == '-' || (c >= '0' && c <= '9'))
            return LexInteger(token, error);
        if (IsWordStart(c)) {
            size_t start = m_pos;
            while (m_pos < m_text.size() && IsWordPart(m_text[m_pos]))
                Advance();
            token.kind = TokenKind::Word;
            token.word = m_text.substr(start, m_pos - start);
            return true;
        }
        error = token.where.Describe() + ": unexpected character '" + std::string(1, c) + "'";
        return false;
    }

private:
    static bool IsWordStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
    // With the point included, "a.b2" is one word. The number readers use the same test to notice
    // text stuck to a number, as in "12abc".
    static bool IsWordPart(char c) { return IsWordStart(c) || (c >= '0' && c <= '9') || c == '.'; }

    SourceLocation Here() const { return { m_file, m_line, m_column }; }

    // Line and column change only here, so tokens must be consumed through this method, with m_pos
    // inside the text. UTF-8 continuation bytes (10xxxxxx) leave the column alone: a two-byte
    // character moves it by one.
    void Advance()
    {
        if (m_text[m_pos] == '\n') {
            ++m_line;
            m_column = 1;
        } else if ((static_cast<unsigned char>(m_text[m_pos]) & 0xC0) != 0x80) {
            ++m_column;
        }
        ++m_pos;
    }

    void SkipBlanksAndComments()
    {
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos];
            // Treating '\r' as a blank makes a CRLF line end give a single LineEnd.
            if (c == ' ' || c == '\t' || c == '\r') {
                Advance();
            } else if (c == '/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '/') {
                // Stops before the line break, so a statement followed by a comment still gets its
                // LineEnd.
                while (m_pos < m_text.size() && m_text[m_pos] != '\n')
                    Advance();
            } else if (c == '/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '*') {
                SourceLocation start = Here();
                Advance();
                Advance();
                while (m_pos + 1 < m_text.size() && !(m_text[m_pos] == '*' && m_text[m_pos + 1] == '/'))
                    Advance();
                if (m_pos + 1 >= m_text.size()) {
                    m_error = start.Describe() + ": comment not closed";
                    m_pos = m_text.size();
                    return;
                }
                Advance();
                Advance();
            } else {
                return;
            }
        }
    }

    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    // A decimal number with a point or an exponent ("0.25", "-1.5e3", "1e-7") is a real; its spelling
    // is kept so that the compiler converts it to a 32-bit float in one correctly rounded step.
    bool LexReal(Token& token, std::string& error)
    {
        size_t start = m_pos;
        if (m_text[m_pos] == '-')
            Advance();
        // Tells whether at least one digit was passed. This lets "1." and "-.5" through, but not
        // "-." or "1e".
        auto digits = [&] {
            size_t from = m_pos;
            while (m_pos < m_text.size() && IsDigit(m_text[m_pos]))
                Advance();
            return m_pos > from;
        };
        bool whole = digits();
        bool fraction = false;
        if (m_pos < m_text.size() && m_text[m_pos] == '.') {
            Advance();
            fraction = digits();
        }
        bool exponentOK = true;
        if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
            Advance();
            if (m_pos < m_text.size() && (m_text[m_pos] == '+' || m_text[m_pos] == '-'))
                Advance();
            exponentOK = digits();
        }
        // IsWordPart catches a tail such as the second point in "1.2.3". The rest of the run is
        // then consumed so that the message shows the whole spelling.
        if ((!whole && !fraction) || !exponentOK || (m_pos < m_text.size() && IsWordPart(m_text[m_pos]))) {
            while (m_pos < m_text.size() && IsWordPart(m_text[m_pos]))
                Advance();
            error = token.where.Describe() + ": bad number '" + m_text.substr(start, m_pos - start) + "'";
            return false;
        }
        token.kind = TokenKind::Real;
        token.number = m_text.substr(start, m_pos - start);
        return true;
    }

    // True when the decimal number at the position has a point or an exponent.
    bool AtReal() const
    {
        // Looks ahead with its own index, so the reader chosen afterwards still starts at the
        // sign.
        size_t i = m_pos;
        if (i < m_text.size() && m_text[i] == '-')
            ++i;
        if (i + 1 < m_text.size() && m_text[i] == '0' && (m_text[i + 1] == 'x' || m_text[i + 1] == 'X'))
            return false;
        while (i < m_text.size() && IsDigit(m_text[i]))
            ++i;
        return i < m_text.size() && (m_text[i] == '.' || m_text[i] == 'e' || m_text[i] == 'E');
    }

    // Entry point for both kinds of number. AtReal decides first, because the loop below would
    // refuse the point in "12.5" as a bad digit.
    bool LexInteger(Token& token, std::string& error)
    {
        if (AtReal())
            return LexReal(token, error);
        size_t start = m_pos;
        bool negative = false;
        if (m_text[m_pos] == '-') {
            negative = true;
            Advance();
        }
        int base = 10;
        if (m_pos + 1 < m_text.size() && m_text[m_pos] == '0'
            && (m_text[m_pos + 1] == 'x' || m_text[m_pos + 1] == 'X')) {
            base = 16;
            Advance();
            Advance();
        }
        uint64_t value = 0;
        int digits = 0;
        // Runs over word characters, not just digits, so "12abc" fails instead of splitting into a
        // number and a word. The 99 for other characters is above either base and fails the test
        // below.
        while (m_pos < m_text.size() && IsWordPart(m_text[m_pos])) {
            char c = m_text[m_pos];
            int digit = c >= '0' && c <= '9' ? c - '0'
                : c >= 'a' && c <= 'f'       ? c - 'a' + 10
                : c >= 'A' && c <= 'F'       ? c - 'A' + 10
                                             : 99;
            if (digit >= base) {
                // m_pos is still on the bad character, hence the + 1: "12x4" is reported as '12x'.
                error = token.where.Describe() + ": bad number '" + m_text.substr(start, m_pos - start + 1) + "'";
                return false;
            }
            // Values beyond 40 bits are never meaningful here; the cap keeps the sum from overflowing.
            value = value * base + digit;
            // Tested after each digit: the value is at most 2^40 before a step, so times 16 plus
            // 15 stays far below the 64-bit limit. 2^40 itself is accepted.
            if (value > (1ull << 40)) {
                error = token.where.Describe() + ": number too large";
                return false;
            }
            ++digits;
            Advance();
        }
        // Reached by a lone "-" or by "0x" with nothing after it.
        if (digits == 0) {
            error = token.where.Describe() + ": bad number";
            return false;
        }
        token.kind = TokenKind::Integer;
        token.integer = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
        return true;
    }

    // Reads one character of a quoted literal into units: an escape, or one UTF-8 character.
    bool LexCharacter(std::u16string& units, std::string& error)
    {
        // Taken before the backslash is passed, so a message about an escape points at its start.
        SourceLocation at = Here();
        char c = m_text[m_pos];
        if (c == '\n' || (static_cast<unsigned char>(c) < 0x20 && c != '\t')) {
            error = at.Describe() + ": control character or line break inside quotes (use an escape)";
            return false;
        }
        if (c != '\\') {
            size_t length = 1;
            unsigned char lead = static_cast<unsigned char>(c);
            // The lead byte gives the length of the sequence. A character above U+FFFF takes four
            // bytes and adds two units.
            if (lead >= 0xF0)
                length = 4;
            else if (lead >= 0xE0)
                length = 3;
            else if (lead >= 0xC0)
                length = 2;
            std::u16string decoded;
            if (m_pos + length > m_text.size() || !host::UTF8ToUTF16Strict(m_text.substr(m_pos, length), decoded)) {
                error = at.Describe() + ": malformed UTF-8";
                return false;
            }
            for (size_t k = 0; k < length; ++k)
                Advance();
            units += decoded;
            return true;
        }
        Advance();
        if (m_pos >= m_text.size()) {
            error = at.Describe() + ": escape at the end of the file";
            return false;
        }
        char e = m_text[m_pos];
        // The escape letter is consumed here, so the loops in LexString and LexFourCC that look
        // for the closing quote do not see an escaped one.
        Advance();
        switch (e) {
        case '\\':
            units.push_back(u'\\');
            return true;
        case '"':
            units.push_back(u'"');
            return true;
        case '\'':
            units.push_back(u'\'');
            return true;
        case 'n':
            units.push_back(u'\n');
            return true;
        case 'r':
            units.push_back(u'\r');
            return true;
        case 't':
            units.push_back(u'\t');
            return true;
        case '0':
            units.push_back(0);
            return true;
        case 'u': {
            // \u{XXXX}: one UTF-16 unit (a lone surrogate included, so any unit can be written).
            if (m_pos >= m_text.size() || m_text[m_pos] != '{') {
                error = at.Describe() + ": \\u needs {hex}";
                return false;
            }
            Advance();
            uint32_t value = 0;
            int digits = 0;
            while (m_pos < m_text.size() && m_text[m_pos] != '}') {
                char h = m_text[m_pos];
                int digit = h >= '0' && h <= '9' ? h - '0'
                    : h >= 'a' && h <= 'f'       ? h - 'a' + 10
                    : h >= 'A' && h <= 'F'       ? h - 'A' + 10
                                                 : -1;
                if (digit < 0 || ++digits > 4) {
                    error = at.Describe() + ": \\u{...} takes one to four hex digits";
                    return false;
                }
                value = value * 16 + digit;
                Advance();
            }
            if (m_pos >= m_text.size() || digits == 0) {
                error = at.Describe() + ": \\u{...} takes one to four hex digits";
                return false;
            }
            Advance();
            units.push_back(static_cast<char16_t>(value));
            return true;
        }
        default:
            error = at.Describe() + ": unknown escape \\" + std::string(1, e);
            return false;
        }
    }

    bool LexString(Token& token, std::string& error)
    {
        Advance();
        while (m_pos < m_text.size() && m_text[m_pos] != '"') {
            if (!LexCharacter(token.text, error))
                return false;
        }
        // Reached when the text ends inside the quotes; a line break there is refused earlier, by
        // LexCharacter.
        if (m_pos >= m_text.size()) {
            error = token.where.Describe() + ": string not closed";
            return false;
        }
        Advance();
        token.kind = TokenKind::String;
        return true;
    }

    bool LexFourCC(Token& token, std::string& error)
    {
        Advance();
        std::u16string units;
        while (m_pos < m_text.size() && m_text[m_pos] != '\'') {
            if (!LexCharacter(units, error))
                return false;
        }
        if (m_pos >= m_text.size()) {
            error = token.where.Describe() + ": four-character code not closed";
            return false;
        }
        Advance();
        // Counts decoded units, not bytes: U+00E9 takes two bytes in the source but is one unit
        // and fits.
        if (units.size() != 4 || std::any_of(units.begin(), units.end(), [](char16_t u) { return u > 0xFF; })) {
            error = token.where.Describe() + ": a four-character code holds exactly four 8-bit characters";
            return false;
        }
        token.kind = TokenKind::FourCC;
        // 'imag' gives 0x696D6167. The first unit is widened to 64 bits before the shift, so a
        // first character of 0x80 or more does not make the value negative.
        token.integer = (int64_t { units[0] } << 24) | (units[1] << 16) | (units[2] << 8) | units[3];
        return true;
    }

    const std::string& m_text;
    std::string m_file;
    size_t m_pos { 0 };
    int32_t m_line { 1 };
    int32_t m_column { 1 };
    std::string m_error;
};

// Recursive-descent reader over the lexer: statements, their arguments and their blocks. A local of
// CSourceParser::ParseText; it reports includes back to the parser through the hook.
class SourceReader {
public:
    SourceReader(Lexer& lexer, CSourceParser& parser, std::string& error,
        bool (*include)(CSourceParser&, const std::string&, std::vector<SourceNode>&, const SourceLocation&))
        : m_lexer(lexer)
        , m_parser(parser)
        , m_error(error)
        , m_include(include)
    {
    }

    // Loads the first token, because ReadStatements expects m_token to be current. That method
    // stops at End or '}', and at the top level a '}' has no block to close.
    bool ReadAll(std::vector<SourceNode>& nodes)
    {
        if (!Advance())
            return false;
        if (!ReadStatements(nodes, 0))
            return false;
        if (m_token.kind != TokenKind::End) {
            m_error = m_token.where.Describe() + ": '}' without a block to close";
            return false;
        }
        return true;
    }

private:
    bool Advance() { return m_lexer.Next(m_token, m_error); }

    // Leaves on End or '}' without consuming it, so the caller decides which of the two is right.
    // Nodes finished before a fault stay in the vector.
    bool ReadStatements(std::vector<SourceNode>& nodes, int depth)
    {
        for (;;) {
            while (m_token.kind == TokenKind::LineEnd || m_token.kind == TokenKind::Semicolon) {
                if (!Advance())
                    return false;
            }
            if (m_token.kind == TokenKind::End || m_token.kind == TokenKind::CloseBrace)
                return true;
            // Also refuses a '{' placed on the line after its statement, since the line break has
            // already ended that statement.
            if (m_token.kind != TokenKind::Word) {
                m_error = m_token.where.Describe() + ": a statement starts with a word";
                return false;
            }
            SourceNode node;
            node.word = m_token.word;
            node.where = m_token.where;
            if (!Advance())
                return false;
            if (!ReadArguments(node))
                return false;
            if (m_token.kind == TokenKind::OpenBrace) {
                // Bounds the recursion: 256 nested blocks are accepted and one more is refused. An
                // included file gets its own reader and counts from 0 again.
                if (depth >= 256) {
                    m_error = m_token.where.Describe() + ": blocks nested too deeply";
                    return false;
                }
                // Kept because m_token has moved on by the time a missing '}' is noticed; the
                // message points at the '{'.
                SourceLocation open = m_token.where;
                node.hasBlock = true;
                if (!Advance() || !ReadStatements(node.children, depth + 1))
                    return false;
                if (m_token.kind != TokenKind::CloseBrace) {
                    m_error = open.Describe() + ": block not closed";
                    return false;
                }
                if (!Advance())
                    return false;
            }
            // Fails only after a block, because without one ReadArguments stops at one of these
            // tokens. "a { } b" has to be written "a { }; b".
            if (m_token.kind != TokenKind::LineEnd && m_token.kind != TokenKind::Semicolon
                && m_token.kind != TokenKind::CloseBrace && m_token.kind != TokenKind::End) {
                m_error = m_token.where.Describe() + ": end the statement '" + node.word + "' before this";
                return false;
            }
            if (node.word == "include") {
                if (node.hasBlock || node.args.size() != 1 || node.args[0].kind != SourceValue::Kind::String) {
                    m_error = node.where.Describe() + ": include takes one quoted file name";
                    return false;
                }
                // Passing the vector being filled puts the included nodes in the include's place,
                // in order, inside a block too. The include node itself is dropped. On failure the
                // message is already in the string m_error refers to.
                if (!m_include(m_parser, host::UTF16ToUTF8(node.args[0].text), nodes, node.where))
                    return false;
            } else {
                nodes.push_back(std::move(node));
            }
        }
    }

    // Collects values up to the first token that is not an argument and leaves that token in
    // m_token for the caller. A statement without arguments is valid.
    bool ReadArguments(SourceNode& node)
    {
        for (;;) {
            SourceValue value;
            value.where = m_token.where;
            switch (m_token.kind) {
            case TokenKind::Integer:
                value.kind = SourceValue::Kind::Integer;
                value.integer = m_token.integer;
                break;
            case TokenKind::Real:
                value.kind = SourceValue::Kind::Real;
                value.number = m_token.number;
                break;
            case TokenKind::FourCC:
                value.kind = SourceValue::Kind::FourCC;
                value.integer = m_token.integer;
                break;
            case TokenKind::String:
                value.kind = SourceValue::Kind::String;
                value.text = m_token.text;
                break;
            case TokenKind::Word:
                value.kind = SourceValue::Kind::Name;
                value.name = m_token.word;
                break;
            default:
                return true;
            }
            node.args.push_back(std::move(value));
            if (!Advance())
                return false;
        }
    }

    Lexer& m_lexer;
    CSourceParser& m_parser;
    std::string& m_error;
    bool (*m_include)(CSourceParser&, const std::string&, std::vector<SourceNode>&, const SourceLocation&);
    Token m_token;
};

// A bare file name has no parent path and gives ".", so includes then resolve against the working
// directory.
std::string FolderOf(const std::string& path)
{
    std::filesystem::path p(path);
    return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

} // namespace

// The include hook: resolves the name against the including file's folder and parses that file with
// the parser's include stack (hence a friend of CSourceParser).
class IncludeHook {
public:
    // The class stands outside the unnamed namespace because the header's friend declaration names
    // a global IncludeHook; inside, it would be another class without access to ParseFileAt.
    static bool Include(
        CSourceParser& parser, const std::string& name, std::vector<SourceNode>& nodes, const SourceLocation& where)
    {
        // "../b.src" included from "ui/a.src" becomes "b.src". An absolute name replaces the
        // folder.
        std::string path = (std::filesystem::path(FolderOf(where.file)) / name).lexically_normal().string();
        return parser.ParseFileAt(path, nodes, &where);
    }
};

// Resets the error and the include stack but not m_filesRead, which grows over several calls. New
// nodes are appended to what the vector holds.
bool CSourceParser::ParseFile(const std::string& path, std::vector<SourceNode>& nodes)
{
    m_error.clear();
    m_includeStack.clear();
    return ParseFileAt(path, nodes, nullptr);
}

bool CSourceParser::ParseFileAt(const std::string& path, std::vector<SourceNode>& nodes, const SourceLocation* from)
{
    // from is null for the outermost file; for an include, messages begin with the place of the
    // include statement.
    std::string prefix = from ? from->Describe() + ": " : std::string();
    std::error_code ec;
    // Resolves links and ".." so that different spellings of one file give the same key and a
    // cycle is recognised.
    std::string key = std::filesystem::weakly_canonical(path, ec).string();
    if (ec)
        key = path;
    // The stack holds files still being parsed, so including one file twice in a row is allowed
    // and reads it twice.
    if (std::find(m_includeStack.begin(), m_includeStack.end(), key) != m_includeStack.end()) {
        m_error = prefix + path + " includes itself";
        return false;
    }
    // The outermost file counts too: under ParseFile 32 files can be open at once, and the 33rd is
    // refused.
    if (static_cast<int32_t>(m_includeStack.size()) >= kMaxIncludeDepth) {
        m_error = prefix + "includes nested more than " + std::to_string(kMaxIncludeDepth) + " deep";
        return false;
    }
    // Sources and includes are read as regular files of bounded size: a name such as /dev/zero or a
    // pipe is refused instead of read without end.
    std::string text;
    if (int32_t result = ReadFileBytes(path, text)) {
        m_error = prefix + path + ": cannot be read (result " + std::to_string(result) + ")";
        return false;
    }
    // Recorded before parsing and as spelled, so a file with a syntax error is listed, and one
    // included twice appears twice.
    m_filesRead.push_back(path);
    m_includeStack.push_back(key);
    bool ok = ParseText(text, path, nodes);
    // Popped on failure as well, so the stack matches the files still open.
    m_includeStack.pop_back();
    return ok;
}

bool CSourceParser::ParseText(const std::string& text, const std::string& fileName, std::vector<SourceNode>& nodes)
{
    std::string body = text;
    // A UTF-8 byte-order mark at the start is allowed and skipped.
    if (body.size() >= 3 && body.compare(0, 3, "\xEF\xBB\xBF") == 0)
        body.erase(0, 3);
    std::u16string check;
    // Checks the whole text, so malformed bytes in a comment, which the lexer skips without
    // decoding, are refused too. The decoded copy has no further use.
    if (!host::UTF8ToUTF16Strict(body, check)) {
        m_error = fileName + ": not valid UTF-8";
        return false;
    }
    Lexer lexer(body, fileName);
    // The lexer refers to body and the reader to m_error, so both must outlive ReadAll. Sharing
    // m_error lets a fault in a nested file reach Error().
    SourceReader reader(lexer, *this, m_error, &IncludeHook::Include);
    return reader.ReadAll(nodes);
}

bool SourceValueToFloat(const SourceValue& value, float& out, std::string& problem)
{
    if (value.kind == SourceValue::Kind::Integer) {
        // Integers convert with one rounding, as a decimal literal would.
        out = static_cast<float>(value.integer);
        return true;
    }
    if (value.kind != SourceValue::Kind::Real) {
        problem = "a number belongs here";
        return false;
    }
    const char* first = value.number.data();
    const char* last = first + value.number.size();
    // from_chars ignores the locale, so the decimal sign is a point everywhere. Parsing straight
    // to float avoids a second rounding from double.
    auto parsed = std::from_chars(first, last, out);
    // "1e39" ends here, since the largest float is about 3.4e38.
    if (parsed.ec == std::errc::result_out_of_range) {
        problem = "'" + value.number + "' is out of range for a 32-bit float";
        return false;
    }
    // from_chars may stop early and still succeed, so the end pointer must show that the whole
    // spelling was used.
    if (parsed.ec != std::errc() || parsed.ptr != last) {
        problem = "bad number '" + value.number + "'";
        return false;
    }
    return true;
}
