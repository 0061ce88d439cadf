// Text batches: fonts loaded at start-up, strings queued during the frame through a positional
// layout cache, and each batch's glyphs drawn in one go when the frame ends.
#include "render/text.h"

#include "core/config.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/run_state.h"
#include "platform/font.h"
#include "platform/system.h"
#include "render/renderer.h"

TextBatch g_arialText;
TextBatch g_consolasText;
FontFactory* g_fontFactory = nullptr;

namespace {

constexpr double kLayoutLifetimeMs = 120000.0;  // a cached layout is rebuilt after two minutes
bool g_textProgramFailed = false;               // the failure was logged already

}  // namespace

// Drops the batch's font, geometry and cached layouts; the batch is no longer ready.
void ReleaseTextBatch(TextBatch& batch) {
    for (TextLayoutEntry& entry : batch.cache) ReleaseTextLayout(entry.layout);
    batch.cache.clear();
    if (batch.font) {
        ReleaseFontGraphics(batch.font);
        ReleaseFontFace(batch.font);
    }
    delete batch.geometry;
    batch.font = nullptr;
    batch.geometry = nullptr;
    batch.count = 0;
    batch.ready = false;
}

// Start-up step: the font factory, then the two families every text of the program uses.
HResult InitFonts() {
    LogMessage(L"Loading fonts...", kConsoleText, true);
    if (!g_fontFactory) {
        if (Failed(CreateFontFactory(&g_fontFactory), L"Unable to create font wrapper factory."))
            return g_lastResult;
    }
    SetTextShaderFile(WideToUtf8(MakeModulePath(L"/Shaders/", L"text.glsl")));
    g_lastResult = InitTextBatch(g_arialText, L"Arial");
    if (g_lastResult < 0) return g_lastResult;
    g_lastResult = InitTextBatch(g_consolasText, L"Consolas");
    if (g_lastResult < 0) return g_lastResult;
    LogMessage(L" done!\n", kConsoleSuccess, false);
    return 0;
}

// Opens the family for the batch. A batch is marked ready only once its font is open, so a
// failed batch can never be drawn from.
HResult InitTextBatch(TextBatch& batch, const wchar_t* fontFamily) {
    ReleaseTextBatch(batch);
    batch.fontFamily = fontFamily;
    const wchar_t* family = fontFamily ? fontFamily : L"";
    if (Failed(CreateFontFace(g_fontFactory, family, &batch.font),
               L"Unable to create font wrapper for font \"%s\".", {family}))
        return g_lastResult;
    batch.geometry = new TextGeometry;
    batch.ready = true;
    return 0;
}

// Frame reset: forget last frame's glyphs.
void BeginTextFrame(TextBatch& batch) {
    if (batch.geometry) batch.geometry->glyphs.clear();
}

// Lays the text out (or reuses the layout queued at the same place in the order last time) and
// collects its glyphs. Position, colour and flags are not part of the cache key: a reused layout
// keeps the size and alignment it was built with.
void QueueText(TextBatch& batch, const std::wstring& text, float size, float x, float y, uint32_t colour,
               uint32_t flags) {
    if (!batch.ready) return;
    TextLayoutEntry entry;
    entry.time = ClockMs();
    entry.text = text;
    entry.fontFamily = batch.fontFamily;
    entry.x = x;
    entry.y = y;
    entry.size = size;
    entry.colour = colour;

    const TextLayout* layout = nullptr;
    if (batch.count < batch.cache.size()) {
        TextLayoutEntry& cached = batch.cache[batch.count];
        if (cached.text == text) {
            layout = cached.layout;
        } else {
            entry.layout = CreateTextLayout(batch.font, text, size, (flags & kTextCentre) != 0);
            ReleaseTextLayout(cached.layout);
            cached = std::move(entry);
            layout = cached.layout;
        }
    } else {
        entry.layout = CreateTextLayout(batch.font, text, size, (flags & kTextCentre) != 0);
        batch.cache.push_back(std::move(entry));
        layout = batch.cache.back().layout;
    }
    // A layout that could not be built (a size of zero, say) draws nothing this frame.
    if (layout) AppendLayoutGlyphs(*batch.geometry, *layout, x, y, colour, (flags & kTextAliased) != 0);
    batch.count += 1;
}

// Draws the frame's glyphs of the batch in one call, then drops layouts older than two minutes.
void FlushText(TextBatch& batch) {
    if (!batch.ready) return;
    std::string error;
    if (!DrawTextGeometry(batch.font, *batch.geometry, g_resolutionX, g_resolutionY, &error) &&
        !g_textProgramFailed) {
        // Said once: the frame goes on without text rather than filling the log every frame.
        g_textProgramFailed = true;
        LogMessage(L"Unable to build the text program: " + Utf8ToWide(error) + L"\n", kConsoleError, true);
    }
    batch.count = 0;
    const double now = ClockMs();
    for (size_t i = 0; i < batch.cache.size();) {
        if (now > batch.cache[i].time + kLayoutLifetimeMs) {
            ReleaseTextLayout(batch.cache[i].layout);
            batch.cache.erase(batch.cache.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// The box the text occupies when laid out in the rectangle: with the centre flag centred on the
// rectangle's middle (on the point when the rectangle is empty), else from its top-left corner.
TextRect MeasureText(const TextBatch& batch, const std::wstring& text, float size, TextRect layout,
                     uint32_t flags) {
    TextRect box;
    if (!batch.ready) return box;
    const bool centre = (flags & kTextCentre) != 0;
    TextLayout* measured = CreateTextLayout(batch.font, text, size, centre);
    if (!measured) return box;
    const float x = centre ? (layout.left + layout.right) * 0.5f : layout.left;
    const float y = centre ? (layout.top + layout.bottom) * 0.5f : layout.top;
    box.left = x + measured->left;
    box.top = y + measured->top;
    box.right = box.left + measured->width;
    box.bottom = box.top + measured->height;
    ReleaseTextLayout(measured);
    return box;
}

// Shutdown: closes both batches' fonts and ends the font library.
void ReleaseFontFactory() {
    ReleaseTextBatch(g_consolasText);
    ReleaseTextBatch(g_arialText);
    ReleaseFontFactoryObject(g_fontFactory);
    g_fontFactory = nullptr;
}
