// The record file: a heading that cannot be written is reported at close, on standard error. The
// lines a record writes are checked in replay_format_test.cpp, a recorded run's pad lines and
// their replay in replay_test.cpp.
#include "app/record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Nothing recorded before the end: the heading still has to reach the file, and its failure is
// said on standard error.
TEST(RecordFile, HeadingThatCannotBeWrittenIsReportedAtClose) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    std::string error;
    ASSERT_TRUE(OpenRecordFile("/dev/full", &error)) << error;
    testing::internal::CaptureStderr();
    CloseRecordFile();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind("brenlow: record file /dev/full: cannot be written", 0), 0u) << said;
}

}  // namespace
