// The frame trace's recorder: spans nest inside their frame, counters go with it, the frame and
// size limits close the file as valid JSON, a trace not yet closed holds whole events, an
// over-long name is cut at a whole character, and a file that fails says so once and stops only
// the trace. tools/check_trace.py validates the JSON; the cases here read only names and values.
#include "core/trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/scratch_dir.h"
#include "support/test_platform.h"

namespace {

namespace fs = std::filesystem;

// The checker's exit code for the file, with the given options.
int CheckTrace(const fs::path& file, std::vector<std::string> options) {
    ChildProgram checker;  // what it says is discarded
    checker.program = "python3";
    checker.arguments = {std::string(BRENLOW_SOURCE_DIR) + "/tools/check_trace.py", file.string()};
    checker.arguments.insert(checker.arguments.end(), options.begin(), options.end());
    return RunChildProgram(checker).exitCode;
}

// Reads the JSON string that starts at text[*at] (a quote), unescaped; *at ends past its closing
// quote. The writer escapes only quotes and backslashes.
std::string ReadJsonString(const std::string& text, size_t* at) {
    std::string value;
    size_t i = *at + 1;
    for (; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        value += text[i];
    }
    *at = i + 1;
    return value;
}

// Every event's name, in file order (the metadata's among them).
std::vector<std::string> EventNames(const std::string& text) {
    std::vector<std::string> names;
    const std::string key = "{\"name\":";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
        at += key.size();
        names.push_back(ReadJsonString(text, &at));
    }
    return names;
}

// The events' arguments that are numbers, in file order: the frame span's frame number, a
// counter's value under its name.
struct NumberArg {
    std::string key;
    long long value;
    bool operator==(const NumberArg&) const = default;
};
std::vector<NumberArg> NumberArgs(const std::string& text) {
    std::vector<NumberArg> args;
    const std::string key = "\"args\":{";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
        at += key.size();
        const std::string name = ReadJsonString(text, &at);
        if (at + 1 < text.size() && text[at] == ':' && text[at + 1] != '"')
            args.push_back({name, std::atoll(text.c_str() + at + 1)});
    }
    return args;
}

// True when text is well-formed UTF-8 (no character cut short, no stray continuation byte).
bool IsUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t bytes = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (bytes == 0 || i + bytes > text.size()) return false;
        for (size_t k = 1; k < bytes; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += bytes;
    }
    return true;
}

// One frame as the game records it, in short: an update with a nested span, a pass, a span
// opened and closed by hand, and a counter.
void RecordFrame(uint64_t frame) {
    TraceBeginFrame(frame);
    {
        TraceSpan update("update");
        TraceSpan player("player");
    }
    const int32_t drain = TraceBeginSpan("message drain");
    TraceEndSpan(drain);
    { TraceSpan pass("world pass"); }
    TraceCounter("entities", static_cast<int64_t>(frame) * 10);
    TraceEndFrame();
}

class TraceTest : public ::testing::Test {
protected:
    void TearDown() override { TraceClose(); }
    ScratchDir dir;
    std::string error;
};

TEST_F(TraceTest, SpansNestInTheirFrameAndQuittingClosesTheArray) {
    const fs::path file = dir.path / "trace.json";
    EXPECT_EQ(TraceBeginSpan("before"), -1) << "no trace yet";
    ASSERT_TRUE(TraceOpen(file.string(), 100, kTraceDefaultBytes, &error)) << error;
    EXPECT_EQ(TraceBeginSpan("outside a frame"), -1);
    for (uint64_t frame = 1; frame <= 3; ++frame) RecordFrame(frame);
    TraceClose();
    EXPECT_FALSE(g_traceOn);

    const std::string text = dir.Read("trace.json");
    // Each frame's span with its number, then its counter with the frame's value.
    const std::vector<NumberArg> expected = {{"frame", 1},     {"entities", 10}, {"frame", 2},
                                             {"entities", 20}, {"frame", 3},     {"entities", 30}};
    EXPECT_EQ(NumberArgs(text), expected) << text;
    EXPECT_EQ(text.find("outside a frame"), std::string::npos);
    EXPECT_EQ(CheckTrace(file, {"--bare", "--frames", "3", "--require", "update", "--require", "player",
                                "--require", "world pass"}),
              0)
        << text;
}

TEST_F(TraceTest, FrameLimitClosesTheTraceAndLaterFramesAreLeftOut) {
    const fs::path file = dir.path / "trace.json";
    ASSERT_TRUE(TraceOpen(file.string(), 5, kTraceDefaultBytes, &error)) << error;
    for (uint64_t frame = 1; frame <= 8; ++frame) {
        RecordFrame(frame);
        EXPECT_EQ(g_traceOn, frame < 5) << frame;
    }
    EXPECT_EQ(TraceFramesDone(), 5u);
    EXPECT_EQ(CheckTrace(file, {"--bare", "--frames", "5"}), 0) << dir.Read("trace.json");
}

