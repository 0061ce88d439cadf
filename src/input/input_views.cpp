// The input page's keyboard, mouse and gamepad pictures. Each view uploads the shared shapes
// once and then draws every element as the unit quad (or the pad silhouette) scaled and moved
// into place, coloured through the constant block; the stick wells and knobs are ellipses.
// Sizes are fixed pixels, whatever the resolution.
#include "input/input_views.h"

#include <array>
#include <vector>

#include "input/gamepad.h"
#include "render/buffers.h"
#include "render/device.h"
#include "render/draw_routines.h"

namespace {

constexpr Float4 kWhite{1, 1, 1, 1};
constexpr Float4 kGrey{0.4f, 0.4f, 0.4f, 1};  // elements that show no entry
constexpr Float4 kDisabledGrey{0.3f, 0.3f, 0.3f, 1};
constexpr int32_t kNoEntry = -1;

// One rectangle of a picture: centre x, bottom y, size, relative to the view's anchor (y down),
// and the table slot it shows (kNoEntry: grey).
struct ViewRect {
    float c, b, w, h;
    int32_t entry;
};

// The keyboard: an ISO-style layout of 86 keys. The seven action keys sit at the places of
// their default keys whatever they are bound to.
const std::vector<ViewRect>& KeyboardLayout() {
    static const std::vector<ViewRect> layout = [] {
        std::vector<ViewRect> keys;
        auto row = [&keys](double firstC, double pitch, int count, float b, float w, float h) {
            for (int k = 0; k < count; ++k) {
                keys.push_back({static_cast<float>(firstC + pitch * k), b, w, h, kNoEntry});
            }
        };
        auto key = [&keys](double c, float b, float w, float h, int32_t entry = kNoEntry) {
            keys.push_back({static_cast<float>(c), b, w, h, entry});
        };
        // Escape and the function keys; the eighth is not on its group's pitch.
        key(237.105, 198, 22, 19.8f);
        for (double c : {274.505, 303.105, 331.705, 360.305, 395.505, 424.105, 452.705, 479.105, 516.505,
                         545.105, 573.705, 602.305}) {
            key(c, 198, 19.8f, 19.8f);
        }
        // The two rows of the editing block above the arrows.
        for (double c : {635.25, 666.05, 696.85}) key(c, 171.6f, 19.8f, 17.6f);
        for (double c : {635.25, 666.05, 696.85}) key(c, 198, 19.8f, 17.6f);
        // Digits and backspace.
        row(237.105, 33, 13, 231, 22, 22);
        key(683.1, 231, 57.2f, 22);
        // Tab, Q W E ..., with W and E showing the forward and action bindings.
        key(248.05, 264, 42.9f, 22);
        for (int k = 0; k < 13; ++k) {
            const int32_t entry = k == 1 ? kSlotForward : k == 2 ? kSlotAction : kNoEntry;
            key(291.5 + 33.0 * k, 264, 22, 22, entry);
        }
        // Caps lock, A S D ..., and the tall enter key reaching into the row above.
        key(250.8, 297, 48.4f, 22);
        for (int k = 0; k < 12; ++k) {
            const int32_t entry = k == 0   ? kSlotLeft
                                  : k == 1 ? kSlotBackward
                                  : k == 2 ? kSlotRight
                                           : kNoEntry;
            key(297 + 33.0 * k, 297, 22, 22, entry);
        }
        key(697.4, 297, 30.8f, 55);
        // Left shift (the sprint binding), the letters, right shift.
        key(242, 330, 30.8f, 22, kSlotSprint);
        row(280.5, 33, 11, 330, 22, 22);
        key(672.1, 330, 79.2f, 22);
        // The bottom row around the space bar (the jump binding).
        row(237.05, 33, 4, 363, 22, 22);
        key(435.05, 363, 154, 22, kSlotJump);
        row(534.05, 33, 3, 363, 22, 22);
        // The arrow keys.
        key(666.05, 358.6f, 22, 17.6f);
        for (double c : {635.25, 666.05, 696.85}) key(c, 385, 22, 17.6f);
        return keys;
    }();
    return layout;
}

// The mouse: three buttons over a grey body.
constexpr ViewRect kMouseLayout[4] = {
    {220, 110, 16.5f, 22, 0},  // left
    {242, 110, 7.7f, 22, 1},   // middle
    {264, 110, 16.5f, 22, 2},  // right
    {242, 170.5f, 61.6f, 51.7f, kNoEntry},
};

// The pad's buttons; the bumper bars lie over the lower edge of the trigger squares.
constexpr ViewRect kGamepadLayout[14] = {
    {495, 99, 9.9f, 8.8f, kPadBack},
    {517, 99, 9.9f, 8.8f, kPadStart},
    {456.5f, 99, 11, 11, kPadDpadLeft},
    {478.5f, 99, 11, 11, kPadDpadRight},
    {467.5f, 110, 11, 11, kPadDpadDown},
    {467.5f, 88, 11, 11, kPadDpadUp},
    {533.5f, 99, 11, 11, kPadX},
    {555.5f, 99, 11, 11, kPadB},
    {544.5f, 110, 11, 11, kPadA},
    {544.5f, 88, 11, 11, kPadY},
    {467.5f, 71.5f, 16.5f, 16.5f, kPadLeftTrigger},
    {544.5f, 71.5f, 16.5f, 16.5f, kPadRightTrigger},
    {467.5f, 71.5f, 22, 5.5f, kPadLeftBumper},
    {544.5f, 71.5f, 22, 5.5f, kPadRightBumper},
};

// Stick wells and knobs, in pixels from the anchor.
constexpr float kWellRadius = 15.4f;
constexpr float kKnobRadius = 9.9f;
constexpr double kLeftStickX = 487.3, kRightStickX = 524.7, kStickY = 116.6, kKnobTravel = 4.4;

// Uploads the shapes and sets triangle lists; false when no set of coloured vertices is bound
// or a buffer refused the shapes, in which case nothing may be drawn.
bool BeginView() {
    const ShaderSet* set = g_currentShaderSet;
    if (!set || !set->loaded || set->stride != sizeof(ColorVertex)) return false;
    if (UpdateDynamicBuffer(g_context, set->vertexBuffer, g_inputViewShapes.vertices,
                            sizeof(g_inputViewShapes.vertices)) < 0 ||
        UpdateDynamicBuffer(g_context, g_indexBuffer, g_inputViewShapes.indices,
                            sizeof(g_inputViewShapes.indices)) < 0) {
        return false;
    }
    GpuSetTopology(g_context, GpuTopology::kTriangleList);
    return true;
}

// One element: the quad scaled to its size, its bottom centre moved to the anchor plus (c, b).
void DrawViewRect(float x, float y, const ViewRect& rect, Float4 colour) {
    const Matrix world =
        MatrixMultiply(MatrixScaling(rect.w, rect.h, 1), MatrixTranslation(x + rect.c, -(y + rect.b), 0));
    UpdateConstants(world, g_screenViewMatrix, g_screenProjectionMatrix, g_context, g_constantBuffer, colour);
    GpuDrawIndexed(g_context, 6, 0, 0);
}

}  // namespace

