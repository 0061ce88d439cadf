// Comparing a rendered frame with its reference image in tests/app/golden/. Set
// BRENLOW_UPDATE_GOLDEN=1 to rewrite the references from the current renderer; a frame that
// differs is written to the temporary folder for a look.
// The references are shared by Linux and Windows.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/png.h"
#include "render/render_fixture.h"

constexpr int kGoldenChannelTolerance = 8;
constexpr size_t kGoldenAllowedDifferentPixels = 64;

inline std::string GoldenPath(const std::string& name) {
    return std::string(BRENLOW_SOURCE_DIR) + "/tests/app/golden/" + name + ".png";
}

// The back buffer as the window shows it: every pixel opaque.
inline BackBufferImage ReadOpaqueBackBuffer() {
    BackBufferImage image = ReadBackBuffer();
    for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
    return image;
}

// Compares with the reference (or rewrites it); a failing image is kept beside the build.
inline void ExpectMatchesGolden(const BackBufferImage& image, const std::string& name) {
    const std::string path = GoldenPath(name);
    const char* update = std::getenv("BRENLOW_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(WritePng(path, image.pixels, image.width, image.height)) << path;
        return;
    }
    BackBufferImage golden;
    ASSERT_TRUE(ReadPng(path, &golden.pixels, &golden.width, &golden.height))
        << path << " is missing: run the tests once with BRENLOW_UPDATE_GOLDEN=1";
    ASSERT_EQ(golden.width, image.width);
    ASSERT_EQ(golden.height, image.height);
    size_t different = 0;
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        for (size_t c = 0; c < 4; ++c) {
            if (std::abs(int{image.pixels[i + c]} - int{golden.pixels[i + c]}) > kGoldenChannelTolerance) {
                ++different;
                break;
            }
        }
    }
    if (different > kGoldenAllowedDifferentPixels) {
        const std::string actual =
            (std::filesystem::temp_directory_path() / ("brenlow_" + name + "_actual.png")).string();
        WritePng(actual, image.pixels, image.width, image.height);
        ADD_FAILURE() << different << " pixels differ from " << path << "; this frame is in " << actual;
    }
}
