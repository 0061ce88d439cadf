// The follow and free camera. Yaw and pitch come from the mouse and the right stick; the eye
// orbits the pivot at a distance, both points glide toward their targets (the wobble), a ray
// keeps the eye in front of whatever stands between it and the pivot, and the result becomes
// the frame's view and projection.
#include "app/camera.h"

#include <algorithm>
#include <cmath>

#include "app/vectors.h"
#include "core/config.h"
#include "core/trace.h"
#include "input/gamepad.h"
#include "input/input.h"
#include "render/buffers.h"
#include "world/entity.h"
#include "world/physics.h"

Camera g_camera;
float g_cameraYaw = kPi / 2;
float g_cameraPitch = kPi / 2;

namespace {

constexpr float kZoomRate = 0.0015f;
constexpr float kFieldOfView = kPi / 4;

float Sign(bool inverted) {
    return inverted ? -1.0f : 1.0f;
}

// Mouse motion and the right stick turn the view unless the right button or the left trigger
// holds it for zooming; dragging with either changes the distance when drag zoom is on.
void LookAndZoom(double dt) {
    const GamepadState& pad = g_gamepads[0];
    const float mouseFactor = g_mouseSensitivity * 0.005f;
    const auto padFactor = static_cast<float>((g_padSensitivity * 6) * dt);
    const float rx = pad.rightX.delta, ry = pad.rightY.delta;
    const ButtonState leftTrigger = pad.buttons[kPadLeftTrigger]->state;

    if (g_mouse.right.state == kButtonUp && leftTrigger < kButtonPressed) {
        g_cameraYaw -=
            rx * padFactor * Sign(g_invertPadX) + g_mouse.deltaX * mouseFactor * Sign(g_invertMouseX);
        g_cameraPitch +=
            g_mouse.deltaY * mouseFactor * Sign(g_invertMouseY) - ry * padFactor * Sign(g_invertPadY);
    }
    if (g_camera.dragZoom) {
        if (!g_camera.target) g_camera.distance -= g_mouse.deltaWheel * kZoomRate;
        if (g_mouse.right.state > kButtonUp || leftTrigger > kButtonUp) {
            g_camera.distance = (g_camera.distance + g_mouse.deltaY * kZoomRate) - ry * kZoomRate;
        }
    }
}

// The eye the view is built from: in front of the first obstacle on the way back from the pivot.
Float3 UnobstructedEye(Float3 pivot) {
    Float3 viewEye = g_camera.eye;
    if (static_cast<double>(g_camera.distance) <= 0.1 || g_camera.noCollision || !g_dynamicsWorld)
        return viewEye;
    const Float3 n = Normalise(Subtract(g_camera.eye, pivot));
    const Float3 start = Add(pivot, Scale(n, 0.1f));
    const btVector3 from(start.x, start.y, start.z), to(g_camera.eye.x, g_camera.eye.y, g_camera.eye.z);
    btCollisionWorld::ClosestRayResultCallback hit(from, to);
    hit.m_collisionFilterGroup = btBroadphaseProxy::DefaultFilter;
    hit.m_collisionFilterMask = btBroadphaseProxy::AllFilter;
    g_dynamicsWorld->rayTest(from, to, hit);
    if (hit.hasHit()) {
        const btVector3& p = hit.m_hitPointWorld;
        viewEye = Subtract({p.x(), p.y(), p.z()}, Scale(n, 0.1f));
    }
    return viewEye;
}

// One point's glide: the gap shrinks by the factor (1 - s) every s seconds.
Float3 Glide(Float3 from, Float3 to, double smoothing, double dt) {
    const auto step = static_cast<float>(1.0 - std::pow(1.0 - smoothing, dt / smoothing));
    return Add(from, Scale(Subtract(to, from), step));
}

}  // namespace

// Follows entity around a pivot offset above its origin.
void AttachCamera(Entity* entity, Float3 offset, bool dragZoom) {
    g_camera.target = entity;
    g_camera.offset = offset;
    g_camera.dragZoom = dragZoom;
    g_camera.noCollision = false;
    g_camera.distance = 1.0f;
}

// Frees the camera; the pivot stays where it is in the world.
void DetachCamera() {
    if (g_camera.target)
        g_camera.offset = Add(g_camera.offset, MatrixOrigin(GetTransformMatrix(*g_camera.target)));
    g_camera.target = nullptr;
    g_camera.dragZoom = true;
    g_camera.noCollision = true;
    g_camera.distance = 1.0f;
}

// Look and zoom, limits, orbit targets, wobble or recentring, smoothing, the obstruction test,
// then the view and projection matrices.
void UpdateCamera(double dt) {
    TraceSpan span("camera");
    if (g_camera.lookEnabled) LookAndZoom(dt);

    g_camera.distance = std::max(g_camera.distance, g_camera.minDistance);
    if (g_camera.maxDistance != -1.0f) g_camera.distance = std::min(g_camera.distance, g_camera.maxDistance);
    g_cameraPitch = std::min(g_cameraPitch, g_camera.maxPitch);
    g_cameraPitch = std::max(g_cameraPitch, g_camera.minPitch);

    const float sinPitch = std::sin(g_cameraPitch);
    const Float3 direction{std::cos(g_cameraYaw) * sinPitch, std::cos(g_cameraPitch),
                           std::sin(g_cameraYaw) * sinPitch};
    const float d = g_camera.distance;
    const float k = d * d + 1;
    const Float3 pivot = g_camera.target
                             ? Add(MatrixOrigin(GetTransformMatrix(*g_camera.target)), g_camera.offset)
                             : g_camera.offset;
    g_camera.lookAtTarget = Add(pivot, Scale(direction, k));
    g_camera.eyeTarget = Subtract(pivot, Scale(direction, d * k));
    g_camera.lookAtSmoothing = g_cameraWobble ? 0.99999999 : 1.0;
    g_camera.eyeSmoothing = g_cameraWobble ? 0.9999999 : 1.0;

    // Holding the middle button or R3 swings the view back to the character.
    if (g_mouse.middle.state == kButtonHeld || g_gamepads[0].buttons[kPadRightStick]->state == kButtonHeld) {
        if (g_controlledEntity) g_camera.lookAtTarget = MatrixOrigin(GetTransformMatrix(*g_controlledEntity));
        g_camera.distance = 1.0f;
        g_camera.lookAtSmoothing = 0.99999;
    }

    SmoothCamera(dt);

    const Float3 viewEye = UnobstructedEye(pivot);
    g_viewMatrix = MatrixLookToLH(viewEye, Subtract(g_camera.lookAt, viewEye), {0, 1, 0});
    g_projectionMatrix = MatrixPerspectiveFovLH(kFieldOfView, g_aspectRatio, 0.001f, 10000.0f);
    g_eyePosition = g_camera.eye;
}

// Eye and look-at glide toward their targets; the heading follows the smoothed view.
void SmoothCamera(double dt) {
    g_camera.eye = Glide(g_camera.eye, g_camera.eyeTarget, g_camera.eyeSmoothing, dt);
    g_camera.lookAt = Glide(g_camera.lookAt, g_camera.lookAtTarget, g_camera.lookAtSmoothing, dt);
    const Float3 view = Normalise(Subtract(g_camera.lookAt, g_camera.eye));
    g_camera.heading = std::atan2(view.z, view.x);
}

void ResetCameraForTests() {
    g_camera = Camera{};
    g_cameraYaw = kPi / 2;
    g_cameraPitch = kPi / 2;
}
