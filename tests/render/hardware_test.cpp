// Hardware enumeration: the refresh-rate lines and globals for the display modes of the
// desktop's size, and the failure report when there is no window to ask.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/log_capture.h"
#include "platform/display.h"
#include "render/device.h"
#include "render/render_fixture.h"

namespace {

// Feeds EnumerateHardware a substitute list of display modes and checks two results: the
// refresh-rate lines in the captured log and the last match left in g_refreshNumerator and
// g_refreshDenominator. The fixture zeroes those globals before a case and withdraws the list
// after it. Two plain tests then call the function without such a list: one checks the adapter and
// memory text, the other the error report and return code when g_mainWindow is null.
struct RefreshCase {
    const char* name;
    std::vector<DisplayMode> modes;  // the desktop-size entries use the desktop's size
    const wchar_t* logged;           // what follows "MB / "
    uint32_t numerator, denominator;
};

// Test names and failure output show the case by its name.
void PrintTo(const RefreshCase& c, std::ostream* os) {
    *os << c.name;
}

}  // namespace

class EnumerateHardwareTest : public ::testing::TestWithParam<RefreshCase> {
protected:
    void SetUp() override {
        if (!TestWindow()) GTEST_SKIP() << "no video driver for a window here";
        g_mainWindow = TestWindow();
        // Zeroed so that a case without a match, which expects 0 and 0, proves nothing was written
        // instead of reading an earlier case's rate.
        g_refreshNumerator = 0;
        g_refreshDenominator = 0;
    }
    // Runs even when an ASSERT ended the body early or SetUp skipped. The list handed over is a
    // local of the test body and no longer exists at this point.
    void TearDown() override { SetDisplayModesForTests(nullptr); }

    LogCapture captured;
};

TEST_P(EnumerateHardwareTest, LogsEveryDesktopSizedModeAndKeepsTheLast) {
    const Rect desktop = GetDesktopRect();
    std::vector<DisplayMode> modes = GetParam().modes;
    for (DisplayMode& mode : modes) {
        // The parameter is const, so the placeholders are replaced in a copy. Right and bottom
        // equal the width and height only for a desktop rectangle that starts at 0, 0.
        if (mode.width == 1) mode.width = static_cast<uint32_t>(desktop.right);
        if (mode.height == 1) mode.height = static_cast<uint32_t>(desktop.bottom);
    }
    SetDisplayModesForTests(&modes);

    ASSERT_EQ(EnumerateHardware(), 0);
    const std::wstring log = captured.Plain();
    const size_t memory = log.find(L"MB / ");
    ASSERT_NE(memory, std::wstring::npos) << std::string(log.begin(), log.end());
    const size_t done = log.find(L"done!\n", memory);
    ASSERT_NE(done, std::wstring::npos);
    // The 5 is the length of "MB / ", so the text compared runs from there up to "done!". For
    // 60000/1000 and 59940/1000 it is 60Hz and 59Hz on lines of their own, the second cut down
    // from 59.94.
    EXPECT_EQ(log.substr(memory + 5, done - memory - 5), GetParam().logged);
    // The raw pair is kept, not the logged quotient: a mode of 60 over 0 logs 0Hz yet leaves 60
    // and 0.
    EXPECT_EQ(g_refreshNumerator, GetParam().numerator);
    EXPECT_EQ(g_refreshDenominator, GetParam().denominator);
    EXPECT_GT(g_totalPhysicalMemory, 0u);
}

// Width or height 1 stands for the desktop's; 7 x 7 never matches.
INSTANTIATE_TEST_SUITE_P(
    Modes, EnumerateHardwareTest,
    ::testing::Values(RefreshCase{"NoMatch", {{7, 7, 60, 1}}, L"", 0, 0},
                      RefreshCase{"TwoMatchesLastWins",
                                  {{1, 1, 60000, 1000}, {7, 7, 75, 1}, {1, 1, 59940, 1000}},
                                  L"60Hz\n59Hz\n",
                                  59940,
                                  1000},
                      RefreshCase{"RateIsTruncated", {{1, 1, 143856, 1000}}, L"143Hz\n", 143856, 1000},
                      RefreshCase{"ZeroDenominatorShowsZero", {{1, 1, 60, 0}}, L"0Hz\n", 60, 0},
                      RefreshCase{"SizeMustMatchBoth", {{1, 7, 60, 1}, {7, 1, 60, 1}}, L"", 0, 0}),
    [](const ::testing::TestParamInfo<RefreshCase>& param) { return std::string(param.param.name); });

TEST(EnumerateHardware, NamesTheAdapterAndItsMemoryInMegabytes) {
    if (!TestWindow()) GTEST_SKIP() << "no video driver for a window here";
    g_mainWindow = TestWindow();
    LogCapture captured;
    ASSERT_EQ(EnumerateHardware(), 0);
    const std::wstring log = captured.Plain();
    EXPECT_EQ(log.find(L"Enumerating hardware...\n"), 0u);
    const size_t adapter = log.find(L"> ");
    ASSERT_NE(adapter, std::wstring::npos);
    EXPECT_GT(log.find(L"\n", adapter), adapter + 2);  // a name, not an empty line
    EXPECT_NE(log.find(L"MB / "), std::wstring::npos);
}

TEST(EnumerateHardware, NoWindowIsReportedWithTheSizeThatFailed) {
    const WindowHandle saved = g_mainWindow;
    g_mainWindow = nullptr;  // what the window step leaves for a size the system refuses
    g_windowWidth = 100000;
    g_windowHeight = 50;
    LogCapture captured;
    testing::internal::CaptureStderr();
    const HResult result = EnumerateHardware();
    const std::string box = testing::internal::GetCapturedStderr();
    // The window and the sizes are put back before the checks, so later tests find the 1280 x 720
    // settings whatever the outcome.
    g_mainWindow = saved;
    UseTestDisplaySettings();
    EXPECT_LT(result, 0);
    EXPECT_EQ(g_lastResult, result);
    EXPECT_NE(box.find("Unable to create DirectX graphics interface factory.\nError code: "),
              std::string::npos)
        << box;
    EXPECT_NE(captured.Plain().find(L"The window of 100000 x 50 could not be created\n"), std::wstring::npos);
}
