// Command-line options for testing and demos. With no option the program runs as a player would
// start it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/trace.h"

struct AutomationOptions {
    int64_t frames = -1;                 // quit after this many frames; -1 runs until quit
    double fixedDt = -1.0;               // seconds per frame instead of the clock; negative: the clock
    std::string recordPath;              // write the run's input messages here
    std::string replayPath;              // feed input messages from here
    std::vector<uint64_t> screenshotAt;  // frame numbers after which the back buffer is saved
    std::string screenshotDir = ".";
    std::string dumpEntitiesPath;  // write every entity's transform here when the run ends
    uint64_t replayLoop = 0;       // after the replay's last frame, go on from this frame; 0: no loop
    uint64_t reportFrom = 0;       // print the run report with this frame as the end of warm-up; 0: none
    std::string tracePath;         // write the frame trace here; empty: no trace
    uint64_t traceFrames = kTraceDefaultFrames;  // frames the trace holds at most
    bool traceFramesGiven = false;
    bool any = false;  // some option was given
};

extern AutomationOptions g_automation;

enum class OptionsResult { kRun, kHelp, kError };

// Reads the command line into *options. On kError, *error says what was wrong.
OptionsResult ParseAutomationOptions(int argc, char** argv, AutomationOptions* options, std::string* error);
// The usage text printed for --help and for a bad option.
std::string AutomationUsage();
// Reads the command line into g_automation and makes the run ready by it: the replay loaded, the
// record and trace files opened, the pads' source and the fixed clock set. -1 to go on, else the
// exit code to end with at once (0 after --help, 2 after a refusal told on standard error).
int PrepareAutomation(int argc, char** argv);
