// Text: two batches of queued strings ("Arial" and "Consolas"), laid out with a positional
// layout cache and drawn once per frame on top of everything.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32.h"

struct FontFace;     // platform font: a family resolved, glyphs rasterised on demand
struct TextLayout;   // platform layout: a run of glyphs with advances and kerning
struct FontFactory;  // platform font library

struct TextLayoutEntry {
    double time = 0;  // clock (ms) when the layout was built
    std::wstring text;
    std::wstring fontFamily;
    TextLayout* layout = nullptr;
    float x = 0, y = 0, size = 0;
    uint32_t colour = 0;
};

struct TextBatch {
    bool ready = false;
    const wchar_t* fontFamily = nullptr;
    FontFace* font = nullptr;
    std::vector<TextLayoutEntry> cache;  // indexed by queue order
    uint32_t count = 0;                  // strings queued since the last flush
    // Glyph quads collected this frame live with the batch's platform geometry.
    struct TextGeometry* geometry = nullptr;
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

HResult InitTextBatch(TextBatch& batch, const wchar_t* fontFamily);
// Closes the batch's font and drops its cached layouts; it is not ready afterwards.
void ReleaseTextBatch(TextBatch& batch);
void BeginTextFrame(TextBatch& batch);
// Positions in back-buffer pixels from the top-left; colour packed 0xAABBGGRR.
void QueueText(TextBatch& batch, const std::wstring& text, float size, float x, float y, uint32_t colour,
               uint32_t flags);
void FlushText(TextBatch& batch);
// Bounding box of the text laid out at (layout.left, layout.top) with the given size and flags.
TextRect MeasureText(const TextBatch& batch, const std::wstring& text, float size, TextRect layout,
                     uint32_t flags);
