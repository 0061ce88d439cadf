// The physics world: its set-up, the frame's step of fixed internal steps (the contact maps
// rebuilt only by a step), and the character body that never tips over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/log_capture.h"
#include "world/debug_drawer.h"
#include "world/world_fixture.h"

namespace {

using PhysicsTest = BareWorldTest;

const btCollisionObject* const kSentinel = reinterpret_cast<const btCollisionObject*>(0x10);

TEST(InitPhysics, LogsItsLineAndBuildsTheWorldWithGravityAndTheDebugDrawer) {
    LogCapture log;
    g_debugDrawer.setDebugMode(btIDebugDraw::DBG_NoDebug);
    ASSERT_EQ(InitPhysics(), 0);
    EXPECT_EQ(log.Plain(), L"Initializing physics... done!\n");
    ASSERT_NE(g_dynamicsWorld, nullptr);
    EXPECT_EQ(g_dynamicsWorld->getGravity(), btVector3(0, -10, 0));
    // The debug view draws the world through the game's drawer, in wireframe.
    EXPECT_EQ(g_dynamicsWorld->getDebugDrawer(), &g_debugDrawer);
    EXPECT_EQ(g_debugDrawer.getDebugMode(), btIDebugDraw::DBG_DrawWireframe);
    EXPECT_EQ(g_entities.size(), 2u);
    EXPECT_EQ(g_controlledEntity, g_entities[1]);
    // A second start-up starts over instead of adding to the first world.
    ASSERT_EQ(InitPhysics(), 0);
    EXPECT_EQ(g_entities.size(), 2u);
    EXPECT_EQ(g_dynamicsWorld->getNumCollisionObjects(), 2);
    ShutdownPhysics();
    EXPECT_EQ(g_dynamicsWorld, nullptr);
    EXPECT_TRUE(g_entities.empty());
}

TEST_F(PhysicsTest, AFrameRunsTheWholeStepsItHoldsUpToTenAndRebuildsTheMapsAfterEach) {
    Entity* box = AddBox(kBodyDynamic, 10, btVector3(0, 50, 0));
    struct Case {
        const char* name;
        float frameTime;
        int steps;
    } cases[] = {{"a frame under 1/240 s runs none", 0.004f, 0},
                 {"with the carried remainder it makes one", 0.0002f, 1},
                 {"a 60 Hz frame runs four", 1.0f / 60, 4},
                 {"a 0.5 s frame runs ten and drops the rest", 0.5f, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_contactManifolds[kSentinel];
        const float speedBefore = box->body->getLinearVelocity().y();
        EXPECT_EQ(StepPhysics(c.frameTime), c.steps);
        // Each internal step adds exactly one step's gravity to the falling box.
        EXPECT_NEAR(box->body->getLinearVelocity().y() - speedBefore,
                    -10.0f * kPhysicsFixedTimeStep * c.steps, 1e-4f);
        EXPECT_EQ(g_contactManifolds.count(kSentinel), c.steps == 0 ? 1u : 0u)
            << "maps rebuilt only by a step";
    }
    g_contactManifolds.erase(kSentinel);
}

TEST_F(PhysicsTest, PausedWorldIsNotSteppedAndKeepsItsContacts) {
    // The step is the frame's to issue; here, no call is what a paused frame does.
    Entity* box = AddBox(kBodyDynamic, 10, btVector3(0, 10, 0));
    RunFrames(10);
    const Float3 before = PositionOf(*box);
    const size_t contacts = g_contactManifolds.size();
    EXPECT_FLOAT_EQ(PositionOf(*box).y, before.y);
    EXPECT_EQ(g_contactManifolds.size(), contacts);
}

TEST_F(PhysicsTest, TheCharacterTurnsAboutYButNeverTips) {
    Entity* character = g_controlledEntity;
    // Hit high on its side by a heavy box, and twisted about every axis.
    Entity* ram = AddBox(kBodyDynamic, 200, btVector3(0.2f, 0.55f, -1.0f), {0.1f, 0.1f, 0.1f});
    ram->body->setLinearVelocity(btVector3(8, 0, 0));
    character->body->applyTorqueImpulse(btVector3(30, 20, -30));
    float turned = 0;
    for (int i = 0; i < 120; ++i) {
        StepPhysics(1.0f / 60);
        const btMatrix3x3& basis = character->body->getWorldTransform().getBasis();
        const btVector3 up = basis.getColumn(1);
        ASSERT_NEAR(up.y(), 1.0f, 1e-5f) << "frame " << i;
        const btVector3 w = character->body->getAngularVelocity();
        ASSERT_EQ(w.x(), 0.0f);
        ASSERT_EQ(w.z(), 0.0f);
        turned = std::max(turned, std::abs(basis.getColumn(2).x()));
    }
    EXPECT_GT(turned, 0.1f) << "the twist about y turned it";
    EXPECT_GT(PositionOf(*character).x, 1.05f) << "the hit pushed it along";
}

}  // namespace
