// The context of the GL device layer: a new context reuses the object names GL gave the objects of
// the one before, so an object of an ended context must only be forgotten, never deleted by name.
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
