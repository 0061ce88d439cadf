// Tests of completion.cpp: the pure completion of a console line from the command words and the
// spawnable ids, and its bound. Tab through the editor's key handling is tested in console_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"

namespace {

// Passes a line, a cursor and two word lists to CompleteConsoleLine and checks the line, cursor
// and candidates it returns. The lists are arguments, so the tests need neither the console
// fixture nor a filled spawn registry. One test walks a table of cursor positions and word
// endings; the other builds lines just around kConsoleMaxInput.
constexpr int32_t kAtEnd = -1;

using Words = std::vector<std::wstring>;

struct CompletionCase {
    const char* name;
    std::wstring line;
    int32_t cursor;  // kAtEnd: after the last character
    std::wstring expectedLine;
    int32_t expectedCursor;
    // In alphabetical order, and filled even when the line itself does not change; empty only when
    // nothing matches.
    Words expectedCandidates;
};

// Compared in full with the candidates of a blank line, so a word added to ConsoleCommandWords()
// has to be added here too, in its alphabetical place.
const Words kAllCommands = {L"clearconsole", L"cls",     L"connect", L"exit",   L"give", L"help",
                            L"load",         L"loadmap", L"quit",    L"remove", L"save", L"spawn"};

TEST(ConsoleCompletionTest, CompletesTheWordBeforeTheCursor) {
    // Deliberately out of order: the rows expect cube before test, so the completion has to sort
    // them.
    const Words ids = {L"test", L"cube"};
    // What follows the cursor within the word decides the result. In "spawn cu 3" at 7, the "u"
    // begins the missing "ube" and is absorbed, giving "cube". In "spaxyz" at 2, "axyz" and the
    // missing "awn" part ways after one letter, so the rest stays: "spawnaxyz". A space already
    // behind the word is stepped over, not doubled: "spawn te 3" at 8 ends at 6 + 4 + 1 = 11.
    const CompletionCase cases[] = {
        {"first word, one match adds a space", L"sp", kAtEnd, L"spawn ", 6, {L"spawn"}},
        {"an alias", L"ex", kAtEnd, L"exit ", 5, {L"exit"}},
        {"a whole word gets its space", L"help", kAtEnd, L"help ", 5, {L"help"}},
        {"several give their common start", L"lo", kAtEnd, L"load", 4, {L"load", L"loadmap"}},
        {"several already at their common start", L"cl", kAtEnd, L"cl", 2, {L"clearconsole", L"cls"}},
        {"none changes nothing", L"xyz", kAtEnd, L"xyz", 3, {}},
        {"case counts", L"Sp", kAtEnd, L"Sp", 2, {}},
        {"after spawn, the ids", L"spawn c", kAtEnd, L"spawn cube ", 11, {L"cube"}},
        {"after spawn and spaces, every id", L"spawn  ", kAtEnd, L"spawn  ", 7, {L"cube", L"test"}},
        {"leading spaces before the first word", L"  sp", kAtEnd, L"  spawn ", 8, {L"spawn"}},
        {"ids only after spawn", L"give c", kAtEnd, L"give c", 6, {}},
        {"no ids for the quantity", L"spawn cube c", kAtEnd, L"spawn cube c", 12, {}},
        {"cursor in the middle, before a space", L"sp cube", 2, L"spawn cube", 6, {L"spawn"}},
        {"cursor in the middle of the id", L"spawn te 3", 8, L"spawn test 3", 11, {L"test"}},
        {"cursor inside a word that spells the rest", L"load", 3, L"load", 4, {L"load", L"loadmap"}},
        {"cursor inside an id that spells the rest", L"spawn cube 3", 8, L"spawn cube 3", 11, {L"cube"}},
        {"cursor inside an id that spells some of it", L"spawn cu 3", 7, L"spawn cube 3", 11, {L"cube"}},
        {"cursor inside a word: its rest stays", L"spxyz", 2, L"spawnxyz", 5, {L"spawn"}},
        {"the rest of the word and of the line stay", L"spxyz cube 3", 2, L"spawnxyz cube 3", 5, {L"spawn"}},
        {"an id before the rest of a word", L"spawn cuxyz 3", 8, L"spawn cubexyz 3", 10, {L"cube"}},
        {"a rest that only starts like it stays", L"spaxyz", 2, L"spawnaxyz", 5, {L"spawn"}},
        {"a rest that spells it and more: stepped over", L"spawnxyz", 2, L"spawnxyz", 5, {L"spawn"}},
        {"several candidates before the rest of a word", L"loxyz", 2, L"loadxyz", 4, {L"load", L"loadmap"}},
        {"cursor moved back into the longer candidate", L"loadmap", 2, L"loadmap", 4, {L"load", L"loadmap"}},
        {"cursor at the start of a word", L"spawn xyz", 6, L"spawn xyz", 6, {L"cube", L"test"}},
        {"empty line", L"", 0, L"", 0, kAllCommands},
        {"line of spaces", L"   ", kAtEnd, L"   ", 3, kAllCommands},
        {"cursor past the end is held at it", L"sp", 99, L"spawn ", 6, {L"spawn"}},
    };
    for (const CompletionCase& c : cases) {
        // Names the row in a failure message, as all rows share one test.
        SCOPED_TRACE(c.name);
        // kAtEnd is resolved here and never reaches the function; 99 is passed as it is, to be
        // held at the line's end.
        const int32_t cursor = c.cursor == kAtEnd ? static_cast<int32_t>(c.line.size()) : c.cursor;
        const ConsoleCompletion result = CompleteConsoleLine(c.line, cursor, ConsoleCommandWords(), ids);
        EXPECT_EQ(result.line, c.expectedLine);
        EXPECT_EQ(result.cursor, c.expectedCursor);
        EXPECT_EQ(result.candidates, c.expectedCandidates);
    }
}

TEST(ConsoleCompletionTest, NeverGrowsALinePastTheEditorsLimit) {
    const Words ids = {L"cube"};
    // "cube " adds four characters: a line four short of the limit reaches it exactly ...
    std::wstring fits = L"spawn" + std::wstring(kConsoleMaxInput - 4 - 6, L' ') + L"c";
    // Guards the arithmetic above: 5 letters of "spawn", the spaces and the "c" make 6 characters
    // besides the spaces.
    ASSERT_EQ(fits.size(), kConsoleMaxInput - 4);
    // Ids are offered although the command list is empty, so "spawn" need not be in it.
    const ConsoleCompletion grown = CompleteConsoleLine(fits, static_cast<int32_t>(fits.size()), {}, ids);
    EXPECT_EQ(grown.line.size(), kConsoleMaxInput);
    // The trailing space counts towards the limit and still fits.
    EXPECT_EQ(grown.line.substr(grown.line.size() - 5), L"cube ");

    // ... and one longer stays as it is, at the limit or below it.
    for (const size_t length : {kConsoleMaxInput - 3, kConsoleMaxInput}) {
        // At three short of the limit, "cube" alone would fit exactly, but with its space it would
        // be one too long.
        const std::wstring line = L"spawn" + std::wstring(length - 6, L' ') + L"c";
        const ConsoleCompletion result =
            CompleteConsoleLine(line, static_cast<int32_t>(line.size()), {}, ids);
        // A completion that does not fit is dropped whole, not cut to the room left.
        EXPECT_EQ(result.line, line) << length;
        EXPECT_EQ(result.cursor, static_cast<int32_t>(line.size())) << length;
    }
}

}  // namespace
