// The player's character: walking relative to the camera, sprint and stick speeds, jumping and
// landing with their clips, the model's animation clock, the ground test on synthetic contacts,
// riding the spinning platform, turning, the free camera's flight, and what the console and the
// pause leave of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "app/play_fixture.h"
#include "app/vectors.h"

namespace {

constexpr float kHalfPi = 1.5707963f;

class PlayerTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        Frames(5);  // on the ground, camera in place
        ASSERT_EQ(g_player.airState, kOnGround);
    }
    // Turns the camera to a heading (yaw), wobble off, without moving anything else.
    static void FaceHeading(float yaw) {
        g_cameraYaw = yaw;
        UpdateCamera(1.0 / 60);
        ASSERT_NEAR(g_camera.heading, yaw, 1e-4f);
    }
};

enum Keys { kW = 1, kS = 2, kA = 4, kD = 8, kShift = 16, kPadSprint = 32 };

struct WalkCase {
    const char* name;
    int keys;
    float lx, ly;
    Float3 velocity;  // with the camera heading along +x
};

TEST_F(PlayerTest, WalkingFollowsTheCameraHeadingAtTheChosenSpeed) {
    const float d = 2.0f / std::sqrt(2.0f);
    const WalkCase cases[] = {
        {"W walks forward at 2", kW, 0, 0, {2, 0, 0}},
        {"S walks back", kS, 0, 0, {-2, 0, 0}},
        {"D walks right, which is -z facing +x", kD, 0, 0, {0, 0, -2}},
        {"A walks left", kA, 0, 0, {0, 0, 2}},
        {"Shift sprints at 4", kW | kShift, 0, 0, {4, 0, 0}},
        {"pad B sprints too", kW | kPadSprint, 0, 0, {4, 0, 0}},
        {"a diagonal is no faster", kW | kD, 0, 0, {d, 0, -d}},
        {"a half-tilted stick walks at half speed", 0, 0, 0.5f, {1, 0, 0}},
        {"stick plus key is cut back to full speed", kW, 0, 1, {2, 0, 0}},
        {"stick sideways", 0, 0.5f, 0, {0, 0, -1}},
        {"W and S cancel", kW | kS, 0, 0, {0, 0, 0}},
    };
    FaceHeading(0);
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        HoldKey(kForward, c.keys & kW);
        HoldKey(kBackward, c.keys & kS);
        HoldKey(kLeft, c.keys & kA);
        HoldKey(kRight, c.keys & kD);
        HoldKey(kSprint, c.keys & kShift);
        g_gamepads[0].buttons[kPadB]->state = (c.keys & kPadSprint) ? kButtonHeld : kButtonUp;
        g_gamepads[0].leftX.delta = c.lx;
        g_gamepads[0].leftY.delta = c.ly;
        UpdatePlayer(1.0 / 60);
        const Float3 v = Velocity(*g_controlledEntity);
        EXPECT_NEAR(v.x, c.velocity.x, 1e-5f);
        EXPECT_NEAR(v.y, c.velocity.y, 1e-5f);
        EXPECT_NEAR(v.z, c.velocity.z, 1e-5f);
    }
}

TEST_F(PlayerTest, HoldingWForOneSecondWalksTwoMetresAlongTheHeading) {
    FaceHeading(kHalfPi);  // the starting view looks along +z
    const Float3 start = PositionOf(*g_controlledEntity);
    HoldKey(kForward, true);
    Frames(60);
    HoldKey(kForward, false);
    Frames(10);
    const Float3 end = PositionOf(*g_controlledEntity);
    EXPECT_NEAR(end.z - start.z, 2.0f, 0.01f);
    EXPECT_NEAR(end.x - start.x, 0.0f, 0.01f);
    EXPECT_NEAR(end.y, start.y, 0.01f);
}

