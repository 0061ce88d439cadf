// Shared set-up for the debug overlay tests: the renderer, fixed figures for the statistics page
// (frame timer, CPU history, memory, message flags), a small physics world of the test's own
// with entities made over its bodies, and everything the overlay reads put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/config.h"
#include "core/frame_timer.h"
#include "core/run_state.h"
#include "input/gamepad.h"
#include "input/input.h"
#include "render/buffers.h"
#include "render/device.h"
#include "render/render_fixture.h"
#include "render/text.h"
#include "world/debug_drawer.h"
#include "world/entity.h"
#include "world/physics.h"
#include "world/test_world.h"

constexpr uint64_t kTestWorkingSet = 150ull << 20;  // 150 MB
constexpr uint64_t kTestTotalMemory = 16ull << 30;  // 16 GB

inline uint64_t TestWorkingSet() {
    return kTestWorkingSet;
}

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_RENDERER();
        saved = {g_entities,    g_controlledEntity, g_dynamicsWorld, g_contactPoints,       g_debugMode,
                 g_showOverlay, g_overlayPage,      g_debugView,     g_totalPhysicalMemory, g_eyePosition};
        g_entities.clear();
        g_controlledEntity = nullptr;
        g_dynamicsWorld = nullptr;
        g_contactPoints.clear();
        g_debugMode = true;
        g_showOverlay = false;
        g_overlayPage = 0;
        g_debugView = false;
        prepared = true;
        ResetInputForTests();
        UseFixedStatistics();
        GpuSetRasterState(g_context, &g_rasterSolid);
        BeginTextFrame(g_consolasText);
        g_consolasText.count = 0;
    }

    void TearDown() override {
        if (!prepared) return;
        if (physics) physics->World()->setDebugDrawer(nullptr);
        g_entities = saved.entities;
        g_controlledEntity = saved.controlled;
        g_dynamicsWorld = saved.world;
        g_contactPoints = saved.contacts;
        g_debugMode = saved.debugMode;
        g_showOverlay = saved.showOverlay;
        g_overlayPage = saved.overlayPage;
        g_debugView = saved.debugView;
        g_totalPhysicalMemory = saved.totalMemory;
        g_eyePosition = saved.eye;
        g_frameHadMessage = g_frameHadRawInput = g_frameHadKeyDown = false;
        g_consolasText.count = 0;
        ResetFrameTimer();
        ResetCpuSampler(nullptr);
        ResetMemorySampler(nullptr);
        ResetInputForTests();
        if (g_context) GpuSetRasterState(g_context, &g_rasterSolid);
    }

    // 60 frames into the second, a frame-time history with a slow stretch and a clamped spike, a
    // CPU history that climbs and falls, 150 MB of 16 GB in use, a message and a key-down.
    static void UseFixedStatistics() {
        ResetFrameTimer();
        g_frameTimer.framesThisSecond = 60;
        g_frameTimer.fps = 59.88f;
        g_frameTimer.maxFps = 61.35f;
        for (size_t j = 0; j < g_frameTimer.frameTimes.size(); ++j) {
            double ms = 16 + static_cast<double>(j % 5);
            if (j >= 60 && j < 70) ms = 33;
            if (j == 40) ms = 100;
            g_frameTimer.frameTimes[j] = ms;
        }
        ResetCpuSampler(nullptr);
        for (size_t j = 0; j < g_cpuHistory.size(); ++j) {
            g_cpuHistory[j] = static_cast<int16_t>(j < 50 ? j : 100 - j);
        }
        g_cpuUsageShown = 37;
        ResetMemorySampler(TestWorkingSet);
        g_totalPhysicalMemory = kTestTotalMemory;
        g_frameHadMessage = true;
        g_frameHadRawInput = false;
        g_frameHadKeyDown = true;
    }

    // The test's own world becomes the game's, drawn through the game's debug drawer.
    TestPhysicsWorld& Physics() {
        if (!physics) {
            physics = std::make_unique<TestPhysicsWorld>();
            g_debugDrawer.setDebugMode(btIDebugDraw::DBG_DrawWireframe);
            physics->World()->setDebugDrawer(&g_debugDrawer);
            g_dynamicsWorld = physics->World();
        }
        return *physics;
    }

    // Entities made by hand over the test world's bodies, which the test world owns.
    Entity* AddEntity(btRigidBody* body, int bodyType, int shapeKind, Float3 dimensions) {
        auto entity = std::make_unique<Entity>();
        entity->body = body;
        entity->motionState = body->getMotionState();
        entity->bodyType = bodyType;
        entity->shapeKind = shapeKind;
        entity->dimensions = dimensions;
        entities.push_back(std::move(entity));
        g_entities.push_back(entities.back().get());
        return entities.back().get();
    }

    // Text queued on the overlay's batch this frame, in order.
    static std::vector<std::wstring> QueuedTexts() {
        std::vector<std::wstring> texts;
        for (uint32_t i = 0; i < g_consolasText.count && i < g_consolasText.cache.size(); ++i) {
            texts.push_back(g_consolasText.cache[i].text);
        }
        return texts;
    }

    std::unique_ptr<TestPhysicsWorld> physics;
    std::vector<std::unique_ptr<Entity>> entities;

private:
    bool prepared = false;  // set once the globals are saved
    struct Saved {
        std::vector<Entity*> entities;
        Entity* controlled;
        btDiscreteDynamicsWorld* world;
        ContactPointMap contacts;
        bool debugMode, showOverlay;
        int32_t overlayPage;
        bool debugView;
        uint64_t totalMemory;
        Float3 eye;
    } saved;
};
