// Screen shapes gathered in a batch: the same pixels as their routines drawing them one by one,
// in the order they were added, and runs longer than the shader set holds drawn whole.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/draw_routines.h"
#include "render/render_fixture.h"
#include "render/shaders.h"

namespace {

// Draws the same screen shapes twice, at once through their own routines and then gathered in a
// ShapeBatch2D, and expects identical back buffers. A Shape holds the arguments for both ways:
// DrawOne passes them to the direct routine and AddToBatch to the batch, which puts nothing on the
// screen until DrawShapeBatch2D. Both ways draw through g_currentShaderSet, the 512-vertex set
// bound by the fixture. A second test fills a batch with runs far beyond that capacity and counts
// the rows that appear.
constexpr Float4 kWhite{1, 1, 1, 1};

class ShapeBatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_RENDERER();
        ASSERT_TRUE(StartFlatDrawing());
        // StartFlatDrawing does not touch blending, and the translucent shapes need it to mix with
        // what lies beneath them.
        GpuSetBlendState(g_context, &g_blendState);
    }
};

// One shape as both ways take it.
struct Shape {
    // The meaning of a to e changes with the kind, so DrawOne and AddToBatch must read them alike.
    // Rectangles and lines leave e unused, and rectangles and outlines ignore endColour.
    enum Kind { kRect, kBand, kOutline, kLine } kind;
    float a, b, c, d, e;  // rect: w, h, x, y; band: t, x0, y0, x1, y1; outline: w, h, x, y, t; line: x0..y1
    Float4 colour, endColour;
};

void DrawOne(const Shape& s) {
    ShaderSet* set = g_currentShaderSet;
    switch (s.kind) {
        case Shape::kRect:
            DrawRect2D(set, g_indexBuffer, g_constantBuffer, s.a, s.b, s.c, s.d, s.colour, kWhite);
            break;
        case Shape::kBand:
            DrawThickLine2D(set, g_indexBuffer, g_constantBuffer, s.a, s.b, s.c, s.d, s.e, s.colour,
                            s.endColour, kWhite);
            break;
        case Shape::kOutline:
            DrawRectOutline2D(set, g_indexBuffer, g_constantBuffer, s.a, s.b, s.c, s.d, s.e, s.colour,
                              kWhite);
            break;
        case Shape::kLine:
            DrawLine2D(set, g_indexBuffer, g_constantBuffer, s.a, s.b, s.c, s.d, s.colour, s.endColour,
                       kWhite);
            break;
    }
}

void AddToBatch(ShapeBatch2D& batch, const Shape& s) {
    switch (s.kind) {
        case Shape::kRect:
            BatchRect2D(batch, s.a, s.b, s.c, s.d, s.colour);
            break;
        case Shape::kBand:
            BatchThickLine2D(batch, s.a, s.b, s.c, s.d, s.e, s.colour, s.endColour);
            break;
        case Shape::kOutline:
            BatchRectOutline2D(batch, s.a, s.b, s.c, s.d, s.e, s.colour);
            break;
        case Shape::kLine: {
            // The batch takes lines as vertex pairs, so the two ends are spelled out here:
            // position with z 0, then that end's own colour, which gives the same gradient
            // DrawLine2D is asked for.
            const ColorVertex line[2] = {
                {s.a, s.b, 0, s.colour.x, s.colour.y, s.colour.z, s.colour.w},
                {s.c, s.d, 0, s.endColour.x, s.endColour.y, s.endColour.z, s.endColour.w}};
            BatchLines2D(batch, line, 2);
            break;
        }
    }
}

size_t DifferentPixels(const BackBufferImage& a, const BackBufferImage& b) {
    // Sizes that differ return a huge count, which fails the check for 0 and keeps the loop from
    // reading past b. Otherwise the count is of bytes, alpha included: a pixel off in three
    // channels adds 3.
    if (a.pixels.size() != b.pixels.size()) return SIZE_MAX;
    size_t different = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) different += a.pixels[i] != b.pixels[i];
    return different;
}

}  // namespace

