// Clocks, /proc figures, paths, standard output, the UTF-8 <-> wide conversion and the reading of
// one code point (a UTF-16 surrogate pair joined) from wide text.
#include "platform/system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

TEST(ProcessClockTest, VirtualClockStartsAtRealTimeAndMovesOnlyWhenAdvanced) {
    const double before = ClockMs();
    UseVirtualClock(true);
    const double start = ClockMs();
    EXPECT_GE(start, before);
    EXPECT_EQ(ClockMs(), start);  // stands still however long the test takes

    AdvanceVirtualClock(16.5);
    EXPECT_DOUBLE_EQ(ClockMs(), start + 16.5);
    EXPECT_EQ(GetTickCount64(), static_cast<uint64_t>(start + 16.5));
    AdvanceVirtualClock(-100.0);  // a clock never runs backwards
    AdvanceVirtualClock(std::nan(""));
    EXPECT_DOUBLE_EQ(ClockMs(), start + 16.5);

    UseVirtualClock(false);
    EXPECT_GE(ClockMs(), before);
    EXPECT_LT(ClockMs(), 24.0 * 3600.0 * 1000.0);  // measured from process start, not the epoch
}

TEST(SystemFiguresTest, CpuTimesArePlausibleAndKernelIncludesIdle) {
    uint64_t idle = 0, kernel = 0, user = 0;
    ASSERT_TRUE(GetSystemTimes(&idle, &kernel, &user));
    EXPECT_GT(kernel, 0u);
    EXPECT_GE(kernel, idle);
    uint64_t idle2 = 0, kernel2 = 0, user2 = 0;
    ASSERT_TRUE(GetSystemTimes(&idle2, &kernel2, &user2));
    EXPECT_GE(kernel2, kernel);
    EXPECT_GE(user2, user);

    volatile uint64_t sink = 0;
    for (uint64_t i = 0; i < 50'000'000; ++i) sink = sink + i;
    uint64_t processKernel = 0, processUser = 0;
    ASSERT_TRUE(GetProcessTimes(&processKernel, &processUser));
    EXPECT_GT(processKernel + processUser, 0u);
    EXPECT_LT(processUser, 36'000'000'000ull);  // under an hour, in 100 ns units
}

TEST(SystemFiguresTest, WorkingSetGrowsWhenMemoryIsTouched) {
    const uint64_t total = GetTotalPhysicalMemory();
    // Each block is mapped before the first reading and touched between the two, so only the
    // touching lies between them. Other threads of a shared test process (the GL driver's) may
    // still free memory at the same moment, so a shrink gets two more tries with fresh blocks.
    constexpr size_t kBlock = 64u << 20;
    std::vector<std::unique_ptr<char[]>> blocks;
    uint64_t before = 0, after = 0;
    for (int attempt = 0; attempt < 3 && after < before + kBlock / 2; ++attempt) {
        blocks.emplace_back(new char[kBlock]);
        before = GetWorkingSetBytes();
        std::memset(blocks.back().get(), 1, kBlock);
        after = GetWorkingSetBytes();
        ASSERT_EQ(blocks.back()[kBlock - 1], 1);
    }
    EXPECT_GT(before, 1u << 20);
    EXPECT_LT(before, total);
    EXPECT_GE(after, before + kBlock / 2);
}

TEST(ExecutablePathTest, ExecutableDirectoryIsWhereTheTestsRun) {
    const std::filesystem::path expected = std::filesystem::path(BRENLOW_EXECUTABLE).parent_path();
    const std::wstring directory = GetExecutableDirectory();
    ASSERT_FALSE(directory.empty());
    EXPECT_NE(directory.back(), L'/');
    EXPECT_EQ(std::filesystem::weakly_canonical(WideToUtf8(directory)),
              std::filesystem::weakly_canonical(expected));
}

TEST(StandardOutputTest, WritesUtf8Unchanged) {
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(WriteStandardOutput("Entering main loop... \xC3\xA9\n"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Entering main loop... \xC3\xA9\n");
}

TEST(Utf8ConversionTest, RoundTripsEveryPlane) {
    const std::wstring texts[] = {L"",         L"spawn cube 3",    L"caf\u00E9",
                                  L"\u20AC 5", L"\U0001F600 wolf", std::wstring(1, L'\0') + L"x"};
    for (const std::wstring& text : texts) EXPECT_EQ(Utf8ToWide(WideToUtf8(text)), text);
    EXPECT_EQ(WideToUtf8(L"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(Utf8ConversionTest, IllFormedInputBecomesReplacementCharacters) {
    struct Case {
        const char* what;
        std::string utf8;
        std::wstring wide;
    };
    const Case cases[] = {
        {"stray continuation", "a\x80z", L"a\uFFFDz"},
        {"invalid byte",
         "a\xFF"
         "b",
         L"a\uFFFDb"},
        {"truncated at end", "ab\xE2\x82", L"ab\uFFFD"},
        {"truncated before ASCII", "\xE2\x82x", L"\uFFFDx"},
        {"overlong slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
        {"overlong three-byte", "\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"largest code point", "\xF4\x8F\xBF\xBF", L"\U0010FFFF"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.what;
}

TEST(Utf8ConversionTest, UnencodableWideValuesBecomeReplacementCharacters) {
    const std::string replacement = "\xEF\xBF\xBD";
    EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), replacement);
    if constexpr (sizeof(wchar_t) == 4) {
        EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), replacement);
    }
    // A UTF-16 pair that slipped into a wide string still means its one code point.
    EXPECT_EQ(WideToUtf8(std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)}),
              "\xF0\x9F\x98\x80");
    // A lone half takes only its own place: the character after it stays.
    EXPECT_EQ(WideToUtf8(std::wstring{static_cast<wchar_t>(0xD83D), L'x', static_cast<wchar_t>(0xDE00)}),
              replacement + "x" + replacement);
}

// Wide text from UTF-16 code units, spelled as values so that the cases read the same whatever
// the width of wchar_t (32 bits here, 16 on Windows).
std::wstring Units(std::initializer_list<uint32_t> units) {
    std::wstring text;
    for (uint32_t unit : units) text += static_cast<wchar_t>(unit);
    return text;
}

TEST(NextCodePointTest, JoinsSurrogatePairsAndPassesLoneHalvesThrough) {
    struct Case {
        const char* what;
        std::wstring text;
        size_t start;
        uint32_t code;  // the code point read at start
        size_t next;    // where the reading leaves the index
    };
    const Case cases[] = {
        {"plain character", Units({'a', 0xE9}), 1, 0xE9, 2},
        {"pair", Units({0xD83D, 0xDE00}), 0, 0x1F600, 2},
        {"pair between characters", Units({'a', 0xD83D, 0xDE00, 'b'}), 1, 0x1F600, 3},
        {"lowest pair", Units({0xD800, 0xDC00}), 0, 0x10000, 2},
        {"highest pair", Units({0xDBFF, 0xDFFF}), 0, 0x10FFFF, 2},
        {"lone high before a character", Units({0xD83D, 'x'}), 0, 0xD83D, 1},
        {"lone high before another high", Units({0xD83D, 0xD83D, 0xDE00}), 0, 0xD83D, 1},
        {"lone high at the end of the text", Units({'a', 0xD83D}), 1, 0xD83D, 2},
        {"lone low", Units({0xDE00, 'x'}), 0, 0xDE00, 1},
        {"low before high is no pair", Units({0xDE00, 0xD83D}), 0, 0xDE00, 1},
        {"two lows are no pair", Units({0xDE00, 0xDE00}), 0, 0xDE00, 1},
        {"last character", Units({'a', 'z'}), 1, 'z', 2},
    };
    for (const Case& c : cases) {
        size_t i = c.start;
        EXPECT_EQ(NextCodePoint(c.text, &i), c.code) << c.what;
        EXPECT_EQ(i, c.next) << c.what;
    }
}

}  // namespace
