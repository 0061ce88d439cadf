// Uniform failure reports: an "ERROR: 0x%X" log line and an "Error" message box.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

constexpr HResult kErrorBufferTooSmall = static_cast<HResult>(0x80020013);  // DISP_E_BUFFERTOOSMALL

void LogFailureCode(HResult code);
std::wstring GetErrorText(HResult code);
// format is the message's own text, such as
// L"Unable to create font wrapper for font \"%s\".\nError code: %s (0x%X)":
// each "%s" takes the next leading argument and then the error text, "%X" the code.
void ReportFailure(HResult code, const std::wstring& format, const std::vector<std::wstring>& leading = {});
// ReportFailure for the common case of a step that then returns the code it reported.
HResult ReportFailureCode(HResult code, const std::wstring& format);
