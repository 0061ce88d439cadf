// A fresh physics world for each test: InitPhysics and, unless a test asks for the bare world,
// the starting scene; everything is torn down again afterwards. Boxes can be added by hand.
#pragma once

#include <gtest/gtest.h>

#include "core/run_state.h"
#include "world/entity.h"
#include "world/physics.h"
#include "world/scene.h"

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedState = g_gameState;
        g_gameState = kGameStatePlaying;
        ASSERT_EQ(InitPhysics(), 0);
        if (withScene) CreateStartingScene();
    }
    void TearDown() override {
        ShutdownPhysics();
        g_gameState = savedState;
    }

    // The entity's position: the translation row of its transform matrix.
    static Float3 PositionOf(const Entity& entity) {
        const Matrix m = GetTransformMatrix(entity);
        return {m.m[3][0], m.m[3][1], m.m[3][2]};
    }

    // A box entity added to the world at `at`: dynamic when it has mass, else static.
    static Entity* AddBox(int32_t bodyType, float mass, btVector3 at, Float3 half = {0.3f, 0.3f, 0.3f}) {
        btTransform start;
        start.setIdentity();
        start.setOrigin(at);
        Entity* e = mass > 0 ? CreateDynamicEntity(g_dynamicsWorld, new btDefaultMotionState(start), bodyType,
                                                   kShapeBox, half, mass)
                             : CreateStaticEntity(g_dynamicsWorld, new btDefaultMotionState(start),
                                                  btVector3(0, 0, 0), bodyType, kShapeBox, half, 0);
        AddEntity(e);
        return e;
    }

    // frames steps of 1/60 s, as a playing frame steps the world.
    static void RunFrames(int frames) {
        for (int i = 0; i < frames; ++i) StepPhysics(1.0f / 60);
    }

    bool withScene = true;
    int32_t savedState = kGameStatePlaying;
};

// The same without the starting scene: the ground and the character alone.
class BareWorldTest : public WorldTest {
protected:
    BareWorldTest() { withScene = false; }
};
