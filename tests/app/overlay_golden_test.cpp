// The golden test of the debug overlay (overlay.cpp): reference images at 1280 x 720 with fixed
// figures and inputs, drawn by EndFrame in debug mode: the statistics page, the input page, and the
// debug view over a small world of resting, falling and spinning bodies. BRENLOW_UPDATE_GOLDEN=1
// rewrites them.
#include <gtest/gtest.h>

#include "app/golden_image.h"
#include "app/overlay_fixture.h"
#include "app/passes.h"

namespace {

class OverlayGoldenTest : public OverlayTest {
protected:
    // The starting camera, a cleared frame and its end: console, overlay, text and present.
    static BackBufferImage RenderOverlayOnly() {
        UseStartingCamera();
        BeginFrame();
        EndFrame();
        return ReadOpaqueBackBuffer();
    }

    static void UseStartingCamera() {
        g_viewMatrix = MatrixLookToLH({0, 0, -1}, {0, 0, 1}, {0, 1, 0});
        g_projectionMatrix = MatrixPerspectiveFovLH(kPi / 4, g_aspectRatio, 0.001f, 10000.0f);
        g_worldMatrix = MatrixIdentity();
    }
};

}  // namespace

TEST_F(OverlayGoldenTest, StatisticsPage) {
    g_entities.assign(10, nullptr);
    g_showOverlay = true;
    g_overlayPage = 0;
    ExpectMatchesGolden(RenderOverlayOnly(), "overlay_statistics");
}

TEST_F(OverlayGoldenTest, InputPage) {
    // W held, E pressed, A released, shift held, space pressed; the left button pressed, the
    // right held; the pad with A pressed, B held, X released, the left trigger and bumper, the
    // right stick pressed and both sticks moving.
    g_keyboard.keys[kSlotForward].state = kButtonHeld;
    g_keyboard.keys[kSlotAction].state = kButtonPressed;
    g_keyboard.keys[kSlotLeft].state = kButtonReleased;
    g_keyboard.keys[kSlotSprint].state = kButtonHeld;
    g_keyboard.keys[kSlotJump].state = kButtonPressed;
    g_mouse.left.state = kButtonPressed;
    g_mouse.right.state = kButtonHeld;
    g_mouse.totalX = 123.456f;
    g_mouse.totalY = -78.5f;
    GamepadState& pad = g_gamepads[0];
    ConnectGamepad(pad);
    pad.buttons[kPadA]->state = kButtonPressed;
    pad.buttons[kPadB]->state = kButtonHeld;
    pad.buttons[kPadX]->state = kButtonReleased;
    pad.buttons[kPadLeftTrigger]->state = kButtonHeld;
    pad.buttons[kPadLeftBumper]->state = kButtonPressed;
    pad.buttons[kPadRightStick]->state = kButtonHeld;
    pad.leftX.delta = 1;
    pad.leftY.delta = -0.5f;
    pad.rightX.delta = -1;
    g_showOverlay = true;
    g_overlayPage = 1;
    ExpectMatchesGolden(RenderOverlayOnly(), "overlay_input_page");
}

TEST_F(OverlayGoldenTest, DebugView) {
    // The ground, the player's cylinder and a box resting on it, a box falling past them and a
    // spinning ball, after half a second of play.
    TestPhysicsWorld& world = Physics();
    btRigidBody* ground =
        world.AddBody(new btStaticPlaneShape(btVector3(0, 1, 0), 1), 0, btVector3(0, -1, 0));
    btRigidBody* player =
        world.AddBody(new btCylinderShape(btVector3(0.1f, 0.3f, 0.1f)), 100, btVector3(1, 0.3f, -1));
    player->setAngularFactor(btVector3(0, 1, 0));
    btRigidBody* box = world.AddBody(new btBoxShape(btVector3(0.3f, 0.3f, 0.3f)), 10, btVector3(0, 0.3f, 0));
    btRigidBody* falling =
        world.AddBody(new btBoxShape(btVector3(0.3f, 0.3f, 0.3f)), 10, btVector3(-1, 2.5f, 0.5f));
    btRigidBody* ball = world.AddBody(new btSphereShape(0.25f), 5, btVector3(1.2f, 1.2f, 1));
    world.Step(120);
    falling->setLinearVelocity(btVector3(1, -4, 0));
    falling->setAngularVelocity(btVector3(0, 0, 3));
    ball->setLinearVelocity(btVector3(0, 3, -2));
    ball->setAngularVelocity(btVector3(6, 0, 0));

    AddEntity(ground, 1, 0, {0, 1, 0});
    g_controlledEntity = AddEntity(player, kBodyCharacter, 3, {0.1f, 0.3f, 0.1f});
    AddEntity(box, 4, 1, {0.3f, 0.3f, 0.3f});
    AddEntity(falling, 4, 1, {0.3f, 0.3f, 0.3f});
    AddEntity(ball, 4, 2, {0.25f, 0.25f, 0.25f});
    g_contactPoints = world.Contacts();
    ASSERT_FALSE(g_contactPoints[player].empty()) << "the player should stand on the ground";

    g_debugView = true;
    g_showOverlay = false;
    g_viewMatrix = MatrixLookAtLH({2.5f, 1.6f, -3}, {0.2f, 0.6f, 0}, {0, 1, 0});
    g_projectionMatrix = MatrixPerspectiveFovLH(kPi / 4, g_aspectRatio, 0.001f, 10000.0f);
    g_worldMatrix = MatrixIdentity();
    g_eyePosition = {2.5f, 1.6f, -3};  // the lighting sees the same eye
    BeginFrame();
    DrawWorldPass();
    DrawGridPass();
    EndFrame();
    ExpectMatchesGolden(ReadOpaqueBackBuffer(), "overlay_debug_view");
}
