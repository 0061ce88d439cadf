// Fonts over fontconfig and FreeType: resolving a family to a file, laying text out with advances
// and kerning, and rasterising glyphs on the CPU into each font's coverage atlas.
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

FT_Face Face(FontFace* face) {
    return static_cast<FT_Face>(face->face);
}

// Sets the face to an em size given in 1/64 pixel (72 dpi makes points equal pixels).
bool SetFaceSize(FontFace* face, uint32_t sizeKey) {
    if (face->currentSize == sizeKey) return true;
    if (FT_Set_Char_Size(Face(face), 0, static_cast<FT_F26Dot6>(sizeKey), 72, 72) != 0) return false;
    face->currentSize = sizeKey;
    return true;
}

uint64_t GlyphKey(uint32_t index, uint32_t sizeKey, bool aliased) {
    return (static_cast<uint64_t>(aliased) << 63) | (static_cast<uint64_t>(sizeKey) << 32) | index;
}

// Empties the atlas at the given size; every slot handed out before becomes stale.
void ResetAtlas(GlyphAtlas& atlas, int32_t size) {
    atlas.width = atlas.height = size;
    atlas.pixels.assign(static_cast<size_t>(size) * static_cast<size_t>(size), 0);
    atlas.shelfX = atlas.shelfY = atlas.shelfHeight = 0;
    atlas.generation += 1;
    atlas.slots.clear();
    atlas.resized = true;
    atlas.dirtyTop = atlas.dirtyBottom = 0;
}

enum class GlyphResult { kReady, kFull, kSkip };

constexpr int32_t kAtlasPadding = 1;  // blank pixels between glyphs so filtering never bleeds

// Finds the glyph in the atlas or rasterises and packs it.
GlyphResult EnsureGlyph(FontFace* face, const GlyphInstance& glyph, const GlyphSlot** out) {
    GlyphAtlas& atlas = face->atlas;
    const uint64_t key = GlyphKey(glyph.index, glyph.sizeKey, glyph.aliased);
    auto found = atlas.slots.find(key);
    if (found != atlas.slots.end() && found->second.generation == atlas.generation) {
        *out = &found->second;
        return GlyphResult::kReady;
    }
    if (!SetFaceSize(face, glyph.sizeKey)) return GlyphResult::kSkip;
    const FT_Int32 loadFlags = FT_LOAD_RENDER | (glyph.aliased ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_LIGHT);
    if (FT_Load_Glyph(Face(face), glyph.index, loadFlags) != 0) return GlyphResult::kSkip;
    const FT_GlyphSlot ft = Face(face)->glyph;
    const FT_Bitmap& bitmap = ft->bitmap;
    const int32_t width = static_cast<int32_t>(bitmap.width);
    const int32_t height = static_cast<int32_t>(bitmap.rows);
    if (width + kAtlasPadding > GlyphAtlas::kMaxAtlasSize ||
        height + kAtlasPadding > GlyphAtlas::kMaxAtlasSize)
        return GlyphResult::kSkip;  // would never fit: such a glyph is not drawn

    GlyphSlot slot;
    slot.width = width;
    slot.height = height;
    slot.bearingX = ft->bitmap_left;
    slot.bearingY = ft->bitmap_top;
    slot.generation = atlas.generation;
    if (width > 0 && height > 0) {
        if (atlas.shelfX + width + kAtlasPadding > atlas.width) {
            atlas.shelfY += atlas.shelfHeight;
            atlas.shelfX = 0;
            atlas.shelfHeight = 0;
        }
        if (atlas.shelfY + height + kAtlasPadding > atlas.height) return GlyphResult::kFull;
        slot.x = atlas.shelfX;
        slot.y = atlas.shelfY;
        for (int32_t row = 0; row < height; ++row) {
            const uint8_t* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
            uint8_t* target = &atlas.pixels[static_cast<size_t>(slot.y + row) * atlas.width + slot.x];
            for (int32_t column = 0; column < width; ++column) {
                if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                    target[column] = (source[column >> 3] & (0x80 >> (column & 7))) ? 255 : 0;
                else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
                    target[column] = source[column];
                else
                    target[column] = 0;
            }
        }
        atlas.shelfX += width + kAtlasPadding;
        atlas.shelfHeight = std::max(atlas.shelfHeight, height + kAtlasPadding);
        if (atlas.dirtyBottom <= atlas.dirtyTop) {
            atlas.dirtyTop = slot.y;
            atlas.dirtyBottom = slot.y + height;
        } else {
            atlas.dirtyTop = std::min(atlas.dirtyTop, slot.y);
            atlas.dirtyBottom = std::max(atlas.dirtyBottom, slot.y + height);
        }
    }
    auto stored = atlas.slots.insert_or_assign(key, slot).first;
    *out = &stored->second;
    return GlyphResult::kReady;
}

