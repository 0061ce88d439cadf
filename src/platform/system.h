// Clocks, process and system figures, paths, files and text conversion: the operating system's
// side of the platform layer (system_posix.cpp and system_windows.cpp hold what differs).
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

// Milliseconds since the process started, from a monotonic clock (never C's clock(), which
// counts CPU time here). With a fixed frame time set, a virtual clock instead (see below).
double ClockMs();
// The same clock as whole milliseconds.
uint64_t GetTickCount64();
// Nanoseconds of the monotonic clock, never virtual: for timing the program's own work, which
// goes on taking time while a fixed frame time stands still.
uint64_t MonotonicNanoseconds();
// Replaces the real clock by a virtual one that only moves when AdvanceVirtualClock is called
// (runs with a fixed frame time repeat exactly).
void UseVirtualClock(bool enabled);
void AdvanceVirtualClock(double milliseconds);

// System-wide idle, kernel (idle included, as on Windows) and user times, in 100 ns units.
bool GetSystemTimes(uint64_t* idle, uint64_t* kernel, uint64_t* user);
// This process's kernel and user times, in 100 ns units.
bool GetProcessTimes(uint64_t* kernel, uint64_t* user);
// CPU time used by the calling thread so far, in milliseconds.
double ThreadCpuMs();
// Resident set of this process in bytes.
uint64_t GetWorkingSetBytes();
// Hands the heap's free pages back to the system (the allocator keeps freed memory resident for
// reuse), so that the resident set read next counts what the program holds.
void ReturnFreeHeapPages();
// Total physical memory in bytes; 0 when unknown.
uint64_t GetTotalPhysicalMemory();

// The program's arguments as UTF-8, argv[0] first: argv as it is here; on Windows the UTF-16
// command line, since argv there is in the narrow code page and loses what it cannot hold.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// A fault ends this process at once, with no system dialog waiting for a click (Windows' error
// reporting box); its parent learns of it from the exit status. Nothing to do on POSIX systems.
void EndQuietlyOnFaults();

// Directory of the running executable, without a trailing separator.
std::wstring GetExecutableDirectory();

// Opens a file named by a UTF-8 path with fopen's modes (Windows opens it by its UTF-16 name, so
// folders with non-ASCII names work). Null on failure, errno set.
std::FILE* OpenFile(const std::string& utf8Path, const char* mode);
// A filesystem path from a UTF-8 string, whatever the system's narrow code page.
std::filesystem::path PathFromUtf8(const std::string& utf8Path);
// The local calendar time of a moment; false when it cannot be converted.
bool LocalCalendarTime(std::time_t moment, std::tm* local);
// The system's text for one of its error numbers (errno here, a Win32 error code on Windows).
std::string SystemErrorText(int code);

// Makes standard output reach a console window the user sees: where there is none (a program
// started from a desktop on Windows), the console it was started from or a new one. 0 on success,
// else the system's error number.
int OpenDebugConsoleWindow();

// Writes UTF-8 to standard output (the debug console window). False on failure, errno set; the
// next write tries again.
bool WriteStandardOutput(const std::string& utf8);
// A write to a pipe whose reader has gone ("brenlow | head -n 1") then fails with EPIPE instead
// of ending the process (Windows has no such signal). Called once at start.
void IgnoreBrokenPipes();

// Conversions between UTF-8 and wide text: UTF-32 where wchar_t has 32 bits, UTF-16 (with
// surrogate pairs beyond U+FFFF) where it has 16, as on Windows.
std::string WideToUtf8(const std::wstring& text);
// The code point at text[*i], with *i moved past it. A high surrogate followed by a low one joins
// into one code point beyond U+FFFF, whatever the width of wchar_t; any other value, a lone
// surrogate half included, comes back as it is for the caller to judge. *i must be < text.size().
uint32_t NextCodePoint(const std::wstring& text, size_t* i);
// Appends one code point (a valid scalar value) to wide text: as it is where wchar_t holds any,
// as a surrogate pair beyond U+FFFF where wchar_t has 16 bits.
void AppendWide(std::wstring& out, uint32_t code);
std::wstring Utf8ToWide(const std::string& text);
