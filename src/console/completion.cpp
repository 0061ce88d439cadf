// Tab completion for the console's editor: which words the word before the cursor may become,
// and the line with that word completed as far as the candidates agree.
#include <algorithm>
#include <string_view>

#include "console/console.h"

namespace {

// The length of the start all candidates share (the list is not empty).
size_t CommonStartLength(const std::vector<std::wstring>& candidates) {
    const std::wstring& first = candidates.front();
    size_t length = first.size();
    for (const std::wstring& candidate : candidates) {
        size_t same = 0;
        while (same < length && same < candidate.size() && candidate[same] == first[same]) ++same;
        length = same;
    }
    return length;
}

}  // namespace

// NOTE: the cursor may stand inside a word. When the rest of that word and what the word lacks
// agree as far as the shorter goes (the cursor was moved back into a word that spells it), the
// agreeing characters are stepped over rather than written twice; any other rest is kept as it
// is, behind the completed start and the cursor.
ConsoleCompletion CompleteConsoleLine(const std::wstring& line, int32_t cursor,
                                      const std::vector<std::wstring>& commandWords,
                                      const std::vector<std::wstring>& spawnIds) {
    ConsoleCompletion result{line, std::clamp(cursor, 0, static_cast<int32_t>(line.size())), {}};
    const auto at = static_cast<size_t>(result.cursor);

    // The typed start runs from the space before the cursor up to it; the words before it decide
    // what it can become. Only spaces separate words, as for the interpreter.
    const size_t space = at == 0 ? std::wstring::npos : line.rfind(L' ', at - 1);
    const size_t start = space == std::wstring::npos ? 0 : space + 1;
    const std::wstring typed = line.substr(start, at - start);
    const std::vector<std::wstring> before = TokenizeConsoleLine(std::wstring_view(line).substr(0, start));
    const std::vector<std::wstring>* words = nullptr;
    if (before.empty()) {
        words = &commandWords;
    } else if (before.size() == 1 && before[0] == L"spawn") {
        words = &spawnIds;
    } else {
        return result;
    }

    for (const std::wstring& word : *words) {
        if (word.starts_with(typed)) result.candidates.push_back(word);
    }
    std::sort(result.candidates.begin(), result.candidates.end());
    result.candidates.erase(std::unique(result.candidates.begin(), result.candidates.end()),
                            result.candidates.end());
    if (result.candidates.empty()) return result;

    // What the word still lacks, less what the rest of the word already spells.
    std::wstring added =
        result.candidates.front().substr(typed.size(), CommonStartLength(result.candidates) - typed.size());
    const size_t wordEnd = std::min(line.find(L' ', at), line.size());
    const std::wstring_view rest = std::wstring_view(line).substr(at, wordEnd - at);
    size_t present = 0;
    while (present < added.size() && present < rest.size() && rest[present] == added[present]) ++present;
    if (present < added.size() && present < rest.size()) present = 0;
    added.erase(0, present);
    const size_t end = at + present;
    // A whole word that ends its word is followed by a space; one already there is stepped over.
    size_t spaceAfter = 0;
    if (result.candidates.size() == 1 && end == wordEnd) {
        if (end < line.size()) {
            spaceAfter = 1;
        } else {
            added += L' ';
        }
    }
    if (line.size() + added.size() > kConsoleMaxInput) return result;
    result.line.insert(end, added);
    result.cursor = static_cast<int32_t>(end + added.size() + spaceAfter);
    return result;
}
