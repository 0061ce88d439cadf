// Console commands: a line splits into words at spaces only; every entered line gets exactly its
// reply lines (colour marker and text) and makes exactly its bodies; quit, cls, and lines far
// longer than anyone types.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/console_fixture.h"

namespace {

// Feeds lines to ExecuteConsoleCommand and compares what comes back with what the console should
// hold afterwards: the shown log lines, the number of entities added and the return value. Most
// lines sit in a table of these structs that one parameterized test runs, and a reply may carry a
// placeholder that is filled in only while the test runs. The word splitter is checked on its own,
// without the fixture. Quitting, clearing and huge lines have tests of their own, because they
// look at the message queue, the history or the unfinished line, which the table does not cover.
struct CommandCase {
    const char* name;
    const wchar_t* line;
    std::vector<std::wstring> replies;  // "{here}" stands for the controlled body's position
    // Entities added to g_entities since SetUp, which need not equal the quantity: 'spawn test 2'
    // confirms 2 but adds none.
    size_t bodies;
    // True in the rows that end in a spawn confirmation; errors, unimplemented commands and blank
    // lines all expect false.
    bool result;
};

// Must stay above kCommandCases: both are built at run time in the order they are defined, and the
// table copies this string.
const std::wstring kNotImplemented = L"&#00I haven't implemented this command yet...";

// The controlled body's position as the confirmation writes it.
std::wstring Here() {
    // Without a controlled entity p keeps its default value, and that is what the confirmation is
    // compared with.
    Float3 p;
    if (g_controlledEntity != nullptr) {
        const Matrix m = GetTransformMatrix(*g_controlledEntity);
        // The translation is in the fourth row of the matrix.
        p = {m.m[3][0], m.m[3][1], m.m[3][2]};
    }
    // Large enough for three of the largest floats: each takes at most 47 characters (sign, 39
    // digits, point, 6 decimals), so 144 with two spaces and the terminator.
    char text[256];
    std::snprintf(text, sizeof(text), "%f %f %f", double{p.x}, double{p.y}, double{p.z});
    const std::string narrow = text;
    // Widening char by char is enough because %f writes plain ASCII.
    return std::wstring(narrow.begin(), narrow.end());
}

// Replaces the first placeholder only, 6 being the length of "{here}"; a reply without one comes
// back unchanged.
std::wstring WithHere(std::wstring text) {
    const size_t at = text.find(L"{here}");
    if (at != std::wstring::npos) text.replace(at, 6, Here());
    return text;
}

// Rows differ in which check answers first. 2147483647 still reads as a quantity and meets the
// ceiling of 100, while 99999999999 is already out of range. 1e39 fits a double but not a float,
// 1e400 fits neither, and both get the same reply, as do inf and nan. 1e13 is confirmed as
// 9999999827968 because that is the nearest float. A quantity may have trailing letters (2abc is
// 2), a coordinate may not (3.5f is refused).
const CommandCase kCommandCases[] = {
    {"SpawnAtCoordinates",
     L"spawn cube 3 0 5 0",
     {L"&#01Spawned 3 'cube' at coordinates 0.000000 5.000000 0.000000"},
     3,
     true},
    {"SpawnOneAtTheControlledBody", L"spawn cube", {L"&#01Spawned 1 'cube' at coordinates {here}"}, 1, true},
    {"ExtraSpacesEverywhere",
     L"   spawn    cube   ",
     {L"&#01Spawned 1 'cube' at coordinates {here}"},
     1,
     true},
    {"QuantityIgnoresWhatFollowsItsDigits",
     L"spawn cube 2abc",
     {L"&#01Spawned 2 'cube' at coordinates {here}"},
     2,
     true},
    {"ExponentsAndBareFractionsAndSeventhTokenIgnored",
     L"spawn cube 1 1e2 -2 .5 more",
     {L"&#01Spawned 1 'cube' at coordinates 100.000000 -2.000000 0.500000"},
     1,
     true},
    {"TestHandlerRunsTwice",
     L"spawn test 2",
     {L"&#01callback test", L"&#01callback test", L"&#01Spawned 2 'test' at coordinates {here}"},
     0,
     true},
    {"HugeCoordinatesConfirmedInFull",
     L"spawn cube 1 1e13 1e13 -3.4028234e38",
     {L"&#01Spawned 1 'cube' at coordinates 9999999827968.000000 9999999827968.000000 "
      L"-340282346638528859811704183484516925440.000000"},
     1,
     true},
    {"QuantityAtTheCeiling",
     L"spawn cube 100 0 -50 0",
     {L"&#01Spawned 100 'cube' at coordinates 0.000000 -50.000000 0.000000"},
     100,
     true},

    {"MissingId", L"spawn", {L"&#03Missing object ID after command 'spawn'"}, 0, false},
    {"IdNothing", L"spawn nothing", {L"&#03What are you trying to accomplish there?"}, 0, false},
    {"IdNone", L"spawn none 5 1 2 3", {L"&#03What are you trying to accomplish there?"}, 0, false},
    {"IdEverything", L"spawn everything", {L"&#03You'll have to be more specific"}, 0, false},
    {"QuantityZero", L"spawn cube 0", {L"&#03Spawn quantity cannot be less then 1"}, 0, false},
    {"QuantityNegative", L"spawn cube -1", {L"&#03Spawn quantity cannot be less then 1"}, 0, false},
    {"QuantityNotANumber", L"spawn cube x", {L"&#03'x' is not a valid quantity"}, 0, false},
    {"QuantityCheckedBeforeCoordinates",
     L"spawn cube abc 1 2 x",
     {L"&#03'abc' is not a valid quantity"},
     0,
     false},
    {"QuantityElevenNines", L"spawn cube 99999999999", {L"&#03'99999999999' is out of range"}, 0, false},
    {"QuantityHugeNegative",
     L"spawn cube -99999999999999999999999",
     {L"&#03'-99999999999999999999999' is out of range"},
     0,
     false},
    {"QuantityAboveTheCeiling", L"spawn cube 101", {L"&#03Spawn quantity cannot be more than 100"}, 0, false},
    {"QuantityLargestInt",
     L"spawn cube 2147483647 0 0 0",
     {L"&#03Spawn quantity cannot be more than 100"},
     0,
     false},
    {"OneCoordinate", L"spawn cube 2 1", {L"&#03Unrecognized syntax: '1' - format is 'X Y Z'"}, 0, false},
    {"TwoCoordinates",
     L"spawn cube 2 1 2",
     {L"&#03Unrecognized syntax: '1 2' - format is 'X Y Z'"},
     0,
     false},
    {"CoordinateWithTrailingLetter",
     L"spawn cube 1 1 2 3.5f",
     {L"&#03Unrecognized syntax: '1 2 3.5f' - format is 'X Y Z'"},
     0,
     false},
    {"CoordinateNotANumber",
     L"spawn cube 1 x 0 0",
     {L"&#03Unrecognized syntax: 'x 0 0' - format is 'X Y Z'"},
     0,
     false},
    {"CoordinateInfinite", L"spawn cube 1 0 -inf 0", {L"&#03'0 -inf 0' is out of range"}, 0, false},
    {"CoordinateNotANumberSpelling", L"spawn cube 1 nan 0 0", {L"&#03'nan 0 0' is out of range"}, 0, false},
    {"CoordinateBeyondFloat", L"spawn cube 1 0 0 1e39", {L"&#03'0 0 1e39' is out of range"}, 0, false},
    {"CoordinateBeyondDouble", L"spawn cube 1 1e400 0 0", {L"&#03'1e400 0 0' is out of range"}, 0, false},
    {"UnknownId", L"spawn ball", {L"&#03Unrecognized object id: 'ball'"}, 0, false},
    {"IdIsCaseSensitive", L"spawn Cube 2", {L"&#03Unrecognized object id: 'Cube'"}, 0, false},

    {"GiveWithId", L"give ball", {L"&#03Unrecognized object ID: 'ball'"}, 0, false},
    {"GiveWithoutId", L"give", {L"&#03Missing object ID after command 'give'"}, 0, false},
    {"CommandIsCaseSensitive", L"Spawn cube", {L"&#03Unrecognized command: 'Spawn'"}, 0, false},
    {"UnknownCommand", L"fly away", {L"&#03Unrecognized command: 'fly'"}, 0, false},
    {"Help", L"help spawn", {kNotImplemented}, 0, false},
    {"Remove", L"remove", {kNotImplemented}, 0, false},
    {"LoadMap", L"loadmap", {kNotImplemented}, 0, false},
    {"Load", L"load", {kNotImplemented}, 0, false},
    {"Save", L"save", {kNotImplemented}, 0, false},
    {"Connect", L"connect", {kNotImplemented}, 0, false},
    {"Empty", L"", {}, 0, false},
    {"SpacesOnly", L"     ", {}, 0, false},
    {"OnlySpacesSeparate", L"spawn\tcube", {L"&#03Unrecognized command: 'spawn\tcube'"}, 0, false},
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test beside the one ConsoleTest already has.
class CommandTableTest : public ConsoleTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandTableTest, RepliesAndBodies) {
    const CommandCase& c = GetParam();
    // Called directly rather than through Enter, so no ">>" echo line comes before the replies.
    const bool result = ExecuteConsoleCommand(c.line);
    std::vector<std::wstring> expected;
    // The placeholder is filled in here because the table is built before main, when no body's
    // position is known yet.
    for (const std::wstring& reply : c.replies) expected.push_back(WithHere(reply));
    EXPECT_EQ(ShownLines(), expected);
    EXPECT_EQ(Spawned(), c.bodies);
    EXPECT_EQ(result, c.result);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Lines, CommandTableTest, ::testing::ValuesIn(kCommandCases),
                         [](const auto& param) { return std::string(param.param.name); });

// Only U+0020 separates words; leading, trailing and repeated spaces make no empty word.
TEST(ConsoleTokenizeTest, SplitsAtSpacesOnly) {
    const struct {
        const wchar_t* line;
        std::vector<std::wstring> words;
    } cases[] = {
        {L"", {}},
        {L"    ", {}},
        {L"spawn", {L"spawn"}},
        {L"  spawn   cube  3 ", {L"spawn", L"cube", L"3"}},
        {L"spawn\tcube", {L"spawn\tcube"}},
        {L"a\u00A0b c", {L"a\u00A0b", L"c"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TokenizeConsoleLine(c.line), c.words) << testing::PrintToString(std::wstring(c.line));
    }
}

using CommandTest = ConsoleTest;

TEST_F(CommandTest, QuitAndExitPostTheQuitMessageWhateverFollows) {
    for (const wchar_t* line : {L"quit now please", L"exit"}) {
        // Emptied for each line, so a quit message left by the first cannot pass for the second's.
        ClearMessageQueue();
        EXPECT_FALSE(ExecuteConsoleCommand(line));
        Message message;
        // Stops the test when nothing is queued, since the checks below would read a message that
        // was never filled in.
        ASSERT_TRUE(PeekMessage(&message)) << line;
        EXPECT_EQ(message.message, WM_QUIT);
        EXPECT_EQ(message.wParam, 0u);
    }
    EXPECT_TRUE(g_console.outputLines.empty()) << "no reply";
}

TEST_F(CommandTest, ClearingEmptiesTheLogButKeepsThePendingLineAndHistory) {
    for (const wchar_t* line : {L"cls", L"clearconsole"}) {
        // Gives the log a line to lose, so that an empty log afterwards means something.
        ConsolePrint(L"old line\n", kConsoleText);
        Type(line);
        KeyDown(0x0D);
        EXPECT_TRUE(g_console.outputLines.empty()) << "the echo of the line goes with the rest";
        EXPECT_EQ(g_console.scroll, 0.0f);
    }
    EXPECT_EQ(g_console.history.size(), 2u);

    // A line end can leave its colour's bare marker here, and cls keeps it; without this the exact
    // comparison below could see an extra marker.
    g_console.pendingLine.clear();
    ConsolePrint(L"unfinished", kConsoleText);
    // Run directly because Enter would first print its echo onto the unfinished text and end that
    // line.
    ExecuteConsoleCommand(L"cls");
    EXPECT_EQ(g_console.pendingLine, L"&#00unfinished");
}

TEST_F(CommandTest, LinesOfThousandsOfCharactersAreAnswered) {
    const std::wstring word(100000, L'w');
    // The huge word stands in turn as command, id, quantity and coordinate, so each of the four
    // error replies has to quote it. Direct calls also bypass the editor's kConsoleMaxInput limit.
    ExecuteConsoleCommand(word + L" " + word);
    ExecuteConsoleCommand(L"spawn " + word);
    ExecuteConsoleCommand(L"spawn cube " + word);
    ExecuteConsoleCommand(L"spawn cube 1 " + word + L" 2 3");
    EXPECT_EQ(Spawned(), 0u);
    // Each reply is one line, split only where a line becomes longer than the log keeps.
    std::wstring all;
    // Joined again so the checks need not know where the log cut the replies.
    for (const std::wstring& line : ShownLines()) all += line;
    EXPECT_EQ(all.find(L"&#03Unrecognized command: 'www"), 0u);
    // Finds the end of one reply right against the start of the next, which shows that the first
    // was kept to its closing quote.
    EXPECT_NE(all.find(L"w'&#03Unrecognized object id: 'www"), std::wstring::npos);
    EXPECT_NE(all.find(L"w' is not a valid quantity&#03Unrecognized syntax: 'www"), std::wstring::npos);
    EXPECT_NE(all.find(L"w 2 3' - format is 'X Y Z'"), std::wstring::npos);
}

}  // namespace
