/*
 * Pins down the behaviour of vCString, a UTF-16 string that keeps a terminated buffer and its
 * capacity, from allocation and aliasing to searching, parsing, editing and conversion to MacRoman
 * bytes. The tests share no state and need no fixture, so they can run in any order. Most walk a
 * table of inputs and expected results, while step-by-step tests carry one string through several
 * edits, where each expectation depends on the edits before it. Texts are compared through a
 * copying helper, and raw buffer pointers are compared where keeping or replacing the allocation
 * is itself the point.
 */
#include <foundation/ResultCode.h>
#include <foundation/vCArray.h>
#include <foundation/vCString.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Makes an owning copy, so the result stays valid when s is edited or its buffer is replaced
// afterwards.
std::u16string Str(const vCString& s)
{
    return std::u16string(s.View());
}

} // namespace

// A first allocation takes (length + 17) & ~15 units, one more than the text and its terminator
// need before rounding up to 16. With 31 characters that is 48 & ~15 = 48, although 32 units would
// hold the text.
TEST(vCString, CapacityFollowsTheSixteenUnitRule)
{
    struct Case {
        const char16_t* text;
        int32_t capacity;
    };
    const Case cases[] = {
        { u"a", 16 },
        { u"abcdefghijklmn", 16 }, // 14 characters + terminator fit 16
        { u"abcdefghijklmno", 32 }, // 15 characters need 16 units: (15 + 17) & ~15
        { u"abcdefghijklmnopqrstuvwxyz01234", 48 },
    };
    for (const Case& c : cases) {
        // A new string for each case: a buffer never shrinks, so a reused string would report the
        // capacity of an earlier, longer text.
        vCString s;
        s = c.text;
        EXPECT_EQ(s.Capacity(), c.capacity) << std::string(s.ToCString());
        EXPECT_EQ(s.Length(), vCString::UnitLength(c.text));
        EXPECT_EQ(s.Text()[s.Length()], 0);
    }
}

// Emptying sets the length to 0 and ends the text at unit 0 but keeps the allocation; the pointer
// comparisons prove that no new buffer was made. An existing buffer is used up to its last unit,
// so 15 characters stay within 16 units here although a first allocation for them would take 32.
TEST(vCString, EmptiedStringKeepsItsBufferAndReusesIt)
{
    vCString s(u"abc");
    const char16_t* buffer = s.Buffer();
    s = vCString();
    EXPECT_EQ(s.Length(), 0);
    EXPECT_EQ(s.Capacity(), 16);
    // Fatal on mismatch, because the next line reads through the buffer.
    ASSERT_EQ(s.Buffer(), buffer);
    EXPECT_EQ(s.Buffer()[0], 0);
    EXPECT_TRUE(s.IsEmpty());

    s = u"fits in sixteen"; // 15 characters and the terminator fit the existing 16 units
    EXPECT_EQ(s.Buffer(), buffer);
    EXPECT_EQ(s.Capacity(), 16);
    s = u"sixteen letters!"; // 16 characters: (16 + 17) & ~15
    EXPECT_EQ(s.Capacity(), 32);
    const char16_t* grown = s.Buffer();
    s = u"short";
    EXPECT_EQ(s.Buffer(), grown); // never shrinks, no reallocation
    EXPECT_EQ(s.Capacity(), 32);
    // A null pointer counts as empty text and, like any other emptying, leaves the buffer in
    // place. The cast picks the character-pointer assignment explicitly.
    s = static_cast<const char16_t*>(nullptr);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.Buffer(), grown);
}

