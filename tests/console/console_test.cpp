// Tests of console.cpp: the log (pieces become lines with their colour markers, the view follows
// the newest lines, the stored lines are bounded, a line splits back into its coloured pieces) and
// the line editor (editing keys, the history with its wrap at both ends, Enter, which characters it
// takes from the message queue, Tab, the panel's slide and blink).
#include "console/console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "console/console_fixture.h"
#include "platform/system.h"
#include "render/render_fixture.h"
#include "render/text.h"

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

constexpr uint64_t kBackspace = 0x08, kEnter = 0x0D, kLeft = 0x25, kUp = 0x26, kRight = 0x27, kDown = 0x28,
                   kDelete = 0x2E;

using LineEditorTest = ConsoleTest;

TEST_F(LineEditorTest, EditingKeysWorkAtTheCursorAndClampAtTheEnds) {
    Type(L"ad");
    KeyDown(kLeft);
    Type(L"bc");
    EXPECT_EQ(g_console.inputLine, L"abcd");
    EXPECT_EQ(g_console.cursor, 3);
    KeyDown(kDelete);
    EXPECT_EQ(g_console.inputLine, L"abc");
    KeyDown(kRight);
    KeyDown(kRight);
    EXPECT_EQ(g_console.cursor, 3);
    KeyDown(kDelete);  // nothing at the end of the line
    EXPECT_EQ(g_console.inputLine, L"abc");
    KeyDown(kBackspace);
    EXPECT_EQ(g_console.inputLine, L"ab");
    for (int i = 0; i < 5; ++i) KeyDown(kLeft);
    EXPECT_EQ(g_console.cursor, 0);
    KeyDown(kBackspace);  // nothing before the cursor
    EXPECT_EQ(g_console.inputLine, L"ab");
    EXPECT_EQ(g_console.cursor, 0);
}

TEST_F(LineEditorTest, HistoryWrapsAtBothEnds) {
    for (const wchar_t* line : {L"one", L"two", L"three"}) {
        Type(line);
        KeyDown(kEnter);
    }
    std::vector<std::wstring> recalled;
    for (int i = 0; i < 4; ++i) {
        KeyDown(kUp);
        recalled.push_back(g_console.inputLine);
    }
    EXPECT_EQ(recalled, (std::vector<std::wstring>{L"three", L"two", L"one", L"three"}));
    EXPECT_EQ(g_console.cursor, 5) << "the cursor goes to the end of the recalled line";

    ClearConsoleInput();
    KeyDown(kDown);
    EXPECT_EQ(g_console.inputLine, L"one") << "Down after an entry recalls the oldest";
    KeyDown(kDown);
    KeyDown(kDown);
    KeyDown(kDown);
    EXPECT_EQ(g_console.inputLine, L"one") << "past the newest, Down wraps to the oldest";
}

TEST_F(LineEditorTest, HistoryKeepsTheNewestEntriesWithinItsBound) {
    for (size_t i = 0; i < kConsoleMaxHistory + 10; ++i) {
        Type(L"line" + std::to_wstring(i));
        KeyDown(kEnter);
    }
    EXPECT_EQ(g_console.history.size(), kConsoleMaxHistory);
    KeyDown(kUp);
    EXPECT_EQ(g_console.inputLine, L"line" + std::to_wstring(kConsoleMaxHistory + 9));
    ClearConsoleInput();
    KeyDown(kDown);
    EXPECT_EQ(g_console.inputLine, L"line10");
}

TEST_F(LineEditorTest, EmptyHistoryLeavesTheLineAlone) {
    Type(L"abc");
    KeyDown(kUp);
    KeyDown(kDown);
    EXPECT_EQ(g_console.inputLine, L"abc");
}

TEST_F(LineEditorTest, EnterOnSpacesOnlyDoesNothing) {
    Type(L"   ");
    KeyDown(kEnter);
    EXPECT_TRUE(g_console.outputLines.empty()) << "nothing echoed or replied";
    EXPECT_TRUE(g_console.history.empty());
    EXPECT_EQ(g_console.inputLine, L"   ");
}

