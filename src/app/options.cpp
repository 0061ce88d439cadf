// The command-line options for testing and demos: their table, their usage text, their reading,
// and the run made ready by them (replay loaded, record and trace opened, the fixed clock). With
// no option the program runs as a player would start it.
#include "app/options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/replay.h"
#include "core/frame_timer.h"
#include "core/trace.h"
#include "input/gamepad.h"
#include "platform/system.h"
#include "platform/win32.h"

AutomationOptions g_automation;

namespace {

constexpr double kMaxFixedDt = 3600.0;  // seconds; far beyond any frame, far below clock overflow

bool ApplyFrames(const std::string& value, AutomationOptions* options) {
    return ParseFrameCount(value, &options->frames);
}

// Seconds above 0 and at most kMaxFixedDt: no NaN, infinity or value whose milliseconds would
// overflow the clocks' integer readings.
bool ApplyFixedDt(const std::string& value, AutomationOptions* options) {
    if (value.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double seconds = std::strtod(value.c_str(), &end);
    if (*end != '\0' || errno != 0 || !std::isfinite(seconds) || seconds <= 0.0 || seconds > kMaxFixedDt) {
        return false;
    }
    options->fixedDt = seconds;
    return true;
}

bool ApplyRecord(const std::string& value, AutomationOptions* options) {
    options->recordPath = value;
    return !value.empty();
}

bool ApplyReplay(const std::string& value, AutomationOptions* options) {
    options->replayPath = value;
    return !value.empty();
}

bool ApplyScreenshotDir(const std::string& value, AutomationOptions* options) {
    options->screenshotDir = value;
    return !value.empty();
}

bool ApplyDumpEntities(const std::string& value, AutomationOptions* options) {
    options->dumpEntitiesPath = value;
    return !value.empty();
}

bool ApplyReplayLoop(const std::string& value, AutomationOptions* options) {
    int64_t frame = 0;
    if (!ParseFrameCount(value, &frame)) return false;
    options->replayLoop = static_cast<uint64_t>(frame);
    return true;
}

bool ApplyReport(const std::string& value, AutomationOptions* options) {
    int64_t frame = 0;
    if (!ParseFrameCount(value, &frame)) return false;
    options->reportFrom = static_cast<uint64_t>(frame);
    return true;
}

bool ApplyTrace(const std::string& value, AutomationOptions* options) {
    options->tracePath = value;
    return !value.empty();
}

bool ApplyTraceFrames(const std::string& value, AutomationOptions* options) {
    int64_t frames = 0;
    if (!ParseFrameCount(value, &frames) || static_cast<uint64_t>(frames) > kTraceMaxFrames) return false;
    options->traceFrames = static_cast<uint64_t>(frames);
    options->traceFramesGiven = true;
    return true;
}

bool ApplyScreenshotAt(const std::string& value, AutomationOptions* options) {
    options->screenshotAt.clear();
    if (value.empty() || value.back() == ',') return false;
    std::stringstream list(value);
    for (std::string item; std::getline(list, item, ',');) {
        int64_t frame = 0;
        if (!ParseFrameCount(item, &frame)) return false;
        options->screenshotAt.push_back(static_cast<uint64_t>(frame));
    }
    return true;
}

// One command-line option: its name, the argument it takes (null: none), how the argument is read
// into the options, what a bad one is told, and its line in the usage text.
struct CommandOption {
    const char* name;
    const char* argument;
    bool (*apply)(const std::string& value, AutomationOptions* options);
    const char* needs;
    const char* help;
};

constexpr CommandOption kOptions[] = {
    {"--frames", "N", ApplyFrames, "a whole number from 1 to 9223372036854775807",
     "quit after exactly N frames"},
    {"--fixed-dt", "SECONDS", ApplyFixedDt, "a number of seconds above 0 and at most 3600",
     "every frame lasts exactly SECONDS (up to 3600), so runs repeat"},
    {"--record", "FILE", ApplyRecord, "a non-empty value",
     "write every message the main loop removes, and the pads' readings, to FILE"},
    {"--replay", "FILE", ApplyReplay, "a non-empty value",
     "post the messages of FILE (as --record writes them) frame by frame; the pads read it too"},
    {"--screenshot-at", "N[,M...]", ApplyScreenshotAt,
     "frame numbers from 1 to 9223372036854775807 separated by commas",
     "save the back buffer as PNG after these frames"},
    {"--screenshot-dir", "DIR", ApplyScreenshotDir, "a non-empty value",
     "folder of the screenshots (default: the working directory)"},
    {"--dump-entities", "FILE", ApplyDumpEntities, "a non-empty value",
     "write every entity's transform to FILE when the run ends"},
    {"--replay-loop", "FRAME", ApplyReplayLoop, "a frame number from 1 to 9223372036854775807",
     "after the replay's last frame, play it again from FRAME, over and over"},
    {"--report", "WARMUP", ApplyReport, "a frame number from 1 to 9223372036854775807",
     "at the end print memory after frame WARMUP and at the end, the longest frame, any NaN transform"},
    {"--trace", "FILE", ApplyTrace, "a non-empty value",
     "write a frame trace (at most 64 MiB) to FILE for chrome://tracing or ui.perfetto.dev"},
    {"--trace-frames", "N", ApplyTraceFrames, "a whole number from 1 to 1000000",
     "the trace holds the first N frames, 1 to 1000000 (default 600); needs --trace"},
    {"--help", nullptr, nullptr, nullptr, "show this text"},
};

const CommandOption* FindOption(const std::string& name) {
    for (const CommandOption& option : kOptions) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

}  // namespace

// The usage text printed for --help and for a bad option, one line per option.
std::string AutomationUsage() {
    std::string usage =
        "Usage: brenlow [options]\n"
        "With no option the game starts as a player would start it.\n";
    for (const CommandOption& option : kOptions) {
        std::string left = std::string("  ") + option.name;
        if (option.argument != nullptr) left += std::string(" ") + option.argument;
        left.resize(std::max<size_t>(left.size() + 2, 28), ' ');
        usage += left + option.help + "\n";
    }
    return usage;
}

// Reads the command line into *options; both "--name value" and "--name=value" are taken.
OptionsResult ParseAutomationOptions(int argc, char** argv, AutomationOptions* options, std::string* error) {
    *options = AutomationOptions{};
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        bool hasValue = false;
        const size_t equals = name.find('=');
        if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            hasValue = true;
        }
        options->any = true;
        const CommandOption* option = FindOption(name);
        if (option == nullptr) {
            *error = "unknown option '" + std::string(argv[i]) + "'";
            return OptionsResult::kError;
        }
        if (option->argument == nullptr) {  // --help, the one option without an argument
            if (hasValue) {
                *error = name + " takes no value";
                return OptionsResult::kError;
            }
            return OptionsResult::kHelp;
        }
        if (!hasValue) {
            if (i + 1 >= argc) {
                *error = name + " needs a value";
                return OptionsResult::kError;
            }
            value = argv[++i];
        }
        if (!option->apply(value, options)) {
            *error = name + " needs " + option->needs + ", not '" + value + "'";
            return OptionsResult::kError;
        }
    }
    if (options->replayLoop != 0 && options->replayPath.empty()) {
        *error = "--replay-loop needs --replay";
        return OptionsResult::kError;
    }
    if (options->traceFramesGiven && options->tracePath.empty()) {
        *error = "--trace-frames needs --trace";
        return OptionsResult::kError;
    }
    return OptionsResult::kRun;
}

