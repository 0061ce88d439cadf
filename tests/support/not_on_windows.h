// The tests the Windows build does not run, and why; everything else runs there under Wine as on
// Linux. The Windows test program leaves out the patterns below (its main adds them to the
// filter). Not built for Windows at all: the sanitizer build (mingw-w64 has no AddressSanitizer)
// and the fuzz targets (libFuzzer needs clang).
#pragma once

struct NotOnWindows {
    const char* pattern;  // a GoogleTest filter pattern
    const char* reason;
};

inline constexpr const char* kNeedsPython =
    "the trace is checked by tools/check_trace.py, and Wine has no Python to run it";

inline constexpr NotOnWindows kNotOnWindows[] = {
    {"FontResolutionTest.*",
     "fontconfig's choices (tests/platform/font_test_posix.cpp, built on Linux only)"},
    {"TextOnAnyMachineTest.*",
     "fontconfig configurations and Debian font packages (tests/app/text_any_machine_test_posix.cpp, "
     "built on Linux only)"},
    {"FbxPipeTest.*",
     "named pipes in a folder (tests/platform/fbx_reader_test_posix.cpp, built on Linux only)"},
    {"FbxImporterTest.AReaderThatFailsRefusesTheFileWithTheReasonAndItsLastLines",
     "its stand-in readers are shell scripts that kill themselves with signals"},
    {"TraceTest.SpansNestInTheirFrameAndQuittingClosesTheArray", kNeedsPython},
    {"TraceTest.FrameLimitClosesTheTraceAndLaterFramesAreLeftOut", kNeedsPython},
    {"TraceTest.SizeLimitClosesTheTraceBeforeTheFrameThatWouldPassIt", kNeedsPython},
    {"TraceTest.ChunksWrittenBeforeTheEndHoldWholeEvents", kNeedsPython},
    {"TraceRunTest.FixedFramesGiveATraceOfEveryPartOfEachFrameNested", kNeedsPython},
};
