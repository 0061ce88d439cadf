// Uniform failure reports: an "ERROR: 0x%X" log line and an "Error" message box.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

constexpr HResult kErrorBufferTooSmall = static_cast<HResult>(0x80020013);  // DISP_E_BUFFERTOOSMALL
constexpr HResult kErrorBadIndex = static_cast<HResult>(0x8002000B);        // DISP_E_BADINDEX

// Logs the "ERROR: 0x%X" line of a failed call.
void LogFailureCode(HResult code);
// The description of a result code: a known code's own text, the system's text for wrapped
// system errors, else a fallback.
std::wstring GetErrorText(HResult code);
// format is the message's own text, such as
// L"Unable to create font wrapper for font \"%s\".\nError code: %s (0x%X)":
// each "%s" takes the next leading argument and then the error text, "%X" the code.
void ReportFailure(HResult code, const std::wstring& format, const std::vector<std::wstring>& leading = {});
// The one way a step reports a failed call: for a negative code, keeps it in g_lastResult and
// reports it with the message's first line plus the "\nError code: %s (0x%X)" tail, then returns
// true, so callers write `if (Failed(hr, L"Unable to create index buffer.")) return g_lastResult;`.
// Each "%s" of the first line takes the next leading argument. Success returns false untouched.
bool Failed(HResult code, const std::wstring& firstLine, const std::vector<std::wstring>& leading = {});
// The same for a first line without leading arguments, which makes no string until a call has
// failed: calls checked every frame cost nothing when they succeed.
inline bool Failed(HResult code, const wchar_t* firstLine) {
    return code < 0 && Failed(code, std::wstring(firstLine));
}
