// What the frame passes draw, read back from the real back buffer.
#include "app/passes.h"

#include <gtest/gtest.h>

#include "core/run_state.h"
#include "platform/gl_call_counter.h"
#include "render/buffers.h"
#include "render/render_fixture.h"
#include "render/text.h"
#include "world/entity.h"
#include "world/physics.h"

namespace {

class PassesTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_RENDERER();
        GpuSetRasterState(g_context, &g_rasterSolid);
    }
    void TearDown() override { g_gameState = kGameStatePlaying; }
};

}  // namespace

TEST_F(PassesTest, QuitVeilDarkensTheWholeScreen) {
    ClearBackBuffer(1, 1, 1, 1);
    g_gameState = kGameStateQuitPending;
    DrawHudPass();
    const BackBufferImage image = ReadBackBuffer();
    for (const auto& p : {std::pair{0, 0},
                          {kTestWidth - 1, 0},
                          {0, kTestHeight - 1},
                          {kTestWidth - 1, kTestHeight - 1},
                          {kTestWidth / 2, kTestHeight / 2}}) {
        const uint8_t* pixel = image.At(p.first, p.second);
        EXPECT_NEAR(pixel[0], 191, 1) << p.first << ", " << p.second;  // three quarters of white
    }
}

TEST_F(PassesTest, TheVeilStillBlendsOverWhatTheOpaquePassesDrew) {
    // The world and grid passes draw without blending; what comes after them must be blended
    // again, or the veil would paint the screen black instead of darkening it.
    g_gameState = kGameStateQuitPending;
    BeginFrame();
    DrawWorldPass();
    DrawGridPass();
    const BackBufferImage scene = ReadBackBuffer();
    DrawHudPass();
    const BackBufferImage veiled = ReadBackBuffer();
    for (const auto& p :
         {std::pair{0, 0}, {kTestWidth / 2, kTestHeight / 2}, {kTestWidth / 2, kTestHeight - 1}}) {
        for (int channel = 0; channel < 3; ++channel) {
            const int under = scene.At(p.first, p.second)[channel];
            EXPECT_NEAR(veiled.At(p.first, p.second)[channel], under * 3 / 4, 1)
                << p.first << ", " << p.second << " channel " << channel;
        }
    }
    EndFrame();
}

TEST_F(PassesTest, OfBoxesInOnePlaceTheFirstInTheListIsSeen) {
    // Boxes are drawn nearest first, but at equal depth the list order stands: of many boxes in
    // one place (the console's spawn makes such piles) the first one is seen, as when they were
    // drawn in list order. Red is a kinematic box, grey a static one.
    struct Case {
        int32_t firstType;
        bool redSeen;
    };
    for (const Case c : {Case{kBodyKinematic, true}, Case{kBodyStaticCcd, false}}) {
        ShutdownPhysics();
        InitPhysics();  // the ground and the character, neither drawn as a box
        for (int i = 0; i < 40; ++i) {
            const int32_t type = i == 0                          ? c.firstType
                                 : c.firstType == kBodyKinematic ? kBodyStaticCcd
                                                                 : kBodyKinematic;
            btTransform start;
            start.setIdentity();
            start.setOrigin(btVector3(0, 0.5f, 0));
            AddEntity(CreateStaticEntity(g_dynamicsWorld, new btDefaultMotionState(start), btVector3(0, 0, 0),
                                         type, kShapeBox, {0.3f, 0.3f, 0.3f}, 0));
        }
        g_viewMatrix = MatrixLookToLH({0, 0.5f, -3}, {0, 0, 1}, {0, 1, 0});
        g_projectionMatrix = MatrixPerspectiveFovLH(kPi / 4, g_aspectRatio, 0.001f, 10000.0f);
        BeginFrame();
        DrawWorldPass();
        const BackBufferImage image = ReadBackBuffer();
        const uint8_t* pixel = image.At(kTestWidth / 2, kTestHeight / 2);
        EXPECT_EQ(pixel[0] > 2 * pixel[1], c.redSeen) << "first type " << c.firstType << ": " << int{pixel[0]}
                                                      << ", " << int{pixel[1]} << ", " << int{pixel[2]};
        EndFrame();
    }
    ShutdownPhysics();
}

TEST_F(PassesTest, PausedTextFadesInFromTransparent) {
    // The pulse restarts with every pause: the first paused frame's alpha is that of 2 x its
    // frame time, close to transparent after a short frame.
    const struct {
        double frameTime;
        uint32_t alpha;
    } cases[] = {{1.0 / 60, 8}, {kPi / 12, 127}, {kPi / 4, 255}};
    for (const auto& c : cases) {
        g_gameState = kGameStatePlaying;
        g_frameDeltaTime = c.frameTime;
        DrawHudPass();  // a playing frame resets the pulse
        g_gameState = kGameStatePaused;
        BeginFrame();
        DrawHudPass();
        ASSERT_FALSE(g_arialText.geometry->glyphs.empty());
        EXPECT_EQ(g_arialText.geometry->glyphs[0].colour, (c.alpha << 24) | 0x00FFFFFFu) << c.frameTime;
        EndFrame();
    }
}

TEST_F(PassesTest, AFrameAsksGlNothing) {
    auto frame = [] {
        BeginFrame();
        DrawWorldPass();
        DrawGridPass();
        DrawHudPass();
        QueueText(g_consolasText, L"overlay line", 12, 10, 10, 0xFFFFFFFF, 0);
        EndFrame();
    };
    g_gameState = kGameStatePaused;  // the pause cross and its text too
    frame();
    GlCallCounter counter;
    frame();
    EXPECT_EQ(counter.Counts().queries, 0);
}
