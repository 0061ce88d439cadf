// The frame trace's recorder: spans nest inside their frame, counters go with it, the frame and
// size limits close the file as valid JSON, a trace not yet closed holds whole events, and a file
// that fails says so once and stops only the trace. The JSON is read by tools/check_trace.py.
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
    EXPECT_EQ(text.front(), '[');
    EXPECT_EQ(text.substr(text.size() - 3), "\n]\n");
    EXPECT_NE(text.find("\"name\":\"frame\",\"ph\":\"X\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"args\":{\"frame\":3}"), std::string::npos) << text;
    EXPECT_NE(text.find("\"name\":\"entities\",\"ph\":\"C\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"args\":{\"entities\":30}"), std::string::npos) << text;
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
    EXPECT_EQ(cut.back(), '}');
    dir.Write("cut.json", cut + "\n]\n");
    EXPECT_EQ(CheckTrace(dir.path / "cut.json", {"--bare", "--frames", std::to_string(frame)}), 0);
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
        {(dir.path / "file" / "trace.json").string(), windows ? "No such file or directory" : "Not a directory"},
        {(dir.path / "missing" / "trace.json").string(), "No such file or directory"},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(TraceOpen(c.path, 10, kTraceDefaultBytes, &error)) << c.path;
        EXPECT_EQ(error, "trace file " + c.path + ": cannot be written (" + c.reason + ")");
        EXPECT_FALSE(g_traceOn);
    }
}

}  // namespace
