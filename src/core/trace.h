// The frame trace (--trace FILE): named spans and counters of each frame, kept in memory for the
// frame and written in chunks as a JSON array of trace events, which chrome://tracing and
// Perfetto open. While no trace is recorded every call below costs one test of g_traceOn.
#pragma once

#include <cstdint>
#include <string>

constexpr uint64_t kTraceDefaultFrames = 600;
constexpr uint64_t kTraceMaxFrames = 1000000;
constexpr uint64_t kTraceDefaultBytes = 64ull << 20;  // 64 MiB
constexpr uint64_t kTraceChunkBytes = 64ull << 10;    // written to the file this much at a time

extern bool g_traceOn;  // a trace is being recorded

// Creates (or empties) the file at path and starts a trace of at most maxFrames frames and
// maxBytes bytes of file. False, with *error saying why, when the file cannot be opened; a
// trace already open is closed first.
bool TraceOpen(const std::string& path, uint64_t maxFrames, uint64_t maxBytes, std::string* error);
// Writes what is left, ends the array and closes the file; nothing when no trace is open.
void TraceClose();
// Frames traced so far and bytes the file holds or is about to (for tests and the statistics).
uint64_t TraceFramesDone();
uint64_t TraceBytes();

// The recording calls; use the inline forms below, which test g_traceOn first.
void TraceRecordFrameBegin(uint64_t frame);
void TraceRecordFrameEnd();
int32_t TraceRecordSpanBegin(const char* name);
void TraceRecordSpanEnd(int32_t span);
void TraceRecordCounter(const char* name, int64_t value);

// Opens the frame's span. Spans and counters recorded until TraceEndFrame belong to it.
inline void TraceBeginFrame(uint64_t frame) {
    if (g_traceOn) TraceRecordFrameBegin(frame);
}
// Closes the frame's span and hands the frame to the file; the trace closes itself here when
// its frame or size limit is reached, or says on standard error that the file could not be written.
inline void TraceEndFrame() {
    if (g_traceOn) TraceRecordFrameEnd();
}
// A span opened by hand, for the ones that begin and end in different functions; the handle
// is -1 when no trace is recorded, and ending -1 does nothing.
inline int32_t TraceBeginSpan(const char* name) {
    return g_traceOn ? TraceRecordSpanBegin(name) : -1;
}
inline void TraceEndSpan(int32_t span) {
    if (span >= 0) TraceRecordSpanEnd(span);
}
// A counter's value for the frame, shown at the frame's end; name must live for the whole run (a
// literal).
inline void TraceCounter(const char* name, int64_t value) {
    if (g_traceOn) TraceRecordCounter(name, value);
}

// A span for the lifetime of a scope; name must live for the whole run (a literal). Spans of one
// scope inside another nest in the trace the same way.
class TraceSpan {
public:
    explicit TraceSpan(const char* name) : span_(TraceBeginSpan(name)) {}
    ~TraceSpan() { TraceEndSpan(span_); }
    TraceSpan(const TraceSpan&) = delete;
    TraceSpan& operator=(const TraceSpan&) = delete;

private:
    int32_t span_;
};
