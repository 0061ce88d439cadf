// Text drawn into the real back buffer through the text shader set: glyphs appear at their place
// in their colour whatever states the frame left, and drawing after a flush is unharmed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/draw_routines.h"
#include "render/render_fixture.h"
#include "render/text.h"

namespace {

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

}  // namespace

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