TEST_F(PlayerTest, JumpRisesAndLandsThroughTheAirStatesWithTheirClips) {
    HoldKey(kJump, true);
    Frames(1);
    EXPECT_EQ(g_player.airState, kJumpStarted);
    EXPECT_EQ(g_player.model.animator.currentClip, kClipJumpOrLand);
    HoldKey(kJump, false);

    // Collapsed sequence of (air state, clip) over the flight and the landing.
    std::vector<std::pair<int, int>> seen{{kJumpStarted, kClipJumpOrLand}};
    float highest = 0;
    for (int i = 0; i < 90; ++i) {
        Frames(1);
        const std::pair<int, int> now{g_player.airState, g_player.model.animator.currentClip};
        if (now != seen.back()) seen.push_back(now);
        highest = std::max(highest, PositionOf(*g_controlledEntity).y);
    }
    const std::vector<std::pair<int, int>> expected = {{kJumpStarted, kClipJumpOrLand},
                                                       {kInAir, kClipInAir},
                                                       {kLanded, kClipJumpOrLand},
                                                       {kOnGround, kClipAfterLanding}};
    EXPECT_EQ(seen, expected);
    EXPECT_NEAR(highest, 0.3f + 1.25f, 0.1f) << "5 m/s up against gravity 10";
    EXPECT_NEAR(PositionOf(*g_controlledEntity).y, 0.3f, 0.01f);
}

TEST_F(PlayerTest, HeldJumpJumpsAgainAtEveryLandingAndKeepsLittleOfTheRunUp) {
    FaceHeading(0);
    HoldKey(kForward, true);
    Frames(5);
    HoldKey(kJump, true);
    UpdatePlayer(1.0 / 60);
    const Float3 v = Velocity(*g_controlledEntity);
    EXPECT_NEAR(v.x, 0.3f * 2, 1e-5f);
    EXPECT_NEAR(v.y, 5.0f, 1e-5f);
    StepPhysics(1.0f / 60);
    int jumps = 1;
    for (int i = 0; i < 150; ++i) {
        Frames(1);
        if (g_player.airState == kJumpStarted) ++jumps;
    }
    EXPECT_EQ(jumps, 3) << "one jump a second while the key is held";
}

TEST_F(PlayerTest, InTheAirKeysOnlyPushWithForce500AndTurnSlower) {
    FaceHeading(0);
    SetTransformMatrix(*g_controlledEntity, MatrixTranslation(1, 5, -1));
    Frames(2);  // the first frame still sees the contacts of the step before
    ASSERT_EQ(g_player.airState, kInAir);
    g_controlledEntity->body->clearForces();
    g_controlledEntity->body->setLinearVelocity(btVector3(0, 0, 0));
    HoldKey(kRight, true);  // -z with the heading along +x; the body faces +z: half a turn to go
    UpdatePlayer(1.0 / 60);
    EXPECT_EQ(g_controlledEntity->body->getTotalForce(), btVector3(0, 0, -500));
    EXPECT_EQ(g_controlledEntity->body->getLinearVelocity(), btVector3(0, 0, 0));
    EXPECT_NEAR(g_controlledEntity->body->getAngularVelocity().y(), 3 * 3.1415927f, 1e-3f);
}

// A contact of the character with another body, as Bullet stores it: the normal on the second.
struct Contact {
    btVector3 normal;
    int points = 1;
};

class GroundStateTest : public PlayerTest {
protected:
    // Manifolds of the character with the supporting platform, one per contact, in order.
    ContactManifoldMap Contacts(const std::vector<Contact>& contacts) {
        manifolds.clear();
        ContactManifoldMap map;
        const btCollisionObject* character = g_controlledEntity->body;
        for (const Contact& c : contacts) {
            manifolds.push_back(
                std::make_unique<btPersistentManifold>(character, support->body, 0, 0.02f, 0.02f));
            for (int i = 0; i < c.points; ++i) {
                manifolds.back()->addManifoldPoint(
                    btManifoldPoint(btVector3(0, 0, 0), btVector3(0, 0, 0), c.normal, 0));
            }
            map[character].push_back(manifolds.back().get());
        }
        return map;
    }
    Entity* support = nullptr;
    std::vector<std::unique_ptr<btPersistentManifold>> manifolds;

