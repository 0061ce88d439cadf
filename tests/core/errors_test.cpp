// Failure reports: the error texts of result codes, the "ERROR: 0x%X" line and the message text.
#include "core/errors.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/log_capture.h"
#include "core/run_state.h"
#include "platform/system.h"
#include "platform/win32.h"

namespace {

// These tests follow a failed result code from its number to the user. GetErrorText puts it into
// words, ReportFailure logs the code and shows the filled-in message, and Failed does the same for
// a caller while recording the code in g_lastResult. Headless mode turns the message box into
// standard error output, so the tests capture that stream for the box and use LogCapture for the
// log line.
struct ErrorTextCase {
    uint32_t code;
    std::wstring text;
};

TEST(ErrorText, SystemTextsAndFallbacks) {
    // Dispatch numbers are the low 16 bits less 0x200: 0x0201 gives 1, and 0xFFFF gives 65535 -
    // 512 = 65023. Codes starting with 0x8007 carry a system error number in the low bits, so
    // 0x8007000D asks for the text of 13.
    const ErrorTextCase cases[] = {
        {0x80040201u, L"IDispatch error #1"},
        {0x8004FFFFu, L"IDispatch error #65023"},
        {0x80040200u, L"Unknown error 0x80040200"},  // dispatch number 0 is not one
        {0x80004005u, L"Unknown error 0x80004005"},
        {0x80020013u, L"Unknown error 0x80020013"},
        {0x00000001u, L"Unknown error 0x1"},
        // The system's own texts: errno's on Linux, Win32's on Windows.
        {0x80070002u, Utf8ToWide(SystemErrorText(2))},
        {0x8007000Du, Utf8ToWide(SystemErrorText(13))},
        // The device's own codes sit in the system-error range but are not errno values.
        {0x80070057u, L"The parameter is incorrect."},
        {0x8007000Eu, L"Not enough memory resources are available to complete this operation."},
    };
    for (const ErrorTextCase& c : cases) {
        EXPECT_EQ(GetErrorText(static_cast<HResult>(c.code)), c.text) << std::hex << c.code;
    }
}

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override { SetHeadless(true); }
    // The message box text of one report (a headless box goes to standard error).
    static std::string Report(HResult code, const std::wstring& format,
                              const std::vector<std::wstring>& leading) {
        // Only one capture of a stream can be open at a time, so each start needs its
        // GetCapturedStderr, which also ends it.
        testing::internal::CaptureStderr();
        ReportFailure(code, format, leading);
        return testing::internal::GetCapturedStderr();
    }

    LogCapture captured;
};

TEST_F(ReportTest, LogsTheCodeAndFillsLeadingArgumentsThenTheErrorText) {
    const std::string box =
        Report(static_cast<HResult>(0x80004005u),
               L"Unable to create font wrapper for font \"%s\".\nError code: %s (0x%X)", {L"Arial"});
    EXPECT_EQ(box,
              "Error: Unable to create font wrapper for font \"Arial\".\n"
              "Error code: Unknown error 0x80004005 (0x80004005)\n");
    ASSERT_FALSE(captured.Lines().empty());
    EXPECT_TRUE(captured.Lines().back().ends_with(L"&#02ERROR: 0x80004005"));
}

TEST_F(ReportTest, ArgumentsAreInsertedAsPlainText) {
    // The argument holds placeholders of its own. If the filled-in text were scanned again, its
    // "%s" would swallow the error text meant for the second line.
    const std::string box = Report(static_cast<HResult>(0x80070002u),
                                   L"Unable to open \"%s\".\nError code: %s (0x%X)", {L"100%s %X.fbx"});
    EXPECT_EQ(box, "Error: Unable to open \"100%s %X.fbx\".\nError code: " + SystemErrorText(2) +
                       " (0x80070002)\n");
}

TEST_F(ReportTest, MessageIsCappedAt511Characters) {
    const std::string box =
        Report(static_cast<HResult>(0x80004005u), L"Unable to use \"%s\".\nError code: %s (0x%X)",
               {std::wstring(2000, L'a')});
    // The opening words and quote take 15 characters, so 496 of the 2000 letters fit and the error
    // code part is lost. The extra 1 is the line end written after the box text.
    EXPECT_EQ(box.size(), std::string("Error: ").size() + 511 + 1);
}

TEST_F(ReportTest, FailedKeepsTheCodeAndAddsTheErrorCodeTail) {
    g_lastResult = 0;
    testing::internal::CaptureStderr();
    // A code of 0 is success: the result is false and no box appears.
    EXPECT_FALSE(Failed(0, L"Unable to create index buffer."));
    EXPECT_TRUE(testing::internal::GetCapturedStderr().empty());
    EXPECT_EQ(g_lastResult, 0);

    testing::internal::CaptureStderr();
    // The format has no error code part here; Failed appends it, giving the same box as the first
    // report test.
    EXPECT_TRUE(Failed(static_cast<HResult>(0x80004005u), L"Unable to create font wrapper for font \"%s\".",
                       {L"Arial"}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error: Unable to create font wrapper for font \"Arial\".\n"
              "Error code: Unknown error 0x80004005 (0x80004005)\n");
    EXPECT_EQ(g_lastResult, static_cast<HResult>(0x80004005u));
    EXPECT_TRUE(captured.Lines().back().ends_with(L"&#02ERROR: 0x80004005"));
}

}  // namespace
