// Many screen lines in one call: the same pixels as drawing them one by one, and lists longer
// than the shader set holds drawn whole.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/draw_routines.h"
#include "render/render_fixture.h"
#include "render/shaders.h"

namespace {

constexpr Float4 kWhite{1, 1, 1, 1};

class DrawLinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_RENDERER();
        ASSERT_TRUE(StartFlatDrawing());
    }
};

ColorVertex Vertex(float x, float y, Float4 c) {
    return {x, y, 0, c.x, c.y, c.z, c.w};
}

}  // namespace

TEST_F(DrawLinesTest, GivesThePixelsOfOneDrawPerLine) {
    // A fan of lines in all directions with a colour running along each, like a graph's segments.
    std::vector<ColorVertex> lines;
    for (int i = 0; i < 60; ++i) {
        const float angle = static_cast<float>(i) * 0.1047f;
        const Float4 start{1, static_cast<float>(i) / 60, 0, 1}, end{0, 0.5f, 1, 1};
        lines.push_back(Vertex(13.3f * std::cos(angle), 7.7f * std::sin(angle), start));
        lines.push_back(Vertex(250.6f * std::cos(angle), 170.2f * std::sin(angle) + 0.5f, end));
    }
    for (size_t i = 0; i < lines.size(); i += 2) {
        const ColorVertex& a = lines[i];
        const ColorVertex& b = lines[i + 1];
        DrawLine2D(g_currentShaderSet, g_indexBuffer, g_constantBuffer, a.x, a.y, b.x, b.y,
                   {a.r, a.g, a.b, a.a}, {b.r, b.g, b.b, b.a}, kWhite);
    }
    const BackBufferImage oneByOne = ReadBackBuffer();
    ClearBackBuffer(0, 0, 0, 1);
    DrawLines2D(g_currentShaderSet, g_indexBuffer, g_constantBuffer, lines.data(),
                static_cast<uint32_t>(lines.size()), kWhite);
    const BackBufferImage batched = ReadBackBuffer();
    ASSERT_EQ(oneByOne.pixels.size(), batched.pixels.size());
    size_t different = 0;
    for (size_t i = 0; i < batched.pixels.size(); ++i) different += oneByOne.pixels[i] != batched.pixels[i];
    EXPECT_EQ(different, 0u);
}

TEST_F(DrawLinesTest, ListLongerThanTheSetIsDrawnWhole) {
    // 300 horizontal lines (600 vertices) into a set of 512, one per pixel row.
    std::vector<ColorVertex> lines;
    for (int row = -150; row < 150; ++row) {
        const float y = static_cast<float>(row) + 0.5f;
        lines.push_back(Vertex(-100, y, {1, 0, 0, 1}));
        lines.push_back(Vertex(100, y, {1, 0, 0, 1}));
    }
    DrawLines2D(g_currentShaderSet, g_indexBuffer, g_constantBuffer, lines.data(),
                static_cast<uint32_t>(lines.size()), kWhite);
    const BackBufferImage image = ReadBackBuffer();
    int redRows = 0;
    for (int row = -150; row < 150; ++row)
        redRows += image.At(kTestWidth / 2, kTestHeight / 2 + row)[0] > 250;
    EXPECT_EQ(redRows, 300);
}