    void SetUp() override {
        PlayerTest::SetUp();
        support = g_entities[kSpinningPlatform];
    }
};

struct GroundCase {
    const char* name;
    uint8_t airStateBefore;
    std::vector<Contact> contacts;
    uint8_t airStateAfter;
    int clipAfter;  // -1: unchanged from the 7 set before
};

TEST_F(GroundStateTest, AirStatesAndClipsFollowTheContacts) {
    const btVector3 up(0, 1, 0), wall(1, 0, 0);
    const btVector3 slope35(std::sin(0.61f), std::cos(0.61f), 0),
        slope37(std::sin(0.65f), std::cos(0.65f), 0);
    const GroundCase cases[] = {
        {"standing on the ground stays on it", kOnGround, {{up}}, kOnGround, -1},
        {"no contact: in the air", kOnGround, {}, kInAir, kClipInAir},
        {"a manifold without points is no contact", kOnGround, {{up, 0}}, kInAir, kClipInAir},
        {"falling onto the ground lands", kInAir, {{up}}, kLanded, kClipJumpOrLand},
        {"the jump frame turns into flight even on the ground",
         kJumpStarted,
         {{up}},
         kLanded,
         kClipJumpOrLand},
        {"the landing frame turns into standing", kLanded, {{up}}, kOnGround, kClipAfterLanding},
        {"the landing frame without ground is flight", kLanded, {}, kInAir, kClipInAir},
        {"a wall alone is flight", kOnGround, {{wall}}, kInAir, kClipInAir},
        {"a wall before the floor lands again", kOnGround, {{wall}, {up}}, kLanded, kClipJumpOrLand},
        {"a floor before the wall stays standing", kOnGround, {{up}, {wall}}, kOnGround, -1},
        {"35 degrees is still ground", kOnGround, {{slope35}}, kOnGround, -1},
        {"37 degrees is too steep", kOnGround, {{slope37}}, kInAir, kClipInAir},
        {"a normal of zero length is no ground", kOnGround, {{btVector3(0, 0, 0)}}, kInAir, kClipInAir},
    };
    for (const GroundCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_player.airState = c.airStateBefore;
        g_player.model.animator.currentClip = 7;
        g_controlledEntity->body->setAngularVelocity(btVector3(1, 2, 3));
        UpdateGroundState(Contacts(c.contacts), 1.0 / 60);
        EXPECT_EQ(g_player.airState, c.airStateAfter);
        EXPECT_EQ(g_player.model.animator.currentClip, c.clipAfter < 0 ? 7 : c.clipAfter);
        EXPECT_EQ(g_controlledEntity->body->getAngularVelocity(), btVector3(0, 0, 0));
    }
}

TEST_F(GroundStateTest, TheGroundsMotionAtTheCharacterIsCarriedAlong) {
    // The character 1 m along +x of a platform turning at 2 rad/s about y and sliding along z.
    SetTransformMatrix(*g_controlledEntity, MatrixTranslation(1, 0.8f, 0));
    support->body->setLinearVelocity(btVector3(0, 0.5f, 1));
    support->body->setAngularVelocity(btVector3(0.3f, 2, 0.3f));
    UpdateGroundState(Contacts({{btVector3(0, 1, 0)}}), 1.0 / 60);
    // v - r x spin with r = (1, 0.3, 0), spin = (0, 2, 0): (0, 0.5, 1) - (0, 0, 2), y dropped.
    EXPECT_NEAR(g_player.groundVelocity.x, 0, 1e-5f);
    EXPECT_NEAR(g_player.groundVelocity.y, 0, 1e-5f);
    EXPECT_NEAR(g_player.groundVelocity.z, -1, 1e-5f);
    EXPECT_FLOAT_EQ(g_player.groundSpin.x, 0);
    EXPECT_FLOAT_EQ(g_player.groundSpin.y, 2);
    EXPECT_FLOAT_EQ(g_player.groundSpin.z, 0);
    // Standing still on it, the character moves and turns with it.
    g_player.airState = kOnGround;
    DriveCharacter({0, 0, 0}, 2);
    EXPECT_EQ(g_controlledEntity->body->getLinearVelocity(), btVector3(0, 0, -1));
    EXPECT_EQ(g_controlledEntity->body->getAngularVelocity(), btVector3(0, 2, 0));
}

