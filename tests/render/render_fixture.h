// Shared set-up for the renderer tests that draw: one hidden 1280 x 720 window on SDL's
// offscreen driver with the device, shader sets, fonts and starting graphics made once for the
// whole test run, and helpers that read the back buffer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/log.h"
#include "core/run_state.h"
#include "platform/gl_device.h"
#include "platform/win32.h"
#include "render/buffers.h"
#include "render/device.h"
#include "render/renderer.h"
#include "render/shaders.h"
#include "support/test_platform.h"

constexpr int32_t kTestWidth = 1280;
constexpr int32_t kTestHeight = 720;

// The settings of a 1280 x 720 window and back buffer, vertical sync off.
inline void UseTestDisplaySettings() {
    g_windowWidth = kTestWidth;
    g_windowHeight = kTestHeight;
    g_resolutionX = kTestWidth;
    g_resolutionY = kTestHeight;
    g_aspectRatio = static_cast<float>(kTestWidth) / static_cast<float>(kTestHeight);
    g_screenLeft = -kTestWidth / 2.0f;
    g_screenRight = kTestWidth / 2.0f;
    g_screenBottom = -kTestHeight / 2.0f;
    g_screenTop = kTestHeight / 2.0f;
    g_vsync = false;
    g_tripleBuffering = false;
    g_fullscreen = false;
    g_debugView = false;
}

// The hidden window alone (made once); null when no video driver could start.
inline WindowHandle TestWindow() {
    static WindowHandle window = [] {
        UseHeadlessVideoDriver(false);
        SetHeadless(true);
        InitModulePaths();
        UseTestDisplaySettings();
        if (!PlatformInit()) return static_cast<WindowHandle>(nullptr);
        WindowDesc desc;
        desc.title = L"Brenlow tests";
        desc.width = kTestWidth;
        desc.height = kTestHeight;
        desc.procedure = DefWindowProc;  // no game behind it: a destroy here must not quit anyone
        return CreatePlatformWindow(desc);
    }();
    return window;
}

// The whole renderer, started as the program starts it; false when any step failed. Started
// again when another test took the GL context away (or ended it and made a new one on this same
// window, as the hardware step does), and made current before every use.
inline bool RendererReady() {
    static bool ready = false;
    UseTestDisplaySettings();
    if (!TestWindow()) return false;
    g_mainWindow = TestWindow();
    if (ready && GpuIsLive(g_device) && GpuContextIsOn(g_mainWindow))
        return GpuOpenContext(g_mainWindow) >= 0;
    // Objects of a lost context are released without touching GL: their names belong to no one.
    if (g_device) ShutdownDirect3D();
    ready = InitDirect3D() >= 0 && LoadShaders() >= 0 && InitFonts() >= 0 && LoadStartingGraphics() >= 0;
    return ready;
}

// The back buffer, top row first, RGBA.
struct BackBufferImage {
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;

    // A pixel outside the image (or of an image never read) is black, so a failed read fails the
    // test's checks instead of reading past the buffer.
    const uint8_t* At(int32_t x, int32_t y) const {
        static const uint8_t kOutside[4] = {0, 0, 0, 0};
        if (x < 0 || y < 0 || x >= width || y >= height) return kOutside;
        return pixels.data() +
               (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    }
};

inline BackBufferImage ReadBackBuffer() {
    BackBufferImage image;
    GpuReadBackBuffer(g_context, &image.pixels, &image.width, &image.height);
    return image;
}

// Fills the back buffer with one colour and clears depth, as a frame starts.
inline void ClearBackBuffer(float r, float g, float b, float a) {
    const float colour[4] = {r, g, b, a};
    GpuClearRenderTarget(g_context, g_renderTargetView, colour);
    GpuClearDepth(g_context, g_depthStencilView, 1.0f);
}

// A black frame ready for flat drawing: solid fill, no depth test, the small plain set bound.
inline bool StartFlatDrawing() {
    ClearBackBuffer(0, 0, 0, 1);
    GpuSetRasterState(g_context, &g_rasterSolid);
    GpuSetDepthState(g_context, &g_depthDisabledState);
    return BindShaderSet(g_plainSet512);
}

// Skips where no window can be made at all; a renderer that fails to start is a failure.
#define REQUIRE_RENDERER()                                                  \
    if (!TestWindow()) GTEST_SKIP() << "no video driver for a window here"; \
    ASSERT_TRUE(RendererReady())
