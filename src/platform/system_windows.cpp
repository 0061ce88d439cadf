// The Windows side of the system layer: system and process times, memory figures, the executable's
// folder, files opened by their UTF-16 names, local time, the system's error texts and the debug
// console window.
// clang-format off
#include "platform/windows_api.h"  // before every header that brings in windows.h
// clang-format on

#include <malloc.h>
#include <shellapi.h>
#include <psapi.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/system.h"

namespace {

// A FILETIME (100 ns units) as one number.
uint64_t FileTimeValue(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Ticks of the performance counter per second, read once.
uint64_t CounterFrequency() {
    static const uint64_t frequency = [] {
        LARGE_INTEGER value{};
        QueryPerformanceFrequency(&value);
        return value.QuadPart > 0 ? static_cast<uint64_t>(value.QuadPart) : 1u;
    }();
    return frequency;
}

// Points one of the C library's standard streams at a console device (CONIN$ or CONOUT$).
void ReopenOnConsole(std::FILE* stream, const wchar_t* device, const wchar_t* mode) {
    std::FILE* reopened = nullptr;
    _wfreopen_s(&reopened, device, mode, stream);
}

// True when the standard handle already leads somewhere (a console, a file or a pipe).
bool HasStandardHandle(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

// The performance counter in nanoseconds, split so the product cannot overflow.
uint64_t MonotonicNanoseconds() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const uint64_t ticks = static_cast<uint64_t>(now.QuadPart);
    const uint64_t frequency = CounterFrequency();
    return ticks / frequency * 1000000000ull + ticks % frequency * 1000000000ull / frequency;
}

// The system's own figures: its kernel time already includes the idle time.
bool GetSystemTimes(uint64_t* idle, uint64_t* kernel, uint64_t* user) {
    FILETIME idleTime{}, kernelTime{}, userTime{};
    if (!::GetSystemTimes(&idleTime, &kernelTime, &userTime)) return false;
    if (idle) *idle = FileTimeValue(idleTime);
    if (kernel) *kernel = FileTimeValue(kernelTime);
    if (user) *user = FileTimeValue(userTime);
    return true;
}

bool GetProcessTimes(uint64_t* kernel, uint64_t* user) {
    FILETIME created{}, exited{}, kernelTime{}, userTime{};
    if (!::GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernelTime, &userTime)) return false;
    if (kernel) *kernel = FileTimeValue(kernelTime);
    if (user) *user = FileTimeValue(userTime);
    return true;
}

double ThreadCpuMs() {
    FILETIME created{}, exited{}, kernelTime{}, userTime{};
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernelTime, &userTime)) return 0;
    return static_cast<double>(FileTimeValue(kernelTime) + FileTimeValue(userTime)) / 10000.0;
}

// The working set; 0 when it cannot be read.
uint64_t GetWorkingSetBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) return 0;
    return counters.WorkingSetSize;
}

// Gives the C library's free heap back, then trims the working set to what is in use.
void ReturnFreeHeapPages() {
    _heapmin();
    SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
}

uint64_t GetTotalPhysicalMemory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status)) return 0;
    return status.ullTotalPhys;
}

// The folder of the executable's full path (long paths included); "." when it cannot be read.
std::wstring GetExecutableDirectory() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return L".";
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() >= 32768) return L".";
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return L".";
    path.resize(slash);
    return path;
}

// Narrow names would go through the system's code page, which cannot hold every folder's name.
std::FILE* OpenFile(const std::string& utf8Path, const char* mode) {
    return _wfopen(Utf8ToWide(utf8Path).c_str(), Utf8ToWide(mode).c_str());
}

bool LocalCalendarTime(std::time_t moment, std::tm* local) {
    return localtime_s(local, &moment) == 0;
}

// The system's message for a Win32 error code, without its line end; a number when it has none.
std::string SystemErrorText(int code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer ? std::wstring(buffer, length) : std::wstring();
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    if (text.empty()) return "Unknown error " + std::to_string(code);
    return WideToUtf8(text);
}

// Standard output that already leads somewhere (a console, a file, a pipe) stays as it is. A
// program started from a desktop has none: it joins the console of the program that started it,
// else opens a window of its own, and its streams are pointed there. The console shows UTF-8.
int OpenDebugConsoleWindow() {
    if (!HasStandardHandle(STD_OUTPUT_HANDLE)) {
        const bool hadErrors = HasStandardHandle(STD_ERROR_HANDLE);
        const bool hadInput = HasStandardHandle(STD_INPUT_HANDLE);
        if (!AttachConsole(ATTACH_PARENT_PROCESS) && !AllocConsole()) return static_cast<int>(GetLastError());
        ReopenOnConsole(stdout, L"CONOUT$", L"w");
        if (!hadErrors) ReopenOnConsole(stderr, L"CONOUT$", L"w");
        if (!hadInput) ReopenOnConsole(stdin, L"CONIN$", L"r");
    }
    if (GetConsoleWindow() != nullptr) SetConsoleOutputCP(CP_UTF8);
    return 0;
}

// Windows has no SIGPIPE: a write to a closed pipe already fails with an error.
void IgnoreBrokenPipes() {}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) arguments.push_back(WideToUtf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

void EndQuietlyOnFaults() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}
