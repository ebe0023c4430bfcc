#pragma once

#include <foundation/FileSystemOps.h>
#include <foundation/vCString.h>
#include <tests/support/StandInApp.h>

#include <string>

// The path tests' application object: the stand-in, whose two base folders the tests set.
using BaseFolderApp = StandInApp;

// A string from UTF-8 text, and back, for tables of paths and readable failures.
inline vCString PathText(const std::string& text)
{
    vCString s;
    FromHostPath(text, s);
    return s;
}

inline std::string Utf8(const vCString& text)
{
    std::string out;
    ToHostPath(text, out);
    return out;
}
