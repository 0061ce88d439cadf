// The frame trace: spans and counters of the current frame are kept as plain records; at the
// frame's end they are turned into trace-event text, which goes to the file a chunk at a time.
// The file is a JSON array from its first byte, so a trace cut short by a crash still opens
// (the viewers accept a missing "]"); a trace ended by its limits or by quitting is closed whole.
#include "core/trace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/log.h"
#include "platform/system.h"

bool g_traceOn = false;

namespace {

constexpr char kTraceHeader[] =
    "[\n{\"name\":\"process_name\",\"ph\":\"M\",\"pid\":1,\"tid\":1,\"args\":{\"name\":\"brenlow\"}},\n"
    "{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":1,\"tid\":1,\"args\":{\"name\":\"main loop\"}}";
constexpr char kTraceEnd[] = "\n]\n";

// One span or counter of the current frame.
struct TraceEvent {
    const char* name;
    uint64_t startNs;  // the span's start; for a counter, the frame's end
    uint64_t endNs;    // the span's end; 0 while open or for a counter
    int64_t value;     // the counter's value, or the frame number of the frame's span
    char phase;        // 'X' span, 'C' counter
};

// The one trace of the run.
struct Trace {
    std::FILE* file = nullptr;
    std::string path;
    uint64_t maxFrames = 0, maxBytes = 0;
    uint64_t originNs = 0;           // the trace's time 0
    uint64_t framesDone = 0;         // frames handed to the text so far
    uint64_t bytesWritten = 0;       // bytes the file holds
    bool frameOpen = false;          // between TraceBeginFrame and TraceEndFrame
    std::vector<TraceEvent> events;  // the current frame's, its own span first
    std::string pending;             // text not yet written
};
Trace g_trace;

// Longest name kept, in bytes of its quoted text with the opening quote; a longer one is cut
// before the first character that would pass it (never inside a UTF-8 character or an escape).
constexpr size_t kNameBytes = 120;
constexpr size_t kQuotedNameBytes = kNameBytes + 1;  // and the closing quote

// The names seen so far as JSON strings, by their address: each literal is escaped once.
struct QuotedName {
    const char* name = nullptr;
    uint8_t length = 0;
    char text[kQuotedNameBytes];
};
QuotedName g_quotedNames[128];

// Bytes of the UTF-8 character a byte leads (1 for ASCII and for a byte that leads none).
size_t Utf8CharacterBytes(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// Writes name into entry as a JSON string: control characters are dropped, quotes and backslashes
// escaped, and the text cut at a whole character when it would pass kNameBytes.
void QuoteName(const char* name, QuotedName& entry) {
    size_t length = 0;
    entry.text[length++] = '"';
    for (const char* c = name; *c != '\0';) {
        const auto lead = static_cast<unsigned char>(*c);
        if (lead < 0x20) {
            ++c;
            continue;
        }
        size_t bytes = 1;
        while (bytes < Utf8CharacterBytes(lead) && c[bytes] != '\0') ++bytes;
        const size_t escape = lead == '"' || lead == '\\' ? 1 : 0;
        if (length + escape + bytes > kNameBytes) break;
        if (escape != 0) entry.text[length++] = '\\';
        std::memcpy(entry.text + length, c, bytes);
        length += bytes;
        c += bytes;
    }
    entry.text[length++] = '"';
    entry.length = static_cast<uint8_t>(length);
    entry.name = name;
}

// The name's JSON string, escaped the first time the name is seen; a table that is full gives
// "(...)" for any new name.
const QuotedName& Quoted(const char* name) {
    size_t slot = (reinterpret_cast<uintptr_t>(name) >> 3) % std::size(g_quotedNames);
    for (size_t probe = 0; probe < std::size(g_quotedNames); ++probe) {
        QuotedName& entry = g_quotedNames[slot];
        if (entry.name == name) return entry;
        if (entry.name == nullptr) {
            QuoteName(name, entry);
            return entry;
        }
        slot = (slot + 1) % std::size(g_quotedNames);
    }
    static const QuotedName kTooMany = {nullptr, 7, "\"(...)\""};
    return kTooMany;
}

// Appends an event's parts to the text bound for the file; the string grows as it needs, so no
// name or number can write past the end of a buffer.
struct LineWriter {
    std::string& out;
    void Text(const char* text, size_t length) { out.append(text, length); }
    template <size_t N>
    void Literal(const char (&text)[N]) {
        Text(text, N - 1);
    }
    void Number(uint64_t value) {
        char digits[20];  // the most a 64-bit value has
        size_t count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        std::reverse(digits, digits + count);
        Text(digits, count);
    }
    void Signed(int64_t value) {
        if (value < 0) {
            out.push_back('-');
            Number(0 - static_cast<uint64_t>(value));
        } else {
            Number(static_cast<uint64_t>(value));
        }
    }
    // Nanoseconds as microseconds with three decimals, exactly: a child's start and end written
    // this way never fall outside its parent's.
    void Microseconds(uint64_t ns) {
        Number(ns / 1000);
        const auto fraction = static_cast<unsigned>(ns % 1000);
        const char decimals[4] = {'.', static_cast<char>('0' + fraction / 100),
                                  static_cast<char>('0' + fraction / 10 % 10), static_cast<char>('0' + fraction % 10)};
        Text(decimals, sizeof decimals);
    }
};

// One event as a line of the array, led by the comma that separates it from the one before.
void AppendEvent(std::string& out, const TraceEvent& event, bool isFrame) {
    LineWriter write{out};
    const QuotedName& name = Quoted(event.name);
    write.Literal(",\n{\"name\":");
    write.Text(name.text, name.length);
    if (event.phase == 'X') {
        write.Literal(",\"ph\":\"X\",\"ts\":");
        write.Microseconds(event.startNs - g_trace.originNs);
        write.Literal(",\"dur\":");
        write.Microseconds(event.endNs - event.startNs);
        write.Literal(",\"pid\":1,\"tid\":1");
        if (isFrame) {
            write.Literal(",\"args\":{\"frame\":");
            write.Signed(event.value);
            write.Literal("}");
        }
        write.Literal("}");
    } else {
        write.Literal(",\"ph\":\"C\",\"ts\":");
        write.Microseconds(event.startNs - g_trace.originNs);
        write.Literal(",\"pid\":1,\"tid\":1,\"args\":{");
        write.Text(name.text, name.length);
        write.Literal(":");
        write.Signed(event.value);
        write.Literal("}}");
    }
}

// Says that the file failed the trace, on standard error and in the log.
void SayTraceFailed(int error) {
    const std::string text = "trace file " + g_trace.path + ": cannot be written" +
                             (error != 0 ? " (" + std::string(std::strerror(error)) + ")" : "") +
                             "; the trace stops";
    std::fprintf(stderr, "brenlow: %s\n", text.c_str());
    LogMessage(Utf8ToWide(text) + L"\n", kConsoleError, true);
}

// Stops the trace after a failed write and says so, once; the run goes on.
void FailTrace(int error) {
    std::fclose(g_trace.file);
    g_trace.file = nullptr;
    g_traceOn = false;
    g_trace.frameOpen = false;
    g_trace.pending.clear();
    SayTraceFailed(error);
}

// Writes the pending text; false (the trace failed and stopped) when the file took less.
bool WritePending() {
    if (g_trace.pending.empty()) return true;
    errno = 0;
    const size_t written = std::fwrite(g_trace.pending.data(), 1, g_trace.pending.size(), g_trace.file);
    if (written != g_trace.pending.size() || std::fflush(g_trace.file) != 0) {
        FailTrace(errno);
        return false;
    }
    g_trace.bytesWritten += written;
    g_trace.pending.clear();
    return true;
}

// The monotonic clock in nanoseconds.
uint64_t NowNs() {
    return MonotonicNanoseconds();
}

}  // namespace

bool TraceOpen(const std::string& path, uint64_t maxFrames, uint64_t maxBytes, std::string* error) {
    TraceClose();
    errno = 0;
    std::FILE* file = path.empty() ? nullptr : OpenFile(path, "wb");
    if (file == nullptr) {
        const int reason = errno;
        *error = "trace file " + path + ": cannot be written" +
                 (reason != 0 ? " (" + std::string(std::strerror(reason)) + ")" : "");
        return false;
    }
    // The text goes out in chunks of our own; the stream adds no buffer of its own.
    std::setvbuf(file, nullptr, _IONBF, 0);
    g_trace.file = file;
    g_trace.path = path;
    g_trace.maxFrames = maxFrames;
    g_trace.maxBytes = maxBytes;
    g_trace.framesDone = 0;
    g_trace.bytesWritten = 0;
    g_trace.frameOpen = false;
    g_trace.events.clear();
    g_trace.events.reserve(256);
    g_trace.pending.clear();
    g_trace.pending.reserve(kTraceChunkBytes + 16384);
    g_trace.pending = kTraceHeader;
    g_trace.originNs = NowNs();
    g_traceOn = true;
    return true;
}

void TraceClose() {
    if (g_trace.file == nullptr) return;
    // A frame still open is left out: its spans are not all ended.
    g_trace.frameOpen = false;
    g_trace.pending += kTraceEnd;
    if (!WritePending()) return;
    const bool closed = std::fclose(g_trace.file) == 0;
    const int error = errno;
    g_trace.file = nullptr;
    g_traceOn = false;
    if (!closed) SayTraceFailed(error);
}

uint64_t TraceFramesDone() {
    return g_trace.framesDone;
}

uint64_t TraceBytes() {
    return g_trace.bytesWritten + g_trace.pending.size();
}

void TraceRecordFrameBegin(uint64_t frame) {
    g_trace.events.clear();
    g_trace.events.push_back({"frame", NowNs(), 0, static_cast<int64_t>(frame), 'X'});
    g_trace.frameOpen = true;
}

// The frame's events become text; the frame is left out, and the trace closed, when its text
// would take the file past the size limit. The frame limit closes the trace after its last frame.
void TraceRecordFrameEnd() {
    if (!g_trace.frameOpen) return;
    g_trace.frameOpen = false;
    const uint64_t now = NowNs();
    g_trace.events[0].endNs = now;
    std::string& text = g_trace.pending;
    const size_t before = text.size();
    for (size_t i = 0; i < g_trace.events.size(); ++i) {
        TraceEvent& event = g_trace.events[i];
        if (event.phase == 'C') event.startNs = now;
        if (event.phase == 'X' && event.endNs == 0) event.endNs = now;  // left open: ends with the frame
        AppendEvent(text, event, i == 0);
    }
    if (g_trace.bytesWritten + text.size() + sizeof(kTraceEnd) - 1 > g_trace.maxBytes) {
        text.resize(before);
        const std::string note = "trace file " + g_trace.path + ": size limit of " +
                                 std::to_string(g_trace.maxBytes) + " bytes reached after " +
                                 std::to_string(g_trace.framesDone) + " frames; the trace is closed";
        std::fprintf(stderr, "brenlow: %s\n", note.c_str());
        TraceClose();
        return;
    }
    ++g_trace.framesDone;
    if (g_trace.framesDone >= g_trace.maxFrames) {
        TraceClose();
        return;
    }
    if (text.size() >= kTraceChunkBytes) WritePending();
}

int32_t TraceRecordSpanBegin(const char* name) {
    if (!g_trace.frameOpen) return -1;
    g_trace.events.push_back({name, NowNs(), 0, 0, 'X'});
    return static_cast<int32_t>(g_trace.events.size() - 1);
}

void TraceRecordSpanEnd(int32_t span) {
    const auto index = static_cast<size_t>(span);
    if (!g_trace.frameOpen || index >= g_trace.events.size()) return;
    TraceEvent& event = g_trace.events[index];
    if (event.phase == 'X' && event.endNs == 0) event.endNs = NowNs();
}

void TraceRecordCounter(const char* name, int64_t value) {
    if (!g_trace.frameOpen) return;
    g_trace.events.push_back({name, 0, 0, value, 'C'});
}
