// The /proc and libc side of the platform layer: the process clock (real or virtual), system and
// process CPU times, memory figures, the executable's directory, standard output and the
// UTF-8 <-> wide text conversion used everywhere text leaves the program.
#include "platform/system.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>

namespace {

// Captured when the program is loaded, so the clock reads "time since process start".
const std::chrono::steady_clock::time_point s_processStart = std::chrono::steady_clock::now();

struct VirtualClock {
    bool enabled = false;  // the virtual clock replaces the real one
    double ms = 0.0;       // its current value in milliseconds
};
VirtualClock s_virtualClock;

// Milliseconds of the monotonic clock since load.
double RealClockMs() {
    const auto elapsed = std::chrono::steady_clock::now() - s_processStart;
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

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

// Appends the UTF-8 form of one code point (already known to be a valid scalar value).
void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

constexpr uint32_t kReplacementCharacter = 0xFFFD;

}  // namespace

// Milliseconds since start: the virtual clock when one is in use, else the monotonic clock.
double ClockMs() {
    return s_virtualClock.enabled ? s_virtualClock.ms : RealClockMs();
}

// The same clock in whole milliseconds (a virtual clock beyond the 64-bit range stays at its top).
uint64_t GetTickCount64() {
    const double ms = ClockMs();
    if (!(ms > 0.0)) return 0;
    if (ms >= 18446744073709551616.0) return UINT64_MAX;  // 2^64: the cast would be undefined
    return static_cast<uint64_t>(ms);
}

// The monotonic clock in nanoseconds, whatever clock the frames use.
uint64_t MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

// Switches to the virtual clock (starting where the real one stands) or back to the real one.
void UseVirtualClock(bool enabled) {
    if (enabled && !s_virtualClock.enabled) s_virtualClock.ms = RealClockMs();
    s_virtualClock.enabled = enabled;
}

// Moves the virtual clock forward. A clock never runs backwards, so negative or non-finite
// steps are ignored.
void AdvanceVirtualClock(double milliseconds) {
    if (!s_virtualClock.enabled || !std::isfinite(milliseconds) || milliseconds <= 0.0) return;
    s_virtualClock.ms += milliseconds;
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

// Resident pages of /proc/self/statm times the page size; 0 when unreadable.
double ThreadCpuMs() {
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return 0;
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

uint64_t GetWorkingSetBytes() {
    FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file) return 0;
    unsigned long long totalPages = 0, residentPages = 0;
    const int read = std::fscanf(file, "%llu %llu", &totalPages, &residentPages);
    std::fclose(file);
    if (read != 2) return 0;
    const long pageSize = sysconf(_SC_PAGESIZE);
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

// Writes and flushes at once, so the console window shows lines as they are logged. A failed write
// clears the stream's error, so the next one is attempted afresh.
bool WriteStandardOutput(const std::string& utf8) {
    bool written = utf8.empty() || std::fwrite(utf8.data(), 1, utf8.size(), stdout) == utf8.size();
    written = std::fflush(stdout) == 0 && written;
    if (!written) {
        if (errno == 0) errno = EIO;
        std::clearerr(stdout);
    }
    return written;
}

// Broken pipes become failed writes (EPIPE) rather than SIGPIPE.
void IgnoreBrokenPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

// Wide (UTF-32, or UTF-16 pairs that slipped in) to UTF-8; unpaired surrogates and values beyond
// U+10FFFF become U+FFFD.
std::string WideToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t code = static_cast<uint32_t>(text[i]);
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size()) {
            const uint32_t low = static_cast<uint32_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) code = kReplacementCharacter;
        AppendUtf8(out, code);
    }
    return out;
}

// UTF-8 to wide. Each ill-formed subsequence (bad lead byte, missing continuation, overlong form,
// surrogate, beyond U+10FFFF) becomes one U+FFFD and decoding carries on after it.
std::wstring Utf8ToWide(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            out += static_cast<wchar_t>(lead);
            ++i;
            continue;
        }
        size_t length = 0;
        uint32_t code = 0;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, code = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;   // overlong
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, code = lead & 0x07;
            if (lead == 0xF0) low = 0x90;   // overlong
            if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
        } else {
            out += static_cast<wchar_t>(kReplacementCharacter);
            ++i;
            continue;
        }
        size_t used = 1;
        bool complete = true;
        for (; used < length; ++used) {
            if (i + used >= size) {
                complete = false;
                break;
            }
            const unsigned char next = bytes[i + used];
            const unsigned char min = used == 1 ? low : 0x80;
            const unsigned char max = used == 1 ? high : 0xBF;
            if (next < min || next > max) {
                complete = false;
                break;
            }
            code = (code << 6) | (next & 0x3F);
        }
        out += static_cast<wchar_t>(complete ? code : kReplacementCharacter);
        i += used;
    }
    return out;
}
