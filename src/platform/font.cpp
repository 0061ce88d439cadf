// Fonts over fontconfig and FreeType: resolving a family to a file, opening it as a face and laying
// text out with unhinted advances and the font's kerning. The glyphs themselves are rasterised
// into each face's atlas by glyph_atlas.cpp.
#include "platform/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/font_system.h"
#include "platform/system.h"

namespace {

// Families registered by the program itself, consulted before fontconfig.
std::map<std::wstring, std::string>& RegisteredFonts() {
    static std::map<std::wstring, std::string> fonts;
    return fonts;
}

// The FreeType face behind a font face.
FT_Face Face(FontFace* face) {
    return static_cast<FT_Face>(face->face);
}

}  // namespace

// 72 dpi makes points equal pixels.
bool SetFontFaceSize(FontFace* face, uint32_t sizeKey) {
    if (face->currentSize == sizeKey) return true;
    if (FT_Set_Char_Size(Face(face), 0, static_cast<FT_F26Dot6>(sizeKey), 72, 72) != 0) return false;
    face->currentSize = sizeKey;
    return true;
}

// Starts FreeType and the system's font lookup.
HResult CreateFontFactory(FontFactory** factory) {
    *factory = nullptr;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return kFontErrorFactory;
    if (!StartSystemFonts()) {
        FT_Done_FreeType(library);
        return kFontErrorFactory;
    }
    *factory = new FontFactory{library};
    return 0;
}

// Ends FreeType; faces still open are closed with it.
void ReleaseFontFactoryObject(FontFactory* factory) {
    if (!factory) return;
    FT_Done_FreeType(static_cast<FT_Library>(factory->library));
    delete factory;
}

// Adds or removes a family that resolves to a file of the program's own.
void RegisterFontFile(const std::wstring& family, const std::string& path) {
    if (path.empty())
        RegisteredFonts().erase(family);
    else
        RegisteredFonts()[family] = path;
}

// A registered file first; else the installed family named for the face (the face's own name
// when it has none), matched by name exactly; else, as a stand-in, the system's best match
// (a monospaced face for a monospaced family, when one is installed).
FontResolution ResolveFontFamily(const std::wstring& family) {
    FontResolution resolution;
    auto registered = RegisteredFonts().find(family);
    if (registered != RegisteredFonts().end()) {
        resolution.path = registered->second;
        return resolution;
    }
    if (!StartSystemFonts()) return resolution;

    bool monospaced = false;
    resolution.named = InstalledFamilyFor(family, &monospaced);
    resolution.path = FindExactFamily(resolution.named);
    if (!resolution.path.empty()) {
        resolution.family = resolution.named;
        return resolution;
    }
    FontResolution match;
    if (monospaced) match = MatchMonospaced(WideToUtf8(family));
    if (match.path.empty()) match = MatchFamily(WideToUtf8(family));
    match.named = resolution.named;
    match.standIn = !match.path.empty();
    return match;
}

// Resolves the family and opens its file with FreeType; only scalable fonts are accepted, since
// text is drawn at whatever em size is asked for.
HResult CreateFontFace(FontFactory* factory, const std::wstring& family, FontFace** face) {
    *face = nullptr;
    if (!factory || !factory->library) return kFontErrorFactory;
    const FontResolution resolution = ResolveFontFamily(family);
    const std::string& path = resolution.path;
    if (path.empty()) return kFontErrorNoFont;
    if (FILE* file = OpenFile(path, "rb"))
        std::fclose(file);
    else
        return HResultFromErrno(errno);

    FT_Face ft = nullptr;
    if (FT_New_Face(static_cast<FT_Library>(factory->library), path.c_str(), 0, &ft) != 0)
        return kFontErrorFileFormat;
    if (!FT_IS_SCALABLE(ft) || ft->units_per_EM == 0) {
        FT_Done_Face(ft);
        return kFontErrorFileFormat;
    }
    FT_Select_Charmap(ft, FT_ENCODING_UNICODE);  // fonts without one keep their own map
    FontFace* result = new FontFace;
    result->family = family;
    result->path = path;
    result->resolution = resolution;
    result->face = ft;
    *face = result;
    return 0;
}

