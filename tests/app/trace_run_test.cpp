// Whole-program integration test of the frame trace: a few fixed frames of the real program give a
// file that parses, holds every part of each frame in its place with the three counters, and ends
// at the frame limit or at the quit while the game goes on; a trace that cannot be written refuses
// the command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/program_run.h"

namespace {

namespace fs = std::filesystem;

class TraceRunTest : public ProgramRunTest {
protected:
    // The checker's exit code for a trace of the working folder; what it says goes to checked.
    int CheckTrace(const std::string& name, const std::vector<std::string>& options) {
        ChildProgram checker;
        checker.program = "python3";
        checker.arguments = {std::string(BRENLOW_SOURCE_DIR) + "/tools/check_trace.py",
                             (work.path / name).string()};
        checker.arguments.insert(checker.arguments.end(), options.begin(), options.end());
        checker.outputFile = work.path / "checked.txt";
        checker.errorFile = work.path / "checked-errors.txt";
        const ChildProgramEnd end = RunChildProgram(checker);
        checked = work.Read("checked.txt") + work.Read("checked-errors.txt");
        return end.exitCode;
    }

    // The values of a counter in the trace's text, in order.
    std::vector<long> CounterValues(const std::string& text, const std::string& name) const {
        std::vector<long> values;
        const std::string key = "\"args\":{\"" + name + "\":";
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
            values.push_back(std::atol(text.c_str() + at + key.size()));
        return values;
    }

    std::string checked;
};

// Every frame of play in debug mode: the drain, the update with platforms, player, physics step
// (its internal steps each with their contact maps) and camera, the passes, console, overlay,
// text flush and present.
std::vector<std::string> EveryPlayingFrame(std::vector<std::string> options) {
    for (const char* part :
         {"platforms", "player", "physics step", "physics sub-step", "contact maps", "camera", "overlay"}) {
        options.push_back("--require");
        options.push_back(part);
    }
    return options;
}

TEST_F(TraceRunTest, FixedFramesGiveATraceOfEveryPartOfEachFrameNested) {
    WriteConfig(true);
    // The frame limit closes the trace; the game plays on to its own end.
    const RunResult run = Run({"--frames", "6", "--fixed-dt", "0.02", "--trace", "limited.json",
                               "--trace-frames", "4", "--report", "1"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(CheckTrace("limited.json", EveryPlayingFrame({"--frames", "4"})), 0) << checked;
    EXPECT_NE(run.out.find("report: frames 1 to 6\n"), std::string::npos) << run.out;

    const std::string text = work.Read("limited.json");
    const std::vector<long> draws = CounterValues(text, "draw calls");
    ASSERT_EQ(draws.size(), 4u) << text;
    for (const long count : draws) EXPECT_GT(count, 3) << "the boxes, the model, the ground, the grid...";
    const std::vector<long> entities = CounterValues(text, "entities");
    ASSERT_EQ(entities.size(), 4u);
    EXPECT_GE(entities[0], 8) << "the starting scene's bodies";
    ASSERT_EQ(CounterValues(text, "contact manifolds").size(), 4u);

    // Quitting closes a trace that has not reached its limit.
    const RunResult quit = Run({"--frames", "3", "--fixed-dt", "0.02", "--trace", "quit.json"});
    ASSERT_EQ(quit.exitCode, 0) << quit.err;
    EXPECT_EQ(CheckTrace("quit.json", EveryPlayingFrame({"--frames", "3"})), 0) << checked;
}

TEST_F(TraceRunTest, TraceThatCannotBeWrittenOrBadFrameCountExitsWithCode2) {
    WriteConfig(false);
    const std::string folder = work.path.string();
    const std::string belowFile = (work.path / "config.ini" / "trace.json").string();
    // Windows' C library says less of the first two.
    const bool windows = std::string(TestSystemName()) == "windows";
    const struct {
        std::vector<std::string> args;
        std::string message;
    } refused[] = {
        {{"--trace", folder},
         "brenlow: trace file " + folder + ": cannot be written (" +
             (windows ? "Permission denied" : "Is a directory") + ")"},
        {{"--trace", belowFile},
         "brenlow: trace file " + belowFile + ": cannot be written (" +
             (windows ? "No such file or directory" : "Not a directory") + ")"},
        {{"--trace", ""}, "brenlow: --trace needs a non-empty value"},
        {{"--trace", "t.json", "--trace-frames", "0"}, "brenlow: --trace-frames needs a whole number from 1"},
        {{"--trace", "t.json", "--trace-frames", "1000001"}, "brenlow: --trace-frames needs"},
        {{"--trace", "t.json", "--trace-frames", "many"}, "brenlow: --trace-frames needs"},
        {{"--trace-frames", "10"}, "brenlow: --trace-frames needs --trace"},
    };
    for (const auto& c : refused) {
        const RunResult run = Run(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.args.back();
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(bin.path / "log.txt")) << "nothing started";
    }
    EXPECT_FALSE(fs::exists(work.path / "t.json")) << "a refused command line leaves no trace file";
    EXPECT_NE(Run({"--help"}).out.find("--trace-frames N"), std::string::npos);
}

}  // namespace