TEST_F(TraceTest, SizeLimitClosesTheTraceBeforeTheFrameThatWouldPassIt) {
    const fs::path file = dir.path / "trace.json";
    constexpr uint64_t kLimit = 4096;
    ASSERT_TRUE(TraceOpen(file.string(), kTraceMaxFrames, kLimit, &error)) << error;
    testing::internal::CaptureStderr();
    uint64_t frame = 0;
    while (g_traceOn && frame < 1000) RecordFrame(++frame);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(g_traceOn) << "still on after " << frame << " frames";
    EXPECT_LE(fs::file_size(file), kLimit);
    EXPECT_GT(fs::file_size(file), kLimit - 1024) << "closed long before the limit";
    EXPECT_NE(said.find("size limit of 4096 bytes reached"), std::string::npos) << said;
    EXPECT_EQ(CheckTrace(file, {"--bare", "--frames", std::to_string(frame - 1)}), 0)
        << dir.Read("trace.json");
}

// What a crash leaves: the chunks written so far, which end with a whole event.
TEST_F(TraceTest, ChunksWrittenBeforeTheEndHoldWholeEvents) {
    const fs::path file = dir.path / "trace.json";
    ASSERT_TRUE(TraceOpen(file.string(), kTraceMaxFrames, kTraceDefaultBytes, &error)) << error;
    uint64_t frame = 0;
    while (fs::file_size(file) == 0 && frame < 10000) RecordFrame(++frame);
    ASSERT_GT(fs::file_size(file), 0u);
    const std::string cut = dir.Read("trace.json");
    dir.Write("cut.json", cut + "\n]\n");
    EXPECT_EQ(CheckTrace(dir.path / "cut.json", {"--bare", "--frames", std::to_string(frame)}), 0);
}

// A name longer than the writer keeps is cut before a whole character or escape: the file stays
// UTF-8, the span and the counter carry the same cut name, and the counter keeps its value.
TEST_F(TraceTest, OverLongNamesAreCutAtAWholeCharacter) {
    const std::string eAcute = "\xC3\xA9", euro = "\xE2\x82\xAC", smile = "\xF0\x9F\x98\x80";
    auto repeat = [](const std::string& lead, const std::string& piece, int count) {
        std::string name = lead;
        for (int i = 0; i < count; ++i) name += piece;
        return name;
    };
    // Trace names live for the whole run (the writer keeps them by address), so these do too.
    static const std::vector<std::string>& names = *new std::vector<std::string>{
        std::string(300, 'a'),   repeat("", eAcute, 150),  repeat("a", eAcute, 150), repeat("", euro, 100),
        repeat("a", euro, 100),  repeat("ab", euro, 100),  repeat("", smile, 80),    repeat("a", smile, 80),
        repeat("ab", smile, 80), repeat("abc", smile, 80), std::string(200, '"'),    repeat("a", "\\", 200),
    };
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        const fs::path file = dir.path / ("long" + std::to_string(i) + ".json");
        ASSERT_TRUE(TraceOpen(file.string(), 100, kTraceDefaultBytes, &error)) << error;
        TraceBeginFrame(1);
        { TraceSpan span(name.c_str()); }
        TraceCounter(name.c_str(), 42);
        TraceEndFrame();
        TraceClose();

        const std::string text = dir.Read(file.filename().string());
        EXPECT_TRUE(IsUtf8(text)) << "case " << i << ": " << text;
        const std::vector<std::string> events = EventNames(text);
        ASSERT_GE(events.size(), 3u) << text;
        const std::string& cut = events[events.size() - 2];
        EXPECT_EQ(events[events.size() - 3], "frame");
        EXPECT_EQ(events.back(), cut) << "case " << i;
        EXPECT_FALSE(cut.empty()) << "case " << i;
        EXPECT_LT(cut.size(), name.size()) << "case " << i;
        EXPECT_EQ(name.compare(0, cut.size(), cut), 0) << "case " << i << ": not the name's start: " << cut;
        const std::vector<NumberArg> args = NumberArgs(text);
        ASSERT_FALSE(args.empty()) << text;
        EXPECT_EQ(args.back(), (NumberArg{cut, 42})) << "case " << i;
    }
}

TEST_F(TraceTest, FileThatFailsIsSaidOnceAndStopsOnlyTheTrace) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    ASSERT_TRUE(TraceOpen("/dev/full", kTraceMaxFrames, kTraceDefaultBytes, &error)) << error;
    testing::internal::CaptureStderr();
    uint64_t frame = 0;
    while (g_traceOn && frame < 10000) RecordFrame(++frame);
    for (uint64_t more = 0; more < 3; ++more) RecordFrame(++frame);  // nothing more is tried
    TraceClose();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(g_traceOn);
    EXPECT_EQ(said,
              "brenlow: trace file /dev/full: cannot be written (No space left on device); the trace "
              "stops\n");
}

TEST_F(TraceTest, FileThatCannotBeCreatedIsRefusedAtOnce) {
    dir.Write("file", "x");
    // Windows' C library says less of the first two.
    const bool windows = std::string(TestSystemName()) == "windows";
    const struct {
        std::string path;
        std::string reason;
    } refused[] = {
        {dir.path.string(), windows ? "Permission denied" : "Is a directory"},
        {(dir.path / "file" / "trace.json").string(),
         windows ? "No such file or directory" : "Not a directory"},
        {(dir.path / "missing" / "trace.json").string(), "No such file or directory"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(TraceOpen(c.path, 10, kTraceDefaultBytes, &error)) << c.path;
        EXPECT_EQ(error, "trace file " + c.path + ": cannot be written (" + c.reason + ")");
        EXPECT_FALSE(g_traceOn);
    }
}

}  // namespace
