// Tests of text.cpp: font lookup and failures, the positional layout cache and its ageing,
// placement and measuring, the bounded glyph atlas, and text drawn into the real back buffer
// through the text shader set (glyphs at their place in their colour whatever states the frame
// left, drawing after a flush unharmed).
#include "render/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/log_capture.h"
#include "core/run_state.h"
#include "core/scratch_dir.h"
#include "platform/font.h"
#include "platform/system.h"
#include "render/draw_routines.h"
#include "render/render_fixture.h"
#include "render/renderer.h"

namespace {

class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_RENDERER();
        UseVirtualClock(true);
        ASSERT_EQ(InitTextBatch(batch, L"Arial"), 0);
    }
    void TearDown() override {
        ReleaseTextBatch(batch);
        UseVirtualClock(false);
    }
    // One frame that queues the strings in order, then a flush; the clock moves on by `ms` first.
    void Frame(const std::vector<std::wstring>& texts, double ms = 1000.0) {
        AdvanceVirtualClock(ms);
        BeginTextFrame(batch);
        for (const std::wstring& text : texts) QueueText(batch, text, 16, 10, 10, 0xFFFFFFFF, 0);
        FlushText(batch);
    }
    TextBatch batch;
};

TEST(TextFonts, InitFontsOpensBothFamiliesFromRealFiles) {
    REQUIRE_RENDERER();
    ASSERT_EQ(InitFonts(), 0);
    for (TextBatch* batch : {&g_arialText, &g_consolasText}) {
        ASSERT_TRUE(batch->ready);
        ASSERT_NE(batch->font, nullptr);
        EXPECT_TRUE(std::filesystem::is_regular_file(batch->font->path)) << batch->font->path;
    }
    EXPECT_EQ(std::wstring(g_arialText.fontFamily), L"Arial");
    EXPECT_EQ(std::wstring(g_consolasText.fontFamily), L"Consolas");
    // "Consolas" must come out monospaced, "Arial" proportional.
    auto width = [](const TextBatch& batch, const wchar_t* text) {
        TextRect box = MeasureText(batch, text, 20, {}, 0);
        return box.right - box.left;
    };
    EXPECT_NEAR(width(g_consolasText, L"iiii"), width(g_consolasText, L"WWWW"), 0.01f);
    EXPECT_LT(width(g_arialText, L"iiii"), width(g_arialText, L"WWWW") * 0.5f);
}

TEST(TextFonts, UnusableFontFailsWithTheFontMessageAndStaysUnready) {
    REQUIRE_RENDERER();
    const std::string notAFont = (std::filesystem::temp_directory_path() / "brenlow_not_a_font.ttf").string();
    if (FILE* file = std::fopen(notAFont.c_str(), "wb")) {
        std::fputs("plain text, not a font", file);
        std::fclose(file);
    }
    struct Case {
        const wchar_t* family;
        std::string file;
        HResult code;
    };
    const Case cases[] = {
        {L"Missing Font", "/nonexistent/brenlow/missing.ttf", static_cast<HResult>(0x80070002)},
        {L"Broken Font", notAFont, kFontErrorFileFormat},
    };
    for (const Case& c : cases) {
        RegisterFontFile(c.family, c.file);
        TextBatch batch;
        testing::internal::CaptureStderr();
        const HResult result = InitTextBatch(batch, c.family);
        const std::string shown = testing::internal::GetCapturedStderr();
        RegisterFontFile(c.family, "");
        EXPECT_EQ(result, c.code);
        EXPECT_NE(shown.find("Unable to create font wrapper for font \"" + WideToUtf8(c.family) + "\"."),
                  std::string::npos)
            << shown;
        EXPECT_FALSE(batch.ready);
        // A failed batch takes text without harm.
        BeginTextFrame(batch);
        QueueText(batch, L"ignored", 12, 0, 0, 0xFFFFFFFF, 0);
        FlushText(batch);
        EXPECT_TRUE(batch.cache.empty());
    }
    std::filesystem::remove(notAFont);
}

