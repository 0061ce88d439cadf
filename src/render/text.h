// Text: two batches of queued strings ("Arial" and "Consolas"), laid out with a positional
// layout cache and drawn once per frame on top of everything through the text shader set.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font.h"
#include "platform/gl_device.h"
#include "platform/win32.h"
#include "render/shaders.h"

struct TextLayoutEntry {
    double time = 0;  // clock (ms) when the layout was built
    std::wstring text;
    std::wstring fontFamily;
    TextLayout* layout = nullptr;
    float x = 0, y = 0, size = 0;
    uint32_t colour = 0;
};

// One family's text of the frame. The font wrapper of a family is its font face together with
// the text program and the atlas texture that draw it.
struct TextBatch {
    bool ready = false;
    const wchar_t* fontFamily = nullptr;
    FontFace* font = nullptr;
    std::vector<TextLayoutEntry> cache;  // indexed by queue order
    uint32_t count = 0;                  // strings queued since the last flush
    TextGeometry* geometry = nullptr;    // glyphs collected this frame
    ShaderSet shaders;                   // Shaders/text.glsl with the glyph-quad vertex buffer
    GpuTexture* atlasTexture = nullptr;  // the font's atlas on the device
    std::vector<TextVertex> quads;       // reused from frame to frame

    TextBatch() = default;
    ~TextBatch();  // a batch owns its font, layouts and device objects
};

struct TextRect {
    float left = 0, top = 0, right = 0, bottom = 0;
};

constexpr uint32_t kTextCentre = 0x1;    // centre the text on its point
constexpr uint32_t kTextAliased = 0x20;  // no antialiasing
constexpr uint32_t kTextRestoreState = 0x800;
constexpr uint32_t kTextNoFlush = 0x1000;

extern TextBatch g_arialText;
extern TextBatch g_consolasText;
extern FontFactory* g_fontFactory;

// Opens the family and builds the text program for it; a failure of either is reported as the
// font wrapper's and leaves the batch not ready. Needs the device.
HResult InitTextBatch(TextBatch& batch, const wchar_t* fontFamily);
// Closes the batch's font and drops its cached layouts and device objects; not ready afterwards.
void ReleaseTextBatch(TextBatch& batch);
void BeginTextFrame(TextBatch& batch);
// Positions in back-buffer pixels from the top-left; colour packed 0xAABBGGRR. A string queued
// where the same text was queued last frame allocates nothing.
void QueueText(TextBatch& batch, std::wstring_view text, float size, float x, float y, uint32_t colour,
               uint32_t flags);
// Draws the batch's glyphs of the frame (one draw unless they overflow the vertex buffer) with
// depth off and solid fill; the next drawing sets its own states and shader set again.
void FlushText(TextBatch& batch);
// Bounding box of the text laid out at (layout.left, layout.top) with the given size and flags.
TextRect MeasureText(const TextBatch& batch, const std::wstring& text, float size, TextRect layout,
                     uint32_t flags);
