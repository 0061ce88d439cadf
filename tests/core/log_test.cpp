// LogMessage: stamps and pieces in log.txt, narrowing of wide text, the debug console's stamps,
// a log folder that cannot be written, and module paths.
#include "core/log.h"

#include <gtest/gtest.h>

#include <regex>

#include "core/config.h"
#include "core/log_capture.h"
#include "core/scratch_dir.h"
#include "platform/system.h"
#include "support/test_platform.h"

namespace {

// Messages go through LogMessage and are checked where they land: log.txt in a scratch folder, the
// captured sink, and standard output once a debug console exists. The fixture redirects
// g_moduleDirectory before a test opens the log, and starts each test with debug mode off and the
// console reset. Tests that read log.txt close it first, so that all text has reached the file.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousDirectory = g_moduleDirectory;
        previousDebug = g_debugMode;
        g_moduleDirectory = Utf8ToWide(scratch.path.string());
        g_debugMode = false;
        ResetDebugConsole();
    }
    void TearDown() override {
        // Also runs after tests that closed the log themselves or never opened it, so CloseLogFile
        // has to accept both.
        CloseLogFile();
        ResetDebugConsole();
        g_moduleDirectory = previousDirectory;
        g_debugMode = previousDebug;
    }

    ScratchDir scratch;
    LogCapture captured;
    std::wstring previousDirectory;
    bool previousDebug = false;
};

TEST_F(LogTest, StampedOpeningAndUnstampedEndMakeOneLine) {
    OpenLogFile();
    LogMessage(L"Loading shaders...", kConsoleText, true);
    LogMessage(L" done!\n", kConsoleSuccess, false);
    LogMessage(L"no break,", kConsoleText, false);
    LogMessage(L" continued\n", kConsoleText, false);
    CloseLogFile();
    const std::string log = scratch.Read("log.txt");
    // A pattern is needed because the stamp is the time of day. It must match the whole file, so a
    // stamp on a message sent with false would fail the test.
    EXPECT_TRUE(std::regex_match(
        log, std::regex(NativeLineEnds(R"(\[\d\d:\d\d:\d\d\] Loading shaders\.\.\. done!)" "\n"
                                       R"(no break, continued)" "\n"))))
        << log;
}

TEST_F(LogTest, OpenTruncatesAnOlderLog) {
    scratch.Write("log.txt", "old run\n");
    OpenLogFile();
    LogMessage(L"new\n", kConsoleText, false);
    CloseLogFile();
    EXPECT_EQ(scratch.Read("log.txt"), NativeLineEnds("new\n"));
}

TEST_F(LogTest, CharactersAbove255BecomeQuestionMarks) {
    OpenLogFile();
    // The first accented letter is 0xE9 and fits one byte. The emoji must give a single question
    // mark even where wide characters have 16 bits and it takes two of them.
    LogMessage(L"caf\u00e9 \u20ac \U0001F600 after\n", kConsoleText, false);
    CloseLogFile();
    EXPECT_EQ(scratch.Read("log.txt"), NativeLineEnds("caf\xE9 ? ? after\n"));
}

TEST_F(LogTest, UnwritableFolderKeepsLoggingToTheConsole) {
    scratch.Write("plain-file", "");  // a file where the folder should be
    // A path that runs through a regular file cannot be opened whatever rights the user has,
    // unlike a read-only folder.
    g_moduleDirectory = Utf8ToWide((scratch.path / "plain-file" / "not-a-folder").string());
    OpenLogFile();
    EXPECT_EQ(LogMessage(L"still here\n", kConsoleWarning, true), 0);
    CloseLogFile();
    ASSERT_FALSE(captured.Lines().empty());
    // A finished line leaves its colour marker behind for the next one.
    EXPECT_TRUE(captured.Lines().back().ends_with(L"&#03still here"));
}

TEST_F(LogTest, DebugConsoleShowsAStampBeforeEveryPieceOnlyOnceCreated) {
    g_debugMode = true;
    testing::internal::CaptureStdout();
    LogMessage(L"before the console\n", kConsoleText, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    ASSERT_EQ(CreateDebugConsole(), 0);
    testing::internal::CaptureStdout();
    LogMessage(L"Loading shaders...", kConsoleText, true);
    LogMessage(L" done! \u00e9\n", kConsoleSuccess, false);
    const std::string out = testing::internal::GetCapturedStdout();
    // Unlike log.txt, the console stamps the second piece too, although it was sent with false,
    // and gets the accented letter as two UTF-8 bytes.
    EXPECT_TRUE(std::regex_match(out, std::regex("\\[\\d\\d:\\d\\d:\\d\\d\\] Loading shaders\\.\\.\\."
                                                 "\\[\\d\\d:\\d\\d:\\d\\d\\]  done! \xC3\xA9\n")))
        << out;
}

TEST_F(LogTest, WriteDebugConsoleOutsideDebugModeWritesNothing) {
    ASSERT_EQ(CreateDebugConsole(), 0);
    // The console exists by now, so the mode alone holds the text back.
    g_debugMode = false;
    testing::internal::CaptureStdout();
    EXPECT_EQ(WriteDebugConsole(L"hidden\n"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(ModulePaths, FoldersJoinWithSlashes) {
    const std::wstring previous = g_moduleDirectory;
    InitModulePaths();
    ASSERT_FALSE(g_moduleDirectory.empty());
    // Folder arguments bring their own slashes, as in "/Shaders/", so one here would double up.
    EXPECT_NE(g_moduleDirectory.back(), L'/');
    EXPECT_EQ(MakeModulePath(L"/Shaders/", L"plain.glsl"), g_moduleDirectory + L"/Shaders/plain.glsl");
    g_moduleDirectory = previous;
}

}  // namespace
