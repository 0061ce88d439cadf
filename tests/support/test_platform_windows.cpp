// The test platform on Windows: CreateProcessW with the child's streams on files, TerminateProcess
// at the deadline, _wputenv_s, and a Tool Help snapshot for the children.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>

#include "support/test_platform.h"

namespace {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

// One argument as the C runtime's command-line parser reads it back.
std::wstring Quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and the quote escaped; elsewhere they stay.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

bool SameName(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towupper(x) == std::towupper(y);
           });
}

// This process's environment with the child's changes, as CreateProcessW takes it: sorted
// NAME=VALUE strings, each ended by a NUL, and one NUL more.
std::wstring ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& changes) {
    std::vector<std::wstring> entries;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) entries.emplace_back(entry);
        FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : changes) {
        const std::wstring wideName = Wide(name);
        // Names that start with '=' (the per-drive folders) hold their first '=' in the name.
        std::erase_if(entries, [&](const std::wstring& entry) {
            return SameName(entry.substr(0, entry.find(L'=', 1)), wideName);
        });
        if (!value.empty()) entries.push_back(wideName + L"=" + Wide(value));
    }
    std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return _wcsicmp(a.c_str(), b.c_str()) < 0;
    });
    std::wstring block;
    for (const std::wstring& entry : entries) block += entry + L'\0';
    return block + L'\0';
}

// A file the child inherits as one of its streams; the null device when no path is given.
HANDLE InheritedFile(const std::filesystem::path& path) {
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    return CreateFileW(path.empty() ? L"NUL" : path.wstring().c_str(), GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

}  // namespace

void SetTestEnvironment(const std::string& name, const std::string& value, bool keepExisting) {
    const std::wstring wideName = Wide(name);
    if (keepExisting && _wgetenv(wideName.c_str()) != nullptr) return;
    _wputenv_s(wideName.c_str(), Wide(value).c_str());  // an empty value removes the variable
}

void UseHeadlessVideoDriver(bool) {}

std::vector<std::pair<std::string, std::string>> HeadlessChildEnvironment() {
    return {};
}

ChildProgramEnd RunChildProgram(const ChildProgram& child) {
    ChildProgramEnd end;
    std::wstring commandLine = Quoted(child.program.wstring());
    for (const std::string& argument : child.arguments) commandLine += L" " + Quoted(Wide(argument));
    std::wstring environment = ChildEnvironment(child.environment);

    HANDLE out = InheritedFile(child.outputFile), err = InheritedFile(child.errorFile);
    HANDLE pipeRead = nullptr, pipeWrite = nullptr;
    if (child.closedOutput) {
        SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
        if (CreatePipe(&pipeRead, &pipeWrite, &inherit, 0)) {
            CloseHandle(pipeRead);  // the reader has gone before the child writes a byte
            CloseHandle(out);
            out = pipeWrite;
        }
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process = {};
    const std::wstring folder = child.workingDirectory.wstring();
    // No application name: a bare program name is looked up in PATH, as on Linux.
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(),
                                        folder.empty() ? nullptr : folder.c_str(), &startup, &process);
    CloseHandle(out);
    CloseHandle(err);
    if (!started) return end;
    end.started = true;
    CloseHandle(process.hThread);
    const DWORD milliseconds = static_cast<DWORD>(child.deadlineSeconds * 1000.0);
    if (WaitForSingleObject(process.hProcess, milliseconds) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        end.timedOut = true;
    } else {
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code)) end.exitCode = static_cast<int>(code);
    }
    CloseHandle(process.hProcess);
    return end;
}

bool NoChildProcessLeft() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    const DWORD self = GetCurrentProcessId();
    bool childFound = false;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !childFound;
         more = Process32NextW(snapshot, &entry))
        childFound = entry.th32ParentProcessID == self && entry.th32ProcessID != self;
    CloseHandle(snapshot);
    return !childFound;
}

std::string NativeLineEnds(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

const char* TestSystemName() {
    return "windows";
}

bool RunningUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