// The text program is part of the font wrapper: without it start-up ends at the fonts.
TEST(TextFonts, TextProgramThatCannotBeBuiltFailsTheFontWrapper) {
    REQUIRE_RENDERER();
    const struct {
        const char* name;
        const char* source;  // null: no text.glsl at all
    } cases[] = {{"missing", nullptr}, {"broken", "#version 330 core\nvoid VShader() { nonsense }\n"}};
    for (const auto& c : cases) {
        ScratchDir program;
        std::filesystem::create_directories(program.path / "Shaders");
        if (c.source) program.Write("Shaders/text.glsl", c.source);
        const std::wstring saved = g_moduleDirectory;
        g_moduleDirectory = Utf8ToWide(program.path.string());
        LogCapture captured;
        testing::internal::CaptureStderr();
        const HResult result = InitFonts();
        const std::string box = testing::internal::GetCapturedStderr();
        g_moduleDirectory = saved;
        EXPECT_LT(result, 0) << c.name;
        EXPECT_EQ(box.find("Unable to create font wrapper for font \"Arial\".\nError code: "), 7u) << box;
        EXPECT_EQ(captured.Plain().find(L"done!"), std::wstring::npos) << c.name;
        EXPECT_FALSE(g_arialText.ready) << c.name;
    }
    ASSERT_EQ(InitFonts(), 0);  // the real program again, for the tests that follow
}

TEST_F(TextTest, SameStringAtSameIndexReusesItsLayoutAndOthersAreRebuilt) {
    Frame({L"a", L"b"});
    const TextLayout* layoutA = batch.cache[0].layout;
    const double builtA = batch.cache[0].time;
    Frame({L"a", L"c"});
    ASSERT_EQ(batch.cache.size(), 2u);
    EXPECT_EQ(batch.cache[0].layout, layoutA);
    EXPECT_EQ(batch.cache[0].time, builtA);
    EXPECT_EQ(batch.cache[1].text, L"c");
    EXPECT_EQ(batch.cache[1].time, ClockMs());
    EXPECT_EQ(batch.count, 0u);
    // Order is the key: the same strings swapped are both rebuilt.
    Frame({L"c", L"a"});
    EXPECT_EQ(batch.cache[0].text, L"c");
    EXPECT_EQ(batch.cache[0].time, ClockMs());
    EXPECT_EQ(batch.cache[1].time, ClockMs());
}

TEST_F(TextTest, SurplusEntriesStayUntilTheyAgeOut) {
    Frame({L"one", L"two", L"three"});
    Frame({L"one"});
    EXPECT_EQ(batch.cache.size(), 3u);
    Frame({L"one"}, 118000.0);  // 119 s after they were built: still there
    EXPECT_EQ(batch.cache.size(), 3u);
    Frame({L"one"}, 2000.0);  // 121 s: all three dropped, "one" included
    EXPECT_TRUE(batch.cache.empty());
    Frame({L"one"});
    EXPECT_EQ(batch.cache.size(), 1u);
}

TEST_F(TextTest, StringQueuedEveryFrameIsRebuiltOnceEveryTwoMinutes) {
    int builds = 0;
    double lastBuilt = -1;
    for (int second = 0; second < 250; ++second) {
        Frame({L"steady"});
        if (!batch.cache.empty() && batch.cache[0].time != lastBuilt) {
            ++builds;
            lastBuilt = batch.cache[0].time;
        }
    }
    EXPECT_EQ(builds, 3);  // built at 1 s, again at 122 s and 243 s
}

TEST_F(TextTest, ReusedLayoutKeepsTheSizeItWasBuiltWith) {
    BeginTextFrame(batch);
    QueueText(batch, L"H", 12, 0, 0, 0xFFFFFFFF, 0);
    FlushText(batch);
    BeginTextFrame(batch);
    QueueText(batch, L"H", 48, 0, 0, 0xFFFFFFFF, 0);
    ASSERT_EQ(batch.geometry->glyphs.size(), 1u);
    EXPECT_EQ(batch.geometry->glyphs[0].sizeKey, 12u * 64u);
}

