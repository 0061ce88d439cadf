// A black frame ready for flat drawing, shared by the tests that read drawn pixels back: the
// camera one unit before the origin, helpers for centred screen pixels (y down), and the colour
// tests they use. The raster state and the game state are put back after each case.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "core/run_state.h"
#include "render/draw_routines.h"
#include "render/render_fixture.h"

inline constexpr Float4 kRed{1, 0, 0, 1};
inline constexpr Float4 kGreen{0, 1, 0, 1};
inline constexpr Float4 kWhite{1, 1, 1, 1};

// A screen-space pixel (centred, y down) of the back buffer.
inline const uint8_t* ScreenPixel(const BackBufferImage& image, int x, int y) {
    return image.At(kTestWidth / 2 + x, kTestHeight / 2 + y);
}

inline bool IsRed(const uint8_t* p) {
    return p[0] > 250 && p[1] < 5 && p[2] < 5;
}
inline bool IsClear(const uint8_t* p) {
    return p[0] == 0 && p[1] == 0 && p[2] == 0;
}

// The camera one unit before the origin, looking at it, and no world transform.
inline void UseCameraBeforeOrigin() {
    g_viewMatrix = MatrixLookAtLH({0, 0, -1}, {0, 0, 0}, {0, 1, 0});
    g_projectionMatrix = MatrixPerspectiveFovLH(kPi / 4, g_aspectRatio, 0.001f, 10000.0f);
    g_worldMatrix = MatrixIdentity();
}

class DrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_RENDERER();
        ASSERT_TRUE(StartFlatDrawing());
        UseCameraBeforeOrigin();
    }
    void TearDown() override {
        if (g_context) GpuSetRasterState(g_context, &g_rasterSolid);
        g_gameState = kGameStatePlaying;
    }
    void Rect(float w, float h, float x, float y, Float4 colour) {
        DrawRect2D(g_currentShaderSet, g_indexBuffer, g_constantBuffer, w, h, x, y, colour, kWhite);
    }
};
