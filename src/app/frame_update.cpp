// The per-frame update: the pads read on their own schedule, the frame time and CPU sample, the
// cursor held in the focused window, the game state, then the simulation by game state and the
// start of drawing.
#include "app/application.h"
#include "app/camera.h"
#include "app/passes.h"
#include "app/player.h"
#include "console/console.h"
#include "core/config.h"
#include "core/frame_timer.h"
#include "core/trace.h"
#include "input/gamepad.h"
#include "platform/system.h"
#include "render/renderer.h"
#include "world/physics.h"
#include "world/scene.h"

// One frame's update: the pads, frame time, CPU sample, cursor capture, game state, then the
// simulation by state, and the start of drawing.
void UpdateFrame() {
    TraceSpan span("update");
    // Pads report no event while nothing changes (a stick let go, a button held still), so they
    // are read here on their own schedule; the drain has filled the other tables already.
    PollGamepads();
    MarkFrameTime(0);
    const double dt = g_frameTimer.delta[0];
    g_frameDeltaTime = dt;
    SampleCpuUsage();

    if (g_mainWindow != nullptr && GetFocus() == g_mainWindow) {
        ShowCursor(false);
        ClipCursor(&g_windowRect);
    }

    UpdateGameState();
    UpdateSimulation(dt);
    BeginFrame();
}

// The world by game state: while playing the platforms, the player, the physics step and the
// camera; while paused only the player and the camera; otherwise nothing.
void UpdateSimulation(double dt) {
    if (g_gameState == kGameStatePlaying) {
        g_player.inputEnabled = !g_consoleOpen;
        g_camera.lookEnabled = !g_consoleOpen;
        AnimatePlatforms(dt);
        UpdatePlayer(dt);
        StepPhysics(static_cast<float>(dt));
        UpdateCamera(dt);
    } else if (g_gameState == kGameStatePaused && !g_consoleOpen) {
        // Paused: the player may still steer and look around; nothing else moves.
        g_camera.lookEnabled = true;
        UpdatePlayer(dt);
        UpdateCamera(dt);
    }
}