TEST_F(PlayerTest, StandingOnTheSpinningPlatformTheCharacterTurnsWithItAtItsHeight) {
    // The falling boxes land on the platform's middle after about a second; they wait aside.
    for (size_t box = 6; box <= 8; ++box) {
        SetTransformMatrix(*g_entities[box], MatrixTranslation(-8, 0.3f + static_cast<float>(box), 8));
    }
    // On the platform's top (y 0.65), 0.3 m along +x of its axis, facing +z, at rest.
    SetTransformMatrix(*g_controlledEntity, MatrixTranslation(0.3f, 0.96f, 0));
    g_controlledEntity->body->setLinearVelocity(btVector3(0, 0, 0));
    g_controlledEntity->body->setAngularVelocity(btVector3(0, 0, 0));
    Frames(15);  // settled on it, carried along already
    ASSERT_EQ(g_player.airState, kOnGround);

    // Angle about the platform's axis in the platform's own sense of turning (it carries +x
    // towards -z), and the heading of the character's +z axis.
    const auto orbitAngle = [] {
        const Float3 p = PositionOf(*g_controlledEntity);
        return std::atan2(-p.z, p.x);
    };
    const auto heading = [] {
        const btVector3 f = g_controlledEntity->body->getWorldTransform().getBasis() * btVector3(0, 0, 1);
        return std::atan2(f.x(), f.z());
    };
    const double platformBefore = g_platformTime;
    const float orbitBefore = orbitAngle(), headingBefore = heading();
    const float heightBefore = PositionOf(*g_controlledEntity).y;
    EXPECT_NEAR(heightBefore, 0.95f, 0.01f);

    Frames(60);  // one second: a quarter turn of the platform
    ASSERT_NEAR(g_platformTime - platformBefore, kHalfPi, 1e-4);
    const Float3 after = PositionOf(*g_controlledEntity);
    EXPECT_NEAR(orbitAngle() - orbitBefore, kHalfPi, 0.05f);
    EXPECT_NEAR(std::hypot(after.x, after.z), 0.3f, 0.03f) << "stays where it stood on the platform";
    EXPECT_NEAR(heading() - headingBefore, kHalfPi, 0.05f);
    EXPECT_NEAR(after.y, heightBefore, 0.01f);
    EXPECT_EQ(g_player.airState, kOnGround);
}

TEST_F(PlayerTest, TheModelsClockRunsAtTwiceTheFrameTimeAndWrapsAtTheClipsLength) {
    // Every clip the air states pick is half a second long.
    Animator& animator = g_player.model.animator;
    animator.clips.assign(5, AnimationClip{"Clip", 0.5f});
    animator.time = 0.1;
    struct Step {
        const char* name;
        int32_t state;
        double dt, time;
    } steps[] = {{"playing", kGameStatePlaying, 0.1, 0.3},
                 {"past the clip's end it wraps", kGameStatePlaying, 0.15, 0.1},
                 {"paused it still plays", kGameStatePaused, 0.05, 0.2}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        g_gameState = step.state;
        Frames(1, step.dt);
        EXPECT_NEAR(animator.time, step.time, 1e-9);
    }
}

struct TurnCase {
    const char* name;
    Float3 direction;
    float spinY;  // on the ground, facing +z
};

