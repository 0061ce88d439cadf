// The reference program's system side on Windows: fonts from the system's font registry (a face's
// file beside its "<family> (TrueType)" name, relative to the Fonts folder unless a full path),
// memory from the process's working set, CPU time from the process's times.
#include <windows.h>
// After windows.h, which they need.
#include <malloc.h>
#include <psapi.h>
#include <shlobj.h>

#include <cstdint>
#include <string>

#include "reference.h"

namespace {

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr,
                        nullptr);
    return utf8;
}

// The regular face's file of a family registered under its exact name; empty when it is not.
std::string RegisteredFontFile(const char* family) {
    const std::wstring name =
        std::wstring(family, family + std::char_traits<char>::length(family)) + L" (TrueType)";
    wchar_t file[MAX_PATH] = {};
    DWORD size = sizeof(file) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
                     name.c_str(), RRF_RT_REG_SZ, nullptr, file, &size) != ERROR_SUCCESS)
        return {};
    std::wstring path = file;
    if (path.find(L'\\') == std::wstring::npos && path.find(L'/') == std::wstring::npos) {
        wchar_t fonts[MAX_PATH] = {};
        if (FAILED(SHGetFolderPathW(nullptr, CSIDL_FONTS, nullptr, SHGFP_TYPE_CURRENT, fonts))) return {};
        path = std::wstring(fonts) + L"\\" + path;
    }
    return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES ? std::string() : Utf8(path);
}

}  // namespace

std::string FindFontFile(const char* family, const char* asked) {
    const std::string named = RegisteredFontFile(family);
    return named.empty() ? RegisteredFontFile(asked) : named;
}

long ResidentKib() {
    _heapmin();
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) return 0;
    return static_cast<long>(counters.WorkingSetSize / 1024);
}

double ProcessCpuMs() {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    // FILETIME counts 100 ns units.
    const auto ms = [](const FILETIME& time) {
        return static_cast<double>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime) /
               1e4;
    };
    return ms(kernel) + ms(user);
}
