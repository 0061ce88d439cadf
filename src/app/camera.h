// Player and follow camera. A placeholder until the player and camera control is built: the
// camera keeps the view that the renderer seeds.
#pragma once

#include "core/math.h"

struct Entity;

struct Camera {
    Float3 eye{0, 0, -1};  // smoothed eye position
    Float3 eyeTarget{0, 0, -1};
    float eyeSmoothing = 1.0f;
    Float3 lookAt{0, 0, 0};
    Float3 lookAtTarget{0, 0, 0};
    float lookAtSmoothing = 1.0f;
    Float3 offset{0, 0, 0};  // pivot relative to the followed entity
    bool lookEnabled = false;
    Entity* target = nullptr;  // followed entity; null for a free camera
};

struct Player {
    bool inputEnabled = true;
};

extern Camera g_camera;
extern Player g_player;

void AttachCamera(Entity* entity, Float3 offset, bool dragZoom);
void DetachCamera();
void UpdatePlayer(double dt);
void UpdateCamera(double dt);
