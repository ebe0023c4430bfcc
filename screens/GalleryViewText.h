#pragma once

#include <foundation/ErrorHooks.h>
#include <foundation/vCString.h>

#include <cstdint>
#include <string>

// The text helpers the gallery's screen, its file operations, its exports and the way to it share.
namespace galleryview {

// The paintings' file extension, compared without regard to case.
constexpr const char16_t* kExtension = u".ptg";

// The characters trimmed from a typed name.
inline const vCString& Blanks()
{
    static const vCString blanks(u"\t \r\n");
    return blanks;
}

inline bool EndsWithNoCase(const vCString& text, const char16_t* ending)
{
    const vCString tail(ending);
    return text.Length() >= tail.Length() && text.Right(tail.Length()).CompareNoCase(tail) == 0;
}

// text without the blanks at either end.
inline std::string Trimmed(const std::string& text)
{
    const char* const blanks = " \t\n\r";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A failure told to the painter (stderr and an alert).
inline void Tell(int32_t code, const std::string& text)
{
    vCString message;
    (void)message.SetFromUTF8(text); // short of memory the text is empty; the code stays
    ReportFailure(code, message);
}

} // namespace galleryview
