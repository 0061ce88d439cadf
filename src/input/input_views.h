// Live pictures of what the input layer sees, for the debug overlay's input page: a keyboard
// whose action keys light up by their binding's state, a mouse with its three buttons, and the
// first gamepad with its sixteen buttons and stick motion. Flat screen-space shapes, no text.
#pragma once

#include <cstdint>

#include "core/math.h"
#include "input/input.h"
#include "render/shaders.h"

// The shapes every view is made of: a unit quad standing on its bottom edge (vertices 0-3,
// indices 0-5) and the pad's silhouette (vertices 4-11, indices 6-23), all white.
struct InputViewShapes {
    ColorVertex vertices[12];
    uint32_t indices[24];
};

extern const InputViewShapes g_inputViewShapes;

// The colour an element shows for its entry's state: up white, pressed green, held blue,
// released red, disabled (absent device) dark grey.
Float4 ButtonStateColour(uint8_t state);

// Anchors are centred screen pixels (y down). The caller turns the depth test off and binds a
// shader set of coloured vertices; the views only read the input tables.
void DrawKeyboardView(float x, float y);
void DrawMouseView(float x, float y);
void DrawGamepadView(float x, float y);
