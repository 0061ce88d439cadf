// Windows-style profile files such as config.ini: "[section]" header lines, each followed by
// "key=value" lines. A file is read once into memory and then searched the way the Windows
// profile calls search it.
#pragma once

#include <string>
#include <vector>

struct ProfileEntry {
    std::wstring key;    // trimmed
    std::wstring value;  // trimmed, one pair of enclosing quotes taken off
};

struct ProfileSection {
    std::wstring name;  // trimmed, without its brackets
    std::vector<ProfileEntry> entries;
};

struct Profile {
    std::vector<ProfileSection> sections;  // in file order; a name may come more than once
};

// Reads a profile file. A missing or unreadable file gives an empty profile, so every key then
// takes its default.
Profile ReadProfileFile(const std::string& path);
// Parses a profile's bytes: UTF-8 (with or without its byte order mark) or UTF-16 with its byte
// order mark. Lines may have any length and end in LF, CR LF or CR; there are no continuation
// lines. Lines starting with ';' or '#' are comments, and lines outside any section, without '=',
// or with nothing before the '=' are ignored. Bytes that are not text are read as such
// characters and never stop the parse.
Profile ParseProfile(const std::string& bytes);
// The value of key in section, or fallback when either is missing. Names match in any letter
// case; only the first section of a name is searched, and its first key of a name wins.
std::wstring GetProfileString(const Profile& profile, const std::wstring& section, const std::wstring& key,
                              const std::wstring& fallback);
