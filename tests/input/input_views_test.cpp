// The keyboard, mouse and pad pictures, read back from the real back buffer: where elements
// lie to the pixel, the colour of every button state, what rebinding and an absent pad show,
// and the stick knobs following the stick deltas.
#include "input/input_views.h"

#include <gtest/gtest.h>

#include <string>

#include "input/input_fixture.h"
#include "render/render_fixture.h"
#include "render/shaders.h"

namespace {

struct Rgb {
    int r, g, b;
};

constexpr Rgb kBlackPixel{0, 0, 0};
constexpr Rgb kGreyPixel{102, 102, 102};   // elements that show no entry
constexpr Rgb kDarkGreyPixel{77, 77, 77};  // a disabled entry
constexpr Rgb kWhitePixel{255, 255, 255};  // up
constexpr Rgb kGreenPixel{0, 255, 0};      // pressed
constexpr Rgb kBluePixel{0, 0, 255};       // held
constexpr Rgb kRedPixel{255, 0, 0};        // released

// The picture anchors the overlay uses.
constexpr float kKeyboardX = 0, kKeyboardY = -300;
constexpr float kMouseX = 90, kMouseY = -330;
constexpr float kPadViewX = 0, kPadViewY = -300;

class InputViewsTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        REQUIRE_RENDERER();
        ASSERT_TRUE(StartFlatDrawing());
    }

    // The pixel at centred screen coordinates (y down), as the pixel whose area starts there.
    static Rgb PixelAt(const BackBufferImage& image, int x, int y) {
        const uint8_t* p = image.At(kTestWidth / 2 + x, kTestHeight / 2 + y);
        return {p[0], p[1], p[2]};
    }

    static void ExpectPixel(const BackBufferImage& image, int x, int y, Rgb expected,
                            const std::string& what) {
        const Rgb p = PixelAt(image, x, y);
        EXPECT_NEAR(p.r, expected.r, 1) << what << " at " << x << ", " << y;
        EXPECT_NEAR(p.g, expected.g, 1) << what << " at " << x << ", " << y;
        EXPECT_NEAR(p.b, expected.b, 1) << what << " at " << x << ", " << y;
    }

    static void ConnectPadZero() { ConnectGamepad(g_gamepads[0]); }
};

}  // namespace

// Each element covers exactly the pixels from its left to its right column and from its top to
// its bottom row (inclusive), and the pixels just outside stay clear.
TEST_F(InputViewsTest, ElementsCoverExactlyTheirPixels) {
    g_keyboard.keys[kSlotJump].state = kButtonPressed;
    g_mouse.left.state = kButtonHeld;
    ConnectPadZero();
    g_gamepads[0].buttons[kPadA]->state = kButtonReleased;
    DrawKeyboardView(kKeyboardX, kKeyboardY);
    DrawMouseView(kMouseX, kMouseY);
    DrawGamepadView(kPadViewX, kPadViewY);
    const BackBufferImage image = ReadBackBuffer();

    const struct {
        const char* name;
        int left, right, top, bottom;  // inclusive pixel range
        Rgb colour;
        Rgb outside;  // what lies around it
    } elements[] = {
        // Centre 237.105, bottom 198, 22 x 19.8, anchored at (0, -300).
        {"first key", 226, 247, -122, -103, kGreyPixel, kBlackPixel},
        // Centre 435.05, bottom 363, 154 x 22.
        {"space bar", 358, 511, 41, 62, kGreenPixel, kBlackPixel},
        // Centre 220, bottom 110, 16.5 x 22, anchored at (90, -330).
        {"left mouse button", 302, 317, -242, -221, kBluePixel, kBlackPixel},
        // Centre 544.5, bottom 110, 11 x 11, on the pad's grey body.
        {"A button", 539, 549, -201, -191, kRedPixel, kGreyPixel},
    };
    for (const auto& e : elements) {
        const int midX = (e.left + e.right) / 2, midY = (e.top + e.bottom) / 2;
        ExpectPixel(image, e.left, e.top, e.colour, e.name);
        ExpectPixel(image, e.right, e.bottom, e.colour, e.name);
        ExpectPixel(image, e.left, e.bottom, e.colour, e.name);
        ExpectPixel(image, e.right, e.top, e.colour, e.name);
        ExpectPixel(image, e.left - 1, midY, e.outside, e.name);
        ExpectPixel(image, e.right + 1, midY, e.outside, e.name);
        ExpectPixel(image, midX, e.top - 1, e.outside, e.name);
        ExpectPixel(image, midX, e.bottom + 1, e.outside, e.name);
    }
}