// A character beyond U+FFFF is one glyph, also where wide text holds it as a surrogate pair
// (Windows): as wide as one other character the font lacks, not two.
TEST_F(TextTest, CharacterBeyondTheBasicPlaneIsOneGlyph) {
    auto width = [&](const wchar_t* text) {
        const TextRect box = MeasureText(batch, text, 30, {}, 0);
        return box.right - box.left;
    };
    EXPECT_NEAR(width(L"x\U0001F600x"), width(L"x\uFFFFx"), 0.01f);
    EXPECT_GT(width(L"x\uFFFFx"), width(L"xx") + 1.0f);
}

TEST_F(TextTest, CentreFlagCentresTheBoxOnThePointElseTopLeftIsThere) {
    struct Case {
        const wchar_t* text;
        uint32_t flags;
        TextRect rect;
        float expectX, expectY;  // box centre with the flag, box corner without
    };
    const Case cases[] = {
        {L"GAME PAUSED", kTextCentre, {640, 200, 640, 200}, 640, 200},
        {L"GAME PAUSED", 0, {640, 200, 640, 200}, 640, 200},
        {L"two\nlines", kTextCentre, {0, 0, 200, 100}, 100, 50},
        {L"two\nlines", 0, {30, 40, 200, 100}, 30, 40},
    };
    for (const Case& c : cases) {
        const TextRect box = MeasureText(batch, c.text, 30, c.rect, c.flags);
        EXPECT_GT(box.right - box.left, 30.0f) << c.text;
        EXPECT_GT(box.bottom - box.top, 30.0f) << c.text;
        if (c.flags & kTextCentre) {
            EXPECT_NEAR((box.left + box.right) / 2, c.expectX, 0.01f);
            EXPECT_NEAR((box.top + box.bottom) / 2, c.expectY, 0.01f);
        } else {
            EXPECT_NEAR(box.left, c.expectX, 0.01f);
            EXPECT_NEAR(box.top, c.expectY, 0.01f);
        }
    }
    const TextRect one = MeasureText(batch, L"line", 30, {}, 0);
    const TextRect two = MeasureText(batch, L"line\nline", 30, {}, 0);
    EXPECT_NEAR(two.bottom - two.top, 2 * (one.bottom - one.top), 0.01f);

    // The queued glyphs land where the box says: the ink is centred on x = 640 with the flag,
    // and starts at the corner without it.
    for (uint32_t flags : {kTextCentre, 0u}) {
        ReleaseTextBatch(batch);  // a fresh cache: a reused layout would keep its first alignment
        ASSERT_EQ(InitTextBatch(batch, L"Arial"), 0);
        BeginTextFrame(batch);
        QueueText(batch, L"GAME PAUSED", 30, 640, 200, 0xFFFFFFFF, flags);
        std::vector<TextVertex> vertices;
        BuildGlyphQuads(batch.font, *batch.geometry, vertices);
        ASSERT_FALSE(vertices.empty());
        float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
        for (const TextVertex& v : vertices) {
            left = std::min(left, v.x), right = std::max(right, v.x);
            top = std::min(top, v.y), bottom = std::max(bottom, v.y);
        }
        const TextRect box = MeasureText(batch, L"GAME PAUSED", 30, {640, 200, 640, 200}, flags);
        if (flags) {
            EXPECT_NEAR((left + right) / 2, 640, 3.0f);
        } else {
            EXPECT_NEAR(left, 640, 4.0f);
            EXPECT_GT(top, 200);
        }
        EXPECT_GE(top, box.top - 1);
        EXPECT_LE(bottom, box.bottom + 1);
        FlushText(batch);
    }
}