TEST(vCString, AssignmentStopsAtTheFirstNulAndAppendingHandlesAliases)
{
    const char16_t withNul[] = { u'a', u'b', 0, u'c', 0 };
    vCString s(withNul);
    EXPECT_EQ(Str(s), u"ab");

    vCString t(u"abcdefghij");
    // Ten characters sit in 16 units and twenty need 21, so the buffer has to be replaced while
    // the source still points into the old one. The old units must be read before they are
    // released.
    t += t; // source inside the buffer that must grow
    EXPECT_EQ(Str(t), u"abcdefghijabcdefghij");
    // The text fits, so it moves within the same buffer: units 10 to 20 go to units 0 to 10. The
    // new terminator lands on unit 10, the source's first character, so writing it before the copy
    // would destroy the text.
    t = t.Text() + 10; // assignment from a pointer into its own buffer
    EXPECT_EQ(Str(t), u"abcdefghij");

    vCString empty;
    empty += vCString();
    // Appending nothing to a string that never held text must not allocate.
    EXPECT_EQ(empty.Buffer(), nullptr);
    empty += vCString(u"x");
    EXPECT_EQ(Str(empty), u"x");
}

TEST(vCString, Equality)
{
    vCString emptied(u"abc");
    emptied = u"";
    // One side has no buffer and the other an emptied one; equality goes by the text, not by the
    // allocation.
    EXPECT_TRUE(vCString() == emptied);
    EXPECT_FALSE(vCString() == vCString(u"a"));
    // A prefix is tried on either side, so a comparison that stops at the end of the shorter text
    // fails one of these two.
    EXPECT_FALSE(vCString(u"ab") == vCString(u"abc"));
    EXPECT_FALSE(vCString(u"abc") == vCString(u"ab"));
    EXPECT_TRUE(vCString(u"abc") == vCString(u"abc"));
    EXPECT_TRUE(vCString(u"abc") != vCString(u"abd"));
}

// Left, Right and Mid take a count, while Slice takes the index of its last character, inclusive.
// Mid(1, 2) and Slice(1, 2) both give "bc", but Slice(-3, 1) shows the difference: the start is
// raised to 0 and characters 0 and 1 are returned. Ranges that reach past the text are cut to it,
// and a start at the end or behind the last index gives an empty string.
TEST(vCString, PositionalCopies)
{
    const vCString abcd(u"abcd");
    struct Case {
        vCString result;
        const char16_t* expected;
    };
    const Case cases[] = {
        { abcd.Left(0), u"" },
        { abcd.Left(2), u"ab" },
        { abcd.Left(10), u"abcd" },
        { abcd.Right(0), u"" },
        { abcd.Right(1), u"d" },
        { abcd.Right(10), u"abcd" },
        { abcd.Mid(2, 10), u"cd" },
        { abcd.Mid(4, 1), u"" },
        { abcd.Mid(1, 0), u"" },
        { abcd.Mid(1, 2), u"bc" },
        { abcd.Slice(1, 2), u"bc" },
        { abcd.Slice(-3, 1), u"ab" },
        { abcd.Slice(2, 99), u"cd" },
        { abcd.Slice(3, 1), u"" },
        { abcd.Slice(4, 9), u"" },
        { vCString().Left(3), u"" },
        { vCString().Right(3), u"" },
        { vCString().Mid(0, 3), u"" },
        { vCString().Slice(0, 3), u"" },
        { vCString::Concat(abcd, vCString(u"ef")), u"abcdef" },
        { vCString::Concat(vCString(), abcd), u"abcd" },
        { vCString::Concat(vCString(), vCString()), u"" },
        { vCString::ConcatInt(abcd, -42), u"abcd-42" },
        { vCString::ConcatInt(vCString(), 7), u"7" },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Str(cases[i].result), cases[i].expected) << "case " << i;
        // An empty result may have no buffer, so the terminator is checked only where there is one
        // to read.
        if (cases[i].result.Buffer()) {
            EXPECT_EQ(cases[i].result.Buffer()[cases[i].result.Length()], 0) << "case " << i;
        }
    }
    EXPECT_EQ(Str(abcd), u"abcd");
}

