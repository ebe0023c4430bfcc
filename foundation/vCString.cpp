/*
 * Converts, cuts, joins, searches and edits the engine's UTF-16 strings. 8-bit and UTF-8 text is
 * widened by the host functions and then goes through SetFromCFString, which normalises it, cuts
 * it at the first NUL and stores it with AssignUnits. Inserting, deleting and replacing a range
 * end in ReplaceRangeUnits, which limits the range, grows the buffer and shifts the tail. That
 * method must not be given units from the buffer it edits, so its callers copy first where an
 * argument may be this string. The substring methods return new strings with their own buffers,
 * which are empty when memory runs out.
 */
#include <foundation/vCString.h>

#include <foundation/ResultCode.h>
#include <foundation/vCArray.h>
#include <host/HostText.h>

#include <cstdio>
#include <string>

namespace {

constexpr size_t kCStringBufferSize = 4096;
constexpr size_t kFormatBufferSize = 64;

// A linear scan of the set for each unit tested. An empty set matches nothing, so trimming with
// one removes nothing.
bool InSet(char16_t ch, const vCString& set)
{
    for (char16_t c : set.View()) {
        if (c == ch)
            return true;
    }
    return false;
}

// The fixed whitespace set of CutAtWhitespace and ToInteger; the Trim methods take theirs from the
// caller.
bool IsTrimSpace(char16_t ch)
{
    return ch == u'\t' || ch == u' ' || ch == u'\n' || ch == u'\r';
}

bool IsDecimalDigit(char16_t ch)
{
    return ch >= u'0' && ch <= u'9';
}

bool IsHexDigit(char16_t ch)
{
    return IsDecimalDigit(ch) || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F');
}

// The units up to the first NUL: assignment never carries a NUL into a string's characters.
std::u16string_view UpToNul(std::u16string_view text)
{
    // Without a NUL the whole view is returned. The result points into the caller's text and is
    // valid only as long as that text is.
    size_t nul = text.find(u'\0');
    return nul == std::u16string_view::npos ? text : text.substr(0, nul);
}

// Copies the units, so a piece cut from a string stays valid after that string changes or is
// freed.
vCString FromUnits(std::u16string_view units)
{
    vCString result;
    // Short of memory the result is empty.
    (void)result.AssignUnits(units.data(), static_cast<int32_t>(units.size()));
    return result;
}

// Widens ASCII text (printf output) to UTF-16 units.
std::u16string WidenASCII(const char* text)
{
    std::u16string wide;
    for (const char* p = text; *p; ++p)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    return wide;
}

} // namespace

// Null or empty text empties the string, keeps its buffer and gives 0. Other text must be
// NUL-terminated, because the conversion is given no length.
int32_t vCString::SetFromCString(const char* text)
{
    if (!text || !text[0])
        return AssignUnits(nullptr, 0);
    return SetFromCFString(host::MacRomanToUTF16(text));
}

int32_t vCString::SetFromCStringN(const char* text, int32_t count)
{
    if (!text || count <= 0 || !text[0])
        return AssignUnits(nullptr, 0);
    // The view spans count bytes whether or not a NUL comes earlier, so text must really have that
    // many. SetFromCFString drops what follows a NUL in the converted text.
    return SetFromCFString(host::MacRomanToUTF16(std::string_view(text, static_cast<size_t>(count))));
}

int32_t vCString::SetFromCFString(std::u16string_view platformText)
{
    if (platformText.empty())
        return AssignUnits(nullptr, 0);
    // The normalised text needs its own variable: units is only a view into it and must stay valid
    // until AssignUnits has copied it.
    std::u16string normalised = host::NormalizeNFC(platformText);
    std::u16string_view units = UpToNul(normalised);
    return AssignUnits(units.data(), static_cast<int32_t>(units.size()));
}

int32_t vCString::SetFromUTF8(std::string_view text)
{
    return SetFromCFString(host::UTF8ToUTF16(text));
}

std::string vCString::ToUTF8() const
{
    return host::UTF16ToUTF8(View());
}

const char* vCString::ToCString() const
{
    // Each thread converts into its own buffer, so concurrent conversions never overwrite each
    // other's text; the text stays valid until this thread converts again.
    thread_local char buffer[kCStringBufferSize];
    // An empty string skips the conversion, so this terminator is what keeps an earlier call's
    // text from being returned.
    buffer[0] = 0;
    if (!IsEmpty())
        host::UTF16ToMacRoman(View(), buffer, sizeof buffer);
    return buffer;
}

