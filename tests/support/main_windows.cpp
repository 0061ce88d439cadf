// The Windows test program's main: GoogleTest's, with the tests of not_on_windows.h left out
// (added to whatever filter the command line gives), each with its reason said at the start of a
// run or a listing of every test.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/not_on_windows.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::string filter = GTEST_FLAG_GET(filter);
    const bool everyTest = filter == "*";
    // A filter is "positive patterns", then optionally '-' and the patterns to leave out.
    filter += filter.find('-') == std::string::npos ? "-" : ":";
    for (const NotOnWindows& left : kNotOnWindows) {
        filter += std::string(left.pattern) + ":";
        if (everyTest) std::printf("not run on Windows: %s (%s)\n", left.pattern, left.reason);
    }
    filter.pop_back();
    GTEST_FLAG_SET(filter, filter);
    return RUN_ALL_TESTS();
}
