// Pixels drawn by the shape routines and passes, read back from the real back buffer: exact
// coverage of screen rectangles, culling of back faces, the two-sided ground plane, the depth
// test, and the size check of the dynamic buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/errors.h"
#include "core/run_state.h"
#include "render/draw_routines.h"
#include "render/render_fixture.h"
#include "render/shaders.h"

namespace {

constexpr Float4 kRed{1, 0, 0, 1};
constexpr Float4 kGreen{0, 1, 0, 1};
constexpr Float4 kWhite{1, 1, 1, 1};

// A screen-space pixel (centred, y down) of the back buffer.
const uint8_t* ScreenPixel(const BackBufferImage& image, int x, int y) {
    return image.At(kTestWidth / 2 + x, kTestHeight / 2 + y);
}

bool IsRed(const uint8_t* p) {
    return p[0] > 250 && p[1] < 5 && p[2] < 5;
}
bool IsClear(const uint8_t* p) {
    return p[0] == 0 && p[1] == 0 && p[2] == 0;
}

class DrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_RENDERER();
        ASSERT_TRUE(StartFlatDrawing());
        g_viewMatrix = MatrixLookAtLH({0, 0, -1}, {0, 0, 0}, {0, 1, 0});
        g_projectionMatrix = MatrixPerspectiveFovLH(kPi / 4, g_aspectRatio, 0.001f, 10000.0f);
        g_worldMatrix = MatrixIdentity();
    }
    void TearDown() override {
        if (g_context) GpuSetRasterState(g_context, &g_rasterSolid);
        g_gameState = kGameStatePlaying;
    }
    void Rect(float w, float h, float x, float y, Float4 colour) {
        DrawRect2D(g_currentShaderSet, g_indexBuffer, g_constantBuffer, w, h, x, y, colour, kWhite);
    }
};

}  // namespace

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

TEST_F(DrawTest, BackFacesAreCulledOnlyInTheSolidState) {
    // A negative width mirrors the rectangle, which turns its triangles counter-clockwise.
    Rect(-100, 50, 110, 60, kRed);
    EXPECT_TRUE(IsClear(ScreenPixel(ReadBackBuffer(), 60, 35)));
    GpuSetRasterState(g_context, &g_rasterWireframe);
    Rect(-100, 50, 110, 60, kRed);
    const BackBufferImage image = ReadBackBuffer();
    int outline = 0;
    for (int y = 5; y <= 65; ++y) {
        for (int x = 5; x <= 115; ++x) outline += IsRed(ScreenPixel(image, x, y)) ? 1 : 0;
    }
    EXPECT_GT(outline, 250);  // the edges of the outline, about 300 pixels
    EXPECT_TRUE(IsClear(ScreenPixel(image, 60, 30)));
}

TEST_F(DrawTest, OfTwoCoincidentSurfacesTheFirstStays) {
    GpuSetDepthState(g_context, &g_depthEnabledState);
    Rect(40, 40, -20, 20, kRed);
    Rect(40, 40, -20, 20, kGreen);
    EXPECT_TRUE(IsRed(ScreenPixel(ReadBackBuffer(), 0, 0)));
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

// Lighting is worked out in the world: a surface turned by the world matrix is shaded by where it
// faces then, and the highlight follows the eye position the constants carry.
class LightingTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        ASSERT_TRUE(BindShaderSet(g_plain3DSet2018));
        g_viewMatrix = MatrixLookAtLH({0, 3, -0.01f}, {0, 0, 0}, {0, 1, 0});  // looking down at the ground
    }
    void TearDown() override {
        g_eyePosition = {0, 0, -1};
        DrawTest::TearDown();
    }
    // Red channel at the centre of a small grey plane drawn with this world matrix.
    int PlaneShade(const Matrix& world) {
        ClearBackBuffer(0, 0, 0, 1);
        g_worldMatrix = world;
        DrawPlane(0.2f, 0.2f, {0.5f, 0.5f, 0.5f, 1});
        g_worldMatrix = MatrixIdentity();
        const BackBufferImage image = ReadBackBuffer();
        return ScreenPixel(image, 0, 0)[0];
    }
};

TEST_F(LightingTest, ShadingFollowsTheWorldMatrixsRotation) {
    // The light comes from above: the plane facing up is lit, turned over it faces down and gets
    // the ambient light alone, though both show the same side to the eye.
    g_eyePosition = {0, 3, -0.01f};
    const int facingUp = PlaneShade(MatrixIdentity());
    const int facingDown = PlaneShade(MatrixRotationQuaternion({1, 0, 0, 0}));  // half a turn about x
    EXPECT_GT(facingUp, facingDown + 40);
    EXPECT_NEAR(facingDown, 0.5 * 0.35 * 255, 3);
    // Scaling the plane does not change its shade.
    EXPECT_NEAR(PlaneShade(MatrixScaling(3, 3, 3)), facingUp, 2);
}

TEST_F(LightingTest, HighlightFollowsTheEyePosition) {
    // The light's reflection off a plane facing up leaves along (-0.4, 1, 0.6): an eye there sees
    // the highlight, an eye on the other side does not. The view itself stays the same.
    const float k = 3 / std::sqrt(0.16f + 1 + 0.36f);
    g_eyePosition = {-0.4f * k, k, 0.6f * k};
    const int inTheReflection = PlaneShade(MatrixIdentity());
    g_eyePosition = {0.4f * k, k, -0.6f * k};
    const int awayFromIt = PlaneShade(MatrixIdentity());
    EXPECT_GT(inTheReflection, awayFromIt + 25);
}

TEST_F(DrawTest, VertexBufferTakes512ColorVerticesAndRefuses513) {
    std::vector<ColorVertex> vertices(513, ColorVertex{0, 0, 0, 1, 1, 1, 1});
    EXPECT_EQ(UpdateDynamicBuffer(g_context, g_plainSet512.vertexBuffer, vertices.data(), 512 * 28), 0);
    testing::internal::CaptureStderr();
    const HResult refused =
        UpdateDynamicBuffer(g_context, g_plainSet512.vertexBuffer, vertices.data(), 513 * 28);
    const std::string box = testing::internal::GetCapturedStderr();
    EXPECT_EQ(refused, kErrorBufferTooSmall);
    EXPECT_NE(box.find("Unable to fill buffer with data.\nError code: "), std::string::npos) << box;
    EXPECT_NE(box.find("(0x80020013)"), std::string::npos) << box;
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

TEST(BindShaderSet, UnloadedSetIsRefusedAndChangesNothing) {
    REQUIRE_RENDERER();
    ShaderSet unloaded;
    ASSERT_TRUE(BindShaderSet(g_plainSet512));
    EXPECT_FALSE(BindShaderSet(unloaded));
    EXPECT_EQ(g_currentShaderSet, &g_plainSet512);
    EXPECT_TRUE(BindShaderSet(g_plainSet512));
    EXPECT_EQ(g_currentShaderSet, &g_plainSet512);
}
