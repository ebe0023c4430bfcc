#pragma once

#include <foundation/ResultCode.h>
#include <foundation/vCBaseObject.h>
#include <foundation/vCMemory.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template<typename T> class vCArray;

// The engine's one string type: a value of UTF-16 code units with a capacity and a length.
// The buffer is NUL-terminated whenever it exists; a null buffer or length 0 is the empty string.
// Capacity grows to (length + 17) & ~15 units and never shrinks; only Free releases it. A growth
// that fails leaves the string as it was (members with a result report 5).
// Threads: one string is used by one thread at a time. ToCString writes into a per-thread buffer.
// Owned by value by whoever holds it; the buffer belongs to the string.
class vCString : public vCBaseObject {
public:
    vCString() = default;
    vCString(const vCString& other) { *this = other; }
    vCString(vCString&& other) noexcept
        : m_pText(other.m_pText)
        , m_nCapacity(other.m_nCapacity)
        , m_nLength(other.m_nLength)
    {
        other.m_pText = nullptr;
        other.m_nCapacity = 0;
        other.m_nLength = 0;
    }
    vCString(const char16_t* text) { *this = text; }
    ~vCString() { Free(); }

    // Assignment takes the source's characters up to its first NUL (the source's length field is
    // not consulted). An empty source empties the target and keeps its buffer.
    vCString& operator=(const vCString& other)
    {
        // An assignment has no result to report: a copy that finds no memory leaves the string as it
        // was, and callers that must know use AssignUnits.
        if (this != &other)
            (void)AssignUnits(other.m_pText, other.m_pText ? UnitLength(other.m_pText) : 0);
        return *this;
    }
    // Moving takes over a non-empty source's buffer; an empty source empties this string and keeps
    // its buffer, as a copy would.
    vCString& operator=(vCString&& other) noexcept
    {
        if (other.IsEmpty()) {
            Clear();
        } else if (this != &other) {
            Free();
            m_pText = other.m_pText;
            m_nCapacity = other.m_nCapacity;
            m_nLength = other.m_nLength;
            other.m_pText = nullptr;
            other.m_nCapacity = 0;
            other.m_nLength = 0;
        }
        return *this;
    }
    vCString& operator=(const char16_t* text)
    {
        // As for the copy: no result to report, a failed copy leaves the string as it was.
        (void)AssignUnits(text, text ? UnitLength(text) : 0);
        return *this;
    }

    // Appends the other string's characters; an empty source changes nothing.
    vCString& operator+=(const vCString& other)
    {
        // No result to report: an append that finds no memory leaves the string as it was; callers
        // that must know use AppendUnits.
        if (other.m_nLength > 0 && other.m_pText)
            (void)AppendUnits(other.m_pText, other.m_nLength);
        return *this;
    }

    friend bool operator==(const vCString& a, const vCString& b)
    {
        bool aEmpty = a.IsEmpty();
        bool bEmpty = b.IsEmpty();
        if (aEmpty || bEmpty)
            return aEmpty == bEmpty;
        const char16_t* p = a.m_pText;
        const char16_t* q = b.m_pText;
        while (*p && *p == *q) {
            ++p;
            ++q;
        }
        return *p == *q;
    }

    bool IsEmpty() const { return !m_pText || m_nLength == 0; }
    int32_t Length() const { return m_pText ? m_nLength : 0; }
    int32_t Capacity() const { return m_nCapacity; }
    // The characters, NUL-terminated; never null (an empty string gives u"").
    const char16_t* Text() const { return m_pText ? m_pText : u""; }
    // The raw buffer pointer, null when the string never had a buffer.
    const char16_t* Buffer() const { return m_pText; }
    char16_t operator[](int32_t index) const { return m_pText[index]; }
    std::u16string_view View() const { return { Text(), static_cast<size_t>(Length()) }; }

    void Free();

    // 8-bit text is MacRoman in both directions; every assignment from converted or platform text is
    // normalised to Unicode form C.
    [[nodiscard]] int32_t SetFromCString(const char* text);
    [[nodiscard]] int32_t SetFromCStringN(const char* text, int32_t count);
    // Assigns platform (UTF-16) text after normalising it to form C.
    [[nodiscard]] int32_t SetFromCFString(std::u16string_view platformText);
    // The MacRoman conversion, in a buffer of 4096 bytes that belongs to the calling thread and stays
    // valid until that thread's next conversion.
    const char* ToCString() const;
    // UTF-8 in both directions, for the host's file names and our UTF-8 text sources. SetFromUTF8
    // normalises to form C like every assignment from platform text; 0 or 5.
    [[nodiscard]] int32_t SetFromUTF8(std::string_view text);
    std::string ToUTF8() const;

    vCString Left(int32_t count) const;
    vCString Right(int32_t count) const;
    vCString Mid(int32_t start, int32_t count) const;
    vCString Slice(int32_t from, int32_t to) const;
    static vCString Concat(const vCString& a, const vCString& b);
    static vCString ConcatInt(const vCString& s, int32_t n);