// A count beyond the length gives the whole string; zero or a negative count gives an empty one.
vCString vCString::Left(int32_t count) const
{
    if (IsEmpty() || count <= 0)
        return {};
    return FromUnits(View().substr(0, static_cast<size_t>(count < Length() ? count : Length())));
}

vCString vCString::Right(int32_t count) const
{
    if (IsEmpty() || count <= 0)
        return {};
    int32_t n = count < Length() ? count : Length();
    return FromUnits(View().substr(static_cast<size_t>(Length() - n)));
}

// A negative start is moved to 0 without shortening count, so Mid(-2, 3) of "abcdef" gives "abc".
vCString vCString::Mid(int32_t start, int32_t count) const
{
    if (start < 0)
        start = 0;
    if (IsEmpty() || count <= 0 || start >= Length())
        return {};
    // Comparing count with what remains, rather than adding start and count, cannot overflow. For
    // "abcdef", start 4 and count 10 leave n = 2 and the result "ef".
    int32_t n = count < Length() - start ? count : Length() - start;
    return FromUnits(View().substr(static_cast<size_t>(start), static_cast<size_t>(n)));
}

// Both ends are indexes and to is included: Slice(1, 3) of "abcdef" gives the three characters
// "bcd". Ends outside the string are pulled in, and a range that is then reversed gives an empty
// string.
vCString vCString::Slice(int32_t from, int32_t to) const
{
    if (IsEmpty())
        return {};
    if (from < 0)
        from = 0;
    if (to >= Length())
        to = Length() - 1;
    if (from > to)
        return {};
    return FromUnits(View().substr(static_cast<size_t>(from), static_cast<size_t>(to - from + 1)));
}

vCString vCString::Concat(const vCString& a, const vCString& b)
{
    vCString result;
    if (a.IsEmpty() && b.IsEmpty())
        return result;
    // The 64-bit sum is tested first, so the int32 additions passed to Reserve cannot overflow.
    // Reserving the full length at once means neither append below can fail and leave half a
    // result.
    if (static_cast<int64_t>(a.Length()) + b.Length() > INT32_MAX || result.Reserve(a.Length() + b.Length()))
        return {};
    // The room was reserved above.
    (void)result.AppendUnits(a.Text(), a.Length());
    (void)result.AppendUnits(b.Text(), b.Length());
    return result;
}

vCString vCString::ConcatInt(const vCString& s, int32_t n)
{
    vCString result;
    if (result.AssignUnits(s.Text(), s.Length()))
        return {};
    // AppendInteger reports no failure, but a number has at least one digit, so an unchanged
    // length means that nothing was appended.
    result.AppendInteger(n);
    if (result.Length() == s.Length())
        return {}; // the number did not fit: out of memory
    return result;
}

int32_t vCString::AppendChars(const char16_t* text)
{
    if (!text || !text[0])
        return kResultOK;
    // The text may lie in this string's own buffer: its length is counted before anything is
    // written, and AppendUnits finds it again if the buffer moves.
    return AppendUnits(text, UnitLength(text));
}

vCString& vCString::AppendInteger(int32_t value)
{
    char scratch[kFormatBufferSize];
    std::snprintf(scratch, sizeof scratch, "%d", static_cast<int>(value));
    std::u16string wide = WidenASCII(scratch);
    // As with +=: short of memory the string stays as it was.
    (void)AppendUnits(wide.data(), static_cast<int32_t>(wide.size()));
    return *this;
}

// A precision of -1 selects %g, with up to six significant digits and no trailing zeros; otherwise
// precision is the number of decimals. The value 1.5 gives "1.5" with -1 and "1.50" with 2.
int32_t vCString::SetFromFloat(float value, int32_t precision)
{
    // The text is ASCII (digits, sign, point, exponent, "inf", "nan") and cut at 63 characters.
    char scratch[kFormatBufferSize];
    if (precision == -1)
        std::snprintf(scratch, sizeof scratch, "%g", static_cast<double>(value));
    else
        std::snprintf(scratch, sizeof scratch, "%.*f", static_cast<int>(precision), static_cast<double>(value));
    return SetFromCString(scratch);
}

int32_t vCString::InsertChar(char16_t ch, int32_t pos)
{
    return ReplaceRangeUnits(pos, 0, &ch, 1);
}

int32_t vCString::InsertString(const vCString& s, int32_t pos)
{
    if (s.IsEmpty())
        return kResultOK;
    // ReplaceRangeUnits may move the buffer and shifts its tail before copying the new units in,
    // so a string inserted into itself has to be read from a copy.
    if (&s == this) {
        vCString copy(s);
        return ReplaceRangeUnits(pos, 0, copy.Text(), copy.Length());
    }
    return ReplaceRangeUnits(pos, 0, s.Text(), s.Length());
}