TEST_F(LineEditorTest, EnterStoresTheLineAsTypedEchoesAndRunsIt) {
    Type(L"  spawn cube");
    KeyDown(kEnter);
    ASSERT_EQ(g_console.history.size(), 1u);
    EXPECT_EQ(g_console.history[0], L"  spawn cube");
    const std::vector<std::wstring> shown = ShownLines();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], L"&#05>>   spawn cube");
    EXPECT_EQ(shown[1].rfind(L"&#01Spawned 1 'cube' at coordinates ", 0), 0u) << shown[1];
    EXPECT_EQ(Spawned(), 1u);
    EXPECT_EQ(g_console.inputLine, L"");
    EXPECT_EQ(g_console.historyIndex, 1);
}

struct CharacterCase {
    const char* name;
    uint64_t character;
    bool typed;
};

class CharacterEntryTest : public ConsoleTest, public ::testing::WithParamInterface<CharacterCase> {};

TEST_P(CharacterEntryTest, TakesPrintableAsciiAndEverythingAbove255) {
    // Where wide characters have 16 bits (Windows), one beyond U+FFFF comes as the two halves of
    // its surrogate pair, a WM_CHAR each.
    std::wstring units;
    AppendWide(units, static_cast<uint32_t>(GetParam().character));
    for (const wchar_t unit : units) TypeCharacter(static_cast<uint64_t>(unit));
    EXPECT_EQ(g_console.inputLine, GetParam().typed ? units : std::wstring());
}

