// Tests of draw_routines.cpp, read back from the real back buffer: exact coverage of screen
// rectangles, ellipses, outlines and thick lines, the two-sided ground plane, boxes seen from
// every side, meshes and vertex formats that are refused; many lines in one call, shapes gathered
// in a batch and boxes drawn all at once give the same pixels as their routines one by one, and
// lists longer than a shader set holds are drawn whole.
#include "render/draw_routines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "render/draw_fixture.h"
#include "render/render_fixture.h"
#include "render/shaders.h"

namespace {

ColorVertex Vertex(float x, float y, Float4 c) {
    return {x, y, 0, c.x, c.y, c.z, c.w};
}

// Bytes that differ between two pictures; the most there is when their sizes differ.
size_t DifferentPixels(const BackBufferImage& a, const BackBufferImage& b) {
    if (a.pixels.size() != b.pixels.size()) return SIZE_MAX;
    size_t different = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) different += a.pixels[i] != b.pixels[i];
    return different;
}

TEST_F(DrawTest, Rect2DCoversExactlyItsPixels) {
    Rect(100, 50, 10, 60, kRed);  // x 10 .. 110, y 10 .. 60
    const BackBufferImage image = ReadBackBuffer();
    const struct {
        int x, y;
        bool inside;
    } probes[] = {{10, 10, true}, {109, 10, true},  {10, 59, true}, {109, 59, true}, {60, 35, true},
                  {9, 35, false}, {110, 35, false}, {60, 9, false}, {60, 60, false}, {-60, -35, false}};
    for (const auto& probe : probes) {
        EXPECT_EQ(IsRed(ScreenPixel(image, probe.x, probe.y)), probe.inside) << probe.x << ", " << probe.y;
    }
}

TEST_F(DrawTest, Rect2DOfTheScreenSizeCoversEveryCorner) {
    Rect(kTestWidth, kTestHeight, -kTestWidth / 2.0f, kTestHeight / 2.0f, kRed);
    const BackBufferImage image = ReadBackBuffer();
    for (const auto& corner :
         {std::pair{0, 0}, {kTestWidth - 1, 0}, {0, kTestHeight - 1}, {kTestWidth - 1, kTestHeight - 1}}) {
        EXPECT_TRUE(IsRed(image.At(corner.first, corner.second))) << corner.first << ", " << corner.second;
    }
}

TEST_F(DrawTest, EllipseFillsItsRadiiOnly) {
    DrawEllipse2D(g_currentShaderSet, g_indexBuffer, g_constantBuffer, 80, 30, 100, -50, kRed, kWhite);
    const BackBufferImage image = ReadBackBuffer();
    EXPECT_TRUE(IsRed(ScreenPixel(image, 100, -50)));
    EXPECT_TRUE(IsRed(ScreenPixel(image, 177, -50)));
    EXPECT_TRUE(IsClear(ScreenPixel(image, 182, -50)));
    EXPECT_TRUE(IsRed(ScreenPixel(image, 100, -78)));
    EXPECT_TRUE(IsClear(ScreenPixel(image, 100, -83)));
}

TEST_F(DrawTest, RectOutlineDrawsFourBandsWithFilledCorners) {
    DrawRectOutline2D(g_currentShaderSet, g_indexBuffer, g_constantBuffer, 100, 50, 10, 60, 4, kRed, kWhite);
    const BackBufferImage image = ReadBackBuffer();
    const struct {
        int x, y;
        bool drawn;
    } probes[] = {{60, 60, true}, {110, 35, true}, {60, 10, true},  {10, 35, true},  {111, 61, true},
                  {8, 8, true},   {60, 35, false}, {60, 64, false}, {115, 35, false}};
    for (const auto& probe : probes) {
        EXPECT_EQ(IsRed(ScreenPixel(image, probe.x, probe.y)), probe.drawn) << probe.x << ", " << probe.y;
    }
}

