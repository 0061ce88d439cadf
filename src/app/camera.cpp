// Player and follow camera: attaching and detaching the camera. Steering the player and moving
// the camera come with the player control; until then the camera keeps the renderer's view.
#include "app/camera.h"

Camera g_camera;
Player g_player;

// Makes the camera follow entity around a pivot offset above its origin.
void AttachCamera(Entity* entity, Float3 offset, bool /*dragZoom*/) {
    g_camera.target = entity;
    g_camera.offset = offset;
}

// Frees the camera: it follows nothing from now on.
void DetachCamera() {
    g_camera.target = nullptr;
}

// Player control is not built yet.
void UpdatePlayer(double) {}

// Camera motion is not built yet.
void UpdateCamera(double) {}