// Builds the quads of every glyph; false when the atlas filled up before the end (unless
// `dropWhenFull`, which leaves out what does not fit).
bool TryBuildQuads(FontFace* face, const TextGeometry& geometry, std::vector<TextVertex>& vertices,
                   bool dropWhenFull) {
    vertices.clear();
    vertices.reserve(geometry.glyphs.size() * 6);
    for (const GlyphInstance& glyph : geometry.glyphs) {
        const GlyphSlot* slot = nullptr;
        const GlyphResult result = EnsureGlyph(face, glyph, &slot);
        if (result == GlyphResult::kFull && !dropWhenFull) return false;
        if (result != GlyphResult::kReady || slot->width == 0 || slot->height == 0) continue;
        const GlyphAtlas& atlas = face->atlas;
        const float left = std::round(glyph.x) + static_cast<float>(slot->bearingX);
        const float top = std::round(glyph.y) - static_cast<float>(slot->bearingY);
        const float right = left + static_cast<float>(slot->width);
        const float bottom = top + static_cast<float>(slot->height);
        const float u0 = static_cast<float>(slot->x) / static_cast<float>(atlas.width);
        const float v0 = static_cast<float>(slot->y) / static_cast<float>(atlas.height);
        const float u1 = static_cast<float>(slot->x + slot->width) / static_cast<float>(atlas.width);
        const float v1 = static_cast<float>(slot->y + slot->height) / static_cast<float>(atlas.height);
        const TextVertex topLeft{left, top, u0, v0, glyph.colour};
        const TextVertex topRight{right, top, u1, v0, glyph.colour};
        const TextVertex bottomLeft{left, bottom, u0, v1, glyph.colour};
        const TextVertex bottomRight{right, bottom, u1, v1, glyph.colour};
        vertices.insert(vertices.end(), {topLeft, topRight, bottomLeft, topRight, bottomRight, bottomLeft});
    }
    return true;
}

}  // namespace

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
    if (!SetFaceSize(face, sizeKey)) return nullptr;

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
    for (size_t i = 0; i < text.size(); ++i) {
        // A surrogate pair (wide text is UTF-16 on Windows) is one character.
        uint32_t character = static_cast<uint32_t>(text[i]);
        if (character >= 0xD800 && character <= 0xDBFF && i + 1 < text.size()) {
            const auto low = static_cast<uint32_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                character = 0x10000 + ((character - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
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

// Collects the layout's glyphs at (x, y) for this frame's draw.
void AppendLayoutGlyphs(TextGeometry& geometry, const TextLayout& layout, float x, float y, uint32_t colour,
                        bool aliased) {
    for (const LayoutGlyph& glyph : layout.glyphs)
        geometry.glyphs.push_back(
            GlyphInstance{glyph.index, layout.sizeKey, aliased, x + glyph.x, y + glyph.y, colour});
}

// Builds the frame's quads. When the atlas fills up it grows; at its largest it is emptied and
// refilled with this frame's glyphs only; if even those do not fit, the surplus is left out.
void BuildGlyphQuads(FontFace* face, const TextGeometry& geometry, std::vector<TextVertex>& vertices) {
    vertices.clear();
    if (!face || !face->face || geometry.glyphs.empty()) return;
    GlyphAtlas& atlas = face->atlas;
    if (atlas.width == 0) ResetAtlas(atlas, GlyphAtlas::kInitialSize);
    bool emptied = false;
    while (!TryBuildQuads(face, geometry, vertices, false)) {
        if (atlas.width < GlyphAtlas::kMaxAtlasSize) {
            ResetAtlas(atlas, std::min(atlas.width * 2, GlyphAtlas::kMaxAtlasSize));
        } else if (!emptied) {
            ResetAtlas(atlas, atlas.width);
            emptied = true;
        } else {
            TryBuildQuads(face, geometry, vertices, true);
            break;
        }
    }
}
