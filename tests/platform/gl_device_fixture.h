// The GL device layer on a window of its own, for the gl_*_test files: one window, device and
// back-buffer target per test suite (a context takes long to make on a software renderer), the
// shipped programs built from their source files, and a read of the target's centre pixel.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gl_device.h"
#include "platform/win32.h"
#include "support/test_platform.h"

inline constexpr GpuInputElement kColourElements[2] = {
    {"POSITION", 0, GpuFormat::kFloat3, 0, 0},
    {"COLOR", 0, GpuFormat::kFloat4, 0, kGpuAppendAligned},
};
inline constexpr GpuInputElement kLitElements[3] = {
    {"POSITION", 0, GpuFormat::kFloat3, 0, 0},
    {"NORMAL", 0, GpuFormat::kFloat3, 0, kGpuAppendAligned},
    {"TEXCOORD", 0, GpuFormat::kFloat2, 0, kGpuAppendAligned},
};

// The source files of a shipped program as the shader loader lists them: the prelude, the
// lighting for the lit "plain_3D", then the program's own file.
inline std::vector<std::string> ProgramFiles(const char* name) {
    const std::string folder = std::string(BRENLOW_SOURCE_DIR) + "/Shaders/";
    std::vector<std::string> files = {folder + "prelude.glsl"};
    if (std::strcmp(name, "plain_3D") == 0) files.push_back(folder + "lighting.glsl");
    files.push_back(folder + name + ".glsl");
    return files;
}

// A constant block of identity matrices and the given colour (288 bytes, as the renderer's).
inline void FillIdentityBlock(float (&block)[72], float r, float g, float b, float a) {
    std::memset(block, 0, sizeof(block));
    for (int matrix = 0; matrix < 4; ++matrix) {
        for (int i = 0; i < 4; ++i) block[matrix * 16 + i * 5] = 1;
    }
    block[64] = r;
    block[65] = g;
    block[66] = b;
    block[67] = a;
}

class GlDeviceFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        UseHeadlessVideoDriver(false);
        SetHeadless(true);
        if (!PlatformInit()) return;
        window = CreatePlatformWindow(
            {.title = L"Brenlow device test", .width = 64, .height = 64, .procedure = DefWindowProc});
        if (window) OpenDevice();
    }
    static void TearDownTestSuite() {
        CloseDevice();  // ends the context; the renderer tests make theirs again
        if (window) DestroyPlatformWindow(window);
        window = nullptr;
    }
    // A new context on the window with its device, a 64 x 64 back buffer as the target and the
    // viewport over it.
    static bool OpenDevice() {
        GpuSwapChainDesc swapDesc;
        swapDesc.window = window;
        swapDesc.width = 64;
        swapDesc.height = 64;
        GpuTexture* backBuffer = nullptr;
        if (GpuCreateDeviceAndSwapChain(swapDesc, &swapChain, &device, &context) < 0 ||
            GpuGetBackBuffer(swapChain, &backBuffer) < 0 ||
            GpuCreateRenderTarget(device, backBuffer, &target) < 0) {
            return false;
        }
        GpuSetRenderTarget(context, target, nullptr);
        GpuViewport viewport;
        viewport.width = viewport.height = 64;
        GpuSetViewport(context, viewport);
        return true;
    }
    // Releases the device, which ends its context.
    static void CloseDevice() {
        GpuRelease(target);
        GpuRelease(swapChain);
        GpuRelease(context);
        GpuRelease(device);
        target = nullptr;
        swapChain = nullptr;
        context = nullptr;
        device = nullptr;
    }
    void SetUp() override {
        if (!window) GTEST_SKIP() << "no video driver for a window here";
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(GpuOpenContext(window), 0);
    }
    void TearDown() override {
        GpuRelease(vertexShader);
        GpuRelease(pixelShader);
        GpuRelease(layout);
        GpuRelease(vertices);
    }
    // Compiles, links and lays out a shipped program; the counts of the build come back.
    void Build(const char* name, const GpuInputElement* elements, uint32_t count) {
        std::string log;
        ASSERT_EQ(
            GpuCompileShaderFromFiles(ProgramFiles(name), GpuStage::kVertex, "VShader", &vertexShader, &log),
            0)
            << log;
        ASSERT_EQ(
            GpuCompileShaderFromFiles(ProgramFiles(name), GpuStage::kPixel, "PShader", &pixelShader, &log), 0)
            << log;
        ASSERT_EQ(GpuCreatePixelShader(device, pixelShader, vertexShader, &log), 0) << log;
        ASSERT_EQ(GpuCreateInputLayout(device, elements, count, vertexShader, pixelShader, &layout), 0);
    }
    // Binds the states, the built program and its layout, and the vertex buffer of "plain" vertices.
    void BindPipeline(const GpuDepthState& depth, const GpuRasterState& raster, const GpuBlendState& blend) {
        GpuSetDepthState(context, &depth);
        GpuSetRasterState(context, &raster);
        GpuSetBlendState(context, &blend);
        GpuSetShaders(context, vertexShader, pixelShader);
        GpuSetInputLayout(context, layout);
        GpuSetVertexBuffer(context, vertices, 28, 0);
    }
    // Replaces the buffer's content with these bytes.
    static void Fill(GpuBuffer* buffer, const void* bytes, uint32_t size) {
        void* mapped = nullptr;
        ASSERT_EQ(GpuMapDiscard(context, buffer, &mapped), 0);
        std::memcpy(mapped, bytes, size);
        GpuUnmap(context, buffer, size);
    }
    // Red, green and blue of the target's centre pixel.
    static std::vector<uint8_t> CentreColour() {
        std::vector<uint8_t> pixels;
        int32_t width = 0, height = 0;
        EXPECT_TRUE(GpuReadBackBuffer(context, &pixels, &width, &height));
        const size_t at = (static_cast<size_t>(height / 2) * width + width / 2) * 4;
        if (pixels.size() < at + 3) return {};
        return std::vector<uint8_t>(pixels.begin() + at, pixels.begin() + at + 3);
    }

    static inline WindowHandle window = nullptr;
    static inline GpuDevice* device = nullptr;
    static inline GpuContext* context = nullptr;
    static inline GpuSwapChain* swapChain = nullptr;
    static inline GpuRenderTarget* target = nullptr;
    GpuShader* vertexShader = nullptr;
    GpuShader* pixelShader = nullptr;
    GpuInputLayout* layout = nullptr;
    GpuBuffer* vertices = nullptr;
};
