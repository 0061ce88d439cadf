// The frame trace: spans and counters of the current frame are kept as plain records; at the
// frame's end they are turned into trace-event text, which goes to the file a chunk at a time.
// The file is a JSON array from its first byte, so a trace cut short by a crash still opens
// (the viewers accept a missing "]"); a trace ended by its limits or by quitting is closed whole.
#include "core/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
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
    uint64_t startNs;  // the span's start or the counter's moment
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

// Appends the decimal digits of value.
void AppendNumber(std::string& out, uint64_t value) {
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) out.push_back(digits[--count]);
}

void AppendSigned(std::string& out, int64_t value) {
    if (value < 0) {
        out.push_back('-');
        AppendNumber(out, 0 - static_cast<uint64_t>(value));
    } else {
        AppendNumber(out, static_cast<uint64_t>(value));
    }
}

// Nanoseconds as microseconds with three decimals, exactly: a child's start and end written this
// way never fall outside its parent's.
void AppendMicroseconds(std::string& out, uint64_t ns) {
    AppendNumber(out, ns / 1000);
    const auto fraction = static_cast<unsigned>(ns % 1000);
    out.push_back('.');
    out.push_back(static_cast<char>('0' + fraction / 100));
    out.push_back(static_cast<char>('0' + fraction / 10 % 10));
    out.push_back(static_cast<char>('0' + fraction % 10));
}

// A name as a JSON string.
void AppendName(std::string& out, const char* name) {
    out.push_back('"');
    for (const char* c = name; *c != '\0'; ++c) {
        if (*c == '"' || *c == '\\') out.push_back('\\');
        if (static_cast<unsigned char>(*c) >= 0x20) out.push_back(*c);
    }
    out.push_back('"');
}

// One event as a line of the array, led by the comma that separates it from the one before.
void AppendEvent(std::string& out, const TraceEvent& event, bool isFrame) {
    out += ",\n{\"name\":";
    AppendName(out, event.name);
    out += event.phase == 'X' ? ",\"ph\":\"X\",\"ts\":" : ",\"ph\":\"C\",\"ts\":";
    const uint64_t origin = g_trace.originNs;
    AppendMicroseconds(out, event.startNs - origin);
    if (event.phase == 'X') {
        out += ",\"dur\":";
        AppendMicroseconds(out, event.endNs - event.startNs);
        out += ",\"pid\":1,\"tid\":1";
        if (isFrame) {
            out += ",\"args\":{\"frame\":";
            AppendSigned(out, event.value);
            out += "}";
        }
        out += "}";
    } else {
        out += ",\"pid\":1,\"tid\":1,\"args\":{";
        AppendName(out, event.name);
        out += ":";
        AppendSigned(out, event.value);
        out += "}}";
    }
}

// Says that the file failed the trace, once, on standard error and in the log, and stops the
// trace; the run goes on.
void FailTrace(int error) {
    std::fclose(g_trace.file);
    g_trace.file = nullptr;
    g_traceOn = false;
    g_trace.frameOpen = false;
    g_trace.pending.clear();
    const std::string text = "trace file " + g_trace.path + ": cannot be written" +
                             (error != 0 ? " (" + std::string(std::strerror(error)) + ")" : "") +
                             "; the trace stops";
    std::fprintf(stderr, "brenlow: %s\n", text.c_str());
    LogMessage(Utf8ToWide(text) + L"\n", kConsoleError, true);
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

uint64_t NowNs() {
    return MonotonicNanoseconds();
}

}  // namespace

bool TraceOpen(const std::string& path, uint64_t maxFrames, uint64_t maxBytes, std::string* error) {
    TraceClose();
    errno = 0;
    std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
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
    if (!closed) {
        const std::string text = "trace file " + g_trace.path + ": cannot be written (" +
                                 std::string(std::strerror(error)) + "); the trace stops";
        std::fprintf(stderr, "brenlow: %s\n", text.c_str());
        LogMessage(Utf8ToWide(text) + L"\n", kConsoleError, true);
    }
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
    g_trace.events.push_back({name, NowNs(), 0, value, 'C'});
}