    [[nodiscard]] int32_t AppendChars(const char16_t* text);
    vCString& AppendInteger(int32_t value);
    [[nodiscard]] int32_t SetFromFloat(float value, int32_t precision);
    [[nodiscard]] int32_t InsertChar(char16_t ch, int32_t pos);
    [[nodiscard]] int32_t InsertString(const vCString& s, int32_t pos);
    void Delete(int32_t pos, int32_t count);
    [[nodiscard]] int32_t ReplaceRange(int32_t pos, int32_t count, const vCString& s);
    int32_t ReplaceChar(char16_t from, char16_t to);
    int32_t ReplaceAll(const vCString& find, const vCString& repl);

    [[nodiscard]] int32_t SplitAt(vCString& left, vCString& right, const vCString& separator) const;
    int32_t SplitByChar(vCArray<vCString>& pieces, char16_t ch) const;
    int32_t SplitByAnyOf(vCArray<vCString>& pieces, const vCString& set) const;
    int32_t FindFirstOf(const vCString& set) const;
    int32_t FindFirstOfFrom(int32_t start, const vCString& set) const;

    void CutAtWhitespace();
    void Trim(const vCString& set);
    void TrimLeft(const vCString& set);
    void TrimRight(const vCString& set);
    void TrimLeadingChar(char16_t ch);
    static vCString TrimmedCopy(const vCString& s, const vCString& set);
    static vCString TrimmedLeftCopy(const vCString& s, const vCString& set);

    void MakeUpper();
    void MakeLower();
    int32_t CompareNoCase(const vCString& other) const;

    bool IsInteger() const;
    bool IsNumber() const;
    int32_t ToInteger() const;

    // Makes room for length characters and the terminator by the capacity rule; 0 or 5.
    [[nodiscard]] int32_t Reserve(int32_t length);
    // Replaces the contents with count units (no NUL inside expected); 0 or 5.
    [[nodiscard]] int32_t AssignUnits(const char16_t* units, int32_t count);
    // Appends count units; 0 or 5.
    [[nodiscard]] int32_t AppendUnits(const char16_t* units, int32_t count);
    // Empties the string and keeps its buffer; it never allocates, so it cannot fail.
    void Clear() { (void)AssignUnits(nullptr, 0); }

    static int32_t UnitLength(const char16_t* text)
    {
        int32_t n = 0;
        while (text[n])
            ++n;
        return n;
    }

private:
    // Replaces count characters at pos (pos cut to the length, count to what remains) by unitCount
    // units that must not lie in this string's buffer; 0 or 5.
    [[nodiscard]] int32_t ReplaceRangeUnits(int32_t pos, int32_t count, const char16_t* units, int32_t unitCount);

    char16_t* m_pText { nullptr };
    int32_t m_nCapacity { 0 };
    int32_t m_nLength { 0 };
};

inline int32_t vCString::Reserve(int32_t length)
{
    if (m_pText && m_nCapacity >= length + 1)
        return kResultOK;
    if (length < 0 || length > INT32_MAX - 17)
        return kResultOutOfMemory;
    int32_t capacity = (length + 17) & ~15;
    void* grown = PXRealloc(m_pText, static_cast<size_t>(capacity) * sizeof(char16_t));
    if (!grown)
        return kResultOutOfMemory;
    if (!m_pText)
        static_cast<char16_t*>(grown)[0] = 0;
    m_pText = static_cast<char16_t*>(grown);
    m_nCapacity = capacity;
    return kResultOK;
}

inline int32_t vCString::AssignUnits(const char16_t* units, int32_t count)
{
    if (!units || count <= 0) {
        if (m_pText)
            m_pText[0] = 0;
        m_nLength = 0;
        return kResultOK;
    }
    if (Reserve(count))
        return kResultOutOfMemory;
    std::memmove(m_pText, units, static_cast<size_t>(count) * sizeof(char16_t));
    m_pText[count] = 0;
    m_nLength = count;
    return kResultOK;
}

inline int32_t vCString::AppendUnits(const char16_t* units, int32_t count)
{
    if (!units || count <= 0)
        return kResultOK;
    int32_t oldLength = Length();
    if (count > INT32_MAX - 17 - oldLength)
        return kResultOutOfMemory;
    // The source may lie inside this string's own buffer, which Reserve can move.
    if (m_pText && units >= m_pText && units < m_pText + m_nCapacity) {
        ptrdiff_t offset = units - m_pText;
        if (Reserve(oldLength + count))
            return kResultOutOfMemory;
        units = m_pText + offset;
    } else if (Reserve(oldLength + count)) {
        return kResultOutOfMemory;
    }
    std::memmove(m_pText + oldLength, units, static_cast<size_t>(count) * sizeof(char16_t));
    m_nLength = oldLength + count;
    m_pText[m_nLength] = 0;
    return kResultOK;
}

inline void vCString::Free()
{
    if (!m_pText)
        return;
    PXFree(m_pText);
    m_pText = nullptr;
    m_nCapacity = 0;
    m_nLength = 0;
}