TEST_F(PlayerTest, TheCharacterTurnsTowardItsDirectionInProportionToTheAngleLeft) {
    const TurnCase cases[] = {
        {"ahead: no turn", {0, 0, 1}, 0},
        {"+x is a quarter turn one way", {1, 0, 0}, 10 * kHalfPi},
        {"-x the other way", {-1, 0, 0}, -10 * kHalfPi},
        {"a short direction turns as much as a long one", {0.01f, 0, 0.01f}, 10 * kHalfPi / 2},
        {"no direction, no turn", {0, 0, 0}, 0},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_player.airState = kOnGround;
        DriveCharacter(c.direction, 2);
        EXPECT_NEAR(g_controlledEntity->body->getAngularVelocity().y(), c.spinY, 1e-4f);
    }
    // Walking sideways, the body comes round to face the way it walks.
    FaceHeading(kHalfPi);
    HoldKey(kRight, true);  // +x with the heading along +z
    Frames(60);
    const Matrix m = GetTransformMatrix(*g_controlledEntity);
    EXPECT_NEAR(m.m[2][0], 1.0f, 0.01f) << "local +z now points along +x";
}

TEST_F(PlayerTest, TheFreeCameraFliesItsPivotWhileTheCharacterStops) {
    FaceHeading(0);
    HoldKey(kForward, true);
    Frames(5);
    DetachCamera();
    const Float3 pivot = g_camera.offset;
    const Float3 view = Normalise(Subtract(g_camera.lookAt, g_camera.eye));
    g_camera.distance = 0.5f;
    UpdatePlayer(0.5);
    // Two units a second times the distance, along the whole view direction.
    EXPECT_NEAR(g_camera.offset.x - pivot.x, 0.5f * view.x, 1e-4f);
    EXPECT_NEAR(g_camera.offset.y - pivot.y, 0.5f * view.y, 1e-4f);
    EXPECT_NEAR(g_camera.offset.z - pivot.z, 0.5f * view.z, 1e-4f);
    EXPECT_EQ(g_controlledEntity->body->getLinearVelocity(), btVector3(0, 0, 0));

    // With the eye on the look-at point the view gives no direction: the pivot stays put.
    g_camera.eye = g_camera.lookAt = {1, 1, 1};
    const Float3 before = g_camera.offset;
    UpdatePlayer(0.5);
    EXPECT_EQ(g_camera.offset.x, before.x);
    EXPECT_EQ(g_camera.offset.y, before.y);
    EXPECT_EQ(g_camera.offset.z, before.z);
}

TEST_F(PlayerTest, WithTheConsoleOpenTheCharacterCoastsButStopsSpinning) {
    FaceHeading(0);
    g_controlledEntity->body->setLinearVelocity(btVector3(1, 0, 0));
    g_controlledEntity->body->setAngularVelocity(btVector3(0, 3, 0));
    g_consoleOpen = true;
    g_player.inputEnabled = g_camera.lookEnabled = false;  // as the playing frame sets them
    HoldKey(kBackward, true);
    UpdatePlayer(1.0 / 60);
    EXPECT_EQ(g_controlledEntity->body->getLinearVelocity(), btVector3(1, 0, 0));
    EXPECT_EQ(g_controlledEntity->body->getAngularVelocity(), btVector3(0, 0, 0));
    // The frame, too, leaves the character alone but the camera follows.
    const Float3 start = PositionOf(*g_controlledEntity);
    Frames(30);
    EXPECT_GT(PositionOf(*g_controlledEntity).x, start.x + 0.4f);
    EXPECT_NEAR(g_camera.lookAtTarget.x - PositionOf(*g_controlledEntity).x, 2.0f, 1e-3f);
}

TEST_F(PlayerTest, PausedTheCharacterCanBeSteeredButDoesNotMove) {
    FaceHeading(0);
    const Float3 start = PositionOf(*g_controlledEntity);
    g_gameState = kGameStatePaused;
    HoldKey(kForward, true);
    Frames(30);
    EXPECT_NEAR(Velocity(*g_controlledEntity).x, 2, 1e-5f);
    EXPECT_EQ(PositionOf(*g_controlledEntity).x, start.x);
    g_gameState = kGameStatePlaying;
    Frames(30);
    EXPECT_NEAR(PositionOf(*g_controlledEntity).x - start.x, 1.0f, 0.05f);
}

}  // namespace