const InputViewShapes g_inputViewShapes = {
    {
        {-0.5f, 0, 0, 1, 1, 1, 1},
        {0.5f, 0, 0, 1, 1, 1, 1},
        {0.5f, 1, 0, 1, 1, 1, 1},
        {-0.5f, 1, 0, 1, 1, 1, 1},
        {-1.44f, -1, 0, 1, 1, 1, 1},
        {-1.75f, 1, 0, 1, 1, 1, 1},
        {-0.8f, 1, 0, 1, 1, 1, 1},
        {-0.56f, 0.25f, 0, 1, 1, 1, 1},
        {0.56f, 0.25f, 0, 1, 1, 1, 1},
        {0.8f, 1, 0, 1, 1, 1, 1},
        {1.75f, 1, 0, 1, 1, 1, 1},
        {1.44f, -1, 0, 1, 1, 1, 1},
    },
    {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 4, 7, 8, 4, 8, 11, 11, 8, 9, 11, 9, 10},
};

// Up white, pressed green, held blue, released red; disabled and unknown states dark grey.
Float4 ButtonStateColour(uint8_t state) {
    switch (state) {
        case kButtonUp:
            return {1, 1, 1, 1};
        case kButtonPressed:
            return {0, 1, 0, 1};
        case kButtonHeld:
            return {0, 0, 1, 1};
        case kButtonReleased:
            return {1, 0, 0, 1};
        default:
            return kDisabledGrey;
    }
}

