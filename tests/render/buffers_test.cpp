// Tests of buffers.cpp: the size check of the dynamic vertex buffer, binding only shader sets that
// are loaded, and the constant block's normal matrix and eye position, seen in the lighting.
#include "render/buffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/errors.h"
#include "render/draw_fixture.h"
#include "render/render_fixture.h"
#include "render/shaders.h"

namespace {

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

TEST(BindShaderSet, UnloadedSetIsRefusedAndChangesNothing) {
    REQUIRE_RENDERER();
    ShaderSet unloaded;
    ASSERT_TRUE(BindShaderSet(g_plainSet512));
    EXPECT_FALSE(BindShaderSet(unloaded));
    EXPECT_EQ(g_currentShaderSet, &g_plainSet512);
    EXPECT_TRUE(BindShaderSet(g_plainSet512));
    EXPECT_EQ(g_currentShaderSet, &g_plainSet512);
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

}  // namespace
