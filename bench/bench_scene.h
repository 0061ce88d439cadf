// Shared by the frame benchmarks: one hidden 1280 x 720 window with the renderer started as the
// program starts it, the starting scene with the player and its follow camera, and one frame
// through the real update and passes at a fixed frame time.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "app/application.h"
#include "app/camera.h"
#include "app/passes.h"
#include "app/player.h"
#include "core/config.h"
#include "core/log.h"
#include "core/run_state.h"
#include "input/input.h"
#include "model/fbx_import.h"
#include "platform/gl_device.h"
#include "platform/win32.h"
#include "render/device.h"
#include "render/renderer.h"
#include "support/test_platform.h"
#include "world/physics.h"
#include "world/scene.h"

constexpr double kBenchFrameTime = 1.0 / 60;

// The window and renderer, made once; false when they cannot be made here.
inline bool BenchRendererReady() {
    static const bool ready = [] {
        UseHeadlessVideoDriver(false);
        SetHeadless(true);
        InitModulePaths();
        g_windowWidth = g_resolutionX = 1280;
        g_windowHeight = g_resolutionY = 720;
        g_aspectRatio = 1280.0f / 720.0f;
        g_screenLeft = -640, g_screenRight = 640, g_screenBottom = -360, g_screenTop = 360;
        g_vsync = false;
        g_debugMode = false;  // no overlay
        if (!PlatformInit()) return false;
        WindowDesc desc;
        desc.title = L"Brenlow benchmark";
        desc.width = 1280;
        desc.height = 720;
        desc.procedure = MainWindowProc;
        g_mainWindow = CreatePlatformWindow(desc);
        // The FBX importer too, as start-up makes it: without it the player's model stays empty
        // and the scene would be drawn without the wolf and its skeleton view.
        return g_mainWindow && InitDirect3D() >= 0 && LoadShaders() >= 0 && InitFonts() >= 0 &&
               LoadStartingGraphics() >= 0 && InitFbx() >= 0;
    }();
    return ready;
}

// A fresh world: the starting scene, the player, the camera in place behind it.
inline void BuildStartingScene() {
    InitPhysics();
    CreateStartingScene();
    ResetInputForTests();
    ResetCameraForTests();
    ResetPlayerForTests();
    StartPlayer();
    g_gameState = kGameStatePlaying;
    g_frameDeltaTime = kBenchFrameTime;
    g_cameraWobble = false;
    UpdateCamera(kBenchFrameTime);
}

// The frame's drawing: passes, text, present, and the wait for the GPU to finish.
inline void DrawFrame() {
    BeginFrame();
    DrawWorldPass();
    DrawGridPass();
    DrawHudPass();
    EndFrame();
    GpuFinish(g_context);
}

// The bare frame: clear, present, wait.
inline void BareFrame() {
    const float colour[4] = {0.0f, 0.2f, 0.4f, 0.0f};
    GpuClearRenderTarget(g_context, g_renderTargetView, colour);
    GpuClearDepth(g_context, g_depthStencilView, 1.0f);
    GpuPresent(g_swapChain, 0);
    GpuFinish(g_context);
}

inline double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Milliseconds of CPU time the whole process (the software rasteriser's threads included) has used.
inline double ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Mean milliseconds of a frame function over a number of frames; *cpuMs, when given, receives
// the mean process CPU time, which other programs on a busy machine disturb far less.
template <typename Frame>
double MeanFrameMs(Frame frame, int frames, double* cpuMs = nullptr) {
    const double cpuStart = ProcessCpuMs();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) frame();
    const double wall = MillisecondsSince(start) / frames;
    if (cpuMs) *cpuMs = (ProcessCpuMs() - cpuStart) / frames;
    return wall;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}