// 86 keys, grey but for the seven bindings the game acts on or shows.
void DrawKeyboardView(float x, float y) {
    if (!BeginView()) return;
    for (const ViewRect& key : KeyboardLayout()) {
        const Float4 colour =
            key.entry == kNoEntry ? kGrey : ButtonStateColour(g_keyboard.keys[key.entry].state);
        DrawViewRect(x, y, key, colour);
    }
}

// Left, middle and right button by their states, then the body.
void DrawMouseView(float x, float y) {
    if (!BeginView()) return;
    for (const ViewRect& part : kMouseLayout) {
        const Float4 colour =
            part.entry == kNoEntry ? kGrey : ButtonStateColour(g_mouse.list[part.entry]->state);
        DrawViewRect(x, y, part, colour);
    }
}

// The first pad: silhouette, buttons, stick wells, and knobs moved by this update's stick deltas.
void DrawGamepadView(float x, float y) {
    if (!BeginView()) return;
    const GamepadState& pad = g_gamepads[0];
    // Both axes mirrored: the silhouette's handles hang below its flat top on screen.
    const Matrix body =
        MatrixMultiply(MatrixScaling(-38.5f, -38.5f, 1), MatrixTranslation(x + 506, -(y + 110), 0));
    UpdateConstants(body, g_screenViewMatrix, g_screenProjectionMatrix, g_context, g_constantBuffer, kGrey);
    GpuDrawIndexed(g_context, 18, 6, 0);
    for (const ViewRect& button : kGamepadLayout) {
        DrawViewRect(x, y, button, ButtonStateColour(pad.buttons[button.entry]->state));
    }

    ShaderSet* set = g_currentShaderSet;
    const float stickY = static_cast<float>(y + kStickY);
    DrawEllipse2D(set, g_indexBuffer, g_constantBuffer, kWellRadius, kWellRadius,
                  static_cast<float>(x + kLeftStickX), stickY, kGrey, kWhite);
    DrawEllipse2D(set, g_indexBuffer, g_constantBuffer, kWellRadius, kWellRadius,
                  static_cast<float>(x + kRightStickX), stickY, kGrey, kWhite);
    // A positive Y delta moves the knob down the screen.
    DrawEllipse2D(set, g_indexBuffer, g_constantBuffer, kKnobRadius, kKnobRadius,
                  static_cast<float>(x + kLeftStickX + kKnobTravel * pad.leftX.delta),
                  static_cast<float>(y + kStickY + kKnobTravel * pad.leftY.delta),
                  ButtonStateColour(pad.buttons[kPadLeftStick]->state), kWhite);
    DrawEllipse2D(set, g_indexBuffer, g_constantBuffer, kKnobRadius, kKnobRadius,
                  static_cast<float>(x + kRightStickX + kKnobTravel * pad.rightX.delta),
                  static_cast<float>(y + kStickY + kKnobTravel * pad.rightY.delta),
                  ButtonStateColour(pad.buttons[kPadRightStick]->state), kWhite);
}
