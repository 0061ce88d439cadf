// The shared side of the system layer: the process clock (real or virtual), standard output,
// UTF-8 paths and the UTF-8 <-> wide text conversion used everywhere text leaves the program.
// What the systems do differently lives in system_posix.cpp and system_windows.cpp.
#include "platform/system.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

// The process clock. Its start is captured when the program is loaded, so the clock reads "time
// since process start".
struct ClockState {
    std::chrono::steady_clock::time_point processStart = std::chrono::steady_clock::now();  // at load
    bool virtualEnabled = false;  // the virtual clock replaces the real one
    double virtualMs = 0.0;       // the virtual clock's current value in milliseconds
};
ClockState g_clock;

// Milliseconds of the monotonic clock since load.
double RealClockMs() {
    const auto elapsed = std::chrono::steady_clock::now() - g_clock.processStart;
    return std::chrono::duration<double, std::milli>(elapsed).count();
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

void AppendWide(std::wstring& out, uint32_t code) {
    if constexpr (sizeof(wchar_t) == 2) {
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (code >> 10));
            out += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
            return;
        }
    }
    out += static_cast<wchar_t>(code);
}

// Milliseconds since start: the virtual clock when one is in use, else the monotonic clock.
double ClockMs() {
    return g_clock.virtualEnabled ? g_clock.virtualMs : RealClockMs();
}

// The same clock in whole milliseconds (a virtual clock beyond the 64-bit range stays at its top).
uint64_t GetTickCount64() {
    const double ms = ClockMs();
    if (!(ms > 0.0)) return 0;
    if (ms >= 18446744073709551616.0) return UINT64_MAX;  // 2^64: the cast would be undefined
    return static_cast<uint64_t>(ms);
}

// Switches to the virtual clock (starting where the real one stands) or back to the real one.
void UseVirtualClock(bool enabled) {
    if (enabled && !g_clock.virtualEnabled) g_clock.virtualMs = RealClockMs();
    g_clock.virtualEnabled = enabled;
}

// Moves the virtual clock forward. A clock never runs backwards, so negative or non-finite
// steps are ignored.
void AdvanceVirtualClock(double milliseconds) {
    if (!g_clock.virtualEnabled || !std::isfinite(milliseconds) || milliseconds <= 0.0) return;
    g_clock.virtualMs += milliseconds;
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

uint32_t NextCodePoint(const std::wstring& text, size_t* i) {
    const uint32_t code = static_cast<uint32_t>(text[*i]);
    *i += 1;
    if (code < 0xD800 || code > 0xDBFF || *i >= text.size()) return code;
    const uint32_t low = static_cast<uint32_t>(text[*i]);
    if (low < 0xDC00 || low > 0xDFFF) return code;
    *i += 1;
    return 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
}

// Wide (UTF-32, or UTF-16 with its surrogate pairs) to UTF-8; unpaired surrogates and values beyond
// U+10FFFF become U+FFFD.
std::string WideToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t code = NextCodePoint(text, &i);
        if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) code = kReplacementCharacter;
        AppendUtf8(out, code);
    }
    return out;
}

// A filesystem path from UTF-8: the char8_t form is read as UTF-8 on every system.
std::filesystem::path PathFromUtf8(const std::string& utf8Path) {
    return std::filesystem::path(std::u8string(utf8Path.begin(), utf8Path.end()));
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
        AppendWide(out, complete ? code : kReplacementCharacter);
        i += used;
    }
    return out;
}
