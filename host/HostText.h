#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The platform's text services the engine relies on: MacRoman in both directions, normalisation to
// Unicode form C and case mapping without a locale. Safe to call from any thread.
namespace host {

// MacRoman bytes to UTF-16 (every byte maps to one character).
std::u16string MacRomanToUTF16(std::string_view bytes);

// UTF-16 to MacRoman into out, which holds capacity bytes; the result is always NUL-terminated and
// cut at capacity - 1 bytes. Characters MacRoman cannot hold become '?'. Returns the bytes written
// before the terminator.
size_t UTF16ToMacRoman(std::u16string_view text, char* out, size_t capacity);

// UTF-8 (the encoding of Linux file names and our text sources) to UTF-16 and back, leniently: each
// maximal ill-formed UTF-8 subsequence and each unpaired surrogate becomes U+FFFD, so any input gives
// a text. For what is shown or searched.
std::u16string UTF8ToUTF16(std::string_view text);
std::string UTF16ToUTF8(std::u16string_view text);

// The same conversions, strictly: false (out emptied) when the input is not well formed, that is
// UTF-8 with an overlong form, an encoded surrogate, a value above U+10FFFF or a cut sequence, or
// UTF-16 with an unpaired surrogate. For what must name the same thing again (paths, keys, sources).
bool UTF8ToUTF16Strict(std::string_view text, std::u16string& out);
bool UTF16ToUTF8Strict(std::u16string_view text, std::string& out);

std::u16string NormalizeNFC(std::u16string_view text);

// Full Unicode case mapping with the root locale: the result can be longer than the input (ß → SS).
std::u16string ToUpperNoLocale(std::u16string_view text);
std::u16string ToLowerNoLocale(std::u16string_view text);

} // namespace host
