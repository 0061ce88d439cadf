// Installed fonts through fontconfig: the families that draw the faces the program names, exact
// family lookup and fontconfig's matches for stand-ins.
#include <fontconfig/fontconfig.h>

#include <string>

#include "platform/font_system.h"
#include "platform/system.h"

namespace {

// The installed family that draws each face the program names, matched by its name alone: which
// font fontconfig prefers for a generic family depends on what else is installed, these do not.
// A monospaced face's stand-in is monospaced too: text laid out in columns stays in them.
struct NamedFamily {
    const wchar_t* face;
    const char* family;
    bool monospaced;
};
constexpr NamedFamily kNamedFamilies[] = {
    {L"Arial", "Liberation Sans", false},     // fonts-liberation2, metric-compatible with Arial
    {L"Consolas", "DejaVu Sans Mono", true},  // fonts-dejavu-core
};

// The first family name of a font pattern, or "".
std::string FamilyOf(FcPattern* font) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch || !family) return {};
    return reinterpret_cast<const char*>(family);
}

}  // namespace

bool StartSystemFonts() {
    return FcInit();
}

std::string InstalledFamilyFor(const std::wstring& face, bool* monospaced) {
    std::string family = WideToUtf8(face);
    *monospaced = false;
    for (const NamedFamily& named : kNamedFamilies) {
        if (face == named.face) {
            family = named.family;
            *monospaced = named.monospaced;
        }
    }
    return family;
}

// The regular face of the family whose name is exactly `family` (one of the font's names, letter
// case included), nearest to regular weight, upright and normal width. Of equally near faces the
// newest release wins, so an older package of the family installed beside it (fonts-liberation
// 1.07 beside fonts-liberation2) changes nothing; remaining ties go to the lesser path, so the pick
// does not depend on the order fontconfig lists them in. Empty when none is installed.
std::string FindExactFamily(const std::string& family) {
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH,
                                            FC_FONTVERSION, nullptr);
    FcFontSet* fonts = nullptr;
    if (pattern && objects) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        fonts = FcFontList(nullptr, pattern, objects);
    }
    std::string best;
    int bestScore = 0, bestVersion = 0;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        bool named = false;
        FcChar8* name = nullptr;
        for (int n = 0; !named && FcPatternGetString(font, FC_FAMILY, n, &name) == FcResultMatch; ++n)
            named = name && family == reinterpret_cast<const char*>(name);
        FcChar8* file = nullptr;
        int index = 0;
        if (!named || FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
        // Faces are opened at index 0: the other faces of a collection are not that file's first.
        if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch && index != 0) continue;
        int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, width = FC_WIDTH_NORMAL;
        FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(font, FC_SLANT, 0, &slant);
        FcPatternGetInteger(font, FC_WIDTH, 0, &width);
        const int score = std::abs(weight - FC_WEIGHT_REGULAR) + 1000 * std::abs(slant - FC_SLANT_ROMAN) +
                          std::abs(width - FC_WIDTH_NORMAL);
        int version = 0;  // 16.16 fixed point, as the font's head table gives it
        FcPatternGetInteger(font, FC_FONTVERSION, 0, &version);
        const std::string path = reinterpret_cast<const char*>(file);
        if (best.empty() || score < bestScore ||
            (score == bestScore && (version > bestVersion || (version == bestVersion && path < best)))) {
            best = path;
            bestScore = score;
            bestVersion = version;
        }
    }
    if (fonts) FcFontSetDestroy(fonts);
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    return best;
}

// A query for the regular, scalable face of the first of the families that fontconfig has (a
// monospaced one when asked), with fontconfig's substitutions applied. Null when none can be made.
FcPattern* RegularFaceQuery(const std::string& family, const char* nextFamily, bool monospaced) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    if (nextFamily) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(nextFamily));
    if (monospaced) FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

// Fontconfig's best match for the family, substitutes included: its regular face, or an empty
// path when it has no font at all.
FontResolution MatchFamily(const std::string& name) {
    FontResolution resolution;
    FcPattern* pattern = RegularFaceQuery(name, nullptr, false);
    if (!pattern) return resolution;
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* file = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        resolution.path = reinterpret_cast<const char*>(file);
        resolution.family = FamilyOf(match);
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return resolution;
}

// A monospaced stand-in: what fontconfig sorts first for the family, then for "monospace", that
// is monospaced by its own glyphs (fontconfig's generic families can lead to proportional faces
// when the ones they prefer are missing). Empty when no such face is installed.
FontResolution MatchMonospaced(const std::string& name) {
    FontResolution resolution;
    FcPattern* pattern = RegularFaceQuery(name, "monospace", true);
    if (!pattern) return resolution;
    FcResult result = FcResultNoMatch;
    FcFontSet* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    for (int i = 0; fonts && i < fonts->nfont && resolution.path.empty(); ++i) {
        // The listed patterns are the fonts' own, as scanned: their spacing is the glyphs' own.
        FcPattern* font = fonts->fonts[i];
        int spacing = FC_PROPORTIONAL, index = 0;
        FcBool scalable = FcFalse;
        FcChar8* file = nullptr;
        FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        FcPatternGetBool(font, FC_SCALABLE, 0, &scalable);
        if ((spacing != FC_MONO && spacing != FC_CHARCELL) || index != 0 || !scalable ||
            FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file)
            continue;
        resolution.path = reinterpret_cast<const char*>(file);
        resolution.family = FamilyOf(font);
    }
    if (fonts) FcFontSetDestroy(fonts);
    FcPatternDestroy(pattern);
    return resolution;
}
