// The physics world. Built once at start-up from Bullet's default parts; every entity's body
// lives in it. After each internal step the contact maps are rebuilt from the dispatcher's
// manifolds, so between frames they describe the last internal step of the frame.
#include "world/physics.h"

#include <algorithm>

#include "core/log.h"
#include "core/trace.h"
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

namespace {

// One manifold as the rebuild needs it, read from Bullet's storage once.
struct ManifoldEntry {
    const btPersistentManifold* manifold;
    int objectA, objectB;  // the objects' indices in the world
    int pointCount;
};

// Scratch of the contact-map rebuild, kept from step to step so that a warmed-up step allocates
// nothing: the manifolds in dispatcher order, the same grouped by object (dispatcher order within
// each group), where each object's group starts, and the objects that have one.
std::vector<ManifoldEntry> g_manifoldEntries;
std::vector<int> g_groupStart;
std::vector<int> g_groupCursor;
std::vector<const ManifoldEntry*> g_groupedEntries;
std::vector<const btCollisionObject*> g_touchedObjects;
int32_t g_subStepSpan = -1;  // the trace's span of the internal step under way

// Makes map hold exactly the keys of keys (sorted as the map sorts), each value refilled by fill.
// Entries that stay keep their storage; the walk never searches the tree.
template <typename Map, typename Fill>
void RefillMap(Map& map, const std::vector<const btCollisionObject*>& keys, Fill fill) {
    const typename Map::key_compare before;
    auto it = map.begin();
    for (const btCollisionObject* key : keys) {
        while (it != map.end() && before(it->first, key)) it = map.erase(it);
        if (it == map.end() || it->first != key) it = map.emplace_hint(it, key, typename Map::mapped_type{});
        fill(key, it->second);
        ++it;
    }
    map.erase(it, map.end());
}

// The plain rebuild, for an object the world's array does not index.
void RebuildContactMapsByLookup(btDispatcher* dispatcher) {
    g_contactManifolds.clear();
    g_contactPoints.clear();
    for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
        const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
        for (const btCollisionObject* object : {manifold->getBody0(), manifold->getBody1()}) {
            g_contactManifolds[object].push_back(manifold);
            std::vector<const btManifoldPoint*>& points = g_contactPoints[object];
            for (int p = 0; p < manifold->getNumContacts(); ++p)
                points.push_back(&manifold->getContactPoint(p));
        }
    }
}

}  // namespace

// For every manifold in dispatcher order: the manifold joins the lists of both its objects,
// each object gets a point list even for a manifold without points, and every point joins the
// point lists of both objects.
// NOTE: with thousands of manifolds, looking objects up in the maps manifold by manifold, and
// reading Bullet's scattered manifolds more than once, cost as much as the step itself. So each
// manifold is read once into a compact list, the list is grouped by the objects' index in the
// world (a counting sort, which keeps dispatcher order), and both maps are refilled in one
// ordered walk. The maps come out as if every manifold had been appended in turn.
static void RebuildContactMaps(btDynamicsWorld* world) {
    btDispatcher* dispatcher = world->getDispatcher();
    const int manifoldCount = dispatcher->getNumManifolds();
    const int objectCount = world->getNumCollisionObjects();
    const btCollisionObjectArray& objects = world->getCollisionObjectArray();
    auto indexOf = [&](const btCollisionObject* object) {
        const int index = object->getWorldArrayIndex();
        return index >= 0 && index < objectCount && objects[index] == object ? index : -1;
    };

    g_manifoldEntries.resize(static_cast<size_t>(manifoldCount));
    g_groupStart.assign(static_cast<size_t>(objectCount) + 1, 0);
    for (int i = 0; i < manifoldCount; ++i) {
        const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
        ManifoldEntry& entry = g_manifoldEntries[static_cast<size_t>(i)];
        entry = {manifold, indexOf(manifold->getBody0()), indexOf(manifold->getBody1()),
                 manifold->getNumContacts()};
        if (entry.objectA < 0 || entry.objectB < 0) {
            RebuildContactMapsByLookup(dispatcher);
            return;
        }
        ++g_groupStart[static_cast<size_t>(entry.objectA) + 1];
        ++g_groupStart[static_cast<size_t>(entry.objectB) + 1];
    }
    g_touchedObjects.clear();
    for (size_t i = 0; i < static_cast<size_t>(objectCount); ++i) {
        if (g_groupStart[i + 1] > 0) g_touchedObjects.push_back(objects[static_cast<int>(i)]);
        g_groupStart[i + 1] += g_groupStart[i];
    }
    g_groupCursor.assign(g_groupStart.begin(), g_groupStart.end() - 1);
    g_groupedEntries.resize(2 * static_cast<size_t>(manifoldCount));
    for (const ManifoldEntry& entry : g_manifoldEntries) {
        g_groupedEntries[static_cast<size_t>(g_groupCursor[static_cast<size_t>(entry.objectA)]++)] = &entry;
        g_groupedEntries[static_cast<size_t>(g_groupCursor[static_cast<size_t>(entry.objectB)]++)] = &entry;
    }
    std::sort(g_touchedObjects.begin(), g_touchedObjects.end(), ContactManifoldMap::key_compare());

    auto group = [&](const btCollisionObject* object) {
        const auto index = static_cast<size_t>(object->getWorldArrayIndex());
        return std::pair{g_groupedEntries.begin() + g_groupStart[index],
                         g_groupedEntries.begin() + g_groupStart[index + 1]};
    };
    RefillMap(g_contactManifolds, g_touchedObjects, [&](const btCollisionObject* object, auto& list) {
        const auto [first, last] = group(object);
        list.clear();
        for (auto it = first; it != last; ++it) list.push_back((*it)->manifold);
    });
    RefillMap(g_contactPoints, g_touchedObjects, [&](const btCollisionObject* object, auto& list) {
        const auto [first, last] = group(object);
        list.clear();
        for (auto it = first; it != last; ++it) {
            for (int p = 0; p < (*it)->pointCount; ++p) list.push_back(&(*it)->manifold->getContactPoint(p));
        }
    });
}

// The contact maps of the internal step just run, and the end of that step's span.
void OnPhysicsTick(btDynamicsWorld* world, btScalar /*timeStep*/) {
    {
        TraceSpan span("contact maps");
        RebuildContactMaps(world);
    }
    TraceEndSpan(g_subStepSpan);
    g_subStepSpan = -1;
}

// The internal step about to run opens its span; OnPhysicsTick closes it.
void OnPhysicsPreTick(btDynamicsWorld* /*world*/, btScalar /*timeStep*/) {
    g_subStepSpan = TraceBeginSpan("physics sub-step");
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