TEST_F(TextTest, AtlasStaysBoundedAndEveryQuadShowsItsGlyph) {
    // Many large glyphs over several frames overflow the largest atlas: it must be refilled
    // with each frame's glyphs, never pointing a quad at a stale place.
    std::wstring letters;
    for (wchar_t c = L'A'; c <= L'Z'; ++c) letters += c;
    for (wchar_t c = L'a'; c <= L'z'; ++c) letters += c;
    FontFace* face = batch.font;
    uint32_t generations = face->atlas.generation;
    for (int frame = 0; frame < 8; ++frame) {
        BeginTextFrame(batch);
        const bool aliased = frame % 2 == 1;
        // A new text each frame, so the layout is rebuilt at the new size.
        const std::wstring text = letters + std::to_wstring(frame);
        QueueText(batch, text, 200.0f + 20.0f * frame, 0, 0, 0xFFFFFFFF, aliased ? kTextAliased : 0);
        std::vector<TextVertex> vertices;
        BuildGlyphQuads(face, *batch.geometry, vertices);
        const GlyphAtlas& atlas = face->atlas;
        ASSERT_LE(atlas.width, GlyphAtlas::kMaxAtlasSize);
        ASSERT_EQ(vertices.size(), text.size() * 6) << "frame " << frame;
        for (size_t q = 0; q < vertices.size(); q += 6) {
            const int x0 = static_cast<int>(vertices[q].u * atlas.width + 0.5f);
            const int y0 = static_cast<int>(vertices[q].v * atlas.height + 0.5f);
            const int x1 = static_cast<int>(vertices[q + 4].u * atlas.width + 0.5f);
            const int y1 = static_cast<int>(vertices[q + 4].v * atlas.height + 0.5f);
            int inked = 0, grey = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const uint8_t p = atlas.pixels[static_cast<size_t>(y) * atlas.width + x];
                    inked += p != 0;
                    grey += p != 0 && p != 255;
                }
            EXPECT_GT(inked, 0) << "frame " << frame << " glyph " << q / 6;
            if (aliased) {
                EXPECT_EQ(grey, 0) << "aliased glyphs are pure coverage";
            }
        }
        FlushText(batch);
    }
    EXPECT_EQ(face->atlas.width, GlyphAtlas::kMaxAtlasSize);
    EXPECT_GT(face->atlas.generation, generations + 3);  // grown twice, then refilled at least twice
}

TEST_F(TextTest, UnusableSizeQueuesNothingButCountsItsPlace) {
    BeginTextFrame(batch);
    QueueText(batch, L"zero", 0.0f, 0, 0, 0xFFFFFFFF, 0);
    QueueText(batch, L"fine", 12.0f, 0, 0, 0xFFFFFFFF, 0);
    EXPECT_EQ(batch.count, 2u);
    EXPECT_EQ(batch.geometry->glyphs.size(), 4u);
    FlushText(batch);
}

// Text drawn into the real back buffer through the text shader set.
struct Region {
    int left, top, right, bottom;
};

// Pixels in the region whose channels pass the test.
template <typename Test>
int CountPixels(const BackBufferImage& image, Region r, Test test) {
    int count = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) count += test(image.At(x, y)) ? 1 : 0;
    return count;
}

bool Lit(const uint8_t* p) {
    return p[0] + p[1] + p[2] > 0;
}

class TextDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_RENDERER();
        ClearBackBuffer(0, 0, 0, 1);
        ASSERT_EQ(InitTextBatch(batch, L"Consolas"), 0);
    }
    void TearDown() override {
        ReleaseTextBatch(batch);
        if (g_context) GpuSetRasterState(g_context, &g_rasterSolid);
    }
    TextBatch batch;
};

