// config.ini: defaults, the zero checks with their warnings, the value conversions and the
// case-insensitive lookup, each case a config file in a scratch working directory.
#include "core/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>

#include "core/log.h"
#include "core/scratch_dir.h"
#include "platform/system.h"
#include "platform/win32.h"
#include "support/test_platform.h"

namespace {

// Each case puts its text into a scratch directory as config.ini, runs LoadConfig from inside it
// and checks the global settings left behind. One parameterized test does this for the whole table
// and hands each check the desktop rectangle, because some defaults derive from it. Since the
// results are globals, a case relies on LoadConfig to set anew whatever its check reads. Two
// separate tests cover what the table cannot: a file with NUL bytes, which a C string would cut
// short, and the text a load adds to log.txt.
struct ConfigCase {
    const char* name;
    const char* ini;  // null: no config.ini at all
    std::function<void(const Rect& desktop)> check;
};

// Test names and failure output show the case by its name.
void PrintTo(const ConfigCase& c, std::ostream* os) {
    *os << c.name;
}

// Comment lines longer than any line buffer, ending in what looks like a key: whatever size a
// reader cut lines at, one of them would leave "Debug=1" as a line of its own. Then a long value.
std::string LongLines() {
    std::string text = "[game]\n";
    // The length counts the semicolon and dashes, so "Debug=1" starts at exactly that offset. A
    // reader taking 255 characters at a time would meet it as a fresh line when length is 255;
    // stepping by one covers each size from 100 to 600.
    for (size_t length = 100; length <= 600; ++length)
        text += ";" + std::string(length - 1, '-') + "Debug=1\n";
    // CameraWobble defaults to on, so reading 0 shows that [game] is still the current section
    // after all those comments. The 300 spaces put the digits of WindowWidth beyond a short value
    // buffer.
    return text + "CameraWobble=0\n[display]\nWindowWidth=" + std::string(300, ' ') + "800\n";
}
// The case table keeps only a pointer into this string, so it must live as long as the table and
// be defined above it: globals of one source file are initialized in order of definition.
const std::string kLongLines = LongLines();

// Indexed like g_keyBindings. A binding added without a code here would be expected as 0, since
// missing initializers become zero.
const int32_t kDefaultKeys[kBindingCount] = {0x57, 0x53, 0x41, 0x44, 0xA0, 0x20, 0x45, 0xC0, 0x7B, 0x50};

class ConfigTest : public ::testing::TestWithParam<ConfigCase> {
protected:
    static void SetUpTestSuite() { UseHeadlessVideoDriver(false); }
};

TEST_P(ConfigTest, ReadsSettings) {
    const ConfigCase& config = GetParam();
    ScratchDir scratch;
    // Null leaves the directory without the file, which is a different case from an empty
    // config.ini.
    if (config.ini != nullptr) scratch.Write("config.ini", config.ini);
    {
        // LoadConfig takes no path and finds the file through the working directory. The braces
        // end the directory change before the check runs and before scratch is destroyed.
        WorkingDirectory inside(scratch.path);
        LoadConfig();
    }
    config.check(GetDesktopRect());
}

const ConfigCase kConfigCases[] = {
    {"NoFileGivesDesktopWindowAndDefaults", nullptr,
     [](const Rect& desktop) {
         EXPECT_FALSE(g_fullscreen);
         EXPECT_EQ(g_windowWidth, desktop.right - desktop.left);
         EXPECT_EQ(g_windowHeight, desktop.bottom - desktop.top);
         EXPECT_EQ(g_windowX, 0);
         EXPECT_EQ(g_windowY, 0);
         EXPECT_FALSE(g_borderless);
         EXPECT_EQ(g_resolutionX, g_windowWidth);
         EXPECT_EQ(g_resolutionY, g_windowHeight);
         EXPECT_FALSE(g_vsync);
         EXPECT_FALSE(g_tripleBuffering);
         EXPECT_FALSE(g_debugMode);
         // The one switch checked here that defaults to on. Other cases therefore use
         // CameraWobble=0 and Debug=1 to prove that a line was read.
         EXPECT_TRUE(g_cameraWobble);
         EXPECT_FALSE(g_skinnedModel);
         EXPECT_FLOAT_EQ(g_mouseSensitivity, 0.5f);
         EXPECT_FLOAT_EQ(g_padSensitivity, 0.5f);
         EXPECT_FALSE(g_invertMouseX || g_invertMouseY || g_invertPadX || g_invertPadY);
         for (int i = 0; i < kBindingCount; ++i) EXPECT_EQ(g_keyBindings[i], kDefaultKeys[i]) << i;
     }},
    {"WindowAndDerivedValues",
     "[display]\nWindowWidth=800\nWindowHeight=600\nWindowX=10\nWindowY=20\nBorderless=1\nVSync=1\n"
     "TripleBuffering=1\nResolutionX=1281\nResolutionY=721\n[game]\nDebug=1\nCameraWobble=0\nSkinnedModel="
     "2\n",
     [](const Rect&) {
         EXPECT_EQ(g_windowWidth, 800);
         EXPECT_EQ(g_windowHeight, 600);
         EXPECT_TRUE(g_borderless);
         EXPECT_EQ(g_windowRect.left, 10);
         EXPECT_EQ(g_windowRect.top, 20);
         // The far edges are position plus size: 10 + 800 = 810 and 20 + 600 = 620.
         EXPECT_EQ(g_windowRect.right, 810);
         EXPECT_EQ(g_windowRect.bottom, 620);
         // Taken from the window, not the resolution: 1281 / 721 would give about 1.78 instead of
         // 1.33.
         EXPECT_FLOAT_EQ(g_aspectRatio, 800.0f / 600.0f);
         EXPECT_TRUE(g_vsync && g_tripleBuffering && g_debugMode);
         EXPECT_FALSE(g_cameraWobble);
         EXPECT_TRUE(g_skinnedModel);  // a switch: any integer but 0 is on
         // The screen edges lie half the resolution either side of zero, with y pointing up. The
         // odd sizes expose integer division: 1281 / 2 must stay 640.5, not 640.
         EXPECT_FLOAT_EQ(g_screenLeft, -640.5f);
         EXPECT_FLOAT_EQ(g_screenRight, 640.5f);
         EXPECT_FLOAT_EQ(g_screenBottom, -360.5f);
         EXPECT_FLOAT_EQ(g_screenTop, 360.5f);
     }},
    {"FullscreenIgnoresWindowKeys", "[display]\nFullscreen=1\nWindowWidth=800\nWindowX=5\nBorderless=1\n",
     [](const Rect& desktop) {
         EXPECT_TRUE(g_fullscreen);
         // Compared with the right and bottom edges themselves, not with differences as in the
         // windowed cases; the two agree when the desktop starts at 0,0.
         EXPECT_EQ(g_windowWidth, desktop.right);
         EXPECT_EQ(g_windowHeight, desktop.bottom);
         EXPECT_EQ(g_windowX, 0);
         EXPECT_FALSE(g_borderless);
     }},
    {"ZeroSizesFallBack", "[display]\nWindowWidth=0\nWindowHeight=0\nResolutionX=0\nResolutionY=0\n",
     [](const Rect& desktop) {
         EXPECT_EQ(g_windowWidth, desktop.right - desktop.left);
         EXPECT_EQ(g_windowHeight, desktop.bottom - desktop.top);
         // The window size has to be settled first, because a zero resolution takes over the
         // result of the window's own fallback.
         EXPECT_EQ(g_resolutionX, g_windowWidth);
         EXPECT_EQ(g_resolutionY, g_windowHeight);
     }},
    {"ResolutionFollowsWindowWhenAbsent", "[display]\nWindowWidth=640\nWindowHeight=480\n",
     [](const Rect&) {
         EXPECT_EQ(g_resolutionX, 640);
         EXPECT_EQ(g_resolutionY, 480);
     }},
    {"SectionsAndKeysInAnyCase", "[DISPLAY]\nwindowwidth=641\n[Controls]\nKJUMP=0x31\n",
     [](const Rect&) {
         EXPECT_EQ(g_windowWidth, 641);
         EXPECT_EQ(g_keyBindings[kJump], 0x31);
     }},
    {"IntegerConversion", "[display]\nWindowWidth=12abc\nWindowHeight=abc\nWindowX=-5\nWindowY= +7\n",
     [](const Rect& desktop) {
         // Conversion stops at the first character that is not a digit, so the "abc" is dropped
         // and 12 stays.
         EXPECT_EQ(g_windowWidth, 12);
         EXPECT_EQ(g_windowHeight, desktop.bottom - desktop.top);  // no number: the default
         EXPECT_EQ(g_windowX, -5);
         EXPECT_EQ(g_windowY, 7);
     }},
    {"NegativeAndHugeSizesPassedOnAsRead", "[display]\nWindowWidth=-50\nWindowHeight=99999999999\n",
     [](const Rect&) {
         // Only zero triggers the fallback; a negative size goes through and the absent
         // ResolutionX copies it.
         EXPECT_EQ(g_windowWidth, -50);
         // Too large a number stops at the 32-bit maximum. Wrapping would have given 1215752191.
         EXPECT_EQ(g_windowHeight, 2147483647);
         EXPECT_EQ(g_resolutionX, -50);
     }},
    {"DecimalConversionAndCut",
     "[controls]\nmSensibility=1.25e1x\nxSensibility=00000000000000000000000000000012\n",
     [](const Rect&) {
         // The exponent counts and the trailing x ends the number: 1.25 times 10 is 12.5.
         EXPECT_FLOAT_EQ(g_mouseSensitivity, 12.5f);
         EXPECT_FLOAT_EQ(g_padSensitivity, 1.0f);  // the 32nd character is cut off
     }},
    {"DecimalWithoutNumberIsZero", "[controls]\nmSensibility=fast\n",
     [](const Rect&) { EXPECT_FLOAT_EQ(g_mouseSensitivity, 0.0f); }},
    {"KeyCodesDecimalHexOrNothing",
     "[controls]\nkJump=32\nkForward=0x20\nkPause=space\nkSprint=0XA1\nkAction=\n"
     "kLeft=00000000000000000000000000000065\n",
     [](const Rect&) {
         EXPECT_EQ(g_keyBindings[kJump], 32);
         EXPECT_EQ(g_keyBindings[kForward], 32);
         // A key that is present but has no readable code becomes 0, and so does the empty
         // kAction. Only an absent key, like kBackward below, keeps its default.
         EXPECT_EQ(g_keyBindings[kPause], 0);
         EXPECT_EQ(g_keyBindings[kSprint], 0xA1);
         EXPECT_EQ(g_keyBindings[kAction], 0);
         // The same cut as for decimals: 31 characters remain, ending in 6, so 65 is read as 6.
         EXPECT_EQ(g_keyBindings[kLeft], 6);
         EXPECT_EQ(g_keyBindings[kBackward], 0x53);
     }},
    {"IndentedKeyAfterAnotherKeyIsAKeyOfItsOwn", "[game]\nCameraWobble=0\n    Debug=1\n",
     [](const Rect&) {
         // Some ini readers take an indented line as a continuation of the value above, which
         // would leave Debug unset.
         EXPECT_TRUE(g_debugMode);
         EXPECT_FALSE(g_cameraWobble);
     }},
    {"LinesOfAnyLength", kLongLines.c_str(),
     [](const Rect&) {
         EXPECT_FALSE(g_debugMode);  // the end of a comment line stays part of the comment
         EXPECT_FALSE(g_cameraWobble);
         EXPECT_EQ(g_windowWidth, 800);
     }},
    {"FirstSectionAndFirstKeyOfANameWin",
     "[game]\nCameraWobble=0\nCameraWobble=1\n[display]\nWindowWidth=640\n[GAME]\nDebug=1\nCameraWobble=1\n",
     [](const Rect&) {
         EXPECT_FALSE(g_cameraWobble);
         EXPECT_FALSE(g_debugMode);  // a later section of the same name is not searched
         EXPECT_EQ(g_windowWidth, 640);
     }},
    {"KeysAndValuesTrimmedAndQuotesTakenOff",
     "\t[ controls ]  \r\n  kJump\t =  0x31  \r\nkPause=\"0x51\"\r\nkLeft='66'\rmSensibility = 2.5 ; "
     "fast\r\n",
     [](const Rect&) {
         EXPECT_EQ(g_keyBindings[kJump], 0x31);
         EXPECT_EQ(g_keyBindings[kPause], 0x51);
         // This line ends in a lone carriage return, so the sensitivity after it is found only if
         // that ends a line too.
         EXPECT_EQ(g_keyBindings[kLeft], 66);
         EXPECT_FLOAT_EQ(g_mouseSensitivity, 2.5f);
     }},
    {"SwitchesAreNonZeroIntegers",
     "[controls]\nInvertMouseXAxis=2\nInvertMouseYAxis=0\nInvertControllerYAxis=-1\n",
     [](const Rect&) {
         EXPECT_TRUE(g_invertMouseX);
         EXPECT_FALSE(g_invertMouseY);
         EXPECT_TRUE(g_invertPadY);
     }},
};

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Config, ConfigTest, ::testing::ValuesIn(kConfigCases),
                         [](const ::testing::TestParamInfo<ConfigCase>& param) { return param.param.name; });

