// The context of the GL device layer: a new context reuses the object names GL gave the objects of
// the one before, so an object of an ended context must only be forgotten, never deleted by name.
// The back buffer is the window itself while their sizes match, else a framebuffer of its own.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/gl_device_fixture.h"

using GlDeviceTest = GlDeviceFixture;

TEST_F(GlDeviceTest, ReleasingAnObjectOfAnEndedContextLeavesTheNewContextsObjectsAlone) {
    GpuBuffer* stale = nullptr;
    ASSERT_EQ(GpuCreateBuffer(device, GpuBufferKind::kVertex, 3 * 28, &stale), 0);
    CloseDevice();
    EXPECT_FALSE(GpuIsLive(stale));
    ASSERT_TRUE(OpenDevice());
    // The new context's first buffers likely get the names the stale one had.
    Build("plain", kColourElements, 2);
    ASSERT_EQ(GpuCreateBuffer(device, GpuBufferKind::kVertex, 3 * 28, &vertices), 0);
    GpuBuffer* constants = nullptr;
    ASSERT_EQ(GpuCreateBuffer(device, GpuBufferKind::kConstant, 288, &constants), 0);
    EXPECT_TRUE(GpuIsLive(vertices));
    GpuRelease(stale);

    // A red triangle over the whole target still draws through the new buffers.
    const float triangle[3][7] = {
        {-1, -1, 0.5f, 1, 0, 0, 1}, {-1, 3, 0.5f, 1, 0, 0, 1}, {3, -1, 0.5f, 1, 0, 0, 1}};
    float block[72];
    FillIdentityBlock(block, 1, 1, 1, 1);
    Fill(constants, block, sizeof(block));
    Fill(vertices, triangle, sizeof(triangle));
    BindPipeline({false, false, GpuComparison::kAlways}, {false, GpuCull::kNone, true, true}, {});
    GpuSetConstantBuffer(context, 0, constants);
    GpuSetTopology(context, GpuTopology::kTriangleList);
    GpuDraw(context, 3, 0);
    EXPECT_EQ(CentreColour(), (std::vector<uint8_t>{255, 0, 0}));
    GpuRelease(constants);
}

// The window's own colour at its centre, as it stands before the present.
std::vector<uint8_t> WindowCentreColour() {
    uint8_t pixel[4] = {};
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return {pixel[0], pixel[1], pixel[2]};
}

TEST_F(GlDeviceTest, TheFrameIsDrawnIntoTheWindowOfItsSizeAndIntoABackBufferOfItsOwnElse) {
    auto* native = static_cast<SDL_Window*>(GetNativeWindow(window));
    int depthBits = 0, alphaBits = 0;
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depthBits);
    SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &alphaBits);
    if (depthBits < 24 || alphaBits < 8) {
        GTEST_SKIP() << "the window has " << depthBits << " depth and " << alphaBits
                     << " alpha bits: every frame has a back buffer of its own";
    }
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(native, &drawableWidth, &drawableHeight);
    if (drawableWidth != 64 || drawableHeight != 64) {
        // A framed window (Windows) keeps less than its size for drawing.
        GTEST_SKIP() << "the window's drawable is " << drawableWidth << " x " << drawableHeight
                     << ": every frame has a back buffer of its own";
    }
    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};
    // Clears the frame and checks where it went: the read of the target always sees it.
    auto frame = [&](const float (&colour)[4]) {
        GpuClearRenderTarget(context, target, colour);
        const std::vector<uint8_t> drawn = {static_cast<uint8_t>(colour[0] * 255),
                                            static_cast<uint8_t>(colour[1] * 255),
                                            static_cast<uint8_t>(colour[2] * 255)};
        EXPECT_EQ(CentreColour(), drawn);
        return drawn;
    };
    frame(red);
    GpuPresent(swapChain, 0);
    EXPECT_EQ(WindowCentreColour(), frame(green)) << "sizes match: the window is the back buffer";
    GpuPresent(swapChain, 0);

    SDL_SetWindowSize(native, 80, 80);
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(native, &width, &height);
    if (width != 80) GTEST_SKIP() << "this video driver does not resize its windows";
    frame(green);
    GpuPresent(swapChain, 0);  // the sizes now differ: the next frame has a back buffer of its own
    EXPECT_NE(WindowCentreColour(), frame(blue));
    GpuPresent(swapChain, 0);

    SDL_SetWindowSize(native, 64, 64);
    frame(green);
    GpuPresent(swapChain, 0);
    EXPECT_EQ(WindowCentreColour(), frame(red)) << "the sizes match again";
    GpuPresent(swapChain, 0);
}