TEST_F(ShapeBatchTest, GivesThePixelsOfDrawingTheShapesOneByOne) {
    // Translucent shapes over each other, so the order shows; outlines and one-pixel bands whose
    // edges fall on pixel centres; bands turned every way; lines between triangles.
    const Float4 shade{0, 0, 0, 0.2f}, cyan{0, 0.73f, 0.73f, 1}, red{1, 0, 0, 0.6f}, blue{0, 0.3f, 1, 0.5f};
    std::vector<Shape> shapes = {
        {Shape::kRect, 200, 54, 380, 252, 0, {0.3f, 0.6f, 0.2f, 1}, {}},
        {Shape::kRect, 200, 10, 380, 186, 0, shade, {}},
        {Shape::kBand, 10, 380, 181, 427, 181, {0.76f, 0.24f, 0, 1}, {0.76f, 0.24f, 0, 1}},
        {Shape::kOutline, 200, 10, 380, 186, 1, cyan, {}},
        {Shape::kBand, 1, 387.843f, 186, 387.843f, 176, cyan, cyan},
        {Shape::kOutline, 100, 50, 10, 60, 2, red, {}},
        {Shape::kOutline, 33.3f, 21.7f, -200.25f, -40.5f, 3.5f, blue, {}},
        {Shape::kRect, 120, 80, -150, 30, 0, red, {}},
    };
    for (int i = 0; i < 24; ++i) {
        const float angle = static_cast<float>(i) * 0.2618f;  // every 15 degrees, turned both ways
        // Each band runs outwards from radius 7.3 to 90.6 around (-300, -100), with a thickness of
        // 1, 2.5, 4 or 5.5. At i = 6 the angle is 90 degrees, so it goes from about (-300, -92.7)
        // to (-300, -9.4).
        shapes.push_back({Shape::kBand,
                          1 + static_cast<float>(i % 4) * 1.5f,
                          -300 + 7.3f * std::cos(angle),
                          -100 + 7.3f * std::sin(angle),
                          -300 + 90.6f * std::cos(angle),
                          -100 + 90.6f * std::sin(angle),
                          {1, static_cast<float>(i) / 24, 0, 0.7f},
                          blue});
    }
    for (int i = 0; i < 30; ++i) {
        const float x = -500 + static_cast<float>(i) * 6.7f;
        const float y0 = 200 - static_cast<float>(i % 7) * 9.1f;
        // Uses the next step's height, so each segment ends where the next begins and the 30 form
        // one zigzag. For i = 6 it climbs from 200 - 54.6 = 145.4 back to 200.
        const float y1 = 200 - static_cast<float>((i + 1) % 7) * 9.1f;
        shapes.push_back({Shape::kLine, x, y0, x + 6.7f, y1, 0, red, {0, 1, 0, 1}});
    }
    // Triangles again after the lines, lying over the zigzag's left part: a batch that drew all
    // its triangles before its lines would give other pixels here.
    shapes.push_back({Shape::kRect, 150, 40, -520, 190, 0, shade, {}});
    shapes.push_back({Shape::kOutline, 200, 54, -520, 210, 1, cyan, {}});

    for (const Shape& shape : shapes) DrawOne(shape);
    const BackBufferImage oneByOne = ReadBackBuffer();
    // The first picture has already been copied out; without this clear the translucent shapes
    // would blend over it a second time.
    ClearBackBuffer(0, 0, 0, 1);
    ShapeBatch2D batch;
    for (const Shape& shape : shapes) AddToBatch(batch, shape);
    DrawShapeBatch2D(g_currentShaderSet, g_indexBuffer, g_constantBuffer, batch, kWhite);
    const BackBufferImage batched = ReadBackBuffer();
    EXPECT_EQ(DifferentPixels(oneByOne, batched), 0u);
    EXPECT_TRUE(batch.vertices.empty() && batch.runs.empty()) << "a drawn batch starts empty";
}

TEST_F(ShapeBatchTest, RunLongerThanTheSetIsDrawnWhole) {
    // 300 one-pixel rows of rectangles (1800 vertices) and then 300 rows of lines (600 vertices)
    // into a set of 512: every row of both.
    ShapeBatch2D batch;
    for (int row = -150; row < 150; ++row)
        BatchRect2D(batch, 100, 1, -200, static_cast<float>(row) + 1, {1, 0, 0, 1});
    std::vector<ColorVertex> lines;
    for (int row = -150; row < 150; ++row) {
        // The half puts the line on the pixel centres of its row.
        const float y = static_cast<float>(row) + 0.5f;
        lines.push_back({100, y, 0, 0, 1, 0, 1});
        lines.push_back({200, y, 0, 0, 1, 0, 1});
    }
    BatchLines2D(batch, lines.data(), static_cast<uint32_t>(lines.size()));
    // 512 is not a multiple of 3, so triangles cut at the full capacity would be torn apart; 510
    // is the most that holds whole ones. Lines need only an even count.
    DrawShapeBatch2D(g_currentShaderSet, g_indexBuffer, g_constantBuffer, batch, kWhite);
    const BackBufferImage image = ReadBackBuffer();
    int redRows = 0, greenRows = 0;
    for (int row = -150; row < 150; ++row) {
        // Column 490 is x = -150, the middle of the rectangles, and column 790 is x = 150, the
        // middle of the lines. The rows lie evenly about the centre, so the image's downward y
        // meets the same 300.
        redRows += image.At(kTestWidth / 2 - 150, kTestHeight / 2 + row)[0] > 250;
        greenRows += image.At(kTestWidth / 2 + 150, kTestHeight / 2 + row)[1] > 250;
    }
    EXPECT_EQ(redRows, 300);
    EXPECT_EQ(greenRows, 300);
}
