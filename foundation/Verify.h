#pragma once

// VERIFY(condition && "what the caller must do"): an always-on check, in release builds too, of a
// precondition that callers must never break (an index into an array the callee owns, pixels used
// without their lock). A failure is a programming error, not bad input: it prints the condition with
// its place and stops the process. Bad input from files, users or the platform is answered with a
// result code instead, never with VERIFY.
#define VERIFY(condition) ((condition) ? static_cast<void>(0) : VerifyFailed(#condition, __FILE__, __LINE__))

// Writes "file:line: VERIFY(condition) failed" to the standard error and aborts.
[[noreturn]] void VerifyFailed(const char* condition, const char* file, int line);
