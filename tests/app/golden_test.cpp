// Whole-frame integration test: reference images of the starting view at 1280 x 720, rendered
// in-process through every pass of a frame (world, grid, HUD, the frame's end) while playing, in
// the wireframe debug view, paused, waiting for the quit confirmation, with the console open and
// from the follow camera. Each shows what it guards where nothing else covers it. Set
// BRENLOW_UPDATE_GOLDEN=1 to rewrite the references from the current renderer.
#include <gtest/gtest.h>

#include "app/application.h"
#include "app/camera.h"
#include "app/golden_image.h"
#include "app/passes.h"
#include "app/player.h"
#include "console/console.h"
#include "core/config.h"
#include "model/fbx_import.h"
#include "platform/png.h"
#include "render/render_fixture.h"
#include "world/physics.h"
#include "world/scene.h"

namespace {

struct ViewSettings {
    int32_t gameState = kGameStatePlaying;
    double frameTime = 1.0 / 60;
    bool debugView = false;
    Float3 pivot{0, 0, 0};  // the camera's pivot, where the pause cross stands
};

// The starting camera over an empty world (whatever earlier tests built is gone) and one whole
// frame through the passes; the image as the window shows it.
BackBufferImage RenderStartingView(const ViewSettings& settings) {
    ShutdownPhysics();
    g_viewMatrix = MatrixLookToLH({0, 0, -1}, {0, 0, 1}, {0, 1, 0});
    g_projectionMatrix = MatrixPerspectiveFovLH(kPi / 4, g_aspectRatio, 0.001f, 10000.0f);
    g_worldMatrix = MatrixIdentity();
    g_camera.eye = {0, 0, -1};
    g_camera.offset = settings.pivot;
    g_debugView = settings.debugView;
    g_gameState = settings.gameState;
    g_frameDeltaTime = settings.frameTime;
    g_pauseBlinkTimer = 0;
    BeginFrame();
    DrawWorldPass();
    DrawGridPass();
    DrawHudPass();
    EndFrame();
    BackBufferImage image = ReadOpaqueBackBuffer();
    g_gameState = kGameStatePlaying;
    g_debugView = false;
    return image;
}

}  // namespace

TEST(GoldenImage, StartingViewWhilePlaying) {
    REQUIRE_RENDERER();
    ExpectMatchesGolden(RenderStartingView({}), "starting_view_playing");
}

TEST(GoldenImage, StartingViewInTheDebugViewIsWireframe) {
    REQUIRE_RENDERER();
    ExpectMatchesGolden(RenderStartingView({.debugView = true}), "starting_view_debug_view");
}

TEST(GoldenImage, StartingViewWaitingForQuit) {
    REQUIRE_RENDERER();
    ExpectMatchesGolden(RenderStartingView({.gameState = kGameStateQuitPending}),
                        "starting_view_quit_pending");
}

TEST(GoldenImage, StartingViewPausedWithTheCrossAndOpaqueText) {
    REQUIRE_RENDERER();
    // The first paused frame of pi/4 s puts the pulse at pi/2: the text is opaque (a sign slip in
    // its alpha would make it all but invisible). The pivot stands clear of the grid and the
    // origin marker, so both crosses show.
    ExpectMatchesGolden(
        RenderStartingView({.gameState = kGameStatePaused, .frameTime = kPi / 4, .pivot = {0.25f, 0.2f, 0}}),
        "starting_view_paused");
}

TEST(GoldenImage, StartingViewWithTheConsoleOpen) {
    REQUIRE_RENDERER();
    g_console = ConsoleState{};
    ConsolePrint(L"Loading shaders...", kConsoleText);
    ConsolePrint(L" done!\n", kConsoleSuccess);
    ConsolePrint(L"ERROR: 0x80004005\n", kConsoleError);
    ConsolePrint(L"Invalid value for WindowWidth, using 1280\n", kConsoleWarning);
    ConsolePrint(L"> llvmpipe (LLVM 15.0.6, 256 bits)\n", kConsoleInfo);
    ConsolePrint(L">> spawn cube 3 0 5 0\n", kConsoleEcho);
    ConsolePrint(L"Spawned 3 'cube' at coordinates 0.000000 5.000000 0.000000\n", kConsoleSuccess);
    ConsolePrint(L"white ", kConsoleText);
    ConsolePrint(L"green ", kConsoleSuccess);
    ConsolePrint(L"red ", kConsoleError);
    ConsolePrint(L"pale red ", kConsoleWarning);
    ConsolePrint(L"blue ", kConsoleInfo);
    ConsolePrint(L"grey\n", kConsoleEcho);
    // Typed marker look-alikes: "&#ab" and "&#9" are text; "&#07" has no colour and draws white.
    ConsolePrint(L">> say &#ab and &#9 stay text, &#07this is white\n", kConsoleEcho);
    ConsolePrint(L"Unrecognized command: '\u041F\u0440\u0438\u0432\u0435\u0442'\n", kConsoleWarning);
    ConsolePrint(L"A line far wider than the panel " + std::wstring(300, L'=') + L"\n", kConsoleText);
    g_console.inputLine = L"spawn cube 3";
    g_console.cursor = 5;
    g_console.cursorVisible = true;
    g_console.openness = 1;
    g_consoleOpen = true;
    const BackBufferImage image = RenderStartingView({});
    g_consoleOpen = false;
    g_console = ConsoleState{};
    ExpectMatchesGolden(image, "starting_view_console_open");
}

TEST(GoldenImage, StartingSceneFromTheFollowCamera) {
    REQUIRE_RENDERER();
    // The ten bodies as they stand before the first step, seen from behind the character with
    // its wolf, whatever earlier tests left behind.
    ASSERT_EQ(InitPhysics(), 0);
    ASSERT_EQ(InitFbx(), 0);
    CreateStartingScene();
    ResetCameraForTests();
    ResetPlayerForTests();
    // The wolf drawn rigid, as by default: a config test may have left the skinned model on.
    const bool skinned = g_skinnedModel;
    g_skinnedModel = false;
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
    g_skinnedModel = skinned;
    g_eyePosition = {0, 0, -1};
    ExpectMatchesGolden(image, "starting_scene_playing");
}
