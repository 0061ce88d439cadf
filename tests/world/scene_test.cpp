// The moving platforms: a quarter turn and the slider at z = 1 after a second of play, frozen
// outside play, the wrap at 2 pi, and a list too short to hold them.
#include <gtest/gtest.h>

#include <cmath>

#include "world/world_fixture.h"

namespace {

using SceneTest = WorldTest;
using BareSceneTest = BareWorldTest;

struct Pose {
    float turnCos, turnSin;  // the spinning platform's first row: (cos t, 0, -sin t)
    float slideZ;            // the sliding platform's z
    float bobY;              // the bobbing platform's height
};

Pose PlatformPose() {
    const Matrix spin = GetTransformMatrix(*g_entities[kSpinningPlatform]);
    return {spin.m[0][0], -spin.m[0][2], GetTransformMatrix(*g_entities[kSlidingPlatform]).m[3][2],
            GetTransformMatrix(*g_entities[kBobbingPlatform]).m[3][1]};
}

TEST_F(SceneTest, PlatformsMoveOnlyWhilePlaying) {
    struct Case {
        const char* name;
        int32_t state;
        Pose after;  // after 60 frames of 1/60 s from the start
    } cases[] = {
        {"one second of play: a quarter turn, slider at 1, bob at 0.5", kGameStatePlaying, {0, 1, 1, 0.5f}},
        {"paused: the first frame only puts them at phase 0", kGameStatePaused, {1, 0, 0, 1}},
        {"quit pending: the same", kGameStateQuitPending, {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_platformTime = 0;
        ResetAllEntities();
        g_gameState = c.state;
        for (int i = 0; i < 60; ++i) AnimatePlatforms(1.0 / 60);
        const Pose pose = PlatformPose();
        EXPECT_NEAR(pose.turnCos, c.after.turnCos, 1e-5f);
        EXPECT_NEAR(pose.turnSin, c.after.turnSin, 1e-5f);
        EXPECT_NEAR(pose.slideZ, c.after.slideZ, 1e-5f);
        EXPECT_NEAR(pose.bobY, c.after.bobY, 1e-5f);
        // The spinning platform stays in place; the other two only translate.
        const Matrix spin = GetTransformMatrix(*g_entities[kSpinningPlatform]);
        EXPECT_FLOAT_EQ(spin.m[3][1], 0.5f);
        EXPECT_FLOAT_EQ(spin.m[1][1], 1.0f);
        EXPECT_FLOAT_EQ(GetTransformMatrix(*g_entities[kSlidingPlatform]).m[3][0], 3.0f);
        EXPECT_FLOAT_EQ(GetTransformMatrix(*g_entities[kBobbingPlatform]).m[3][2], 2.0f);
    }
}

TEST_F(SceneTest, PhasePastTwoPiStartsAgainAtZero) {
    g_platformTime = 6.2;
    AnimatePlatforms(0.1 / (3.14159265358979323846 / 2));
    EXPECT_EQ(g_platformTime, 0.0);
    const Pose pose = PlatformPose();
    EXPECT_FLOAT_EQ(pose.turnCos, 1);
    EXPECT_FLOAT_EQ(pose.turnSin, 0);
    EXPECT_FLOAT_EQ(pose.slideZ, 0);
    EXPECT_FLOAT_EQ(pose.bobY, 1);
    // Just below the wrap it keeps going.
    g_platformTime = 6.2;
    AnimatePlatforms(0.01);
    EXPECT_GT(g_platformTime, 6.2);
}

TEST_F(SceneTest, MovedPlatformsCarryWhatStandsOnThem) {
    // The box at index 9 lands on the bobbing platform and rides it down and up.
    float lowest = 10, highest = -10;
    for (int i = 0; i < 600; ++i) {
        AnimatePlatforms(1.0 / 60);
        StepPhysics(1.0f / 60);
        if (i > 120) {
            lowest = std::min(lowest, PositionOf(*g_entities[9]).y);
            highest = std::max(highest, PositionOf(*g_entities[9]).y);
        }
    }
    EXPECT_NEAR(highest - lowest, 1.0f, 0.1f);
    EXPECT_NEAR(PositionOf(*g_entities[9]).x, 3.0f, 0.3f);
}

TEST_F(BareSceneTest, AListWithoutThePlatformsIsLeftAlone) {
    for (size_t count : {2u, 5u}) {
        while (g_entities.size() < count) SpawnObjects(L"cube", 1, {0, 3, 0});
        const Float3 before = PositionOf(*g_entities.back());
        g_platformTime = 1.0;
        AnimatePlatforms(1.0 / 60);
        EXPECT_EQ(g_platformTime, 1.0) << count;
        const Float3 after = PositionOf(*g_entities.back());
        EXPECT_EQ(after.y, before.y) << count;
    }
}

}  // namespace
