// The camera: look with its sensitivities and inversions, drag zoom, the limits, the orbit and
// its minimum-distance eye, wobble and snapping, recentring, attaching and detaching, the
// obstruction ray, and the matrices it writes.
#include <gtest/gtest.h>

#include <cmath>

#include "app/play_fixture.h"
#include "app/vectors.h"
#include "render/buffers.h"

namespace {

// Each camera test sets the shared input and camera globals, runs UpdateCamera for a frame of 1/60
// second and reads the result from g_camera or the matrices. Rows of a table run one after another
// on the same fixture, so a row has to set each value that the row before may have changed.
// ViewEye works the eye back out of g_viewMatrix, because the drawn view can differ from
// g_camera.eye when an obstacle is in the way.
constexpr double kDt = 1.0 / 60;

using CameraTest = PlayTest;

// The eye a view matrix was built from: the point it maps to the origin.
Float3 ViewEye(const Matrix& view) {
    // For a rigid view, eye = -(translation row) x rotation transposed.
    const float tx = view.m[3][0], ty = view.m[3][1], tz = view.m[3][2];
    // Valid for a matrix of rotation and translation without scaling, where the transpose undoes
    // the rotation. With no rotation and a translation row of (0, 0, 5), the eye is at (0, 0, -5).
    return {-(tx * view.m[0][0] + ty * view.m[0][1] + tz * view.m[0][2]),
            -(tx * view.m[1][0] + ty * view.m[1][1] + tz * view.m[1][2]),
            -(tx * view.m[2][0] + ty * view.m[2][1] + tz * view.m[2][2])};
}

float Distance(Float3 a, Float3 b) {
    return Length(Subtract(a, b));
}

// One frame of input and the change it should cause, in radians; the mouse and pad values are
// written straight into the delta fields.
struct LookCase {
    const char* name;
    float mouseX, mouseY, padX, padY;
    bool invertMouseX, invertMouseY, invertPadX, invertPadY;
    ButtonState rightButton;
    bool leftTrigger;
    float yawChange, pitchChange;  // per frame of 1/60 s
};

TEST_F(CameraTest, MouseAndStickTurnTheViewWithSensitivityAndInversion) {
    // Mouse movement is already an amount per frame, so no frame time enters: 10 counts turn the
    // view by 0.025.
    const float mouse = 0.5f * 0.005f;   // mSensibility .5
    // A stick position is a rate, so it is multiplied by the frame time: full deflection for one
    // frame gives 0.05.
    const float pad = 0.5f * 6 / 60.0f;  // xSensibility .5 over one frame
    const LookCase cases[] = {
        {"mouse right turns yaw down", 10, 0, 0, 0, false, false, false, false, kButtonUp, false, -10 * mouse,
         0},
        {"inverted mouse x", 10, 0, 0, 0, true, false, false, false, kButtonUp, false, 10 * mouse, 0},
        {"mouse down pitches down", 0, 10, 0, 0, false, false, false, false, kButtonUp, false, 0, 10 * mouse},
        {"inverted mouse y", 0, 10, 0, 0, false, true, false, false, kButtonUp, false, 0, -10 * mouse},
        {"stick right", 0, 0, 1, 0, false, false, false, false, kButtonUp, false, -pad, 0},
        {"inverted stick x", 0, 0, 1, 0, false, false, true, false, kButtonUp, false, pad, 0},
        {"stick up pitches up", 0, 0, 0, 1, false, false, false, false, kButtonUp, false, 0, -pad},
        {"inverted stick y", 0, 0, 0, 1, false, false, false, true, kButtonUp, false, 0, pad},
        {"right button holds the view", 10, 10, 1, 1, false, false, false, false, kButtonHeld, false, 0, 0},
        {"a release frame holds it too", 10, 10, 0, 0, false, false, false, false, kButtonReleased, false, 0,
         0},
        {"left trigger holds the view", 10, 10, 0, 0, false, false, false, false, kButtonUp, true, 0, 0},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts again from 1.5, well inside the pitch limits, so clamping can't hide or
        // shorten a change.
        g_cameraYaw = g_cameraPitch = 1.5f;
        g_mouse.deltaX = c.mouseX;
        g_mouse.deltaY = c.mouseY;
        g_gamepads[0].rightX.delta = c.padX;
        g_gamepads[0].rightY.delta = c.padY;
        g_invertMouseX = c.invertMouseX;
        g_invertMouseY = c.invertMouseY;
        g_invertPadX = c.invertPadX;
        g_invertPadY = c.invertPadY;
        g_mouse.right.state = c.rightButton;
        // The trigger is set through its button state and released explicitly in the other rows,
        // so the row that holds it doesn't affect any that follow.
        g_gamepads[0].buttons[kPadLeftTrigger]->state = c.leftTrigger ? kButtonHeld : kButtonUp;
        UpdateCamera(kDt);
        EXPECT_NEAR(g_cameraYaw - 1.5f, c.yawChange, 1e-6f);
        EXPECT_NEAR(g_cameraPitch - 1.5f, c.pitchChange, 1e-6f);
    }
}

// One frame of zoom input and the resulting distance. A delta of 100 changes it by 0.15: down with
// the mouse moves out, while stick up and a positive wheel move in.
struct ZoomCase {
    const char* name;
    bool free, dragZoom;
    float wheel, mouseY, padY;
    ButtonState rightButton;
    float distanceAfter;  // from 2
};

TEST_F(CameraTest, DragAndWheelZoomOnlyWhenAllowed) {
    const ZoomCase cases[] = {
        {"right-drag down moves out", false, true, 0, 100, 0, kButtonHeld, 2.15f},
        {"stick up while holding moves in", false, true, 0, 0, 100, kButtonHeld, 1.85f},
        {"no drag zoom after F", false, false, 0, 100, 0, kButtonHeld, 2},
        {"the wheel does nothing while following", false, true, 100, 0, 0, kButtonUp, 2},
        {"the wheel zooms the free camera", true, true, 100, 0, 0, kButtonUp, 1.85f},
    };
    for (const ZoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A null target is what makes the camera free, and the wheel works only in that state;
        // dragging depends on dragZoom and the held right button.
        g_camera.target = c.free ? nullptr : g_controlledEntity;
        g_camera.dragZoom = c.dragZoom;
        // Put back before each row, as the changes would otherwise add up.
        g_camera.distance = 2;
        g_mouse.deltaWheel = c.wheel;
        g_mouse.deltaY = c.mouseY;
        g_gamepads[0].rightY.delta = c.padY;
        g_mouse.right.state = c.rightButton;
        UpdateCamera(kDt);
        EXPECT_NEAR(g_camera.distance, c.distanceAfter, 1e-5f);
    }
}

struct ClampCase {
    const char* name;
    bool lookEnabled;
    float pitch, distance, maxDistance;
    float pitchAfter, distanceAfter;
};

TEST_F(CameraTest, PitchAndDistanceStayWithinTheirLimitsEvenWithoutLook) {
    // Pitch is held between 0.1 and pi - 0.1, about 3.0415927, which keeps the view direction off
    // the vertical, where it would be parallel to the up vector. Distance has a floor of 0.1, and
    // a maxDistance of -1 means no upper limit.
    const ClampCase cases[] = {
        {"pitch never reaches straight down", true, 3.5f, 1, -1, 3.0415927f, 1},
        {"nor straight up", true, -1, 1, -1, 0.1f, 1},
        {"distance has a floor", true, 1.5f, 0.01f, -1, 1.5f, 0.1f},
        {"no ceiling at -1", true, 1.5f, 500, -1, 1.5f, 500},
        {"a ceiling when set", true, 1.5f, 500, 3, 1.5f, 3},
        {"limits hold with look disabled", false, 3.5f, 0.01f, -1, 3.0415927f, 0.1f},
    };
    for (const ClampCase& c : cases) {
        SCOPED_TRACE(c.name);
        // With look disabled the input is ignored, but the limits still have to apply to values
        // set from elsewhere.
        g_camera.lookEnabled = c.lookEnabled;
        g_cameraPitch = c.pitch;
        g_camera.distance = c.distance;
        g_camera.maxDistance = c.maxDistance;
        UpdateCamera(kDt);
        EXPECT_FLOAT_EQ(g_cameraPitch, c.pitchAfter);
        EXPECT_FLOAT_EQ(g_camera.distance, c.distanceAfter);
    }
}

TEST_F(CameraTest, TheEyeOrbitsBehindThePivotAndAlmostReachesItAtTheMinimumDistance) {
    // The pivot is 0.26 above the character's origin, not the origin itself.
    const Float3 pivot = Add(PositionOf(*g_controlledEntity), {0, 0.26f, 0});
    struct Case {
        float distance, eyeToPivot, lookAtToPivot;
    } cases[] = {{1, 2, 2}, {2, 10, 5}, {0.1f, 0.1f * 1.01f, 1.01f}};
    // The expected lengths follow from the distance d: the eye is d(1 + d^2) from the pivot and
    // the look-at point 1 + d^2. For d = 2 that is 10 and 5; for d = 0.1 it is 0.101 and 1.01.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        g_camera.distance = c.distance;
        UpdateCamera(kDt);
        EXPECT_NEAR(Distance(g_camera.eye, pivot), c.eyeToPivot, 1e-4f);
        EXPECT_NEAR(Distance(g_camera.lookAt, pivot), c.lookAtToPivot, 1e-4f);
        // Eye, pivot and look-at on one line, the pivot between them.
        EXPECT_NEAR(Distance(g_camera.eye, g_camera.lookAt), c.eyeToPivot + c.lookAtToPivot, 1e-4f);
    }
}

