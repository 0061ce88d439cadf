// The physics debug drawer, read back from the real back buffer: lines land where the engine
// asks and in its colours, what the drawer leaves out draws nothing, and a world's debug drawing
// outlines its bodies through it.
#include "world/debug_drawer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/draw_routines.h"
#include "render/render_fixture.h"
#include "render/shaders.h"
#include "world/test_world.h"

namespace {

// The back buffer pixel under a world point seen by the test camera.
struct PixelPos {
    int x, y;
};

class DebugDrawerTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_RENDERER();
        ASSERT_TRUE(StartFlatDrawing());
        g_viewMatrix = MatrixLookAtLH({0, 0, -5}, {0, 0, 0}, {0, 1, 0});
        g_projectionMatrix = MatrixPerspectiveFovLH(kPi / 4, g_aspectRatio, 0.001f, 10000.0f);
    }

    static PixelPos Project(float x, float y, float z) {
        const Float3 s = WorldToScreen(MatrixMultiply(g_viewMatrix, g_projectionMatrix), {x, y, z},
                                       static_cast<float>(kTestWidth), static_cast<float>(kTestHeight));
        return {kTestWidth / 2 + static_cast<int>(std::floor(s.x)),
                kTestHeight / 2 + static_cast<int>(std::floor(s.y))};
    }

    // The brightest pixel within a pixel of p: a one-pixel line may fall on either side of a seam.
    static const uint8_t* BrightestNear(const BackBufferImage& image, PixelPos p) {
        const uint8_t* best = image.At(p.x, p.y);
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const uint8_t* q = image.At(p.x + dx, p.y + dy);
                if (q[0] + q[1] + q[2] > best[0] + best[1] + best[2]) best = q;
            }
        }
        return best;
    }

    static bool AllBlack(const BackBufferImage& image) {
        for (size_t i = 0; i < image.pixels.size(); i += 4) {
            if (image.pixels[i] || image.pixels[i + 1] || image.pixels[i + 2]) return false;
        }
        return true;
    }

    DXDebugDrawer drawer;
};

}  // namespace

TEST_F(DebugDrawerTest, DrawsEachSegmentWhereTheEngineAsksInItsColour) {
    // Off the screen's centre lines, so the segment crosses pixel centres cleanly.
    drawer.drawLine(btVector3(-1, 0.31f, 0), btVector3(1, 0.31f, 0), btVector3(0.5f, 0.25f, 0.125f));
    const BackBufferImage image = ReadBackBuffer();
    for (const float x : {-0.8f, 0.0f, 0.8f}) {
        const uint8_t* p = BrightestNear(image, Project(x, 0.31f, 0));
        EXPECT_NEAR(p[0], 128, 2) << x;
        EXPECT_NEAR(p[1], 64, 2) << x;
        EXPECT_NEAR(p[2], 32, 2) << x;
    }
    // Nothing beyond its ends, nothing off the line.
    EXPECT_EQ(BrightestNear(image, Project(-1.2f, 0.31f, 0))[0], 0);
    EXPECT_EQ(BrightestNear(image, Project(1.2f, 0.31f, 0))[0], 0);
    EXPECT_EQ(BrightestNear(image, Project(0, 0.5f, 0))[0], 0);
}

TEST_F(DebugDrawerTest, TwoColouredSegmentBlendsFromStartToEnd) {
    drawer.drawLine(btVector3(-1, 0.31f, 0), btVector3(1, 0.31f, 0), btVector3(1, 0, 0), btVector3(0, 0, 1));
    const BackBufferImage image = ReadBackBuffer();
    const uint8_t* start = BrightestNear(image, Project(-0.95f, 0.31f, 0));
    const uint8_t* end = BrightestNear(image, Project(0.95f, 0.31f, 0));
    EXPECT_GT(start[0], 230);
    EXPECT_LT(start[2], 25);
    EXPECT_LT(end[0], 25);
    EXPECT_GT(end[2], 230);
}

TEST_F(DebugDrawerTest, PointsTrianglesContactsTextAndWarningsDrawNothing) {
    const btVector3 a(-1, -1, 0), b(1, -1, 0), c(0, 1, 0), white(1, 1, 1);
    drawer.drawSphere(btVector3(0, 0, 0), 1, white);
    drawer.drawTriangle(a, b, c, white, 1);
    drawer.drawTriangle(a, b, c, btVector3(0, 0, -1), btVector3(0, 0, -1), btVector3(0, 0, -1), white, 1);
    drawer.drawContactPoint(btVector3(0, 0, 0), btVector3(0, 1, 0), 0.01f, 1, white);
    drawer.draw3dText(btVector3(0, 0, 0), "text");
    drawer.reportErrorWarning("warning");
    EXPECT_TRUE(AllBlack(ReadBackBuffer()));
}

TEST_F(DebugDrawerTest, KeepsTheModeItIsGiven) {
    EXPECT_EQ(drawer.getDebugMode(), 0);
    drawer.setDebugMode(3);
    EXPECT_EQ(drawer.getDebugMode(), 3);
}

TEST_F(DebugDrawerTest, WorldOutlinesBoxesWithTwelveEdgesAndSpheresWithPatches) {
    TestPhysicsWorld world;
    world.AddBody(new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)), 0, btVector3(-1.2f, 0, 0));
    world.AddBody(new btSphereShape(0.5f), 0, btVector3(1.2f, 0, 0));
    drawer.setDebugMode(btIDebugDraw::DBG_DrawWireframe);
    world.World()->setDebugDrawer(&drawer);
    world.World()->debugDrawWorld();
    const BackBufferImage image = ReadBackBuffer();

    // The box: the middle of every edge of its near and far faces and of its four side edges.
    int litEdges = 0;
    for (const auto& mid :
         {Float3{0, 0.5f, -0.5f}, Float3{0, -0.5f, -0.5f}, Float3{0.5f, 0, -0.5f}, Float3{-0.5f, 0, -0.5f},
          Float3{0, 0.5f, 0.5f}, Float3{0, -0.5f, 0.5f}, Float3{0.5f, 0, 0.5f}, Float3{-0.5f, 0, 0.5f},
          Float3{0.5f, 0.5f, 0}, Float3{-0.5f, 0.5f, 0}, Float3{0.5f, -0.5f, 0}, Float3{-0.5f, -0.5f, 0}}) {
        const uint8_t* p = BrightestNear(image, Project(mid.x - 1.2f, mid.y, mid.z));
        litEdges += p[0] + p[1] + p[2] > 0 ? 1 : 0;
    }
    EXPECT_EQ(litEdges, 12);
    EXPECT_EQ(BrightestNear(image, Project(-1.2f, 0, -0.5f))[1], 0);  // the face itself stays empty

    // The sphere: its outline at the equator and the poles, seen from the front.
    for (const auto& rim : {Float3{1.2f, 0.5f, 0}, Float3{1.2f, -0.5f, 0}}) {
        const uint8_t* p = BrightestNear(image, Project(rim.x, rim.y, rim.z));
        EXPECT_GT(p[0] + p[1] + p[2], 0) << rim.y;
    }
    world.World()->setDebugDrawer(nullptr);
}
