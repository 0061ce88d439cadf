// The physics world. Built once at start-up from Bullet's default parts; every entity's body
// lives in it. After each internal step the contact maps are rebuilt from the dispatcher's
// manifolds, so between frames they describe the last internal step of the frame.
#include "world/physics.h"


#include "core/log.h"
#include "world/debug_drawer.h"
#include "world/entity.h"
#include "world/scene.h"

btDiscreteDynamicsWorld* g_dynamicsWorld = nullptr;
ContactManifoldMap g_contactManifolds;
ContactPointMap g_contactPoints;

namespace {

// Only the world refers to these; they are kept here to be deleted after it.
btDefaultCollisionConfiguration* g_collisionConfiguration = nullptr;
btCollisionDispatcher* g_dispatcher = nullptr;
btBroadphaseInterface* g_broadphase = nullptr;
btSequentialImpulseConstraintSolver* g_solver = nullptr;

}  // namespace

// Builds the world, then the ground and the character, then registers the spawnable ids.
HResult InitPhysics() {
    if (g_dynamicsWorld) ShutdownPhysics();
    LogMessage(L"Initializing physics...", kConsoleText, true);

    // Defaults: no external pools, 4096 manifolds and algorithms, EPA penetration depth.
    const btDefaultCollisionConstructionInfo constructionInfo;
    g_collisionConfiguration = new btDefaultCollisionConfiguration(constructionInfo);
    g_dispatcher = new btCollisionDispatcher(g_collisionConfiguration);
    g_broadphase = new btDbvtBroadphase();
    g_solver = new btSequentialImpulseConstraintSolver();
    g_dynamicsWorld =
        new btDiscreteDynamicsWorld(g_dispatcher, g_broadphase, g_solver, g_collisionConfiguration);
    g_dynamicsWorld->setGravity(btVector3(0, -10, 0));
    AttachDebugDrawer();
    g_dynamicsWorld->setInternalTickCallback(OnPhysicsTick, nullptr, false);

    AddEntity(CreateSceneBody(kSceneBodies[0]));  // the ground
    Entity* character = CreateSceneBody(kSceneBodies[1]);
    AddEntity(character);
    g_controlledEntity = character;

    RegisterSpawnable(L"test", SpawnBuiltinObject);
    RegisterSpawnable(L"cube", SpawnBuiltinObject);
    LogMessage(L" done!\n", kConsoleSuccess, false);
    return 0;
}

// TODO: the physics debug drawer registers itself here (wireframe mode) once it exists.
void AttachDebugDrawer() {
    g_debugDrawer.setDebugMode(btIDebugDraw::DBG_DrawWireframe);
    g_dynamicsWorld->setDebugDrawer(&g_debugDrawer);
}

// For every manifold in dispatcher order: the manifold joins the lists of both its objects,
// each object gets a point list even for a manifold without points, and every point joins the
// point lists of both objects.
void OnPhysicsTick(btDynamicsWorld* world, btScalar /*timeStep*/) {
    g_contactManifolds.clear();
    g_contactPoints.clear();
    btDispatcher* dispatcher = world->getDispatcher();
    const int manifoldCount = dispatcher->getNumManifolds();
    for (int i = 0; i < manifoldCount; ++i) {
        const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
        const btCollisionObject* a = manifold->getBody0();
        const btCollisionObject* b = manifold->getBody1();
        g_contactManifolds[a].push_back(manifold);
        g_contactManifolds[b].push_back(manifold);
        std::vector<const btManifoldPoint*>& pointsOfA = g_contactPoints[a];
        std::vector<const btManifoldPoint*>& pointsOfB = g_contactPoints[b];
        const int pointCount = manifold->getNumContacts();
        for (int p = 0; p < pointCount; ++p) {
            const btManifoldPoint* point = &manifold->getContactPoint(p);
            pointsOfA.push_back(point);
            pointsOfB.push_back(point);
        }
    }
}

// Bullet keeps the remainder of the frame time for the next frame and interpolates the motion
// states by it; time beyond ten internal steps is lost.
int StepPhysics(float frameTime) {
    if (!g_dynamicsWorld) return 0;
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
    delete g_solver;
    delete g_broadphase;
    delete g_dispatcher;
    delete g_collisionConfiguration;
    g_dynamicsWorld = nullptr;
    g_solver = nullptr;
    g_broadphase = nullptr;
    g_dispatcher = nullptr;
    g_collisionConfiguration = nullptr;
}