TEST_F(CameraTest, WobbleOffSnapsAndWobbleOnGlides) {
    // Both points start far from their targets, so reaching them in one frame shows that no
    // smoothing was applied.
    g_camera.eye = g_camera.lookAt = {0, 0, 0};
    UpdateCamera(kDt);
    EXPECT_EQ(g_camera.eye.x, g_camera.eyeTarget.x);
    EXPECT_EQ(g_camera.eye.z, g_camera.eyeTarget.z);
    EXPECT_EQ(g_camera.lookAt.z, g_camera.lookAtTarget.z);
    EXPECT_EQ(g_camera.eyeSmoothing, 1.0);

    // The same start with wobble on: now one frame covers just part of the way.
    g_cameraWobble = true;
    g_camera.eye = g_camera.lookAt = {0, 0, 0};
    UpdateCamera(kDt);
    EXPECT_EQ(g_camera.eyeSmoothing, 0.9999999);
    EXPECT_EQ(g_camera.lookAtSmoothing, 0.99999999);
    // The gap shrinks by 10^-7 a second for the eye and 10^-8 for the look-at point.
    const double eyeStep = 1 - std::pow(1e-7, kDt / 0.9999999),
                 lookStep = 1 - std::pow(1e-8, kDt / 0.99999999);
    // Starting from zero, the position after one frame is the target times the fraction covered:
    // about 0.236 for the eye and 0.264 for the look-at point.
    EXPECT_NEAR(g_camera.eye.z, g_camera.eyeTarget.z * eyeStep, 1e-4);
    EXPECT_NEAR(g_camera.lookAt.z, g_camera.lookAtTarget.z * lookStep, 1e-4);
    // Pins the fraction to a plain number, so the formula above can't drift unnoticed.
    EXPECT_NEAR(eyeStep, 0.236, 0.001);
}

