// Text batches: fonts and the text program made at start-up, strings queued during the frame
// through a positional layout cache, and each batch's glyphs drawn in one go when the frame
// ends: the font's atlas is a device texture, the glyph quads go through the text shader set.
#include "render/text.h"

#include <future>
#include <tuple>
#include <utility>

#include "core/config.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/run_state.h"
#include "platform/system.h"
#include "render/buffers.h"
#include "render/device.h"
#include "render/renderer.h"

TextBatch g_arialText;
TextBatch g_consolasText;
FontFactory* g_fontFactory = nullptr;

namespace {

constexpr double kLayoutLifetimeMs = 120000.0;  // a cached layout is rebuilt after two minutes
constexpr uint32_t kTextVertexStride = 20;
constexpr uint32_t kTextGlyphsPerDraw = 4096;  // the vertex buffer holds six vertices per glyph
static_assert(sizeof(TextVertex) == kTextVertexStride);

// Glyph-quad vertices: back-buffer pixels, atlas coordinates, packed colour.
const GpuInputElement kTextVertexElements[3] = {
    {"POSITION", 0, GpuFormat::kFloat2, 0, 0},
    {"TEXCOORD", 0, GpuFormat::kFloat2, 0, kGpuAppendAligned},
    {"COLOR", 0, GpuFormat::kUByte4Norm, 0, kGpuAppendAligned},
};

// Brings the atlas texture up to date with the glyphs rasterised since the last flush: all of
// it after the atlas was resized or emptied, else only the rows written. False without texture.
bool UploadAtlas(TextBatch& batch) {
    GlyphAtlas& atlas = batch.font->atlas;
    if (atlas.resized || !batch.atlasTexture) {
        GpuRelease(batch.atlasTexture);
        batch.atlasTexture = nullptr;
        if (GpuCreateTexture2D(g_device, atlas.width, atlas.height, GpuTextureFormat::kR8,
                               atlas.pixels.data(), &batch.atlasTexture) < 0) {
            return false;
        }
    } else if (atlas.dirtyBottom > atlas.dirtyTop) {
        GpuUpdateTexture(g_context, batch.atlasTexture, 0, atlas.dirtyTop, atlas.width,
                         atlas.dirtyBottom - atlas.dirtyTop,
                         atlas.pixels.data() + static_cast<size_t>(atlas.dirtyTop) * atlas.width,
                         static_cast<uint32_t>(atlas.width));
    }
    atlas.resized = false;
    atlas.dirtyTop = atlas.dirtyBottom = 0;
    return true;
}

// One warning line when the family named for the batch's font is not installed, naming the face
// that draws it instead: text then looks different from other machines.
void LogStandInFont(const TextBatch& batch) {
    if (!batch.font || !batch.font->resolution.standIn) return;
    const FontResolution& resolution = batch.font->resolution;
    LogMessage(L"Font \"" + batch.font->family + L"\": " + Utf8ToWide(resolution.named) +
                   L" is not installed, drawing with " + Utf8ToWide(resolution.family) + L" (" +
                   Utf8ToWide(resolution.path) + L") instead\n",
               kConsoleWarning, true);
}

// Back-buffer pixels from the top-left, y down, into the screen matrices' centred, y-up units.
Matrix PixelToScreenMatrix() {
    const auto width = static_cast<float>(g_resolutionX), height = static_cast<float>(g_resolutionY);
    return MatrixMultiply(MatrixScaling(1, -1, 1), MatrixTranslation(-width / 2, height / 2, 0));
}

// The frame's glyph quads in as few draws as the vertex buffer allows, blended over the frame.
void DrawTextBatch(TextBatch& batch) {
    BuildGlyphQuads(batch.font, *batch.geometry, batch.quads);
    if (batch.quads.empty() || !g_context || !UploadAtlas(batch) || !BindShaderSet(batch.shaders)) return;
    GpuSetDepthState(g_context, &g_depthDisabledState);
    GpuSetRasterState(g_context, &g_rasterSolid);  // text is filled even in the wireframe view
    GpuSetTexture(g_context, 0, batch.atlasTexture);
    const Matrix world = PixelToScreenMatrix();
    const uint32_t perDraw = batch.shaders.capacity;
    for (size_t first = 0; first < batch.quads.size(); first += perDraw) {
        const auto count = static_cast<uint32_t>(std::min<size_t>(perDraw, batch.quads.size() - first));
        if (UpdateDynamicBuffer(g_context, batch.shaders.vertexBuffer, batch.quads.data() + first,
                                count * kTextVertexStride) < 0) {
            return;
        }
        UpdateConstants(world, g_screenViewMatrix, g_screenProjectionMatrix, g_context, g_constantBuffer,
                        {1, 1, 1, 1});
        GpuSetTopology(g_context, GpuTopology::kTriangleList);
        GpuDraw(g_context, count, 0);
    }
}

}  // namespace

TextBatch::~TextBatch() {
    ReleaseTextBatch(*this);
}

