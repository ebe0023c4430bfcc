#pragma once

#include <cstdint>

class vCString;

// Reporting hooks that portable engine code calls unconditionally wherever it detects a failure.
// On this platform they have no visible effect: failures travel as result codes, and the interface
// manager shows a failed command's result itself.
void LogError(int32_t code, const vCString& message);
void ReportErrorCode(int32_t code);
void ShowMessageBox(const vCString& text, const vCString& title);