TEST_F(CameraTest, HoldingTheMiddleButtonRecentresOnTheCharacterAlsoWhenFree) {
    // Following comes first, because the free pass detaches the camera and nothing attaches it
    // again.
    for (bool free : {false, true}) {
        SCOPED_TRACE(free ? "free" : "following");
        if (free) DetachCamera();
        // Any value other than 1 would do; it makes the reset to 1 visible and is set again for
        // the second pass.
        g_camera.distance = 4;
        g_mouse.middle.state = kButtonPressed;  // the first frame does nothing yet
        UpdateCamera(kDt);
        EXPECT_EQ(g_camera.distance, 4);
        g_mouse.middle.state = kButtonHeld;
        UpdateCamera(kDt);
        EXPECT_EQ(g_camera.distance, 1);
        EXPECT_EQ(g_camera.lookAtSmoothing, 0.99999);
        // Recentring aims at the character's origin, without the 0.26 that the pivot adds.
        const Float3 origin = PositionOf(*g_controlledEntity);
        EXPECT_EQ(g_camera.lookAtTarget.x, origin.x);
        EXPECT_EQ(g_camera.lookAtTarget.y, origin.y);
        EXPECT_EQ(g_camera.lookAtTarget.z, origin.z);
    }
}

TEST_F(CameraTest, DetachingKeepsThePivotInTheWorldAndAttachingFollowsAgain) {
    UpdateCamera(kDt);
    // Remembered while still following, to compare with the look-at point after detaching.
    const Float3 lookAt = g_camera.lookAt;
    // Changed without an update, so the reset to 1 below is the work of DetachCamera.
    g_camera.distance = 3;
    DetachCamera();
    EXPECT_EQ(g_camera.target, nullptr);
    EXPECT_TRUE(g_camera.dragZoom);
    EXPECT_TRUE(g_camera.noCollision);
    EXPECT_EQ(g_camera.distance, 1);
    const Float3 origin = PositionOf(*g_controlledEntity);
    // With no target the offset can't be relative to the character any more, so it takes over the
    // pivot's world position.
    EXPECT_FLOAT_EQ(g_camera.offset.x, origin.x);
    EXPECT_FLOAT_EQ(g_camera.offset.y, origin.y + 0.26f);
    UpdateCamera(kDt);
    EXPECT_NEAR(Distance(g_camera.lookAt, lookAt), 0, 1e-5f) << "the view does not jump";

    // Attaching again clears both flags that detaching had set.
    AttachCamera(g_controlledEntity, {0, 0.26f, 0}, false);
    EXPECT_EQ(g_camera.target, g_controlledEntity);
    EXPECT_FALSE(g_camera.dragZoom);
    EXPECT_FALSE(g_camera.noCollision);
}

