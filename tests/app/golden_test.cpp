// Reference images of the starting view at 1280 x 720, rendered in-process through the real
// frame passes while playing, paused and waiting for the quit confirmation. Set
// BRENLOW_UPDATE_GOLDEN=1 to rewrite the references from the current renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/application.h"
#include "app/camera.h"
#include "app/passes.h"
#include "app/player.h"
#include "core/config.h"
#include "platform/png.h"
#include "render/render_fixture.h"
#include "world/physics.h"
#include "world/scene.h"

namespace {

constexpr int kChannelTolerance = 8;
constexpr size_t kAllowedDifferentPixels = 64;

std::string GoldenPath(const std::string& name) {
    return std::string(BRENLOW_SOURCE_DIR) + "/tests/app/golden/" + name + ".png";
}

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
    BackBufferImage image = ReadBackBuffer();
    for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
    g_gameState = kGameStatePlaying;
    return image;
}

// Compares with the reference (or rewrites it); a failing image is kept beside the build.
void ExpectMatchesGolden(const BackBufferImage& image, const std::string& name) {
    const std::string path = GoldenPath(name);
    const char* update = std::getenv("BRENLOW_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(WritePng(path, image.pixels, image.width, image.height)) << path;
        return;
    }
    BackBufferImage golden;
    ASSERT_TRUE(ReadPng(path, &golden.pixels, &golden.width, &golden.height))
        << path << " is missing: run the tests once with BRENLOW_UPDATE_GOLDEN=1";
    ASSERT_EQ(golden.width, image.width);
    ASSERT_EQ(golden.height, image.height);
    size_t different = 0;
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        for (size_t c = 0; c < 4; ++c) {
            if (std::abs(int{image.pixels[i + c]} - int{golden.pixels[i + c]}) > kChannelTolerance) {
                ++different;
                break;
            }
        }
    }
    if (different > kAllowedDifferentPixels) {
        const std::string actual =
            (std::filesystem::temp_directory_path() / ("brenlow_" + name + "_actual.png")).string();
        WritePng(actual, image.pixels, image.width, image.height);
        ADD_FAILURE() << different << " pixels differ from " << path << "; this frame is in " << actual;
    }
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

TEST(GoldenImage, StartingSceneFromTheFollowCamera) {
    REQUIRE_RENDERER();
    // The ten bodies as they stand before the first step, seen from behind the character.
    ASSERT_EQ(InitPhysics(), 0);
    CreateStartingScene();
    ResetCameraForTests();
    StartPlayer();
    const bool wobble = g_cameraWobble;
    g_cameraWobble = false;
    UpdateCamera(1.0 / 60);
    g_cameraWobble = wobble;
    g_debugView = false;
    g_gameState = kGameStatePlaying;
    g_frameDeltaTime = 1.0 / 60;
    BeginFrame();
    DrawWorldPass();
    DrawGridPass();
    DrawHudPass();
    EndFrame();
    BackBufferImage image = ReadBackBuffer();
    for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
    ShutdownPhysics();
    ResetCameraForTests();
    ResetPlayerForTests();
    g_eyePosition = {0, 0, -1};
    ExpectMatchesGolden(image, "starting_scene_playing");
}
