// Fonts over fontconfig and FreeType: family lookup, glyph rasterising on the CPU into a per-font
// coverage atlas, layouts (a run of glyphs with advances and kerning, optionally centred on its
// point), and the glyph geometry collected for a frame, turned into quads. Drawing them is the
// renderer's: the atlas becomes a device texture and the quads go through a shader set.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/types.h"

// Failure codes of the font layer, in the form of the matching system codes.
constexpr HResult kFontErrorFactory = static_cast<HResult>(0x80004005);     // E_FAIL
constexpr HResult kFontErrorNoFont = static_cast<HResult>(0x88985002);      // no font matches the family
constexpr HResult kFontErrorFileFormat = static_cast<HResult>(0x88985000);  // file is not a usable font

// The FreeType library; one for the whole run.
struct FontFactory {
    void* library = nullptr;  // FT_Library
};

// Where one rasterised glyph sits in its font's atlas.
struct GlyphSlot {
    int32_t x = 0, y = 0;                // atlas pixel of the bitmap's top-left
    int32_t width = 0, height = 0;       // bitmap size in pixels (0 for blank glyphs)
    int32_t bearingX = 0, bearingY = 0;  // bitmap offset from the pen: right, and up from the baseline
    uint32_t generation = 0;             // atlas generation the slot belongs to
};

// Single-channel coverage atlas of one font, shelf-packed. Grows up to kMaxAtlasSize square; when
// that is full it is emptied and refilled with what the current frame needs, so memory stays bounded.
struct GlyphAtlas {
    static constexpr int32_t kInitialSize = 512;
    static constexpr int32_t kMaxAtlasSize = 2048;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    int32_t shelfX = 0, shelfY = 0, shelfHeight = 0;  // packing cursor
    uint32_t generation = 1;                          // bumped whenever existing slots become invalid
    bool resized = true;                              // texture must be reallocated
    int32_t dirtyTop = 0, dirtyBottom = 0;            // rows written since the last upload
    std::unordered_map<uint64_t, GlyphSlot> slots;    // by glyph, size and rendering mode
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

// One glyph collected for drawing: where its pen sits on screen and its colour.
struct GlyphInstance {
    uint32_t index = 0;
    uint32_t sizeKey = 0;
    bool aliased = false;
    float x = 0, y = 0;  // pen on the baseline, back-buffer pixels from the top-left
    uint32_t colour = 0;
};

struct TextGeometry {
    std::vector<GlyphInstance> glyphs;
};

// Vertex of a glyph quad: back-buffer pixels, atlas coordinates, colour 0xAABBGGRR (bytes R, G, B, A).
struct TextVertex {
    float x = 0, y = 0;
    float u = 0, v = 0;
    uint32_t colour = 0;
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

// Appends the layout's glyphs placed at (x, y) to the geometry.
void AppendLayoutGlyphs(TextGeometry& geometry, const TextLayout& layout, float x, float y, uint32_t colour,
                        bool aliased);
// Rasterises what the geometry needs into the atlas and builds six vertices per visible glyph, two
// clockwise triangles on screen (y down).
void BuildGlyphQuads(FontFace* face, const TextGeometry& geometry, std::vector<TextVertex>& vertices);
