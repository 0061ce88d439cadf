// Reference images of the starting view at 1280 x 720, rendered in-process through the real
// frame passes while playing, paused and waiting for the quit confirmation. Set
// BRENLOW_UPDATE_GOLDEN=1 to rewrite the references from the current renderer.
#include <gtest/gtest.h>

#include "app/application.h"
#include "app/camera.h"
#include "app/golden_image.h"
#include "app/passes.h"
#include "console/console.h"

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
    const BackBufferImage image = RenderStartingView(kGameStatePlaying, 1.0 / 60);
    g_consoleOpen = false;
    g_console = ConsoleState{};
    ExpectMatchesGolden(image, "starting_view_console_open");
}
