// The POSIX side of the system layer: /proc, getrusage, sysinfo and the C library's heap for the
// process and system figures, the executable's folder from /proc/self/exe, files opened by their
// UTF-8 names, local time and signals.
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/system.h"

namespace {

// Clock ticks of /proc/stat to 100 ns units.
uint64_t TicksTo100ns(uint64_t ticks) {
    long perSecond = sysconf(_SC_CLK_TCK);
    if (perSecond <= 0) perSecond = 100;
    return ticks * (10000000ull / static_cast<uint64_t>(perSecond));
}

// A timeval to 100 ns units.
uint64_t TimevalTo100ns(const timeval& value) {
    return static_cast<uint64_t>(value.tv_sec) * 10000000ull + static_cast<uint64_t>(value.tv_usec) * 10ull;
}

}  // namespace

// The monotonic clock in nanoseconds, whatever clock the frames use.
uint64_t MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

// System-wide times from the first "cpu" line of /proc/stat. Kernel time includes idle time,
// as the figures callers compute usage from expect.
bool GetSystemTimes(uint64_t* idle, uint64_t* kernel, uint64_t* user) {
    FILE* file = std::fopen("/proc/stat", "r");
    if (!file) return false;
    unsigned long long fields[8] = {};  // user nice system idle iowait irq softirq steal
    const int read = std::fscanf(file, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &fields[0], &fields[1],
                                 &fields[2], &fields[3], &fields[4], &fields[5], &fields[6], &fields[7]);
    std::fclose(file);
    if (read < 4) {
        errno = EIO;
        return false;  // older kernels stop after idle; the rest stays 0
    }
    const uint64_t idleTicks = fields[3] + fields[4];
    const uint64_t systemTicks = fields[2] + fields[5] + fields[6] + fields[7];
    if (idle) *idle = TicksTo100ns(idleTicks);
    if (kernel) *kernel = TicksTo100ns(systemTicks + idleTicks);
    if (user) *user = TicksTo100ns(fields[0] + fields[1]);
    return true;
}

// This process's kernel and user times from getrusage.
bool GetProcessTimes(uint64_t* kernel, uint64_t* user) {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return false;
    if (kernel) *kernel = TimevalTo100ns(usage.ru_stime);
    if (user) *user = TimevalTo100ns(usage.ru_utime);
    return true;
}

// The calling thread's CPU time in milliseconds.
double ThreadCpuMs() {
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return 0;
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Resident pages of /proc/self/statm times the page size; 0 when unreadable. The file stays open
// and is read again from its start: the run report reads it every frame, and opening it each
// time would cost more than reading it.
uint64_t GetWorkingSetBytes() {
    static const int file = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (file < 0) return 0;
    char text[128];
    const ssize_t length = pread(file, text, sizeof(text) - 1, 0);
    if (length <= 0) return 0;
    text[length] = '\0';
    unsigned long long totalPages = 0, residentPages = 0;
    if (std::sscanf(text, "%llu %llu", &totalPages, &residentPages) != 2) return 0;
    static const long pageSize = sysconf(_SC_PAGESIZE);
    return residentPages * static_cast<uint64_t>(pageSize > 0 ? pageSize : 4096);
}

void ReturnFreeHeapPages() {
    malloc_trim(0);
}

// Installed memory from sysinfo; 0 when unknown.
uint64_t GetTotalPhysicalMemory() {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return 0;
    const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    return static_cast<uint64_t>(info.totalram) * unit;
}

// The directory of /proc/self/exe; "." when the link cannot be read.
std::wstring GetExecutableDirectory() {
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0) return L".";
    std::string path(buffer, static_cast<size_t>(length));
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return L".";
    path.resize(slash == 0 ? 1 : slash);  // the root keeps its one separator
    return Utf8ToWide(path);
}

// Paths are bytes here, and the program's are UTF-8.
std::FILE* OpenFile(const std::string& utf8Path, const char* mode) {
    return std::fopen(utf8Path.c_str(), mode);
}

bool LocalCalendarTime(std::time_t moment, std::tm* local) {
    return localtime_r(&moment, local) != nullptr;
}

std::string SystemErrorText(int code) {
    return std::strerror(code);
}

// Standard output is the terminal the program was started from, or wherever it was sent.
int OpenDebugConsoleWindow() {
    return 0;
}

// Broken pipes become failed writes (EPIPE) rather than SIGPIPE.
void IgnoreBrokenPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

void EndQuietlyOnFaults() {}
