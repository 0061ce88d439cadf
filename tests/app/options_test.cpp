// The command-line options: every option read with its value in both forms, and each kind of bad
// command line refused with the option it names, numbers that would wrap round into range included.
#include "app/options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Runs ParseAutomationOptions on made-up command lines and checks its result, the options it fills
// in and its error text. Both tests go through this helper, which puts a program name at argv[0]
// and passes pointers into its own copies of the arguments, so the parser gets writable strings
// that live until it returns. The accepting test also parses into an already filled structure; the
// refusing one ends with the largest values that pass.
OptionsResult Parse(std::vector<std::string> args, AutomationOptions* options, std::string* error) {
    std::string name = "brenlow";
    std::vector<char*> argv = {name.data()};
    // The loop variable must be a reference: a copy would leave argv pointing at destroyed
    // strings.
    for (std::string& arg : args) argv.push_back(arg.data());
    return ParseAutomationOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(AutomationOptions, AcceptsEveryOption) {
    AutomationOptions options;
    std::string error;
    ASSERT_EQ(Parse({"--frames", "12", "--fixed-dt=0.016", "--record", "out.txt", "--replay", "in.txt",
                     "--screenshot-at", "3,10,20", "--screenshot-dir", "shots", "--replay-loop", "40",
                     "--report=2000", "--trace", "t.json", "--trace-frames", "761"},
                    &options, &error),
              OptionsResult::kRun)
        << error;
    EXPECT_EQ(options.frames, 12);
    EXPECT_DOUBLE_EQ(options.fixedDt, 0.016);
    EXPECT_EQ(options.recordPath, "out.txt");
    EXPECT_EQ(options.replayPath, "in.txt");
    EXPECT_EQ(options.screenshotAt, (std::vector<uint64_t>{3, 10, 20}));
    EXPECT_EQ(options.screenshotDir, "shots");
    EXPECT_EQ(options.replayLoop, 40u);
    EXPECT_EQ(options.reportFrom, 2000u);
    EXPECT_EQ(options.tracePath, "t.json");
    EXPECT_EQ(options.traceFrames, 761u);
    EXPECT_TRUE(options.any);

    // The options still hold the first parse's values, so this shows that the parser puts the
    // defaults back: frames goes from 12 to -1 and traceFrames from 761 to 600.
    ASSERT_EQ(Parse({}, &options, &error), OptionsResult::kRun);
    EXPECT_FALSE(options.any);
    EXPECT_EQ(options.frames, -1);
    EXPECT_EQ(options.replayLoop, 0u);
    EXPECT_EQ(options.reportFrom, 0u);
    EXPECT_EQ(options.tracePath, "");
    EXPECT_EQ(options.traceFrames, 600u);
    // Help is reported even after a valid option that would otherwise give kRun.
    EXPECT_EQ(Parse({"--frames", "2", "--help"}, &options, &error), OptionsResult::kHelp);
}

TEST(AutomationOptions, RefusesUnknownOrMalformedOptions) {
    // The option at fault stands first in each row, because the loop looks for args[0] in the
    // error. A bad --replay-loop or --trace-frames value comes with the partner option it needs,
    // so only the value can cause the refusal. Taken modulo 2^64, 18446744073709551617 would
    // become 1 and 23058430092136939510 would fit a positive int64.
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},
        {"frames"},
        {"--frames"},
        {"--frames", "0"},
        {"--frames", "-3"},
        {"--frames", "1x"},
        {"--frames", "0x10"},
        {"--fixed-dt", "0"},
        {"--fixed-dt", "x"},
        {"--fixed-dt", "inf"},
        {"--fixed-dt", "-1"},
        {"--record", ""},
        {"--screenshot-at", "1,,2"},
        {"--screenshot-at", "1,"},
        {"--screenshot-at", "a"},
        {"--help=yes"},
        {"--replay-loop", "0", "--replay", "in.txt"},
        {"--replay-loop", "x", "--replay", "in.txt"},
        {"--replay-loop", "-5", "--replay", "in.txt"},
        {"--replay-loop", "5"},  // a loop needs a replay
        {"--report", "0"},
        {"--report", "1.5"},
        {"--report"},
        // Out of range, including numbers that would wrap round into range.
        {"--frames", "23058430092136939510"},
        {"--frames", "9223372036854775808"},
        {"--frames", "0X10"},
        {"--screenshot-at", "1,18446744073709551617"},
        {"--fixed-dt", "nan"},
        {"--fixed-dt", "1e16"},
        {"--fixed-dt", "3600.001"},
        {"--fixed-dt", "1e-400"},
        {"--trace", ""},
        {"--trace"},
        {"--trace-frames", "0", "--trace", "t.json"},
        {"--trace-frames", "1000001", "--trace", "t.json"},
        {"--trace-frames", "ten", "--trace", "t.json"},
        {"--trace-frames", "5"},  // a frame limit needs a trace
    };
    for (const auto& args : bad) {
        AutomationOptions options;
        std::string error;
        EXPECT_EQ(Parse(args, &options, &error), OptionsResult::kError) << args[0] << " " << args.back();
        // Cuts "--help=yes" to "--help"; without an '=', find returns npos and substr keeps the
        // whole argument.
        const std::string option = args[0].substr(0, args[0].find('='));
        EXPECT_NE(error.find(option), std::string::npos) << error;
    }

    // The limits themselves pass: 3600 where 3600.001 was refused, 1000000 where 1000001 was, and
    // INT64_MAX where one more was.
    AutomationOptions options;
    std::string error;
    ASSERT_EQ(Parse({"--frames", "9223372036854775807", "--fixed-dt", "3600", "--screenshot-at",
                     "9223372036854775807", "--trace-frames", "1000000", "--trace", "t.json"},
                    &options, &error),
              OptionsResult::kRun)
        << error;
    EXPECT_EQ(options.frames, INT64_MAX);
    EXPECT_EQ(options.fixedDt, 3600.0);
    EXPECT_EQ(options.traceFrames, 1000000u);
}

}  // namespace
