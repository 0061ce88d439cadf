// Console output: pieces become lines with their colour markers, the view follows the newest
// lines, the stored lines are bounded, and a stored line splits back into its coloured pieces.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "console/console.h"

namespace {

class ConsoleOutputTest : public ::testing::Test {
protected:
    void SetUp() override { g_console = ConsoleState{}; }
    void TearDown() override { g_console = ConsoleState{}; }
};

TEST_F(ConsoleOutputTest, PiecesJoinIntoOneLineWithTheirMarkers) {
    ConsolePrint(L"abc", kConsoleText);
    EXPECT_TRUE(g_console.outputLines.empty()) << "nothing is shown before the line ends";
    ConsolePrint(L"def\n", kConsoleText);
    ConsolePrint(L"Loading shaders...", kConsoleText);
    ConsolePrint(L" done!\nsecond\nthird", kConsoleSuccess);
    ConsolePrint(L"", kConsoleEcho);
    ConsolePrint(L"odd colour\n", 9);

    ASSERT_EQ(g_console.outputLines.size(), 4u);
    EXPECT_EQ(g_console.outputLines[0], L"&#00abc&#00def");
    // A line end leaves its colour's bare marker at the start of the next line.
    EXPECT_EQ(g_console.outputLines[1], L"&#00&#00Loading shaders...&#01 done!");
    EXPECT_EQ(g_console.outputLines[2], L"&#01second");
    EXPECT_EQ(g_console.outputLines[3], L"&#01third&#05odd colour");
    EXPECT_EQ(g_console.pendingLine, L"");  // no colour: no marker either
}

TEST_F(ConsoleOutputTest, ViewShowsTheNewestLinesWhateverEachPrintAdds) {
    for (int i = 0; i < 20; ++i) ConsolePrint(L"line\n", kConsoleText);
    EXPECT_EQ(g_console.scroll, 0.0f);
    ConsolePrint(L"line 21\n", kConsoleText);
    EXPECT_EQ(g_console.scroll, 1.0f) << "the panel shows lines 1 to 20";
    // Prints that end no line leave the view where it is; one that ends three moves it by three.
    for (int i = 0; i < 5; ++i) ConsolePrint(L"pending", kConsoleText);
    EXPECT_EQ(g_console.scroll, 1.0f);
    ConsolePrint(L"\na\nb\n", kConsoleText);
    EXPECT_EQ(g_console.scroll, 4.0f);
    ClearConsoleOutput();
    EXPECT_EQ(g_console.scroll, 0.0f);
    EXPECT_TRUE(g_console.outputLines.empty());
}

TEST_F(ConsoleOutputTest, StoredLinesAndLineLengthStayBounded) {
    for (int i = 0; i < 5000; ++i) ConsolePrint(L"line " + std::to_wstring(i) + L"\n", kConsoleText);
    EXPECT_EQ(g_console.outputLines.size(), kConsoleMaxLines);
    EXPECT_EQ(g_console.outputLines.back(), L"&#00&#00line 4999");
    EXPECT_EQ(g_console.scroll, static_cast<float>(kConsoleMaxLines - g_console.visibleLines));

    // Text that never ends its line is kept in lines of bounded length, none of it lost.
    const std::wstring endless(3 * kConsoleMaxLineLength, L'x');
    g_console.pendingLine.clear();
    ConsolePrint(endless, kConsoleText);
    EXPECT_LE(g_console.pendingLine.size(), kConsoleMaxLineLength);
    size_t kept = g_console.pendingLine.size();
    for (size_t i = g_console.outputLines.size() - 3; i < g_console.outputLines.size(); ++i) {
        EXPECT_EQ(g_console.outputLines[i].size(), kConsoleMaxLineLength);
        kept += g_console.outputLines[i].size();
    }
    EXPECT_EQ(kept, endless.size() + 4);  // and its marker
}

using Pieces = std::vector<std::pair<int, std::wstring>>;

struct SplitCase {
    const wchar_t* line;
    Pieces pieces;
};

// Only "&#" with two digits is a marker; its two digits are the piece's code, colour or not.
TEST(ConsoleMarkupTest, LinesSplitAtTheirMarkersOnly) {
    const SplitCase cases[] = {
        {L"", {{kConsoleText, L""}}},
        {L"plain", {{kConsoleText, L"plain"}}},
        {L"&#00&#00Loading...&#01 done!", {{0, L""}, {0, L""}, {0, L"Loading..."}, {1, L" done!"}}},
        {L"&#ab&#9x&#07end&#", {{0, L"&#ab&#9x"}, {7, L"end&#"}}},
        {L"&&#03red&#3", {{0, L"&"}, {3, L"red&#3"}}},
        {L"&#0&#05x", {{0, L"&#0"}, {5, L"x"}}},
        {L"&#99", {{0, L""}, {99, L""}}},
        {L"&#\u0660\u0661&#12", {{0, L"&#\u0660\u0661"}, {12, L""}}},  // digits of another script
    };
    for (const SplitCase& c : cases) {
        Pieces got;
        for (const ConsolePiece& piece : SplitConsoleLine(c.line)) got.emplace_back(piece.code, piece.text);
        EXPECT_EQ(got, c.pieces) << "line: " << testing::PrintToString(std::wstring(c.line));
    }
}

}  // namespace