// Closes the face.
void ReleaseFontFace(FontFace* face) {
    if (!face) return;
    if (face->face) FT_Done_Face(Face(face));
    delete face;
}

// Lays the text out line by line with unhinted advances and the font's kerning.
TextLayout* CreateTextLayout(FontFace* face, const std::wstring& text, float size, bool centre) {
    if (!face || !face->face || !(size > 0.0f) || !std::isfinite(size)) return nullptr;
    const double keyed = std::round(static_cast<double>(size) * 64.0);
    if (keyed > static_cast<double>(INT32_MAX)) return nullptr;
    const uint32_t sizeKey = std::max<uint32_t>(1, static_cast<uint32_t>(keyed));
    if (!SetFontFaceSize(face, sizeKey)) return nullptr;

    const FT_Face ft = Face(face);
    const float em = static_cast<float>(sizeKey) / 64.0f;
    const float scale = em / static_cast<float>(ft->units_per_EM);
    const float ascent = static_cast<float>(ft->ascender) * scale;
    const float descent = -static_cast<float>(ft->descender) * scale;
    float lineHeight = static_cast<float>(ft->height) * scale;
    if (lineHeight <= 0.0f) lineHeight = ascent + descent;

    auto advanceOf = [&](FT_UInt index) {
        FT_Fixed advance = 0;
        if (FT_Get_Advance(ft, index, FT_LOAD_NO_HINTING, &advance) != 0) return 0.0f;
        return static_cast<float>(advance) / 65536.0f;
    };
    const float tabStop = 4.0f * advanceOf(FT_Get_Char_Index(ft, ' '));

    auto* layout = new TextLayout;
    layout->sizeKey = sizeKey;
    std::vector<float> lineWidths;
    std::vector<size_t> lineStarts;
    float pen = 0.0f;
    FT_UInt previous = 0;
    lineStarts.push_back(0);
    for (size_t i = 0; i < text.size();) {
        const uint32_t character = NextCodePoint(text, &i);  // a surrogate pair is one character
        if (character == L'\n') {
            lineWidths.push_back(pen);
            lineStarts.push_back(layout->glyphs.size());
            pen = 0.0f;
            previous = 0;
            continue;
        }
        if (character == L'\r') continue;
        if (character == L'\t') {
            if (tabStop > 0.0f) pen = (std::floor(pen / tabStop) + 1.0f) * tabStop;
            previous = 0;
            continue;
        }
        const FT_UInt index = FT_Get_Char_Index(ft, static_cast<FT_ULong>(character));
        if (previous != 0 && index != 0 && FT_HAS_KERNING(ft)) {
            FT_Vector kerning{};
            if (FT_Get_Kerning(ft, previous, index, FT_KERNING_UNFITTED, &kerning) == 0)
                pen += static_cast<float>(kerning.x) / 64.0f;
        }
        layout->glyphs.push_back(LayoutGlyph{index, pen, 0.0f});
        pen += advanceOf(index);
        previous = index;
    }
    lineWidths.push_back(pen);
    lineStarts.push_back(layout->glyphs.size());

    const size_t lines = lineWidths.size();
    layout->width = *std::max_element(lineWidths.begin(), lineWidths.end());
    layout->height = static_cast<float>(lines) * lineHeight;
    layout->left = centre ? -layout->width * 0.5f : 0.0f;
    layout->top = centre ? -layout->height * 0.5f : 0.0f;
    for (size_t line = 0; line < lines; ++line) {
        const float shift = centre ? -lineWidths[line] * 0.5f : 0.0f;
        const float baseline = layout->top + static_cast<float>(line) * lineHeight + ascent;
        for (size_t i = lineStarts[line]; i < lineStarts[line + 1]; ++i) {
            layout->glyphs[i].x += shift;
            layout->glyphs[i].y = baseline;
        }
    }
    return layout;
}

void ReleaseTextLayout(TextLayout* layout) {
    delete layout;
}
