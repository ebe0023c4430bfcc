#pragma once

#include <cstdint>
#include <string>

// What the resource compiler and its dumper agree on about the two file formats: the chunk tags the
// engine's resource classes use, the line break that ends names and lines, and the units no stored
// string may hold (the engine's line readers would end the string early at a 0, CR or LF, and would
// drop a byte-order mark and switch byte order at 0xFEFF or 0xFFFE).
namespace ResourceFormat {

constexpr uint32_t kTagVersion = 'vers';
constexpr uint32_t kTagText = 'text';
constexpr uint32_t kTagTextList = 'txlt';
constexpr uint32_t kTagImage = 'imag';

// Bytes of a chunk header before the ID: tag and size.
constexpr uint32_t kChunkHeader = 8;
// The ID and the name's CR LF: the least a size field can count.
constexpr uint32_t kMinChunkSize = 8;

constexpr char16_t kCR = 0x0D;
constexpr char16_t kLF = 0x0A;

// PNG files start with these eight bytes.
constexpr unsigned char kPNGSignature[8] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };

// True when the engine reads unit back unchanged inside a stored string.
constexpr bool IsStorableUnit(char16_t unit)
{
    return unit != 0 && unit != kCR && unit != kLF && unit != 0xFEFF && unit != 0xFFFE;
}

// The index of the first unit that cannot be stored, or -1.
inline int64_t FirstUnstorableUnit(const std::u16string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (!IsStorableUnit(text[i]))
            return static_cast<int64_t>(i);
    }
    return -1;
}

// A four-character code as the source writes it: 'imag'.
inline std::string TagText(uint32_t tag)
{
    std::string out = "'";
    for (int shift = 24; shift >= 0; shift -= 8) {
        unsigned char c = static_cast<unsigned char>(tag >> shift);
        if (c >= 0x20 && c < 0x7F && c != '\'' && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            const char* hex = "0123456789ABCDEF";
            out += "\\u{";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
            out += "}";
        }
    }
    return out + "'";
}

} // namespace ResourceFormat
