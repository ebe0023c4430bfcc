#include <foundation/ErrorHooks.h>

void LogError(int32_t, const vCString&) { }

void ReportErrorCode(int32_t) { }

void ShowMessageBox(const vCString&, const vCString&) { }
