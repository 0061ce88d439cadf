// The glyph atlas of each font and the glyphs a frame draws with it: every glyph collected for the
// frame (GlyphInstance) is rasterised once into the font's shelf-packed coverage atlas and drawn as
// one quad over it. The atlas's memory stays bounded whatever text is drawn.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

struct FontFace;
struct TextLayout;

// Where one rasterised glyph sits in its font's atlas.
struct GlyphSlot {
    int32_t x = 0, y = 0;                  // atlas pixel of the bitmap's top-left
    int32_t width = 0, height = 0;         // bitmap size in pixels (0 for blank glyphs)
    int32_t bearingX = 0, bearingY = 0;    // bitmap offset from the pen: right, and up from the baseline
    uint32_t generation = 0;               // atlas generation the slot belongs to
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // the bitmap's corners in atlas coordinates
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
    // The slots found last, in a small table in front of the map: a frame's text uses few glyphs
    // many times. An entry counts only while its slot's generation is the atlas's.
    struct RecentSlot {
        uint64_t key = 0;
        GlyphSlot slot;
    };
    static constexpr uint32_t kRecentSlots = 128;
    std::array<RecentSlot, kRecentSlots> recent{};
};

// One glyph collected for drawing: where its pen sits on screen and its colour.
struct GlyphInstance {
    uint32_t index = 0;
    uint32_t sizeKey = 0;
    bool aliased = false;
    float x = 0, y = 0;  // pen on the baseline, back-buffer pixels from the top-left
    uint32_t colour = 0;
};

// The glyphs of one font collected for a frame's draw.
struct TextGeometry {
    std::vector<GlyphInstance> glyphs;
};

// Vertex of a glyph quad: back-buffer pixels, atlas coordinates, colour 0xAABBGGRR (bytes R, G, B, A).
struct TextVertex {
    float x = 0, y = 0;
    float u = 0, v = 0;
    uint32_t colour = 0;
};

// Appends the layout's glyphs placed at (x, y) to the geometry.
void AppendLayoutGlyphs(TextGeometry& geometry, const TextLayout& layout, float x, float y, uint32_t colour,
                        bool aliased);
// Rasterises what the geometry needs into the atlas and builds six vertices per visible glyph, two
// clockwise triangles on screen (y down).
void BuildGlyphQuads(FontFace* face, const TextGeometry& geometry, std::vector<TextVertex>& vertices);