INSTANTIATE_TEST_SUITE_P(
    Characters, CharacterEntryTest,
    ::testing::Values(CharacterCase{"Space", 0x20, true}, CharacterCase{"Tilde", 0x7E, true},
                      CharacterCase{"CyrillicZhe", 0x416, true}, CharacterCase{"Emoji", 0x1F600, true},
                      CharacterCase{"Tab", 0x09, false}, CharacterCase{"Escape", 0x1B, false},
                      CharacterCase{"Delete", 0x7F, false}, CharacterCase{"LatinSmallEAcute", 0xE9, false},
                      // Half of a pair: a character's part where wide text is UTF-16, else nothing.
                      CharacterCase{"LoneSurrogate", 0xD800, sizeof(wchar_t) == 2}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(LineEditorTest, ConsoleKeyIsNeverTyped) {
    TypeCharacter('`', 0xC0);
    EXPECT_EQ(g_console.inputLine, L"");
    KeyEntry(kDevConsole).code = 0x54;  // T
    TypeCharacter('t', 0x54);
    TypeCharacter('`', 0xC0);
    EXPECT_EQ(g_console.inputLine, L"`");
}

TEST_F(LineEditorTest, OnlyACharacterRightBehindTheKeyIsTakenAndNothingIsLostFromTheQueue) {
    KeyDown(0x41);  // nothing queued behind it
    EXPECT_EQ(g_console.inputLine, L"");

    // A key without a character (Escape, Shift) is followed by other messages: they stay queued
    // for the main loop, in their order.
    Message quit, typed;
    quit.message = WM_QUIT;
    typed.message = WM_CHAR;
    typed.wParam = 'q';
    PostMessageToQueue(quit);
    PostMessageToQueue(typed);
    KeyDown(0x1B);
    EXPECT_EQ(g_console.inputLine, L"");
    Message next;
    ASSERT_TRUE(PeekMessage(&next));
    EXPECT_EQ(next.message, WM_QUIT);
    ASSERT_TRUE(PeekMessage(&next));
    EXPECT_EQ(next.message, WM_CHAR) << "the character stays queued for the main loop";
    EXPECT_FALSE(PeekMessage(&next));
}

TEST_F(LineEditorTest, InputLineIsBounded) {
    const std::wstring longLine(kConsoleMaxInput + 500, L'x');
    Type(longLine);
    EXPECT_EQ(g_console.inputLine.size(), kConsoleMaxInput);
    KeyDown(kEnter);
    ASSERT_EQ(g_console.outputLines.size(), 2u);
    EXPECT_EQ(ShownLines()[1], L"&#03Unrecognized command: '" + std::wstring(kConsoleMaxInput, L'x') + L"'");
}

TEST_F(LineEditorTest, ClosingDiscardsTheHalfTypedLine) {
    Type(L"spawn cu");
    g_consoleOpen = false;
    RenderConsole(1.0 / 60);
    EXPECT_EQ(g_console.inputLine, L"");
    EXPECT_EQ(g_console.cursor, 0);
}

TEST_F(LineEditorTest, ALongLineQueuesOnlyTheCharactersAroundTheCursorThatFit) {
    REQUIRE_RENDERER();
    ClearConsoleOutput();  // starting the renderer logs its steps
    g_console.inputLine.assign(kConsoleMaxInput, L'x');
    g_console.openness = 1;
    for (const int32_t cursor : {0, 2000, static_cast<int32_t>(kConsoleMaxInput)}) {
        g_console.cursor = cursor;
        g_consolasText.count = 0;
        BeginTextFrame(g_consolasText);
        RenderConsole(1.0 / 60);
        const uint32_t queued = g_consolasText.count;
        g_consolasText.count = 0;
        // The prompt and the characters of one box width (1280 pixels, 7 each), nothing more.
        EXPECT_GT(queued, 150u) << cursor;
        EXPECT_LE(queued, 1u + 1242u / 7u) << cursor;
    }
}

TEST_F(LineEditorTest, PanelSlidesInWithinATenthOfASecondAndTheCursorBlinks) {
    REQUIRE_RENDERER();  // the panel is drawn once it shows
    g_consoleOpen = true;
    RenderConsole(0.05);
    EXPECT_FLOAT_EQ(g_console.openness, 0.5f);
    RenderConsole(0.5);
    EXPECT_FLOAT_EQ(g_console.openness, 1.0f);
    EXPECT_FALSE(g_console.cursorVisible) << "0.75 of the blink phase so far";
    RenderConsole(0.2);
    EXPECT_TRUE(g_console.cursorVisible);
    EXPECT_EQ(g_console.blinkTimer, 0.0);
    // A frame time that is no number neither sticks nor breaks the slide.
    g_consoleOpen = false;
    RenderConsole(std::nan(""));
    RenderConsole(0.05);
    EXPECT_FLOAT_EQ(g_console.openness, 0.5f);
}

// Tab through the editor: the candidates line of a second Tab, the Tab character that is never
// typed, and the spawnable ids the editor completes from.
constexpr uint64_t kTab = 0x09;

using ConsoleTabTest = ConsoleTest;

TEST_F(ConsoleTabTest, SecondTabInARowListsTheCandidatesInInfoColour) {
    Type(L"lo");
    const size_t before = g_console.outputLines.size();
    // The platform may queue a Tab character behind the key-down: it is never typed.
    TypeCharacter(L'\t', kTab);
    EXPECT_EQ(g_console.inputLine, L"load");
    EXPECT_EQ(g_console.cursor, 4);
    EXPECT_EQ(g_console.outputLines.size(), before) << "the first Tab lists nothing";

    KeyDown(kTab);
    ASSERT_EQ(g_console.outputLines.size(), before + 1);
    EXPECT_EQ(g_console.outputLines.back(), L"&#04load  loadmap");

    KeyDown(kLeft);
    KeyDown(kTab);
    EXPECT_EQ(g_console.outputLines.size(), before + 1) << "a key between the Tabs: no list";
    EXPECT_EQ(g_console.inputLine, L"load");

    // Closing the console between the Tabs forgets the first one too.
    g_consoleOpen = false;
    RenderConsole(1.0 / 60);
    g_consoleOpen = true;
    KeyDown(kTab);
    EXPECT_EQ(g_console.outputLines.size(), before + 1) << "closed between the Tabs: no list";
}

// The cursor moved back into a word: Tab completes what stands before it and keeps the rest.
TEST_F(ConsoleTabTest, TabInsideAWordKeepsTheRestOfTheLine) {
    Type(L"spxyz 3");
    for (int i = 0; i < 5; ++i) KeyDown(kLeft);
    KeyDown(kTab);
    EXPECT_EQ(g_console.inputLine, L"spawnxyz 3");
    EXPECT_EQ(g_console.cursor, 5);
}

TEST_F(ConsoleTabTest, TabCompletesTheRegisteredSpawnIds) {
    Type(L"spawn cu");
    KeyDown(kTab);
    EXPECT_EQ(g_console.inputLine, L"spawn cube ");
    EXPECT_EQ(g_console.cursor, 11);
}

}  // namespace
