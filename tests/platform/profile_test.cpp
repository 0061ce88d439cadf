// The profile reader behind config.ini: what counts as a section, a key and a comment, the
// first-match rules, and the encodings a file may come in.
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A file saved as UTF-16 with its byte order mark, the way Windows editors save "Unicode" text.
std::string Utf16File(const std::u16string& text, bool bigEndian) {
    // The mark must agree with the order used for the units below: U+FEFF is stored as FE FF in
    // big-endian and as FF FE in little-endian.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        // Shifting and masking the value gives the same bytes on any machine. The unit 0x00E9
        // becomes E9 00 in little-endian; U+1F600 is already the two units D83D DE00 here and
        // becomes 3D D8 00 DE.
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// The bytes of a literal, NULs included.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
    // N also counts the NUL that ends the literal, so N - 1 drops that one alone. The explicit
    // length keeps the NULs inside, where a string built from a plain pointer would stop at the
    // first.
    return std::string(text, N - 1);
}

// One file and one lookup in it. The file is a std::string, not a pointer, so that a row can hold
// NULs or text built at run time.
struct LookupCase {
    const char* what;
    std::string file;
    const wchar_t* section;
    const wchar_t* key;
    // An empty string means the key was found without a value, which differs from "fallback". Null
    // stands for the long value of 5000 sevens that the loop builds.
    const wchar_t* expected;  // "fallback" when the key is not found
};

TEST(ProfileTest, FindsKeysTheWayTheWindowsProfileCallsDo) {
    const LookupCase cases[] = {
        {"plain key", "[game]\nDebug=1\n", L"game", L"Debug", L"1"},
        {"names in any case", "[GaMe]\ndebug=1\n", L"game", L"DEBUG", L"1"},
        {"missing section", "[game]\nDebug=1\n", L"display", L"Debug", L"fallback"},
        {"missing key", "[game]\nDebug=1\n", L"game", L"VSync", L"fallback"},
        {"indented key after another key", "[game]\nA=1\n  Debug=2\n", L"game", L"Debug", L"2"},
        {"no continuation of a value", "[game]\nDebug=1\n  more\n", L"game", L"Debug", L"1"},
        {"blanks around names and values", " [ game ] \n\t Debug \t=\t 1 2 \t\n", L"game", L"Debug", L"1 2"},
        {"empty value", "[game]\nDebug=\n", L"game", L"Debug", L""},
        {"value with '=' and an inline ';'", "[game]\nDebug=a=b ; c\n", L"game", L"Debug", L"a=b ; c"},
        {"double quotes taken off", "[game]\nDebug=\" 1 \"\n", L"game", L"Debug", L" 1 "},
        {"single quotes taken off", "[game]\nDebug='1'\n", L"game", L"Debug", L"1"},
        {"unmatched quotes kept", "[game]\nDebug=\"1'\n", L"game", L"Debug", L"\"1'"},
        {"first key of a name wins", "[game]\nDebug=1\ndebug=2\n", L"game", L"Debug", L"1"},
        {"only the first section of a name", "[game]\nA=1\n[game]\nDebug=2\n", L"game", L"Debug",
         L"fallback"},
        {"';' comment", "[game]\n;Debug=1\n", L"game", L";Debug", L"fallback"},
        {"'#' comment", "[game]\n  # Debug=1\nDebug=2\n", L"game", L"Debug", L"2"},
        {"key before any section", "Debug=1\n[game]\n", L"game", L"Debug", L"fallback"},
        {"line without '='", "[game]\nDebug\n", L"game", L"Debug", L"fallback"},
        {"header without ']' starts no section", "[game]\n[display\nDebug=1\n", L"game", L"Debug", L"1"},
        {"CR line ends", "[game]\rA=1\rDebug=2\r", L"game", L"Debug", L"2"},
        {"CR LF line ends", "[game]\r\nDebug=2\r\n", L"game", L"Debug", L"2"},
        {"no line end at all", "[game]\nDebug=2", L"game", L"Debug", L"2"},
        {"long line",
         "[game]\n;" + std::string(100000, 'x') + "Debug=1\nDebug=" + std::string(5000, '7') + "\n", L"game",
         L"Debug", nullptr},
        {"UTF-8 byte order mark", "\xEF\xBB\xBF[game]\nDebug=\xC3\xA9\n", L"game", L"Debug", L"\u00E9"},
        {"UTF-16 little-endian", Utf16File(u"[game]\r\nDebug=\u00E9\U0001F600\r\n", false), L"game", L"Debug",
         L"\u00E9\U0001F600"},
        {"UTF-16 big-endian", Utf16File(u"[game]\nDebug=1\n", true), L"game", L"Debug", L"1"},
        {"NUL inside a line", Bytes("[game]\nDebug=1\0x\nA\0=2\n"), L"game", L"A", L"fallback"},
        {"line after NULs", Bytes("\0\0\0\n[game]\nDebug=3\n"), L"game", L"Debug", L"3"},
    };
    for (const LookupCase& c : cases) {
        // Names the row in a failure message, as the checks below do not mention it.
        SCOPED_TRACE(c.what);
        // The parsed profile is a temporary that ends with this statement, so the result is held
        // in a string of its own.
        const std::wstring value = GetProfileString(ParseProfile(c.file), c.section, c.key, L"fallback");
        const std::wstring expected = c.expected != nullptr ? c.expected : std::wstring(5000, L'7');
        EXPECT_EQ(value, expected);
    }
}

// Bytes that are not text at all: every value, broken UTF-8 and UTF-16 halves, never a crash.
TEST(ProfileTest, FileThatIsNotTextParsesWithoutHarm) {
    std::string bytes;
    // Each round holds all 256 byte values, and the XOR changes which ones are neighbours: round 0
    // starts FF FE FD FC, round 1 starts FE FF FC FD. Eight rounds make 2048 bytes.
    for (int round = 0; round < 8; ++round)
        for (int value = 255; value >= 0; --value) bytes += static_cast<char>(value ^ round);
    // The third file has 2 + 2048 + 1 bytes, so its last UTF-16 unit is cut in half. The fourth is
    // the little-endian mark and the single unit 0xD800, a high surrogate with nothing after it.
    for (const std::string& file :
         {bytes, "\xFF\xFE" + bytes, "\xFE\xFF" + bytes + "\xD8", Bytes("\xFF\xFE\x00\xD8")}) {
        const Profile profile = ParseProfile(file);
        EXPECT_EQ(GetProfileString(profile, L"game", L"Debug", L"fallback"), L"fallback");
    }
}

TEST(ProfileTest, MissingFileIsEmpty) {
    // A file that cannot be read gives a profile without sections rather than an error, so a
    // lookup in it ends in the caller's fallback.
    EXPECT_TRUE(ReadProfileFile("/nonexistent/brenlow/config.ini").sections.empty());
    EXPECT_TRUE(ReadProfileFile("/").sections.empty());  // a folder reads as nothing
}

}  // namespace