// A config.ini that is not text (every byte value, NULs among them) is read without harm: its junk
// names no key, and a real line after it still counts.
TEST(ConfigFile, FileThatIsNotTextGivesDefaultsAroundItsLines) {
    UseHeadlessVideoDriver(false);
    std::string bytes;
    for (int round = 0; round < 4; ++round)
        for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
    ScratchDir scratch;
    // The newline before [game] ends the junk line, or the section header would not start a line.
    // The second run of bytes falls inside [game], where it must not disturb the key already
    // there.
    scratch.Write("config.ini", bytes + "\n[game]\nDebug=1\n" + bytes);
    {
        WorkingDirectory inside(scratch.path);
        LoadConfig();
    }
    EXPECT_TRUE(g_debugMode);
    EXPECT_TRUE(g_cameraWobble);
    EXPECT_EQ(g_resolutionX, g_windowWidth);
    for (int i = 0; i < kBindingCount; ++i) EXPECT_EQ(g_keyBindings[i], kDefaultKeys[i]) << i;
}

// The zero-size warnings continue the "Loading config files..." line of log.txt, ended by " done!".
TEST(ConfigLog, WarningsContinueTheLoadingLine) {
    UseHeadlessVideoDriver(false);
    ScratchDir scratch;
    scratch.Write("config.ini", "[display]\nWindowWidth=0\nResolutionY=0\n");
    const std::wstring previous = g_moduleDirectory;
    // OpenLogFile places log.txt in this directory, so it has to be set before the file is opened.
    g_moduleDirectory = Utf8ToWide(scratch.path.string());
    OpenLogFile();
    {
        WorkingDirectory inside(scratch.path);
        LoadConfig();
    }
    CloseLogFile();
    g_moduleDirectory = previous;

    const std::string log = scratch.ReadText("log.txt");
    // Only keys given as 0 are warned about; the absent WindowHeight and ResolutionX take their
    // defaults silently. The double space comes from a warning's closing space meeting the one in
    // " done!".
    const std::string expected =
        "] Loading config files...window width cannot be 0! defaulting to desktop resolution... "
        "device height cannot be 0! defaulting to window size...  done!\n";
    // The first 9 characters are "[" and the eight of hh:mm:ss, which change from run to run. The
    // size check must stop the test, because substr throws when the text is shorter than 9.
    ASSERT_EQ(log.size(), 9 + expected.size()) << log;
    EXPECT_EQ(log.substr(9), expected);
}

}  // namespace
