// Reference images of the starting view at 1280 x 720, rendered in-process through the real
// frame passes while playing, paused and waiting for the quit confirmation. Set
// BRENLOW_UPDATE_GOLDEN=1 to rewrite the references from the current renderer.
#include <gtest/gtest.h>

#include "app/application.h"
#include "app/camera.h"
#include "app/golden_image.h"
#include "app/passes.h"

namespace {

// The starting camera and one whole frame through the passes; the image as the window shows it.
BackBufferImage RenderStartingView(int32_t gameState, double frameTime) {
    g_viewMatrix = MatrixLookToLH({0, 0, -1}, {0, 0, 1}, {0, 1, 0});
    g_projectionMatrix = MatrixPerspectiveFovLH(kPi / 4, g_aspectRatio, 0.001f, 10000.0f);
    g_worldMatrix = MatrixIdentity();
    g_camera.eye = {0, 0, -1};
    g_camera.offset = {0, 0, 0};
    g_debugView = false;
    g_gameState = gameState;
    g_frameDeltaTime = frameTime;
    g_pauseBlinkTimer = 0;
    BeginFrame();
    DrawWorldPass();
    DrawGridPass();
    DrawHudPass();
    EndFrame();
    BackBufferImage image = ReadOpaqueBackBuffer();
    g_gameState = kGameStatePlaying;
    return image;
}

}  // namespace

TEST(GoldenImage, StartingViewWhilePlaying) {
    REQUIRE_RENDERER();
    ExpectMatchesGolden(RenderStartingView(kGameStatePlaying, 1.0 / 60), "starting_view_playing");
}

TEST(GoldenImage, StartingViewWaitingForQuit) {
    REQUIRE_RENDERER();
    ExpectMatchesGolden(RenderStartingView(kGameStateQuitPending, 1.0 / 60), "starting_view_quit_pending");
}

TEST(GoldenImage, StartingViewPausedWithTheTextHalfFaded) {
    REQUIRE_RENDERER();
    // The first paused frame of pi/12 s puts the pulse at pi/6: alpha 127.
    ExpectMatchesGolden(RenderStartingView(kGameStatePaused, kPi / 12), "starting_view_paused");
}