TEST_F(CameraTest, AnObstacleBehindThePivotPullsTheViewInFront) {
    // Looking along +z from behind the character, a wall across z = -2 stands between.
    g_camera.distance = 2;
    UpdateCamera(kDt);
    // At distance 2 the eye is 10 from the pivot, far beyond the place where the wall will stand.
    const Float3 eyeBefore = g_camera.eye;
    ASSERT_LT(eyeBefore.z, -5.0f);
    EXPECT_NEAR(Distance(ViewEye(g_viewMatrix), eyeBefore), 0, 1e-3f) << "nothing in the way yet";

    btTransform at;
    at.setIdentity();
    // The wall is centred at z = -2.5 with a half extent of 0.5, so it reaches from -3 to -2, and
    // its face towards the character is at -2.
    at.setOrigin(btVector3(1, 0.5f, -2.5f));
    AddEntity(CreateStaticEntity(g_dynamicsWorld, new btDefaultMotionState(at), btVector3(0, 0, 0),
                                 kBodyStatic, kShapeBox, {3, 3, 0.5f}, 0));
    UpdateCamera(kDt);
    const Float3 viewEye = ViewEye(g_viewMatrix);
    // The view matrix is read here, because the pull forward shows in the matrix and not in
    // g_camera.eye.
    EXPECT_NEAR(viewEye.z, -2.0f + 0.1f, 1e-3f) << "0.1 in front of the wall's face";
    // As the stored eye isn't moved, the view can return to it at once when the obstacle no longer
    // counts.
    EXPECT_EQ(g_camera.eye.z, eyeBefore.z) << "the smoothed eye itself stays";
    EXPECT_EQ(g_eyePosition.z, g_camera.eye.z);

    // The wall is still there; switching the ray off is enough to bring the view back behind it.
    g_camera.noCollision = true;
    UpdateCamera(kDt);
    EXPECT_NEAR(ViewEye(g_viewMatrix).z, eyeBefore.z, 1e-3f);
}

TEST_F(CameraTest, WritesTheViewAndTheProjection) {
    UpdateCamera(kDt);
    // The expected view is rebuilt from the camera's own eye and look-at point, the third argument
    // being the up direction.
    const Matrix view = MatrixLookToLH(g_camera.eye, Subtract(g_camera.lookAt, g_camera.eye), {0, 1, 0});
    const Matrix projection = MatrixPerspectiveFovLH(kPi / 4, g_aspectRatio, 0.001f, 10000.0f);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(g_viewMatrix.m[r][c], view.m[r][c], 1e-5f);
            // Compared exactly, since the same function gets the same inputs; the view is allowed
            // a small tolerance.
            EXPECT_EQ(g_projectionMatrix.m[r][c], projection.m[r][c]);
        }
    }
    EXPECT_EQ(g_eyePosition.x, g_camera.eye.x);
    // At the starting yaw and pitch the view runs along +z: the heading is a quarter turn.
    EXPECT_NEAR(g_camera.heading, 1.5707963f, 1e-4f);
}

TEST(Vectors, AZeroVectorNormalisesToZero) {
    // Dividing by a length of zero would give NaN, which would then spread through whatever uses
    // the direction.
    const Float3 zero = Normalise({0, 0, 0});
    EXPECT_EQ(zero.x, 0);
    EXPECT_EQ(zero.y, 0);
    EXPECT_EQ(zero.z, 0);
    // The length is 5, so the components become 3/5 and 4/5.
    const Float3 unit = Normalise({3, 0, 4});
    EXPECT_FLOAT_EQ(unit.x, 0.6f);
    EXPECT_FLOAT_EQ(unit.z, 0.8f);
}

}  // namespace