// SplitAt has three outcomes. Found, it returns kResultOK and fills both parts without the
// separator. With a separator that is absent or empty it returns 2, puts the whole text in left
// and empties right. An empty receiver returns 1 and leaves both outputs as they were, which is
// why they are given recognisable old values first.
TEST(vCString, SplitAt)
{
    vCString left(u"old left");
    vCString right(u"old right");
    EXPECT_EQ(vCString(u"key=value").SplitAt(left, right, vCString(u"=")), kResultOK);
    EXPECT_EQ(Str(left), u"key");
    EXPECT_EQ(Str(right), u"value");

    EXPECT_EQ(vCString(u"key=value").SplitAt(left, right, vCString(u";")), 2);
    EXPECT_EQ(Str(left), u"key=value");
    EXPECT_TRUE(right.IsEmpty());

    right = u"kept";
    EXPECT_EQ(vCString(u"a=b").SplitAt(left, right, vCString()), 2);
    EXPECT_EQ(Str(left), u"a=b");
    EXPECT_TRUE(right.IsEmpty());

    left = u"untouched";
    right = u"untouched too";
    EXPECT_EQ(vCString().SplitAt(left, right, vCString(u"=")), 1);
    EXPECT_EQ(Str(left), u"untouched");
    EXPECT_EQ(Str(right), u"untouched too");

    // Multi-character separator, split at its first occurrence, left is the receiver itself.
    vCString s(u"one::two::three");
    // Writing left overwrites the text being split, so the right part must not be read from the
    // receiver after that.
    EXPECT_EQ(s.SplitAt(s, right, vCString(u"::")), kResultOK);
    EXPECT_EQ(Str(s), u"one");
    EXPECT_EQ(Str(right), u"two::three");

    EXPECT_EQ(vCString(u"=x").SplitAt(left, right, vCString(u"=")), kResultOK);
    EXPECT_TRUE(left.IsEmpty());
    EXPECT_EQ(Str(right), u"x");
}

// Each separator ends a piece, so n separators give n + 1 pieces, empty ones included: the three
// commas of "a,,b," give four. An empty set leaves the text whole as one piece, but an empty text
// adds no piece at all.
TEST(vCString, SplitByCharAndAnyOf)
{
    struct Case {
        const char16_t* text;
        const char16_t* set; // a one-character set goes through SplitByChar too
        std::vector<std::u16string> pieces;
    };
    const Case cases[] = {
        { u"a,,b,", u",", { u"a", u"", u"b", u"" } },
        { u",", u",", { u"", u"" } },
        { u"abc", u",", { u"abc" } },
        { u"a b\tc", u" \t", { u"a", u"b", u"c" } },
        { u"x;y, z", u";, ", { u"x", u"y", u"", u"z" } },
        { u"abc", u"", { u"abc" } },
    };
    for (const Case& c : cases) {
        vCArray<vCString> pieces;
        // The array is not cleared: pieces go behind what it already holds, and the returned value
        // is the array's new total, hence the + 1 in the count and in the indices below.
        ASSERT_EQ(kResultOK, pieces.Add(vCString(u"already there")));
        int32_t count = vCString(c.text).SplitByAnyOf(pieces, vCString(c.set));
        // Fatal on mismatch, since the loop below indexes the array by the expected number of
        // pieces.
        ASSERT_EQ(count, static_cast<int32_t>(c.pieces.size()) + 1) << std::string(vCString(c.text).ToCString());
        for (size_t i = 0; i < c.pieces.size(); ++i)
            EXPECT_EQ(Str(pieces[static_cast<int32_t>(i) + 1]), c.pieces[i]);
        if (vCString::UnitLength(c.set) == 1) {
            vCArray<vCString> byChar;
            ASSERT_EQ(vCString(c.text).SplitByChar(byChar, c.set[0]), static_cast<int32_t>(c.pieces.size()));
            for (size_t i = 0; i < c.pieces.size(); ++i)
                EXPECT_EQ(Str(byChar[static_cast<int32_t>(i)]), c.pieces[i]);
        }
    }
    vCArray<vCString> none;
    EXPECT_EQ(vCString().SplitByChar(none, u','), 0);
    EXPECT_EQ(vCString().SplitByAnyOf(none, vCString(u",")), 0);
    EXPECT_EQ(none.GetCount(), 0);
}

