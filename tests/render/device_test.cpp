// Tests of device.cpp. Start-up failures: no window and back-buffer sizes the device cannot hold
// end with their messages, never with a crash; each runs in a child process of its own, since a
// failed start leaves the device globals half made. The fixed states, seen in drawn pixels: back
// faces are culled only in the solid state, and the depth test keeps the first of two surfaces.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/log_capture.h"
#include "platform/system.h"
#include "render/draw_fixture.h"
#include "render/render_fixture.h"

namespace {

[[noreturn]] void ExitWithStartResult(HResult result) {
    std::exit(result < 0 ? 0 : 1);
}

}  // namespace

class DeviceStartDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(DeviceStartDeathTest, NoWindowFailsAtTheSwapChain) {
    EXPECT_EXIT(
        {
            SetHeadless(true);
            UseTestDisplaySettings();
            g_mainWindow = nullptr;
            ExitWithStartResult(InitDirect3D());
        },
        ::testing::ExitedWithCode(0), "Unable to create swapchain\\.");
}

TEST_F(DeviceStartDeathTest, AbsurdBackBufferSizeFailsAtTheDepthTexture) {
    // The window is made in the child only: the parent keeps no window open for later tests.
    if (!PlatformInit()) GTEST_SKIP() << "no video driver for a window here";
    for (const auto& size : {std::pair{1 << 20, 1 << 20}, {0, 720}, {-5, 720}}) {
        EXPECT_EXIT(
            {
                g_mainWindow = TestWindow();
                g_resolutionX = size.first;
                g_resolutionY = size.second;
                ExitWithStartResult(InitDirect3D());
            },
            ::testing::ExitedWithCode(0), "Unable to create depth stencil texture\\.")
            << size.first << " x " << size.second;
    }
}

TEST_F(DeviceStartDeathTest, TripleBufferingLogsThatTheDriverChoosesTheBufferCount) {
    if (!PlatformInit()) GTEST_SKIP() << "no video driver for a window here";
    for (const bool triple : {true, false}) {
        EXPECT_EXIT(
            {
                g_mainWindow = TestWindow();
                g_tripleBuffering = triple;
                LogCapture captured;
                const bool started = InitDirect3D() >= 0;
                const std::wstring log = captured.Plain();
                const size_t line = log.find(
                    L"TripleBuffering is set, but OpenGL leaves the number of buffers to "
                    L"the driver\n");
                std::exit(started && (line != std::wstring::npos) == triple ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << (triple ? "on" : "off");
    }
}

TEST_F(DrawTest, BackFacesAreCulledOnlyInTheSolidState) {
    // A negative width mirrors the rectangle, which turns its triangles counter-clockwise.
    Rect(-100, 50, 110, 60, kRed);
    EXPECT_TRUE(IsClear(ScreenPixel(ReadBackBuffer(), 60, 35)));
    GpuSetRasterState(g_context, &g_rasterWireframe);
    Rect(-100, 50, 110, 60, kRed);
    const BackBufferImage image = ReadBackBuffer();
    int outline = 0;
    for (int y = 5; y <= 65; ++y) {
        for (int x = 5; x <= 115; ++x) outline += IsRed(ScreenPixel(image, x, y)) ? 1 : 0;
    }
    EXPECT_GT(outline, 250);  // the edges of the outline, about 300 pixels
    EXPECT_TRUE(IsClear(ScreenPixel(image, 60, 30)));
}

TEST_F(DrawTest, OfTwoCoincidentSurfacesTheFirstStays) {
    GpuSetDepthState(g_context, &g_depthEnabledState);
    Rect(40, 40, -20, 20, kRed);
    Rect(40, 40, -20, 20, kGreen);
    EXPECT_TRUE(IsRed(ScreenPixel(ReadBackBuffer(), 0, 0)));
}