TEST_F(InputViewsTest, KeyShowsTheColourOfItsEntrysState) {
    const struct {
        uint8_t state;
        Rgb colour;
    } cases[] = {{kButtonDisabled, kDarkGreyPixel}, {kButtonUp, kWhitePixel},
                 {kButtonPressed, kGreenPixel},     {kButtonHeld, kBluePixel},
                 {kButtonReleased, kRedPixel},      {7, kDarkGreyPixel}};
    for (const auto& c : cases) {
        g_keyboard.keys[kSlotForward].state = static_cast<ButtonState>(c.state);
        DrawKeyboardView(kKeyboardX, kKeyboardY);
        // The W key: centre 324.5, bottom 264 (pixels 314..335 by -58..-37).
        ExpectPixel(ReadBackBuffer(), 324, -47, c.colour, "state " + std::to_string(c.state));
    }
}

TEST_F(InputViewsTest, RebindingForwardToAnArrowKeepsItOnTheWKey) {
    g_keyBindings[kForward] = 0x26;  // Up arrow
    BindKeys();
    g_keyboard.keys[kSlotForward].state = kButtonPressed;
    // Anchored further left than on the overlay, so the arrow keys are on the screen too.
    DrawKeyboardView(-400, kKeyboardY);
    const BackBufferImage image = ReadBackBuffer();
    ExpectPixel(image, 324 - 400, -47, kGreenPixel, "W key");
    // The up arrow: centre 666.05, bottom 358.6, 22 x 17.6.
    ExpectPixel(image, 666 - 400, 50, kGreyPixel, "up arrow");
}

TEST_F(InputViewsTest, AbsentPadIsDarkGreyButItsBodyAndWells) {
    for (const bool connected : {false, true}) {
        if (connected) ConnectPadZero();
        DrawGamepadView(kPadViewX, kPadViewY);
        const BackBufferImage image = ReadBackBuffer();
        const Rgb entryColour = connected ? kWhitePixel : kDarkGreyPixel;
        ExpectPixel(image, 544, -196, entryColour, "A button");
        ExpectPixel(image, 467, -234, entryColour, "left trigger");
        ExpectPixel(image, 487, -184, entryColour, "left knob");
        ExpectPixel(image, 506, -220, kGreyPixel, "body");
        ExpectPixel(image, 487, -171, kGreyPixel, "left well");
    }
}

TEST_F(InputViewsTest, BumperBarKeepsItsColourOverThePulledTrigger) {
    ConnectPadZero();
    g_gamepads[0].buttons[kPadLeftTrigger]->state = kButtonPressed;
    DrawGamepadView(kPadViewX, kPadViewY);
    const BackBufferImage image = ReadBackBuffer();
    // Trigger square 459.25 .. 475.75 by -245 .. -228.5; bumper bar 456.5 .. 478.5 by -234 .. -228.5.
    ExpectPixel(image, 467, -240, kGreenPixel, "left trigger");
    ExpectPixel(image, 467, -231, kWhitePixel, "left bumper");
    ExpectPixel(image, 457, -231, kWhitePixel, "bumper beyond the trigger");
}

TEST_F(InputViewsTest, KnobsFollowTheStickDeltas) {
    ConnectPadZero();
    g_gamepads[0].buttons[kPadLeftStick]->state = kButtonPressed;  // green knob on its grey well
    // Left knob: radius 9.9 around (487.3, -183.4), moved 4.4 pixels per unit of delta.
    DrawGamepadView(kPadViewX, kPadViewY);
    BackBufferImage image = ReadBackBuffer();
    ExpectPixel(image, 478, -184, kGreenPixel, "left rim at rest");
    ExpectPixel(image, 498, -184, kGreyPixel, "right of the knob at rest");
    ExpectPixel(image, 487, -174, kGreyPixel, "below the knob at rest");

    // Half a unit right: 2.2 pixels; half a unit of Y: 2.2 pixels down the screen.
    g_gamepads[0].leftX.delta = 0.5f;
    g_gamepads[0].leftY.delta = 0.5f;
    ClearBackBuffer(0, 0, 0, 1);
    DrawGamepadView(kPadViewX, kPadViewY);
    image = ReadBackBuffer();
    ExpectPixel(image, 478, -182, kGreyPixel, "left rim after the move");
    ExpectPixel(image, 498, -182, kGreenPixel, "right of the knob after the move");
    ExpectPixel(image, 489, -173, kGreenPixel, "below the knob after the move");
}
