// The camera: an orbit around a pivot above the followed entity (or a free pivot), turned by the
// mouse and the right stick, smoothed toward its targets, kept in front of obstacles, and the
// source of the frame's view and projection matrices.
#pragma once

#include "core/math.h"

struct Entity;

struct Camera {
    bool lookEnabled = true;       // look, zoom and free flight take input
    Float3 eye;                    // smoothed eye; also the eye of the frame constants
    Float3 eyeTarget{0, 0, -1};    // where the eye is heading
    double eyeSmoothing = 1.0;     // 0..1; 1 jumps to the target at once
    Float3 lookAt;                 // smoothed point looked at
    Float3 lookAtTarget;           // where the look-at point is heading
    double lookAtSmoothing = 1.0;  // 0..1
    float heading = 0;             // horizontal angle of lookAt - eye; movement is relative to it
    bool dragZoom = false;         // the distance may be changed
    bool noCollision = false;      // skip the obstruction ray
    Entity* target = nullptr;      // followed entity; null for a free camera
    Float3 offset;                 // pivot above the target's origin, or the free pivot itself
    float distance = 1.0f;         // orbit distance parameter
    float minDistance = 0.1f;
    float maxDistance = -1.0f;  // -1: no upper limit
    float minPitch = 0.1f;
    float maxPitch = 3.0415927f;  // pi - 0.1
};

extern Camera g_camera;
extern float g_cameraYaw;    // radians
extern float g_cameraPitch;  // radians from straight up (0) to straight down (pi)

void AttachCamera(Entity* entity, Float3 offset, bool dragZoom);
void DetachCamera();
void UpdateCamera(double dt);
void SmoothCamera(double dt);
// The camera and its angles as at program start (tests).
void ResetCameraForTests();