// Drops the batch's font, geometry, device objects and cached layouts; the batch is no longer
// ready.
void ReleaseTextBatch(TextBatch& batch) {
    for (TextLayoutEntry& entry : batch.cache) ReleaseTextLayout(entry.layout);
    batch.cache.clear();
    ReleaseFontFace(batch.font);
    ReleaseShaderSet(batch.shaders);
    GpuRelease(batch.atlasTexture);
    delete batch.geometry;
    batch.font = nullptr;
    batch.atlasTexture = nullptr;
    batch.geometry = nullptr;
    batch.quads.clear();
    batch.count = 0;
    batch.ready = false;
}

namespace {

// The font factory being made by StartFontFactory: its result and the factory.
std::future<std::pair<HResult, FontFactory*>> g_fontFactoryStart;

}  // namespace

void StartFontFactory() {
    if (g_fontFactory || g_fontFactoryStart.valid()) return;
    g_fontFactoryStart = std::async(std::launch::async, [] {
        FontFactory* factory = nullptr;
        const HResult result = CreateFontFactory(&factory);
        return std::pair{result, factory};
    });
}

// Start-up step: the font factory (the one StartFontFactory began, else one made now), then the
// two families every text of the program uses.
HResult InitFonts() {
    LogMessage(L"Loading fonts...", kConsoleText, true);
    if (!g_fontFactory) {
        HResult created = 0;
        if (g_fontFactoryStart.valid()) {
            std::tie(created, g_fontFactory) = g_fontFactoryStart.get();
        } else {
            created = CreateFontFactory(&g_fontFactory);
        }
        if (Failed(created, L"Unable to create font wrapper factory.")) return g_lastResult;
    }
    g_lastResult = InitTextBatch(g_arialText, L"Arial");
    if (g_lastResult < 0) return g_lastResult;
    g_lastResult = InitTextBatch(g_consolasText, L"Consolas");
    if (g_lastResult < 0) return g_lastResult;
    LogMessage(L" done!\n", kConsoleSuccess, false);
    for (const TextBatch* batch : {&g_arialText, &g_consolasText}) LogStandInFont(*batch);
    return 0;
}

// Opens the family and builds the text program that draws it: both make the font wrapper, so a
// failure of either is the font wrapper's failure. A batch is marked ready only once both exist,
// so a failed batch can never be drawn from.
HResult InitTextBatch(TextBatch& batch, const wchar_t* fontFamily) {
    ReleaseTextBatch(batch);
    batch.fontFamily = fontFamily;
    const wchar_t* family = fontFamily ? fontFamily : L"";
    const wchar_t* failedStep = nullptr;
    std::string log;
    HResult result = CreateFontFace(g_fontFactory, family, &batch.font);
    if (result >= 0) {
        result = BuildShaderSet(batch.shaders, L"text", kTextVertexElements, 3, kTextVertexStride,
                                6 * kTextGlyphsPerDraw, &failedStep, &log);
    }
    if (result < 0) {
        if (failedStep) {
            // The step that failed and the compiler's words, as an extra line before the report.
            LogMessage(std::wstring(failedStep) + (log.empty() ? L"" : L" " + Utf8ToWide(log)) + L"\n",
                       kConsoleError, false);
        }
        ReleaseTextBatch(batch);
        batch.fontFamily = fontFamily;
        Failed(result, L"Unable to create font wrapper for font \"%s\".", {family});
        return result;
    }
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
// keeps the size and alignment it was built with. A hit copies nothing; a miss rebuilds the entry
// in place, reusing its strings' storage.
void QueueText(TextBatch& batch, std::wstring_view text, float size, float x, float y, uint32_t colour,
               uint32_t flags) {
    if (!batch.ready) return;
    if (batch.count >= batch.cache.size()) {
        batch.cache.emplace_back();
    } else if (batch.cache[batch.count].text == text) {
        const TextLayout* layout = batch.cache[batch.count].layout;
        if (layout) AppendLayoutGlyphs(*batch.geometry, *layout, x, y, colour, (flags & kTextAliased) != 0);
        batch.count += 1;
        return;
    }
    TextLayoutEntry& entry = batch.cache[batch.count];
    ReleaseTextLayout(entry.layout);
    entry.time = ClockMs();
    entry.text.assign(text);
    entry.fontFamily.assign(batch.fontFamily ? batch.fontFamily : L"");
    entry.x = x;
    entry.y = y;
    entry.size = size;
    entry.colour = colour;
    entry.layout = CreateTextLayout(batch.font, entry.text, size, (flags & kTextCentre) != 0);
    // A layout that could not be built (a size of zero, say) draws nothing this frame.
    if (entry.layout)
        AppendLayoutGlyphs(*batch.geometry, *entry.layout, x, y, colour, (flags & kTextAliased) != 0);
    batch.count += 1;
}

// Draws the frame's glyphs of the batch, then drops layouts older than two minutes.
void FlushText(TextBatch& batch) {
    if (!batch.ready) return;
    DrawTextBatch(batch);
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

// Shutdown: closes both batches' fonts and ends the font library, waiting for a factory still
// being made (a start-up that failed before the fonts).
void ReleaseFontFactory() {
    ReleaseTextBatch(g_consolasText);
    ReleaseTextBatch(g_arialText);
    ReleaseFontFactoryObject(g_fontFactory);
    g_fontFactory = nullptr;
    if (g_fontFactoryStart.valid()) ReleaseFontFactoryObject(g_fontFactoryStart.get().second);
}