// A position outside the string removes nothing here, whereas ReplaceRangeUnits would move it to
// the nearest end. A count that runs past the end is cut there.
void vCString::Delete(int32_t pos, int32_t count)
{
    if (IsEmpty() || pos < 0 || pos >= Length() || count <= 0)
        return;
    (void)ReplaceRangeUnits(pos, count, nullptr, 0); // a removal never allocates
}

int32_t vCString::ReplaceRange(int32_t pos, int32_t count, const vCString& s)
{
    if (&s == this) {
        vCString copy(s);
        return ReplaceRangeUnits(pos, count, copy.Text(), copy.Length());
    }
    return ReplaceRangeUnits(pos, count, s.Text(), s.Length());
}

// The position is limited before the count, because the count's limit depends on it. Every failure
// is found before the text is touched, so a result of 5 leaves the string as it was.
int32_t vCString::ReplaceRangeUnits(int32_t pos, int32_t count, const char16_t* units, int32_t unitCount)
{
    int32_t length = Length();
    if (pos < 0)
        pos = 0;
    if (pos > length)
        pos = length;
    if (count < 0)
        count = 0;
    if (count > length - pos)
        count = length - pos;
    if (!units || unitCount < 0)
        unitCount = 0;
    // Also covers an empty string that has no buffer: past this point there are units to insert or
    // existing ones to remove, so m_pText is not null after Reserve.
    if (count == 0 && unitCount == 0)
        return kResultOK;
    // The new length is worked out in 64 bits and held to the limit that Reserve accepts, so the
    // int32 sum below cannot overflow.
    if (static_cast<int64_t>(length) - count + unitCount > INT32_MAX - 17)
        return kResultOutOfMemory;
    int32_t newLength = length - count + unitCount;
    // The units never come from this string's own buffer (callers copy first), so growing is safe.
    if (Reserve(newLength))
        return kResultOutOfMemory;
    // Moves the tail to its new place before the new units go in, since they could overwrite it.
    // In "abcdef" with pos 1, count 2 and "XYZ", "def" moves from index 3 to 4 and the result is
    // "aXYZdef". The two ranges can overlap, hence memmove. The terminator is not moved but
    // written anew below.
    std::memmove(
        m_pText + pos + unitCount, m_pText + pos + count, static_cast<size_t>(length - pos - count) * sizeof(char16_t));
    if (unitCount)
        std::memcpy(m_pText + pos, units, static_cast<size_t>(unitCount) * sizeof(char16_t));
    m_nLength = newLength;
    m_pText[newLength] = 0;
    return kResultOK;
}

int32_t vCString::ReplaceChar(char16_t from, char16_t to)
{
    int32_t replaced = 0;
    for (int32_t i = 0; i < Length(); ++i) {
        if (m_pText[i] == from) {
            m_pText[i] = to;
            ++replaced;
        }
    }
    return replaced;
}

int32_t vCString::ReplaceAll(const vCString& find, const vCString& repl)
{
    if (IsEmpty() || find.IsEmpty())
        return 0;
    // Work from copies so that find or repl may be this string.
    std::u16string needle(find.View());
    std::u16string replacement(repl.View());
    int32_t replaced = 0;
    size_t from = 0;
    while (from < static_cast<size_t>(Length())) {
        // The view is taken again on each pass, because the replacement may have moved the buffer
        // and changed the length.
        size_t at = View().find(needle, from);
        if (at == std::u16string_view::npos)
            break;
        if (ReplaceRangeUnits(static_cast<int32_t>(at), static_cast<int32_t>(needle.size()), replacement.data(),
                static_cast<int32_t>(replacement.size())))
            break; // out of memory: the replacements made so far stand
        ++replaced;
        // The search goes on after the inserted text, so a replacement that contains the search
        // text is not replaced again and the loop ends. Replacing "a" by "ab" in "aa" gives "abab"
        // and a count of 2.
        from = at + replacement.size();
    }
    return replaced;
}