TEST_F(DrawTest, ThickLineFollowsItsSegment) {
    DrawThickLine2D(g_currentShaderSet, g_indexBuffer, g_constantBuffer, 4, 10, 20, 110, 60, kRed, kRed,
                    kWhite);
    const BackBufferImage image = ReadBackBuffer();
    EXPECT_TRUE(IsRed(ScreenPixel(image, 60, 40)));  // the middle of the segment
    EXPECT_TRUE(IsClear(ScreenPixel(image, 60, 20)));
    EXPECT_TRUE(IsClear(ScreenPixel(image, 115, 62)));  // no overhang past the end
}

TEST_F(DrawTest, GroundPlaneIsSeenFromAboveAndBelow) {
    ASSERT_TRUE(BindShaderSet(g_plain3DSet2018));
    GpuSetDepthState(g_context, &g_depthEnabledState);
    for (const float eyeY : {3.0f, -3.0f}) {
        ClearBackBuffer(0, 0, 0, 1);
        g_viewMatrix = MatrixLookAtLH({0, eyeY, -3}, {0, 0, 0}, {0, 1, 0});
        DrawPlane(4, 4, kRed);
        EXPECT_FALSE(IsClear(ScreenPixel(ReadBackBuffer(), 0, 0))) << "eye at y = " << eyeY;
    }
}

TEST_F(DrawTest, BoxShowsItsOutsideFacesFromEverySide) {
    ASSERT_TRUE(BindShaderSet(g_plain3DSet2018));
    GpuSetDepthState(g_context, &g_depthEnabledState);
    // A small green box inside a red one: with every face wound to face out, the red face nearest
    // the eye hides the green box. A face wound inside out is culled, and the green box shows
    // through it in front of the red face behind.
    const struct {
        Float3 eye, up;
    } views[] = {{{3, 0, 0}, {0, 1, 0}},  {{-3, 0, 0}, {0, 1, 0}}, {{0, 3, 0}, {0, 0, 1}},
                 {{0, -3, 0}, {0, 0, 1}}, {{0, 0, 3}, {0, 1, 0}},  {{0, 0, -3}, {0, 1, 0}}};
    for (const auto& view : views) {
        ClearBackBuffer(0, 0, 0, 1);
        g_viewMatrix = MatrixLookAtLH(view.eye, {0, 0, 0}, view.up);
        DrawBox({0.5f, 0.5f, 0.5f}, kRed, kWhite);
        DrawBox({0.1f, 0.1f, 0.1f}, kGreen, kWhite);
        const BackBufferImage image = ReadBackBuffer();
        const uint8_t* centre = ScreenPixel(image, 0, 0);
        EXPECT_GT(centre[0], 40) << "eye at " << view.eye.x << ", " << view.eye.y << ", " << view.eye.z;
        EXPECT_LT(centre[1], 30) << "eye at " << view.eye.x << ", " << view.eye.y << ", " << view.eye.z;
    }
}

TEST_F(DrawTest, MeshWhoseIndicesReachPastItsVerticesIsRefused) {
    ASSERT_TRUE(BindShaderSet(g_plain3DSet2018));
    // A triangle facing the camera at the origin, clockwise as seen from it.
    MeshArrays mesh;
    mesh.vertices = {
        {-0.2f, -0.2f, 0, 0, 0, -1, 0, 0}, {0, 0.2f, 0, 0, 0, -1, 0, 0}, {0.2f, -0.2f, 0, 0, 0, -1, 0, 0}};
    for (const std::vector<uint32_t>& indices : {std::vector<uint32_t>{0, 1, 3}, {0, 1, 0xFFFFFFFFu}}) {
        mesh.indices = indices;
        testing::internal::CaptureStderr();
        DrawMesh(mesh, MatrixIdentity(), kRed);
        const std::string box = testing::internal::GetCapturedStderr();
        EXPECT_NE(box.find("Unable to fill buffer with data.\nError code: "), std::string::npos) << box;
        EXPECT_NE(box.find("(0x8002000B)"), std::string::npos) << box;
        EXPECT_TRUE(IsClear(ScreenPixel(ReadBackBuffer(), 0, 0))) << "nothing drawn";
    }
    mesh.indices = {0, 1, 2};
    testing::internal::CaptureStderr();
    DrawMesh(mesh, MatrixIdentity(), kRed);
    EXPECT_TRUE(testing::internal::GetCapturedStderr().empty());
    EXPECT_FALSE(IsClear(ScreenPixel(ReadBackBuffer(), 0, 0)));
}

