// Uniform failure reports: the "ERROR: 0x%X" log line, the error text of a result code and the
// "Error" message box that names what failed.
#include "core/errors.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "core/log.h"
#include "core/run_state.h"
#include "platform/system.h"

namespace {

constexpr size_t kMessageCapacity = 512;  // characters, terminator included

// Codes with a text of their own. The graphics device reports these two inside the system-error
// range, where their low bits would otherwise be read as errno values ("Too many users",
// "Bad address").
struct KnownCode {
    uint32_t code;
    const wchar_t* text;
};
constexpr KnownCode kKnownCodes[] = {
    {0x80070057u, L"The parameter is incorrect."},                                            // E_INVALIDARG
    {0x8007000Eu, L"Not enough memory resources are available to complete this operation."},  // E_OUTOFMEMORY
};

// The code as upper-case hexadecimal, without "0x".
std::wstring HexCode(HResult code) {
    wchar_t buffer[16] = {};
    std::swprintf(buffer, 16, L"%X", static_cast<uint32_t>(code));
    return buffer;
}

}  // namespace

// Logs "ERROR: 0x%X" for the code in the error colour, unstamped.
void LogFailureCode(HResult code) {
    wchar_t line[64] = {};
    std::swprintf(line, 64, L"ERROR: 0x%X\n", static_cast<uint32_t>(code));
    LogMessage(line, kConsoleError, false);
}

// The description of a result code: a known code's own text, the system's text for wrapped system
// errors, else a fallback.
std::wstring GetErrorText(HResult code) {
    const uint32_t value = static_cast<uint32_t>(code);
    for (const KnownCode& known : kKnownCodes) {
        if (known.code == value) return known.text;
    }
    if ((value & 0xFFFF0000u) == 0x80070000u) {
        std::wstring text = Utf8ToWide(SystemErrorText(static_cast<int>(value & 0xFFFFu)));
        if (text.size() > 1 && text.back() == L'\n') {
            text.pop_back();
            if (!text.empty() && text.back() == L'\r') text.pop_back();
        }
        return text;
    }
    wchar_t buffer[32] = {};
    const uint32_t dispatchNumber = (value & 0xFFFFu) - 0x200u;
    if (value >= 0x80040200u && value <= 0x8004FFFFu && dispatchNumber != 0) {
        std::swprintf(buffer, 32, L"IDispatch error #%d", static_cast<int>(dispatchNumber));
    } else {
        std::swprintf(buffer, 32, L"Unknown error 0x%0lX", static_cast<unsigned long>(value));
    }
    return buffer;
}

// Logs the code, then shows "Error" with the format filled in: each "%s" takes the next leading
// argument and then the error text, "%X" the code. The arguments are inserted as plain text, so a
// '%' inside a font name or a system text is never read as a format.
void ReportFailure(HResult code, const std::wstring& format, const std::vector<std::wstring>& leading) {
    LogFailureCode(code);
    std::vector<std::wstring> arguments = leading;
    arguments.push_back(GetErrorText(code));
    size_t next = 0;

    std::wstring message;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != L'%' || i + 1 == format.size()) {
            message += format[i];
            continue;
        }
        const wchar_t kind = format[i + 1];
        if (kind == L's') {
            if (next < arguments.size()) message += arguments[next++];
            ++i;
        } else if (kind == L'X') {
            message += HexCode(code);
            ++i;
        } else if (kind == L'%') {
            message += L'%';
            ++i;
        } else {
            message += format[i];
        }
    }
    if (message.size() > kMessageCapacity - 1) message.resize(kMessageCapacity - 1);
    MessageBox(g_mainWindow, message, L"Error");
}

// Keeps the code as the last result and reports it with the common "Error code" tail.
bool Failed(HResult code, const std::wstring& firstLine, const std::vector<std::wstring>& leading) {
    if (code >= 0) return false;
    g_lastResult = code;
    ReportFailure(code, firstLine + L"\nError code: %s (0x%X)", leading);
    return true;
}
