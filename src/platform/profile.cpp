// Profile files read the Windows way: keys and values trimmed, names in any letter case, the first
// section and key of a name winning, no continuation lines and no limit on a line's length.
#include "platform/profile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/system.h"

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\v' || c == L'\f';
}

std::wstring_view Trim(std::wstring_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

// ASCII letters to lower case; section and key names match without regard to ASCII case.
wchar_t FoldCase(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool SameName(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

// UTF-16 code units (after the byte order mark) to wide text; unpaired surrogates become U+FFFD
// and an odd last byte is dropped.
std::wstring Utf16ToWide(const std::string& bytes, size_t start, bool bigEndian) {
    std::wstring out;
    out.reserve((bytes.size() - start) / 2);
    auto unitAt = [&](size_t i) {
        const auto first = static_cast<uint8_t>(bytes[i]);
        const auto second = static_cast<uint8_t>(bytes[i + 1]);
        return static_cast<uint32_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    };
    for (size_t i = start; i + 1 < bytes.size(); i += 2) {
        const uint32_t unit = unitAt(i);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const uint32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendWide(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        out += (unit >= 0xD800 && unit <= 0xDFFF) ? kReplacement : static_cast<wchar_t>(unit);
    }
    return out;
}

// The file's text, decoded by its byte order mark (UTF-8 when it has none).
std::wstring DecodeProfileText(const std::string& bytes) {
    if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE)
        return Utf16ToWide(bytes, 2, false);
    if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFE && static_cast<uint8_t>(bytes[1]) == 0xFF)
        return Utf16ToWide(bytes, 2, true);
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return Utf8ToWide(bytes.substr(3));
    return Utf8ToWide(bytes);
}

// Takes one pair of matching quotes off a value, as the Windows profile calls do.
std::wstring_view Unquote(std::wstring_view value) {
    if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Adds one line to the profile: a section header, a key of the current section, or nothing.
void ParseLine(std::wstring_view line, Profile& profile) {
    line = Trim(line);
    if (line.empty() || line.front() == L';' || line.front() == L'#') return;
    if (line.front() == L'[') {
        const size_t close = line.find(L']');
        if (close == std::wstring_view::npos) return;  // not a header; its keys stay where they were
        profile.sections.push_back(ProfileSection{std::wstring(Trim(line.substr(1, close - 1))), {}});
        return;
    }
    const size_t equals = line.find(L'=');
    if (equals == std::wstring_view::npos || profile.sections.empty()) return;
    const std::wstring_view key = Trim(line.substr(0, equals));
    if (key.empty()) return;
    profile.sections.back().entries.push_back(
        ProfileEntry{std::wstring(key), std::wstring(Unquote(Trim(line.substr(equals + 1))))});
}

}  // namespace

Profile ReadProfileFile(const std::string& path) {
    std::FILE* file = OpenFile(path, "rb");
    if (!file) return Profile{};
    std::string bytes;
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.append(chunk, got);
    std::fclose(file);
    return ParseProfile(bytes);
}

Profile ParseProfile(const std::string& bytes) {
    Profile profile;
    const std::wstring text = DecodeProfileText(bytes);
    const std::wstring_view all(text);
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find_first_of(L"\r\n", start);
        if (end == std::wstring_view::npos) end = all.size();
        ParseLine(all.substr(start, end - start), profile);
        start = end + 1;
    }
    return profile;
}

std::wstring GetProfileString(const Profile& profile, const std::wstring& section, const std::wstring& key,
                              const std::wstring& fallback) {
    for (const ProfileSection& candidate : profile.sections) {
        if (!SameName(candidate.name, section)) continue;
        // Only the first section of this name counts, as with the Windows profile calls.
        for (const ProfileEntry& entry : candidate.entries)
            if (SameName(entry.key, key)) return entry.value;
        return fallback;
    }
    return fallback;
}
