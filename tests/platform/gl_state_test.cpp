// The shadow state cache of the GL device layer: states and bindings set twice reach GL once, a
// frame asks GL nothing, and a real change still reaches it.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gl_call_counter.h"
#include "platform/gl_device_fixture.h"

using GlStateTest = GlDeviceFixture;

TEST_F(GlStateTest, SettingWhatIsSetReachesGlOnceAndDrawsAskGlNothing) {
    Build("plain", kColourElements, 2);
    ASSERT_EQ(GpuCreateBuffer(device, GpuBufferKind::kVertex, 3 * 28, &vertices), 0);
    const float triangle[3][7] = {
        {-1, -1, 0.5f, 1, 0, 0, 1}, {0, 1, 0.5f, 1, 0, 0, 1}, {1, -1, 0.5f, 1, 0, 0, 1}};
    const GpuDepthState depth{true, true, GpuComparison::kLess};
    const GpuRasterState raster{false, GpuCull::kNone, true, false};
    const GpuBlendState blend{true,           GpuBlend::kSrcAlpha, GpuBlend::kInvSrcAlpha,
                              GpuBlend::kOne, GpuBlend::kZero,     0x0F};
    const float clear[4] = {0, 0, 0, 1};
    auto frame = [&] {
        GpuClearRenderTarget(context, target, clear);
        BindPipeline(depth, raster, blend);
        void* mapped = nullptr;
        ASSERT_EQ(GpuMapDiscard(context, vertices, &mapped), 0);
        std::memcpy(mapped, triangle, sizeof(triangle));
        GpuUnmap(context, vertices, sizeof(triangle));
        GpuSetTopology(context, GpuTopology::kTriangleList);
        GpuDraw(context, 3, 0);
        GpuPresent(swapChain, 0);
    };
    frame();  // GL learns every state once
    GlCallCounter counter;
    frame();
    EXPECT_EQ(counter.Counts().queries, 0);
    // Only what a present's copy moves away comes back: the framebuffer binding (read and draw)
    // and the upload buffer.
    const int settled = counter.Counts().stateChanges;
    EXPECT_LE(settled, 2);

    const GpuDepthState other{false, true, GpuComparison::kLess};
    GpuSetDepthState(context, &other);
    EXPECT_EQ(counter.Counts().stateChanges, settled + 1) << "a real change still reaches GL";
}
