// Command-line options for testing and demos. With no option the program runs as a player
// would start it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AutomationOptions {
    int64_t frames = -1;         // quit after this many frames; -1 runs until quit
    double fixedDt = -1.0;       // seconds per frame instead of the clock; negative: the clock
    std::string recordPath;      // write the run's input messages here
    std::string replayPath;      // feed input messages from here
    std::vector<uint64_t> screenshotAt;  // frame numbers after which the back buffer is saved
    std::string screenshotDir = ".";
    bool any = false;            // some option was given
};

extern AutomationOptions g_automation;
