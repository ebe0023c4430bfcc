/*
 * Turns a script file's raw bytes into UTF-16 text with uniform CR LF line ends. Normalise picks a
 * decoder from the byte-order mark, or from the pattern of zero bytes when there is none, and
 * falls back to UTF-8. The decoder fills a temporary buffer, and a second pass over that buffer
 * rejects NUL units and rewrites the line ends, so both encodings share the same rules.
 */
#include <script/ScriptSource.h>

#include <cstdint>

namespace ScriptSource {

namespace {

    // The lead byte gives the count of following bytes, and each of those adds six bits: C3 A9
    // gives 3, then 3 << 6 | 0x29 = 0xE9. Units decoded before a failure stay in out.
    bool DecodeUTF8(const std::string& bytes, size_t start, std::u16string& out)
    {
        size_t i = start;
        while (i < bytes.size()) {
            auto b = static_cast<uint8_t>(bytes[i]);
            uint32_t cp = 0;
            int more = 0;
            if (b < 0x80) {
                cp = b;
            } else if ((b & 0xE0) == 0xC0) {
                cp = b & 0x1Fu;
                more = 1;
            } else if ((b & 0xF0) == 0xE0) {
                cp = b & 0x0Fu;
                more = 2;
            } else if ((b & 0xF8) == 0xF0) {
                cp = b & 0x07u;
                more = 3;
            } else {
                return false;
            }
            // Refuses a sequence cut off by the end of the bytes; for a single byte the test can't
            // be true.
            if (i + static_cast<size_t>(more) >= bytes.size() + (more ? 0 : 1))
                return false;
            for (int k = 1; k <= more; ++k) {
                auto c = static_cast<uint8_t>(bytes[i + static_cast<size_t>(k)]);
                if ((c & 0xC0) != 0x80)
                    return false;
                cp = (cp << 6) | (c & 0x3Fu);
            }
            // Indexed by the number of following bytes: a value that fits a shorter form is
            // refused, such as C0 80 for 0. Surrogates and values above 0x10FFFF are refused too.
            static constexpr uint32_t kSmallest[] = { 0, 0x80, 0x800, 0x10000 };
            if (cp < kSmallest[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                return false;
            // Splits into a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which gives D83D and
            // DE00.
            if (cp >= 0x10000) {
                cp -= 0x10000;
                out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
                out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
            } else {
                out.push_back(static_cast<char16_t>(cp));
            }
            i += static_cast<size_t>(more) + 1;
        }
        return true;
    }

    bool DecodeUTF16(const std::string& bytes, size_t start, bool bigEndian, std::u16string& out)
    {
        if ((bytes.size() - start) % 2)
            return false;
        for (size_t i = start; i < bytes.size(); i += 2) {
            auto a = static_cast<uint8_t>(bytes[i]);
            auto b = static_cast<uint8_t>(bytes[i + 1]);
            out.push_back(static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a));
        }
        return true;
    }

    // Without a mark: UTF-16 little endian when the first units' high bytes are all zero.
    bool LooksLikeUTF16LE(const std::string& bytes)
    {
        if (bytes.size() < 2 || bytes.size() % 2)
            return false;
        // Looks at 32 units at most. Plain ASCII in UTF-8 fails at its second byte, which is not
        // zero.
        size_t n = bytes.size() < 64 ? bytes.size() : 64;
        for (size_t i = 1; i < n; i += 2)
            if (bytes[i] != 0)
                return false;
        return true;
    }

} // namespace

int Normalise(const std::string& bytes, std::u16string& out)
{
    std::u16string units;
    auto at = [&bytes](size_t i) { return static_cast<uint8_t>(bytes[i]); };
    bool ok = false;
    // The marks are tested before the guess, and decoding starts after them, so no mark reaches
    // the text.
    if (bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE)
        ok = DecodeUTF16(bytes, 2, false, units);
    else if (bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF)
        ok = DecodeUTF16(bytes, 2, true, units);
    else if (bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF)
        ok = DecodeUTF8(bytes, 3, units);
    else if (LooksLikeUTF16LE(bytes))
        ok = DecodeUTF16(bytes, 0, false, units);
    else
        ok = DecodeUTF8(bytes, 0, units);
    if (!ok)
        return 6;
    out.clear();
    // Leaves room for the CRs that LF-only files gain, about one line end in 16 units, and for a
    // final CR LF.
    out.reserve(units.size() + units.size() / 16 + 2);
    for (size_t i = 0; i < units.size(); ++i) {
        char16_t c = units[i];
        // By now out may hold part of the text, so callers must not use it after a 6.
        if (c == 0)
            return 6;
        if (c == u'\r' || c == u'\n') {
            // CR LF counts as one line end, while CR CR LF counts as two.
            if (c == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n')
                ++i;
            out += u"\r\n";
        } else {
            out.push_back(c);
        }
    }
    // An empty file stays empty and gets no line end.
    if (!out.empty() && out.back() != u'\n')
        out += u"\r\n";
    return 0;
}

} // namespace ScriptSource
