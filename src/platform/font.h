// Fonts over fontconfig and FreeType: family lookup, faces opened at their files, and layouts (a
// run of glyphs with advances and kerning, optionally centred on its point). Each face carries its
// glyph atlas (glyph_atlas.h), which turns a frame's glyphs into quads; drawing them is the
// renderer's: the atlas becomes a device texture and the quads go through a shader set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/glyph_atlas.h"
#include "platform/types.h"

// Failure codes of the font layer, in the form of the matching system codes.
constexpr HResult kFontErrorFactory = static_cast<HResult>(0x80004005);     // E_FAIL
constexpr HResult kFontErrorNoFont = static_cast<HResult>(0x88985002);      // no font matches the family
constexpr HResult kFontErrorFileFormat = static_cast<HResult>(0x88985000);  // file is not a usable font

// The FreeType library; one for the whole run.
struct FontFactory {
    void* library = nullptr;  // FT_Library
};

// Where a family name led: the file, and whether that is the installed family named for it or a
// stand-in because that family is missing.
struct FontResolution {
    std::string path;      // empty when no font was found
    std::string family;    // family of that file (UTF-8); empty for a registered file
    std::string named;     // the installed family named for it ("Liberation Sans" for "Arial")
    bool standIn = false;  // `named` is not installed: fontconfig's best match is used instead
};

// One family opened at a file, with its glyph atlas.
struct FontFace {
    std::wstring family;
    std::string path;
    FontResolution resolution;
    void* face = nullptr;      // FT_Face
    uint32_t currentSize = 0;  // em size in 1/64 pixel the face is set to
    GlyphAtlas atlas;
};

struct LayoutGlyph {
    uint32_t index = 0;  // glyph index in the font
    float x = 0, y = 0;  // pen position on the baseline, relative to the layout's point
};

// A laid-out text: the glyphs of every line, and its box relative to the point it is placed at.
struct TextLayout {
    std::vector<LayoutGlyph> glyphs;
    uint32_t sizeKey = 0;         // em size in 1/64 pixel
    float left = 0, top = 0;      // box corner relative to the point
    float width = 0, height = 0;  // box size
};

HResult CreateFontFactory(FontFactory** factory);
void ReleaseFontFactoryObject(FontFactory* factory);

// Makes a family name resolve to a given file before fontconfig is asked (fonts shipped beside the
// game); an empty path removes the entry.
void RegisterFontFile(const std::wstring& family, const std::string& path);
// The font file for a family: a registered one, else the installed family named for it, by its
// exact name ("Arial" is drawn with Liberation Sans, "Consolas" with DejaVu Sans Mono, any other
// name with itself) in its regular style and newest release, else fontconfig's best match as a
// stand-in (for "Consolas" the best monospaced one); an empty path if there is none.
FontResolution ResolveFontFamily(const std::wstring& family);
// Opens the family's file; on failure *face stays null and the code says why.
HResult CreateFontFace(FontFactory* factory, const std::wstring& family, FontFace** face);
void ReleaseFontFace(FontFace* face);

// Lays the text out at em size `size` pixels without wrapping; lines break at '\n'. With centre
// set each line is centred on the point horizontally and the whole box vertically; else the box's
// top-left corner is the point.
TextLayout* CreateTextLayout(FontFace* face, const std::wstring& text, float size, bool centre);
void ReleaseTextLayout(TextLayout* layout);

// Sets the face to an em size given in 1/64 pixel, unless it is set to it already; false when
// FreeType refuses the size. Layouts and the glyph atlas both draw on the face at a size.
bool SetFontFaceSize(FontFace* face, uint32_t sizeKey);