TEST_F(DrawTest, ShapeOfAnotherVertexFormatIsNotDrawn) {
    // A lit set reads 32-byte records: a rectangle of 28-byte ones must not be drawn with it.
    ASSERT_TRUE(BindShaderSet(g_plain3DSet512));
    Rect(100, 50, 10, 60, kRed);
    EXPECT_TRUE(IsClear(ScreenPixel(ReadBackBuffer(), 60, 35)));
}

// Many screen lines in one call.
using DrawLinesTest = DrawTest;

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
    EXPECT_EQ(DifferentPixels(oneByOne, batched), 0u);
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

// Screen shapes gathered in a batch, drawn in the order they were added.
class ShapeBatchTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        GpuSetBlendState(g_context, &g_blendState);
    }
};

// One shape as both ways take it.
struct Shape {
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
            const ColorVertex line[2] = {
                {s.a, s.b, 0, s.colour.x, s.colour.y, s.colour.z, s.colour.w},
                {s.c, s.d, 0, s.endColour.x, s.endColour.y, s.endColour.z, s.endColour.w}};
            BatchLines2D(batch, line, 2);
            break;
        }
    }
}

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
        const float y1 = 200 - static_cast<float>((i + 1) % 7) * 9.1f;
        shapes.push_back({Shape::kLine, x, y0, x + 6.7f, y1, 0, red, {0, 1, 0, 1}});
    }
    shapes.push_back({Shape::kRect, 150, 40, -520, 190, 0, shade, {}});
    shapes.push_back({Shape::kOutline, 200, 54, -520, 210, 1, cyan, {}});

    for (const Shape& shape : shapes) DrawOne(shape);
    const BackBufferImage oneByOne = ReadBackBuffer();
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
        const float y = static_cast<float>(row) + 0.5f;
        lines.push_back({100, y, 0, 0, 1, 0, 1});
        lines.push_back({200, y, 0, 0, 1, 0, 1});
    }
    BatchLines2D(batch, lines.data(), static_cast<uint32_t>(lines.size()));
    DrawShapeBatch2D(g_currentShaderSet, g_indexBuffer, g_constantBuffer, batch, kWhite);
    const BackBufferImage image = ReadBackBuffer();
    int redRows = 0, greenRows = 0;
    for (int row = -150; row < 150; ++row) {
        redRows += image.At(kTestWidth / 2 - 150, kTestHeight / 2 + row)[0] > 250;
        greenRows += image.At(kTestWidth / 2 + 150, kTestHeight / 2 + row)[1] > 250;
    }
    EXPECT_EQ(redRows, 300);
    EXPECT_EQ(greenRows, 300);
}

// Boxes drawn all at once with DrawBoxes: turned, stretched, overlapping and coloured boxes, filled
// and in wireframe, more than one draw holds.
constexpr Float4 kTint{0.9f, 1, 0.8f, 1};

// A row-vector matrix turning by angle about a unit axis, then moving to p.
Matrix Turned(Float3 axis, float angle, Float3 p) {
    const Float4 q{axis.x * std::sin(angle / 2), axis.y * std::sin(angle / 2), axis.z * std::sin(angle / 2),
                   std::cos(angle / 2)};
    return MatrixMultiply(MatrixRotationQuaternion(q), MatrixTranslation(p.x, p.y, p.z));
}

// count boxes on a spiral around the origin, each turned its own way, some crossing others.
std::vector<BoxInstance> SomeBoxes(int count) {
    std::vector<BoxInstance> boxes;
    for (int i = 0; i < count; ++i) {
        const float t = static_cast<float>(i);
        const float r = 0.2f + 2.5f * t / static_cast<float>(count);
        const Float3 axis{std::sin(t), std::cos(1.3f * t), 0.5f};
        const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
        boxes.push_back(
            {Turned({axis.x / length, axis.y / length, axis.z / length}, 0.7f * t,
                    {r * std::cos(2.1f * t), 0.3f * std::sin(0.7f * t), r * std::sin(2.1f * t)}),
             {0.05f + 0.3f * std::abs(std::sin(3 * t)), 0.1f + 0.02f * static_cast<float>(i % 7), 0.15f},
             {0.2f + 0.1f * static_cast<float>(i % 8), 0.5f, 1.0f - 0.1f * static_cast<float>(i % 5), 1}});
    }
    return boxes;
}

class InstancingTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_RENDERER();
        ASSERT_TRUE(g_plain3DInstancedSet.loaded);
        GpuSetDepthState(g_context, &g_depthEnabledState);
        g_viewMatrix = MatrixLookAtLH({1.5f, 2.5f, -4}, {0, 0, 0}, {0, 1, 0});
        g_projectionMatrix = MatrixPerspectiveFovLH(kPi / 4, g_aspectRatio, 0.001f, 10000.0f);
        g_eyePosition = {1.5f, 2.5f, -4};
    }
    void TearDown() override {
        if (g_context) GpuSetRasterState(g_context, &g_rasterSolid);
        g_worldMatrix = MatrixIdentity();
        g_eyePosition = {0, 0, -1};
    }

    static BackBufferImage OneByOne(const std::vector<BoxInstance>& boxes) {
        ClearBackBuffer(0, 0.2f, 0.4f, 1);
        BindShaderSet(g_plain3DSet2018);
        for (const BoxInstance& box : boxes) {
            g_worldMatrix = box.world;
            DrawBox(box.halfExtents, box.colour, kTint);
        }
        return ReadBackBuffer();
    }
    static BackBufferImage AllAtOnce(const std::vector<BoxInstance>& boxes) {
        ClearBackBuffer(0, 0.2f, 0.4f, 1);
        BindShaderSet(g_plain3DInstancedSet);
        DrawBoxes(boxes.data(), static_cast<uint32_t>(boxes.size()), kTint);
        return ReadBackBuffer();
    }
};

// Pixels whose colour differs at all, and pixels not cleared (so an empty picture cannot pass).
struct Comparison {
    size_t different = 0, drawn = 0;
};

Comparison Compare(const BackBufferImage& a, const BackBufferImage& b) {
    Comparison result;
    for (size_t i = 0; i + 3 < a.pixels.size(); i += 4) {
        if (a.pixels[i] != b.pixels[i] || a.pixels[i + 1] != b.pixels[i + 1] ||
            a.pixels[i + 2] != b.pixels[i + 2]) {
            ++result.different;
        }
        if (a.pixels[i] != 0 || a.pixels[i + 1] != 51 || a.pixels[i + 2] != 102) ++result.drawn;
    }
    return result;
}

TEST_F(InstancingTest, DrawBoxesMatchesDrawBoxPixelForPixel) {
    struct Case {
        const char* name;
        int count;
        bool wireframe;
    } cases[] = {
        {"a few boxes", 12, false}, {"a crowd, over several draws", 9000, false}, {"wireframe", 40, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GpuSetRasterState(g_context, c.wireframe ? &g_rasterWireframe : &g_rasterSolid);
        const std::vector<BoxInstance> boxes = SomeBoxes(c.count);
        const BackBufferImage single = OneByOne(boxes);
        const BackBufferImage instanced = AllAtOnce(boxes);
        ASSERT_EQ(single.pixels.size(), instanced.pixels.size());
        const Comparison comparison = Compare(single, instanced);
        EXPECT_GT(comparison.drawn, 2000u);
        EXPECT_EQ(comparison.different, 0u);
    }
}

TEST_F(InstancingTest, NothingIsDrawnWithoutTheInstancedSetOrWithoutBoxes) {
    const std::vector<BoxInstance> boxes = SomeBoxes(10);
    ClearBackBuffer(0, 0.2f, 0.4f, 1);
    BindShaderSet(g_plain3DSet2018);
    DrawBoxes(boxes.data(), 10, kTint);
    BindShaderSet(g_plain3DInstancedSet);
    DrawBoxes(boxes.data(), 0, kTint);
    DrawBoxes(nullptr, 10, kTint);
    EXPECT_EQ(Compare(ReadBackBuffer(), ReadBackBuffer()).drawn, 0u);
}

}  // namespace
