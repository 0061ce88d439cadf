// The renderer and the starting scene of the benchmarks: one hidden 1280 x 720 window on SDL's
// offscreen driver, started once as the program starts it.
#pragma once

#include <cstdlib>

#include "app/application.h"
#include "core/config.h"
#include "core/log.h"
#include "model/model.h"
#include "platform/win32.h"
#include "render/renderer.h"
#include "world/physics.h"
#include "world/scene.h"

inline bool SceneReady() {
    static const bool ready = [] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        SetHeadless(true);
        InitModulePaths();
        g_windowWidth = g_resolutionX = 1280;
        g_windowHeight = g_resolutionY = 720;
        g_aspectRatio = 1280.0f / 720.0f;
        g_screenLeft = -640, g_screenRight = 640, g_screenBottom = -360, g_screenTop = 360;
        g_vsync = false;
        if (!PlatformInit()) return false;
        WindowDesc desc;
        desc.title = L"Brenlow benchmark";
        desc.width = 1280;
        desc.height = 720;
        desc.procedure = MainWindowProc;
        g_mainWindow = CreatePlatformWindow(desc);
        if (!g_mainWindow || InitDirect3D() < 0 || LoadShaders() < 0 || InitFonts() < 0 ||
            LoadStartingGraphics() < 0) {
            return false;
        }
        if (InitPhysics() >= 0 && InitFbx() >= 0) CreateStartingScene();
        g_gameState = kGameStatePlaying;
        g_frameDeltaTime = 1.0 / 60;
        return true;
    }();
    return ready;
}