// The index returned counts from the start of the text even when the search begins later: from 5,
// the dot is found at 7. A start past the end, an empty set and an empty text all give -1.
TEST(vCString, FindFirstOf)
{
    const vCString text(u"path/to.file");
    EXPECT_EQ(text.FindFirstOf(vCString(u"./")), 4);
    EXPECT_EQ(text.FindFirstOfFrom(5, vCString(u"./")), 7);
    EXPECT_EQ(text.FindFirstOfFrom(8, vCString(u"./")), -1);
    EXPECT_EQ(text.FindFirstOfFrom(99, vCString(u"./")), -1);
    EXPECT_EQ(text.FindFirstOf(vCString()), -1);
    EXPECT_EQ(vCString().FindFirstOf(vCString(u"a")), -1);
}

// Parsing is lenient and never reports an error; text without digits gives 0. A minus after digits
// discards them, so "12-3" is -3, and a blank after digits ends the number. An upper-case A adds
// ten even in base 10, making "1A" 1 * 10 + 10 = 20, while a lower-case a ends a decimal number
// but is a digit after 0x.
TEST(vCString, ToInteger)
{
    struct Case {
        const char16_t* text;
        int32_t value;
    };
    const Case cases[] = {
        { u" -12 ", -12 },
        { u"0x1f", 31 },
        { u"0X1F", 31 },
        { u"12-3", -3 },
        { u"1A", 20 }, // A-F count as digits in base 10 too
        { u"1a", 1 },
        { u"\t\r\n42\n", 42 },
        { u"-0x10", -16 },
        { u"junk0x10", 16 }, // whatever stands before the x is ignored
        { u"12 34", 12 },
        { u"abc", 0 },
        { u"", 0 },
        { u"2147483647", 2147483647 },
        { u"4294967295", -1 }, // 32-bit wrap-around
        { u"0xFFFFFFFF", -1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(vCString(c.text).ToInteger(), c.value) << std::string(vCString(c.text).ToCString());
}

// These checks are stricter than ToInteger: "12 " and "1-2" are refused here though ToInteger
// reads a value from such text. IsNumber additionally accepts a decimal point and an exponent.
// Only the form is judged, so a lone minus passes both and "1.5e" passes IsNumber.
TEST(vCString, IsIntegerAndIsNumber)
{
    struct Case {
        const char16_t* text;
        bool integer;
        bool number;
    };
    const Case cases[] = {
        { u"", false, false }, { u"-", true, true }, { u"7", true, true }, { u"-42", true, true },
        { u"12x4G", false, false }, { u"0x1f", true, true }, { u"0x1x", false, false }, { u"x1", false, false },
        { u"1-2", false, false }, { u"12 ", false, false }, { u"1.5", false, true }, { u"-1.5", false, true },
        { u"1-.5", false, false }, { u".5", false, true }, { u"1.", false, true }, { u"1.a", false, false },
        { u"1.5e10", false, true }, { u"1.5e-3", false, true }, { u"1.5e", false, true }, { u"1.5e1-", false, false },
        { u"1.5E3", false, false }, // only a lower-case e starts the exponent
    };
    for (const Case& c : cases) {
        vCString s(c.text);
        EXPECT_EQ(s.IsInteger(), c.integer) << std::string(s.ToCString());
        EXPECT_EQ(s.IsNumber(), c.number) << std::string(s.ToCString());
    }
}

TEST(vCString, TrimFamily)
{
    const vCString blanks(u" \t");
    vCString s(u" \t ab c\t ");
    s.Trim(blanks);
    EXPECT_EQ(Str(s), u"ab c");

    s = u"  ab  ";
    s.TrimLeft(blanks);
    EXPECT_EQ(Str(s), u"ab  ");
    s.TrimRight(blanks);
    EXPECT_EQ(Str(s), u"ab");

    // Text made up wholly of trimmed characters is the edge case where the scans from both ends
    // could cross; each of the three members must end with an empty, terminated string in the same
    // buffer.
    for (int which = 0; which < 3; ++which) {
        vCString all(u" \t \t");
        int32_t capacity = all.Capacity();
        which == 0 ? all.Trim(blanks) : which == 1 ? all.TrimLeft(blanks) : all.TrimRight(blanks);
        EXPECT_TRUE(all.IsEmpty()) << which;
        EXPECT_EQ(all.Capacity(), capacity);
        EXPECT_EQ(all.Buffer()[0], 0);
    }

    s = u"007";
    // Only the leading run goes: "000" becomes empty rather than keeping a last zero, and the
    // zeros of "700" stay.
    s.TrimLeadingChar(u'0');
    EXPECT_EQ(Str(s), u"7");
    EXPECT_EQ(s.Length(), 1);
    s = u"000";
    s.TrimLeadingChar(u'0');
    EXPECT_TRUE(s.IsEmpty());
    s = u"700";
    s.TrimLeadingChar(u'0');
    EXPECT_EQ(Str(s), u"700");

    s = u"word and more";
    s.CutAtWhitespace();
    EXPECT_EQ(Str(s), u"word");
    // The cut falls at the first whitespace character, here the carriage return, so the line feed
    // goes with it.
    s = u"line\r\n";
    s.CutAtWhitespace();
    EXPECT_EQ(Str(s), u"line");
    s = u"solid";
    s.CutAtWhitespace();
    EXPECT_EQ(Str(s), u"solid");

    const vCString source(u"--x--");
    EXPECT_EQ(Str(vCString::TrimmedCopy(source, vCString(u"-"))), u"x");
    EXPECT_EQ(Str(vCString::TrimmedLeftCopy(source, vCString(u"-"))), u"x--");
    EXPECT_EQ(Str(source), u"--x--");
}

// Positions and counts past the end are cut to the text instead of failing. The steps run on one
// string, so changing an edit shifts every expectation after it.
TEST(vCString, EditingMembers)
{
    vCString s;
    // The string has no buffer yet, so position 5 is cut to 0 and the insertion makes the first
    // allocation.
    EXPECT_EQ(s.InsertChar(u'x', 5), kResultOK);
    EXPECT_EQ(Str(s), u"x");
    EXPECT_EQ(s.Capacity(), 16);
    EXPECT_EQ(s.InsertChar(u'a', 0), kResultOK);
    EXPECT_EQ(s.InsertChar(u'z', 99), kResultOK); // cut to the length: appends
    EXPECT_EQ(Str(s), u"axz");

    EXPECT_EQ(s.InsertString(vCString(u"12"), 1), kResultOK);
    EXPECT_EQ(Str(s), u"a12xz");
    // The ten resulting characters fit the 16 units already there, so opening the gap at 1 can
    // move "12xz", which is part of the text being inserted. The source has to be preserved or
    // read from its new place.
    EXPECT_EQ(s.InsertString(s, 1), kResultOK); // inserting itself
    EXPECT_EQ(Str(s), u"aa12xz12xz");
    EXPECT_EQ(s.InsertString(vCString(), 0), kResultOK);
    EXPECT_EQ(Str(s), u"aa12xz12xz");

    s.Delete(2, 4);
    EXPECT_EQ(Str(s), u"aa12xz");
    s.Delete(4, 100);
    EXPECT_EQ(Str(s), u"aa12");
    s.Delete(4, 1);
    EXPECT_EQ(Str(s), u"aa12");

    // Two characters give way to 19, so the text grows from 4 to 21 and no longer fits 16 units;
    // the tail "2" must survive the move to a larger buffer.
    EXPECT_EQ(s.ReplaceRange(1, 2, vCString(u"BCDEFGHIJKLMNOPQRST")), kResultOK);
    EXPECT_EQ(Str(s), u"aBCDEFGHIJKLMNOPQRST2");
    EXPECT_EQ(s.ReplaceRange(1, 999, vCString(u"-")), kResultOK);
    EXPECT_EQ(Str(s), u"a-");
    EXPECT_EQ(s.ReplaceRange(99, 3, vCString(u"!")), kResultOK); // position cut to the length
    EXPECT_EQ(Str(s), u"a-!");

    vCString empty;
    EXPECT_EQ(empty.InsertString(vCString(u"copy"), 3), kResultOK);
    EXPECT_EQ(Str(empty), u"copy");

    EXPECT_EQ(s.AppendChars(u"xyz"), kResultOK);
    EXPECT_EQ(s.AppendChars(nullptr), kResultOK);
    EXPECT_EQ(s.AppendChars(u""), kResultOK);
    EXPECT_EQ(Str(s), u"a-!xyz");
    // The smallest int32_t, written as a subtraction because 2147483648 does not fit an int. Its
    // magnitude does not fit either, so the digits cannot come from simply negating the value.
    s.AppendInteger(-2147483647 - 1);
    EXPECT_EQ(Str(s), u"a-!xyz-2147483648");
    vCString fresh;
    fresh.AppendInteger(0);
    EXPECT_EQ(Str(fresh), u"0");
}

// The return value counts replacements, not characters. An empty search text matches nothing and
// returns 0, leaving the text alone.
TEST(vCString, ReplaceCharAndReplaceAll)
{
    vCString s(u"a.b.c");
    EXPECT_EQ(s.ReplaceChar(u'.', u'/'), 2);
    EXPECT_EQ(Str(s), u"a/b/c");

    struct Case {
        const char16_t* text;
        const char16_t* find;
        const char16_t* repl;
        const char16_t* result;
        int32_t count;
    };
    const Case cases[] = {
        { u"aaa", u"a", u"aa", u"aaaaaa", 3 }, // searching resumes after each replacement
        { u"abcabc", u"bc", u"", u"aa", 2 },
        { u"%1 and %1", u"%1", u"<%1>", u"<%1> and <%1>", 2 },
        { u"abc", u"x", u"y", u"abc", 0 },
        { u"abc", u"", u"y", u"abc", 0 },
        { u"", u"a", u"b", u"", 0 },
        { u"xx", u"xx", u"a long replacement text", u"a long replacement text", 1 },
    };
    for (const Case& c : cases) {
        vCString t(c.text);
        EXPECT_EQ(t.ReplaceAll(vCString(c.find), vCString(c.repl)), c.count) << std::string(t.ToCString());
        EXPECT_EQ(Str(t), c.result);
    }
    // The search text is the string being edited, so it must stay usable until the replacing is
    // finished.
    vCString self(u"ab");
    EXPECT_EQ(self.ReplaceAll(self, vCString(u"c")), 1);
    EXPECT_EQ(Str(self), u"c");
}

TEST(vCString, CompareNoCase)
{
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int sign;
    };
    const Case cases[] = {
        { u"", u"", 0 },
        { u"ABC", u"abc", 0 },
        { u"\u00C9t\u00E9", u"\u00E9T\u00C9", 0 },
        { u"abc", u"abd", -1 },
        { u"abd", u"ABC", 1 },
        { u"ab", u"abc", -1 },
        { u"abc", u"AB", 1 },
        { u"", u"a", -1 },
        { u"a", u"", 1 },
    };
    for (const Case& c : cases) {
        int32_t r = vCString(c.a).CompareNoCase(vCString(c.b));
        // The table fixes only the sign, so the result is reduced to -1, 0 or 1 before comparing.
        EXPECT_EQ((r > 0) - (r < 0), c.sign)
            << std::string(vCString(c.a).ToCString()) << " / " << std::string(vCString(c.b).ToCString());
    }
    // The value itself is the difference of the first differing units after both are brought to
    // one case: c minus e is -2, where the unfolded c minus E would be 30.
    EXPECT_EQ(vCString(u"abc").CompareNoCase(vCString(u"ABE")), u'c' - u'e');
}

// Upper-casing turns the sharp s into two letters, so 6 units become 7, and lower-casing does not
// bring it back. A length or index taken before the mapping may no longer hold after it. The
// result is also composed: E followed by the combining accent ends as the single unit U+00E9.
TEST(vCString, CaseMappingIsNormalisedAndMayChangeLength)
{
    vCString s(u"stra\u00DFe");
    s.MakeUpper();
    EXPECT_EQ(Str(s), u"STRASSE");
    s.MakeLower();
    EXPECT_EQ(Str(s), u"strasse");
    vCString decomposed(u"E\u0301");
    decomposed.MakeLower();
    EXPECT_EQ(Str(decomposed), u"\u00E9");
    vCString empty;
    empty.MakeUpper();
    EXPECT_EQ(empty.Buffer(), nullptr);
}

TEST(vCString, MacRomanRoundTripAndNormalisation)
{
    std::string all;
    // Every byte except 0, which would end the C string. Byte b lands at index b - 1, which the
    // lookup of 0x8E below relies on.
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    vCString s;
    ASSERT_EQ(s.SetFromCString(all.c_str()), kResultOK);
    ASSERT_EQ(s.Length(), 255);
    EXPECT_EQ(s[0x8E - 1], u'\u00E9');
    EXPECT_EQ(std::string(s.ToCString()), all);

    EXPECT_EQ(s.SetFromCStringN("abcdef", 3), kResultOK);
    EXPECT_EQ(Str(s), u"abc");
    EXPECT_EQ(s.SetFromCStringN("ab\0cd", 5), kResultOK); // nothing after a NUL is taken
    EXPECT_EQ(Str(s), u"ab");
    const char16_t* buffer = s.Buffer();
    EXPECT_EQ(s.SetFromCStringN("abc", 0), kResultOK);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.Buffer(), buffer);
    s = u"x";
    EXPECT_EQ(s.SetFromCString(nullptr), kResultOK);
    EXPECT_TRUE(s.IsEmpty());
    s = u"x";
    EXPECT_EQ(s.SetFromCString(""), kResultOK);
    EXPECT_TRUE(s.IsEmpty());

    // Letters followed by combining marks are composed on the way in, so 8 units become 6. That
    // lets the accented letters convert to single MacRoman bytes, 0x8E and 0x81.
    EXPECT_EQ(s.SetFromCFString(u"Cafe\u0301 A\u030A"), kResultOK);
    EXPECT_EQ(Str(s), u"Caf\u00E9 \u00C5");
    EXPECT_STREQ(s.ToCString(), "Caf\x8E \x81");
}

