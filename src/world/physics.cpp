// The physics world. Built once at start-up from Bullet's default parts; every entity's body
// lives in it. After each internal step the contact maps are rebuilt (contact_maps.cpp), so
// between frames they describe the last internal step of the frame.
#include "world/physics.h"

#include "core/log.h"
#include "core/trace.h"
#include "world/contact_maps.h"
#include "world/debug_drawer.h"
#include "world/entity.h"
#include "world/scene.h"

btDiscreteDynamicsWorld* g_dynamicsWorld = nullptr;

namespace {

// The parts the world is built from (only the world refers to them; they are kept here to be
// deleted after it) and the trace's span of the internal step under way.
struct PhysicsState {
    btDefaultCollisionConfiguration* collisionConfiguration = nullptr;  // Bullet's default pools
    btCollisionDispatcher* dispatcher = nullptr;                        // narrow phase, owns the manifolds
    btBroadphaseInterface* broadphase = nullptr;                        // bounding-volume tree
    btSequentialImpulseConstraintSolver* solver = nullptr;              // contact and joint solver
    int32_t subStepSpan = -1;                                           // -1 while no step is traced
};
PhysicsState g_physicsState;

}  // namespace

// Builds the world, then the ground and the character, then registers the spawnable ids.
HResult InitPhysics() {
    if (g_dynamicsWorld) ShutdownPhysics();
    LogMessage(L"Initializing physics...", kConsoleText, true);

    // Defaults: no external pools, 4096 manifolds and algorithms, EPA penetration depth.
    const btDefaultCollisionConstructionInfo constructionInfo;
    g_physicsState.collisionConfiguration = new btDefaultCollisionConfiguration(constructionInfo);
    g_physicsState.dispatcher = new btCollisionDispatcher(g_physicsState.collisionConfiguration);
    g_physicsState.broadphase = new btDbvtBroadphase();
    g_physicsState.solver = new btSequentialImpulseConstraintSolver();
    g_dynamicsWorld =
        new btDiscreteDynamicsWorld(g_physicsState.dispatcher, g_physicsState.broadphase,
                                    g_physicsState.solver, g_physicsState.collisionConfiguration);
    g_dynamicsWorld->setGravity(btVector3(0, -10, 0));
    AttachDebugDrawer();
    g_dynamicsWorld->setInternalTickCallback(OnPhysicsTick, nullptr, false);
    // Only a traced run has its internal steps timed: otherwise Bullet calls nothing before a step.
    if (g_traceOn) g_dynamicsWorld->setInternalTickCallback(OnPhysicsPreTick, nullptr, true);

    AddEntity(CreateSceneBody(kSceneBodies[0]));  // the ground
    Entity* character = CreateSceneBody(kSceneBodies[1]);
    AddEntity(character);
    g_controlledEntity = character;

    RegisterSpawnable(L"test", SpawnBuiltinObject);
    RegisterSpawnable(L"cube", SpawnBuiltinObject);
    LogMessage(L" done!\n", kConsoleSuccess, false);
    return 0;
}

// The physics debug drawer draws the world in wireframe when asked.
void AttachDebugDrawer() {
    g_debugDrawer.setDebugMode(btIDebugDraw::DBG_DrawWireframe);
    g_dynamicsWorld->setDebugDrawer(&g_debugDrawer);
}

// The contact maps of the internal step just run, and the end of that step's span.
void OnPhysicsTick(btDynamicsWorld* world, btScalar /*timeStep*/) {
    {
        TraceSpan span("contact maps");
        RebuildContactMaps(world);
    }
    TraceEndSpan(g_physicsState.subStepSpan);
    g_physicsState.subStepSpan = -1;
}

// The internal step about to run opens its span; OnPhysicsTick closes it.
void OnPhysicsPreTick(btDynamicsWorld* /*world*/, btScalar /*timeStep*/) {
    g_physicsState.subStepSpan = TraceBeginSpan("physics sub-step");
}

// The dispatcher's manifolds: the pairs of bodies near enough to touch.
int64_t ContactManifoldCount() {
    return g_dynamicsWorld ? g_dynamicsWorld->getDispatcher()->getNumManifolds() : 0;
}

// Bullet keeps the remainder of the frame time for the next frame and interpolates the motion
// states by it; time beyond ten internal steps is lost.
int StepPhysics(float frameTime) {
    if (!g_dynamicsWorld) return 0;
    TraceSpan span("physics step");
    // Bullet answers with the steps the time held, before cutting them to the maximum.
    const int steps = g_dynamicsWorld->stepSimulation(frameTime, kPhysicsMaxSubSteps, kPhysicsFixedTimeStep);
    return steps < kPhysicsMaxSubSteps ? steps : kPhysicsMaxSubSteps;
}

// Reverse creation order: bodies out of the world and deleted with their shapes and motion
// states, then the world and the parts it used.
void ShutdownPhysics() {
    for (auto it = g_entities.rbegin(); it != g_entities.rend(); ++it) {
        Entity* entity = *it;
        if (!entity) continue;
        if (entity->body && entity->world) entity->world->removeRigidBody(entity->body);
        delete entity->body;
        delete entity->motionState;
        delete entity->shape;
        delete entity;
    }
    g_entities.clear();
    g_controlledEntity = nullptr;
    g_spawnables.clear();
    g_contactManifolds.clear();
    g_contactPoints.clear();
    g_platformTime = 0;
    delete g_dynamicsWorld;
    delete g_physicsState.solver;
    delete g_physicsState.broadphase;
    delete g_physicsState.dispatcher;
    delete g_physicsState.collisionConfiguration;
    g_dynamicsWorld = nullptr;
    g_physicsState.solver = nullptr;
    g_physicsState.broadphase = nullptr;
    g_physicsState.dispatcher = nullptr;
    g_physicsState.collisionConfiguration = nullptr;
}
