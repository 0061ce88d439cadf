// Installed fonts on Windows: the font registry (the machine's list, then the user's) names every
// font file, relative to the Fonts folder or by its full path; FreeType reads each candidate's own
// family and style, so a family is matched by its name exactly as on other systems. Wine lists the
// host's fonts there too ("Liberation Sans (TrueType)" at a Z:\usr\share\fonts\... path).
// clang-format off
#include "platform/windows_api.h"  // before every header that brings in windows.h
// clang-format on

#include <ft2build.h>

#include FT_FREETYPE_H

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/font_system.h"
#include "platform/system.h"

namespace {

// The faces the program names are installed under their own names here; a monospaced one's
// stand-in is monospaced too, so text laid out in columns stays in them.
constexpr const wchar_t* kMonospacedFaces[] = {L"Consolas"};

// Stand-ins tried in order before any other installed face: the metric-compatible families first.
constexpr const char* kProportionalStandIns[] = {"Liberation Sans", "Arial", "DejaVu Sans", "Segoe UI",
                                                 "Tahoma"};
constexpr const char* kMonospacedStandIns[] = {"DejaVu Sans Mono", "Liberation Mono", "Consolas",
                                               "Courier New", "Lucida Console"};

// One font the registry lists: its entry's name without the " (TrueType)" kind, and its file.
struct ListedFont {
    std::wstring name;
    std::wstring path;
};

// The Fonts folder of the system: <Windows folder>\Fonts.
std::wstring FontsFolder() {
    wchar_t windows[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return L"C:\\Windows\\Fonts";
    return std::wstring(windows, length) + L"\\Fonts";
}

// Every value of one registry list of fonts.
void ReadFontList(HKEY root, std::vector<ListedFont>* fonts) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return;
    const std::wstring folder = FontsFolder();
    for (DWORD index = 0;; ++index) {
        wchar_t name[512];
        DWORD nameLength = 512;
        wchar_t data[1024];
        DWORD dataBytes = sizeof(data) - sizeof(wchar_t);
        DWORD type = 0;
        const LSTATUS status = RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                                             reinterpret_cast<BYTE*>(data), &dataBytes);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) continue;
        data[dataBytes / sizeof(wchar_t)] = L'\0';
        ListedFont font{std::wstring(name, nameLength), data};
        const size_t kind = font.name.rfind(L" (");
        if (kind != std::wstring::npos) font.name.resize(kind);
        const bool absolute =
            font.path.size() > 2 && (font.path[1] == L':' || font.path.rfind(L"\\\\", 0) == 0);
        if (!absolute) font.path = folder + L"\\" + font.path;
        fonts->push_back(std::move(font));
    }
    RegCloseKey(key);
}

// The machine's fonts, then the user's own (read once; fonts installed later need a restart).
const std::vector<ListedFont>& ListedFonts() {
    static const std::vector<ListedFont> fonts = [] {
        std::vector<ListedFont> list;
        ReadFontList(HKEY_LOCAL_MACHINE, &list);
        ReadFontList(HKEY_CURRENT_USER, &list);
        return list;
    }();
    return fonts;
}

// FreeType for reading the candidates' names; kept for the life of the process.
FT_Library Library() {
    static FT_Library library = [] {
        FT_Library created = nullptr;
        return FT_Init_FreeType(&created) == 0 ? created : nullptr;
    }();
    return library;
}

// What FreeType says of a font file's first face.
struct FaceFacts {
    bool readable = false;
    std::string family;
    bool regular = false;  // neither bold nor italic
    bool scalable = false;
    bool monospaced = false;
};

// Reads the file into memory first: FreeType opens paths with the narrow code page.
FaceFacts ReadFaceFacts(const std::wstring& path) {
    FaceFacts facts;
    if (Library() == nullptr) return facts;
    std::FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr) return facts;
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    FT_Face face = nullptr;
    if (bytes.empty() ||
        FT_New_Memory_Face(Library(), bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0)
        return facts;
    facts.readable = true;
    facts.family = face->family_name ? face->family_name : "";
    facts.regular = (face->style_flags & (FT_STYLE_FLAG_BOLD | FT_STYLE_FLAG_ITALIC)) == 0;
    facts.scalable = FT_IS_SCALABLE(face);
    facts.monospaced = FT_IS_FIXED_WIDTH(face);
    FT_Done_Face(face);
    return facts;
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// The regular, scalable face of exactly this family: the registry's entries whose names begin
// with the family are read, the lesser path winning a tie.
std::string FindFamily(const std::string& family, bool monospacedOnly) {
    const std::wstring prefix = Lower(Utf8ToWide(family));
    std::string best;
    for (const ListedFont& font : ListedFonts()) {
        if (Lower(font.name).rfind(prefix, 0) != 0) continue;
        const FaceFacts facts = ReadFaceFacts(font.path);
        if (!facts.readable || facts.family != family || !facts.regular || !facts.scalable) continue;
        if (monospacedOnly && !facts.monospaced) continue;
        const std::string path = WideToUtf8(font.path);
        if (best.empty() || path < best) best = path;
    }
    return best;
}

// The first stand-in installed, else the first regular scalable face in the registry's order.
FontResolution FirstStandIn(const char* const* standIns, size_t count, bool monospaced) {
    FontResolution resolution;
    for (size_t i = 0; i < count; ++i) {
        resolution.path = FindFamily(standIns[i], monospaced);
        if (!resolution.path.empty()) {
            resolution.family = standIns[i];
            return resolution;
        }
    }
    for (const ListedFont& font : ListedFonts()) {
        const FaceFacts facts = ReadFaceFacts(font.path);
        if (!facts.readable || !facts.regular || !facts.scalable || (monospaced && !facts.monospaced))
            continue;
        resolution.path = WideToUtf8(font.path);
        resolution.family = facts.family;
        return resolution;
    }
    return resolution;
}

}  // namespace

bool StartSystemFonts() {
    return Library() != nullptr;
}

std::string InstalledFamilyFor(const std::wstring& face, bool* monospaced) {
    *monospaced = std::find(std::begin(kMonospacedFaces), std::end(kMonospacedFaces), face) !=
                  std::end(kMonospacedFaces);
    return WideToUtf8(face);
}

std::string FindExactFamily(const std::string& family) {
    return FindFamily(family, false);
}

FontResolution MatchFamily(const std::string& name) {
    (void)name;
    return FirstStandIn(kProportionalStandIns, std::size(kProportionalStandIns), false);
}

FontResolution MatchMonospaced(const std::string& name) {
    (void)name;
    return FirstStandIn(kMonospacedStandIns, std::size(kMonospacedStandIns), true);
}