TEST(vCString, ToCStringEdges)
{
    // A string without a buffer still yields a valid empty C string, not a null pointer.
    EXPECT_STREQ(vCString().ToCString(), "");
    vCString emptied(u"abc");
    emptied = u"";
    EXPECT_STREQ(emptied.ToCString(), "");

    // Characters MacRoman cannot hold, lone surrogates included, come out as one terminated text.
    EXPECT_STREQ(vCString(u"a\u4E00b").ToCString(), "a?b");
    const char16_t lone[] = { u'a', 0xD800, u'b', 0 };
    const char* converted = vCString(lone).ToCString();
    // What stands in for the surrogate is left open; the check only asks for a terminated text of
    // at most one byte per unit.
    EXPECT_LE(std::strlen(converted), 3u);

    // Longer texts are cut to the 4095 bytes that fit the buffer with its terminator.
    std::u16string longText(5000, u'q');
    EXPECT_EQ(std::strlen(vCString(longText.c_str()).ToCString()), 4095u);
}

// A precision of 0 or more is the number of decimals; a negative one gives the form of printf's
// %g, which drops trailing zeros and switches to an exponent for large values.
TEST(vCString, SetFromFloat)
{
    struct Case {
        float value;
        int32_t precision;
        const char* text;
    };
    const Case cases[] = {
        { 3.14159f, 2, "3.14" },
        { 1.0f, 3, "1.000" },
        { 2.5f, 0, "2" }, // the C library rounds a tie to even
        { -0.25f, 1, "-0.2" },
        { 0.5f, -1, "0.5" },
        { 1e20f, -1, "1e+20" },
        { 100000.0f, -1, "100000" },
    };
    vCString s;
    for (const Case& c : cases) {
        EXPECT_EQ(s.SetFromFloat(c.value, c.precision), kResultOK);
        EXPECT_STREQ(s.ToCString(), c.text);
    }
    // Output past 63 characters is cut, never overrun.
    EXPECT_EQ(s.SetFromFloat(1e30f, 60), kResultOK);
    EXPECT_EQ(s.Length(), 63);
}
