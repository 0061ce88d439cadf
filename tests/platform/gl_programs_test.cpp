// Programs of the GL device layer: each stage of a shipped program is compiled once and both are
// linked once, with one more link only to look for an input the linked program dropped.
#include <gtest/gtest.h>

#include "platform/gl_call_counter.h"
#include "platform/gl_device_fixture.h"

using GlProgramsTest = GlDeviceFixture;

TEST_F(GlProgramsTest, EachProgramIsCompiledPerStageAndLinkedOnce) {
    {
        GlCallCounter counter;
        Build("plain", kColourElements, 2);
        EXPECT_EQ(counter.Counts().compiles, 2);
        EXPECT_EQ(counter.Counts().links, 1);
    }
    GpuRelease(layout);
    GpuRelease(pixelShader);
    GpuRelease(vertexShader);
    layout = nullptr;
    pixelShader = vertexShader = nullptr;
    // "plain_3D" carries its texture coordinate without reading it: the linked program drops
    // that input, so the vertex stage alone is asked whether it declares it.
    GlCallCounter counter;
    Build("plain_3D", kLitElements, 3);
    EXPECT_EQ(counter.Counts().compiles, 2);
    EXPECT_EQ(counter.Counts().links, 2);
}
