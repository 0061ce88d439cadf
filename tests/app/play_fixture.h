// The world of the starting scene with the player started on it, fresh input tables, camera
// wobble off and the default look settings; frames run the simulation part of UpdateFrame.
#pragma once

#include <gtest/gtest.h>

#include "app/application.h"
#include "app/camera.h"
#include "app/player.h"
#include "console/console.h"
#include "core/config.h"
#include "input/gamepad.h"
#include "input/input.h"
#include "world/world_fixture.h"

// Holds or lets go of a key binding (held counts as down every frame).
inline void HoldKey(Binding binding, bool down) {
    KeyEntry(binding).state = down ? kButtonHeld : kButtonUp;
}

class PlayTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        saved = {g_cameraWobble, g_mouseSensitivity, g_padSensitivity, g_invertMouseX, g_invertMouseY,
                 g_invertPadX,   g_invertPadY,       g_consoleOpen,    g_aspectRatio};
        g_cameraWobble = false;
        g_mouseSensitivity = 0.5f;
        g_padSensitivity = 0.5f;
        g_invertMouseX = g_invertMouseY = g_invertPadX = g_invertPadY = false;
        g_consoleOpen = false;
        g_aspectRatio = 16.0f / 9.0f;
        ResetInputForTests();
        ResetCameraForTests();
        ResetPlayerForTests();
        StartPlayer();
    }
    void TearDown() override {
        ResetInputForTests();
        ResetCameraForTests();
        ResetPlayerForTests();
        g_cameraWobble = saved.wobble;
        g_mouseSensitivity = saved.mouse;
        g_padSensitivity = saved.pad;
        g_invertMouseX = saved.invertMouseX;
        g_invertMouseY = saved.invertMouseY;
        g_invertPadX = saved.invertPadX;
        g_invertPadY = saved.invertPadY;
        g_consoleOpen = saved.consoleOpen;
        g_aspectRatio = saved.aspect;
        WorldTest::TearDown();
    }

    // n frames of the simulation at dt, as UpdateFrame runs them in the current game state.
    static void Frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i) UpdateSimulation(dt);
    }

    static Float3 Velocity(const Entity& entity) {
        const btVector3 v = entity.body->getLinearVelocity();
        return {v.x(), v.y(), v.z()};
    }

    struct Saved {
        bool wobble;
        float mouse, pad;
        bool invertMouseX, invertMouseY, invertPadX, invertPadY, consoleOpen;
        float aspect;
    } saved{};
};
