// Console output: pieces become lines with their colour markers, and the stored lines are bounded.
#include <gtest/gtest.h>

#include "console/console.h"

namespace {

TEST(ConsoleOutput, PiecesJoinIntoOneLineWithTheirMarkers) {
    ConsolePrint(L"\n", kConsoleEcho);  // finish whatever came before
    ClearConsoleOutput();
    ConsolePrint(L"Loading shaders...", kConsoleText);
    ConsolePrint(L" done!\nsecond\nthird", kConsoleSuccess);
    ConsolePrint(L"", kConsoleEcho);
    ConsolePrint(L"odd colour\n", 9);

    ASSERT_EQ(ConsoleLines().size(), 3u);
    // The line end of the earlier print left its marker at the start of the next line.
    EXPECT_EQ(ConsoleLines()[0], L"&#05&#00Loading shaders...&#01 done!");
    EXPECT_EQ(ConsoleLines()[1], L"&#01second");
    EXPECT_EQ(ConsoleLines()[2], L"&#01third&#05odd colour");
    EXPECT_EQ(ConsolePendingLine(), L"");  // no colour: no marker either
}

TEST(ConsoleOutput, StoredLinesStayBoundedAndKeepTheNewest) {
    ClearConsoleOutput();
    for (int i = 0; i < 5000; ++i) ConsolePrint(L"line " + std::to_wstring(i) + L"\n", kConsoleText);
    EXPECT_LE(ConsoleLines().size(), 1024u);
    EXPECT_GE(ConsoleLines().size(), 100u);
    EXPECT_EQ(ConsoleLines().back(), L"&#00&#00line 4999");
}

}  // namespace