// Splits at the first separator only: "a=b=c" at "=" gives "a" and "b=c". An empty string fails
// and leaves both outputs untouched.
int32_t vCString::SplitAt(vCString& left, vCString& right, const vCString& separator) const
{
    if (IsEmpty())
        return kResultFailure;
    size_t at = separator.IsEmpty() ? std::u16string_view::npos : View().find(separator.View());
    if (at == std::u16string_view::npos) {
        // Left is assigned before right is cleared, so the text is not lost when right is this
        // string.
        left = *this;
        right.Clear();
        return kResultNotFound;
    }
    // Build both parts before assigning: left or right may be this string.
    std::u16string before(View().substr(0, at));
    std::u16string after(View().substr(at + static_cast<size_t>(separator.Length())));
    if (left.AssignUnits(before.data(), static_cast<int32_t>(before.size()))
        || right.AssignUnits(after.data(), static_cast<int32_t>(after.size())))
        return kResultOutOfMemory;
    return kResultOK;
}

// Empty pieces are kept: "a,,b" gives "a", "" and "b", and "a," gives "a" and "". The array is not
// emptied first, so the returned count includes elements it already held.
int32_t vCString::SplitByChar(vCArray<vCString>& pieces, char16_t ch) const
{
    if (IsEmpty())
        return 0;
    std::u16string_view text = View();
    size_t start = 0;
    // The loop runs one step past the last character to add the final piece, which no separator
    // ends. The size test comes first so that text is not indexed there.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ch) {
            // A piece that finds no memory is missing from the count.
            (void)pieces.Add(FromUnits(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    return pieces.GetCount();
}

// Each separator ends a piece, so neighbouring ones leave an empty piece between them: "a, b" with
// a set of comma and space gives "a", "" and "b".
int32_t vCString::SplitByAnyOf(vCArray<vCString>& pieces, const vCString& set) const
{
    if (IsEmpty())
        return 0;
    vCString separators(set); // set may be this string
    std::u16string_view text = View();
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || InSet(text[i], separators)) {
            // A piece that finds no memory is missing from the count.
            (void)pieces.Add(FromUnits(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    return pieces.GetCount();
}

int32_t vCString::FindFirstOf(const vCString& set) const
{
    return FindFirstOfFrom(0, set);
}

// The index returned counts from the beginning of the string, not from start. A negative start
// counts as 0, and one past the end gives -1.
int32_t vCString::FindFirstOfFrom(int32_t start, const vCString& set) const
{
    if (IsEmpty() || set.IsEmpty())
        return -1;
    for (int32_t i = start < 0 ? 0 : start; i < Length(); ++i) {
        if (InSet(m_pText[i], set))
            return i;
    }
    return -1;
}

// Keeps what precedes the first whitespace, so "12 px" becomes "12" and a string that begins with
// whitespace becomes empty. The buffer is kept.
void vCString::CutAtWhitespace()
{
    for (int32_t i = 0; i < Length(); ++i) {
        if (IsTrimSpace(m_pText[i])) {
            m_pText[i] = 0;
            m_nLength = i;
            return;
        }
    }
}

void vCString::Trim(const vCString& set)
{
    // Trimming the right end only moves the terminator, so doing it first leaves TrimLeft fewer
    // characters to shift.
    TrimRight(set);
    TrimLeft(set);
}

void vCString::TrimLeft(const vCString& set)
{
    int32_t n = 0;
    while (n < Length() && InSet(m_pText[n], set))
        ++n;
    if (n > 0)
        (void)ReplaceRangeUnits(0, n, nullptr, 0); // a removal never allocates
}

void vCString::TrimRight(const vCString& set)
{
    int32_t end = Length();
    while (end > 0 && InSet(m_pText[end - 1], set))
        --end;
    if (end < Length()) {
        m_nLength = end;
        m_pText[end] = 0;
    }
}

void vCString::TrimLeadingChar(char16_t ch)
{
    int32_t n = 0;
    while (n < Length() && m_pText[n] == ch)
        ++n;
    if (n > 0)
        (void)ReplaceRangeUnits(0, n, nullptr, 0); // a removal never allocates
}

vCString vCString::TrimmedCopy(const vCString& s, const vCString& set)
{
    vCString result(s);
    result.Trim(set);
    return result;
}

vCString vCString::TrimmedLeftCopy(const vCString& s, const vCString& set)
{
    vCString result(s);
    result.TrimLeft(set);
    return result;
}

// The converted text is stored through SetFromCFString and so is normalised again; the length can
// change.
void vCString::MakeUpper()
{
    if (!IsEmpty())
        // As with =: short of memory the string stays as it was.
        (void)SetFromCFString(host::ToUpperNoLocale(View()));
}

void vCString::MakeLower()
{
    if (!IsEmpty())
        // As with =: short of memory the string stays as it was.
        (void)SetFromCFString(host::ToLowerNoLocale(View()));
}

// The result is the difference of the first two lower-cased units that differ: "Abc" against "abD"
// gives 'c' - 'd' = -1. Only its sign gives the order, which is by code unit and not by the rules
// of a language.
int32_t vCString::CompareNoCase(const vCString& other) const
{
    if (IsEmpty() && other.IsEmpty())
        return 0;
    std::u16string a = host::ToLowerNoLocale(View());
    std::u16string b = host::ToLowerNoLocale(other.View());
    // c_str() ends each copy with a NUL, so a string that ends first compares smaller.
    const char16_t* p = a.c_str();
    const char16_t* q = b.c_str();
    while (*p && *p == *q) {
        ++p;
        ++q;
    }
    return static_cast<int32_t>(*p) - static_cast<int32_t>(*q);
}

// A minus is accepted only as the first character. One x or X after the first character switches
// the rest to hexadecimal digits, so "0x1F" passes and "12a" does not. Surrounding whitespace is
// refused, although ToInteger skips it.
bool vCString::IsInteger() const
{
    if (IsEmpty())
        return false;
    if (!IsDecimalDigit(m_pText[0]) && m_pText[0] != u'-')
        return false;
    bool hex = false;
    for (int32_t i = 1; i < Length(); ++i) {
        char16_t ch = m_pText[i];
        if (ch == u'x' || ch == u'X') {
            if (hex)
                return false;
            hex = true;
        } else if (hex ? !IsHexDigit(ch) : !IsDecimalDigit(ch)) {
            return false;
        }
    }
    return true;
}

bool vCString::IsNumber() const
{
    if (IsEmpty())
        return false;
    std::u16string_view text = View();
    size_t dot = text.find(u'.');
    // An exponent counts only after a decimal point: "1e5" is judged by IsInteger, which refuses
    // the e.
    if (dot == std::u16string_view::npos)
        return IsInteger();
    for (size_t i = 1; i < dot; ++i) {
        if (text[i] == u'-')
            return false;
    }
    // The exponent is looked for after the point: the digits between the two must all be decimal.
    size_t e = text.find(u'e', dot + 1);
    if (e == std::u16string_view::npos)
        e = text.size();
    // Only a lower-case e was looked for, so in "1.5E3" the E is met here as a non-digit and the
    // text is refused.
    for (size_t i = dot + 1; i < e; ++i) {
        if (!IsDecimalDigit(text[i]))
            return false;
    }
    // Without an exponent e equals the size, and the check ends here.
    if (e + 1 >= text.size())
        return true;
    // Starts two places after the e, so that a minus directly behind it, as in "1.5e-3", is
    // allowed.
    for (size_t i = e + 2; i < text.size(); ++i) {
        if (text[i] == u'-')
            return false;
    }
    return true;
}

// No failure is reported: text without digits gives 0, just as "0" does.
int32_t vCString::ToInteger() const
{
    if (IsEmpty())
        return 0;
    std::u16string_view text = View();
    size_t first = 0;
    size_t end = text.size();
    while (first < end && IsTrimSpace(text[first]))
        ++first;
    while (end > first && IsTrimSpace(text[end - 1]))
        --end;
    text = text.substr(first, end - first);

    size_t minus = text.find(u'-');
    size_t x = text.find_first_of(u"xX");
    uint32_t base = 10;
    // Digits start after the minus, or after the x when there is one, which also skips the leading
    // 0. In "-0x1F" the minus is at 0 and the x at 2, so reading starts at 3, gives 1 * 16 + 15 =
    // 31 and ends as -31.
    size_t from = minus == std::u16string_view::npos ? 0 : minus + 1;
    if (x != std::u16string_view::npos) {
        base = 16;
        from = x + 1;
    }
    // Wrapping 32-bit arithmetic, as the digits are accumulated in an unsigned word.
    uint32_t value = 0;
    for (size_t i = from; i < text.size(); ++i) {
        char16_t ch = text[i];
        // In hexadecimal the text counts as upper-cased, so a-f are digits too.
        if (base == 16 && ch >= u'a' && ch <= u'f')
            ch = static_cast<char16_t>(ch - u'a' + u'A');
        uint32_t digit;
        if (IsDecimalDigit(ch))
            digit = ch - u'0';
        else if (ch >= u'A' && ch <= u'F')
            digit = ch - u'A' + 10u;
        else
            break;
        value = value * base + digit;
    }
    // Negating the unsigned value is defined for every input, so "-2147483648" comes out as the
    // lowest int32 without signed overflow.
    if (minus != std::u16string_view::npos)
        value = 0u - value;
    return static_cast<int32_t>(value);
}