namespace {

// Switches the clock to a virtual one for --fixed-dt and makes every frame's dt exactly that. The
// clock is set to a whole second first, so every reading is the same from one run to the next.
void StartFixedClock() {
    UseVirtualClock(true);
    const double start = std::ceil((ClockMs() + 1.0) / 1000.0) * 1000.0;
    for (int i = 0; i < 3 && ClockMs() != start; ++i) AdvanceVirtualClock(start - ClockMs());
    SetFixedFrameTime(g_automation.fixedDt);
}

}  // namespace

// Reads the options and files the run needs; -1 to go on, else the exit code to end with at once.
int PrepareAutomation(int argc, char** argv) {
    std::string error;
    const OptionsResult result = ParseAutomationOptions(argc, argv, &g_automation, &error);
    if (result == OptionsResult::kHelp) {
        std::fputs(AutomationUsage().c_str(), stdout);
        return 0;
    }
    if (result == OptionsResult::kError) {
        std::fprintf(stderr, "brenlow: %s\n%s", error.c_str(), AutomationUsage().c_str());
        return 2;
    }
    if (!g_automation.replayPath.empty() && !LoadReplayFile(g_automation.replayPath, &error)) {
        std::fprintf(stderr, "brenlow: %s\n", error.c_str());
        return 2;
    }
    if (g_automation.replayLoop != 0 && !SetReplayLoop(g_automation.replayLoop, &error)) {
        std::fprintf(stderr, "brenlow: %s\n", error.c_str());
        return 2;
    }
    if (!g_automation.recordPath.empty() && !OpenRecordFile(g_automation.recordPath, &error)) {
        std::fprintf(stderr, "brenlow: %s\n", error.c_str());
        return 2;
    }
    // Pads are polled, not queued: their reads go through the record, or come from the replay.
    if (!g_automation.recordPath.empty() || !g_automation.replayPath.empty())
        SetPadReadingSource(ReadPadForRun);
    // Nobody is there to click a message box away on an automated run.
    if (g_automation.any) SetHeadless(true);
    if (g_automation.fixedDt > 0.0) StartFixedClock();
    // Last, so a command line refused above leaves no trace file behind.
    if (!g_automation.tracePath.empty() &&
        !TraceOpen(g_automation.tracePath, g_automation.traceFrames, kTraceDefaultBytes, &error)) {
        std::fprintf(stderr, "brenlow: %s\n", error.c_str());
        return 2;
    }
    return -1;
}
