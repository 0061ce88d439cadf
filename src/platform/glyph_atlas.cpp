// The glyph atlas of each font: glyphs rasterised by FreeType on the CPU and shelf-packed into a
// single-channel coverage texture, and the frame's glyphs turned into quads over it. When the atlas
// fills up it grows; at its largest it is emptied and refilled with the frame's glyphs only, so
// its memory stays bounded whatever text is drawn.
#include "platform/glyph_atlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#include "platform/font.h"

namespace {

// The atlas key of a glyph: its index, em size and rendering mode in one value.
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

// std::round of a float without the library call (a frame rounds every glyph's pen twice):
// half-way cases away from zero, the sign of zero kept.
float RoundHalfAway(float x) {
    if (!(std::fabs(x) < 8388608.0f)) return x;  // from 2^23 on every float is whole; NaN stays
    const float whole = static_cast<float>(static_cast<int32_t>(x));  // toward zero
    const float rest = x - whole;                                     // exact: |rest| < 1
    if (rest >= 0.5f) return whole + 1.0f;
    if (rest <= -0.5f) return whole - 1.0f;
    return std::copysign(whole, x);
}

enum class GlyphResult { kReady, kFull, kSkip };

constexpr int32_t kAtlasPadding = 1;  // blank pixels between glyphs so filtering never bleeds

// Finds the glyph in the atlas or rasterises and packs it.
GlyphResult EnsureGlyph(FontFace* face, const GlyphInstance& glyph, const GlyphSlot** out) {
    GlyphAtlas& atlas = face->atlas;
    const uint64_t key = GlyphKey(glyph.index, glyph.sizeKey, glyph.aliased);
    GlyphAtlas::RecentSlot& recent =
        atlas.recent[(glyph.index + glyph.sizeKey * 31u) % GlyphAtlas::kRecentSlots];
    if (recent.key == key && recent.slot.generation == atlas.generation) {
        *out = &recent.slot;
        return GlyphResult::kReady;
    }
    auto found = atlas.slots.find(key);
    if (found != atlas.slots.end() && found->second.generation == atlas.generation) {
        recent = {key, found->second};
        *out = &found->second;
        return GlyphResult::kReady;
    }
    if (!SetFontFaceSize(face, glyph.sizeKey)) return GlyphResult::kSkip;
    const FT_Int32 loadFlags = FT_LOAD_RENDER | (glyph.aliased ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_LIGHT);
    const auto ftFace = static_cast<FT_Face>(face->face);
    if (FT_Load_Glyph(ftFace, glyph.index, loadFlags) != 0) return GlyphResult::kSkip;
    const FT_GlyphSlot ft = ftFace->glyph;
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
        slot.u0 = static_cast<float>(slot.x) / static_cast<float>(atlas.width);
        slot.v0 = static_cast<float>(slot.y) / static_cast<float>(atlas.height);
        slot.u1 = static_cast<float>(slot.x + slot.width) / static_cast<float>(atlas.width);
        slot.v1 = static_cast<float>(slot.y + slot.height) / static_cast<float>(atlas.height);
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
    recent = {key, slot};
    *out = &stored->second;
    return GlyphResult::kReady;
}

// Builds the quads of every glyph; false when the atlas filled up before the end (unless
// `dropWhenFull`, which leaves out what does not fit).
bool TryBuildQuads(FontFace* face, const TextGeometry& geometry, std::vector<TextVertex>& vertices,
                   bool dropWhenFull) {
    // Room for every glyph first, written in place, then cut to the glyphs that were drawn.
    vertices.resize(geometry.glyphs.size() * 6);
    TextVertex* out = vertices.data();
    for (const GlyphInstance& glyph : geometry.glyphs) {
        const GlyphSlot* slot = nullptr;
        const GlyphResult result = EnsureGlyph(face, glyph, &slot);
        if (result == GlyphResult::kFull && !dropWhenFull) {
            vertices.clear();
            return false;
        }
        if (result != GlyphResult::kReady || slot->width == 0 || slot->height == 0) continue;
        const float left = RoundHalfAway(glyph.x) + static_cast<float>(slot->bearingX);
        const float top = RoundHalfAway(glyph.y) - static_cast<float>(slot->bearingY);
        const float right = left + static_cast<float>(slot->width);
        const float bottom = top + static_cast<float>(slot->height);
        const TextVertex topLeft{left, top, slot->u0, slot->v0, glyph.colour};
        const TextVertex topRight{right, top, slot->u1, slot->v0, glyph.colour};
        const TextVertex bottomLeft{left, bottom, slot->u0, slot->v1, glyph.colour};
        const TextVertex bottomRight{right, bottom, slot->u1, slot->v1, glyph.colour};
        out[0] = topLeft, out[1] = topRight, out[2] = bottomLeft;
        out[3] = topRight, out[4] = bottomRight, out[5] = bottomLeft;
        out += 6;
    }
    vertices.resize(static_cast<size_t>(out - vertices.data()));
    return true;
}

}  // namespace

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