TEST_F(TextDrawTest, QueuedTextShowsAtItsPlaceInItsColour) {
    BeginTextFrame(batch);
    QueueText(batch, L"Hello", 30, 20, 10, 0xFFFFFFFF, 0);           // opaque white
    QueueText(batch, L"Red", 30, 20, 60, 0xFF0000FF, kTextAliased);  // 0xAABBGGRR: red
    QueueText(batch, L"faint", 30, 200, 60, 0x00FFFFFF, 0);          // alpha 0: invisible
    FlushText(batch);
    const BackBufferImage image = ReadBackBuffer();

    auto white = [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
    auto redOnly = [](const uint8_t* p) { return p[0] > 200 && p[1] == 0 && p[2] == 0; };
    EXPECT_GT(CountPixels(image, {20, 10, 120, 50}, white), 100);
    EXPECT_GT(CountPixels(image, {20, 60, 90, 100}, redOnly), 60);
    EXPECT_EQ(CountPixels(image, {20, 60, 90, 100}, [&](const uint8_t* p) { return Lit(p) && !redOnly(p); }),
              0);
    EXPECT_EQ(CountPixels(image, {0, 0, 18, 200}, Lit), 0) << "nothing left of the text";
    EXPECT_EQ(CountPixels(image, {190, 0, 400, 200}, Lit), 0) << "transparent text draws nothing";
}

TEST_F(TextDrawTest, TextIsDrawnWhateverStatesTheFrameLeftAndTheNextDrawIsUnharmed) {
    // What a frame in the debug view leaves: wireframe, depth test on, a shape set bound.
    GpuSetRasterState(g_context, &g_rasterWireframe);
    GpuSetDepthState(g_context, &g_depthEnabledState);
    ASSERT_TRUE(BindShaderSet(g_plainSet512));
    DrawRect2D(g_currentShaderSet, g_indexBuffer, g_constantBuffer, 40, 40, -600, 320, {0, 0, 1, 1},
               {1, 1, 1, 1});  // writes depth at the rectangle

    BeginTextFrame(batch);
    QueueText(batch, L"state", 40, 10, 10, 0xFFFFFFFF, 0);
    QueueText(batch, L"over", 40, 10, 330, 0xFF00FF00, 0);  // over the rectangle's depth
    FlushText(batch);

    // The next drawing binds its set again and draws as asked.
    GpuSetRasterState(g_context, &g_rasterSolid);
    GpuSetDepthState(g_context, &g_depthDisabledState);
    ASSERT_TRUE(BindShaderSet(g_plainSet512));
    DrawRect2D(g_currentShaderSet, g_indexBuffer, g_constantBuffer, 100, 50, 300, 60, {1, 0, 0, 1},
               {1, 1, 1, 1});

    const BackBufferImage image = ReadBackBuffer();
    auto bright = [](const uint8_t* p) { return p[0] > 200 && p[1] > 200; };
    EXPECT_GT(CountPixels(image, {10, 10, 130, 60}, bright), 150) << "filled glyphs, not outlines";
    EXPECT_GT(CountPixels(image, {10, 330, 110, 380}, [](const uint8_t* p) { return p[1] > 200; }), 100)
        << "text ignores depth";
    const uint8_t* rect = image.At(640 + 350, 360 + 35);
    EXPECT_EQ(rect[0], 255);
    EXPECT_EQ(rect[1], 0);
    EXPECT_EQ(rect[2], 0);
}

TEST_F(TextDrawTest, MoreGlyphsThanOneDrawHoldsAreAllDrawn) {
    // Many lines of small text: far more quads than the vertex buffer takes at once.
    const std::wstring line(100, L'#');
    BeginTextFrame(batch);
    for (int row = 0; row < 60; ++row) QueueText(batch, line, 10, 0, 12.0f * row, 0xFFFFFFFF, kTextAliased);
    ASSERT_GT(batch.geometry->glyphs.size(), static_cast<size_t>(batch.shaders.capacity / 6));
    FlushText(batch);
    const BackBufferImage image = ReadBackBuffer();
    EXPECT_GT(CountPixels(image, {0, 0, 400, 20}, Lit), 100) << "first lines";
    EXPECT_GT(CountPixels(image, {0, 700, 400, 720}, Lit), 100) << "last lines";
}

}  // namespace
