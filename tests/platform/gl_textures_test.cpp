// Sampled textures of the GL device layer: sizes the device cannot hold are refused, and a
// texture of a size it can hold takes its pixels.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/gl_device_fixture.h"

using GlTexturesTest = GlDeviceFixture;

TEST_F(GlTexturesTest, TextureSizesOutsideTheDeviceAreRefused) {
    for (const auto& size : {std::pair{0, 8}, {8, -1}, {1 << 20, 8}}) {
        GpuTexture* texture = nullptr;
        EXPECT_LT(
            GpuCreateTexture2D(device, size.first, size.second, GpuTextureFormat::kR8, nullptr, &texture), 0);
        EXPECT_EQ(texture, nullptr);
    }
    GpuTexture* texture = nullptr;
    const std::vector<uint8_t> pixels(16 * 8, 7);
    ASSERT_EQ(GpuCreateTexture2D(device, 16, 8, GpuTextureFormat::kR8, pixels.data(), &texture), 0);
    GpuRelease(texture);
}
