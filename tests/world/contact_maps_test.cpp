// The contact maps after a step of the physics world: the manifold two bodies share and its points
// in both objects' lists, the empty point list of bodies near but not touching, and the order of
// the lists for a pile of cubes, checked against a plain rebuild from the dispatcher.
#include "world/contact_maps.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "world/world_fixture.h"

namespace {

using ContactMapsTest = BareWorldTest;

// The manifold of the pair, and how often it is in each object's list.
const btPersistentManifold* SharedManifold(const btCollisionObject* a, const btCollisionObject* b) {
    for (const btPersistentManifold* m : g_contactManifolds[a]) {
        if (std::count(g_contactManifolds[b].begin(), g_contactManifolds[b].end(), m) == 1) return m;
    }
    return nullptr;
}

TEST_F(ContactMapsTest, TwoTouchingBoxesShareOneManifoldAndItsFourPointsInOrder) {
    // The static box pairs with nothing else; the dynamic one also has its (empty) manifold with
    // the ground plane, whose bounds are endless.
    Entity* below = AddBox(kBodyStatic, 0, btVector3(5, 5, 5), {0.5f, 0.3f, 0.5f});
    Entity* above = AddBox(kBodyDynamic, 10, btVector3(5, 5.6f, 5));
    RunFrames(30);
    const btCollisionObject* a = below->body;
    const btCollisionObject* b = above->body;
    ASSERT_EQ(g_contactManifolds[a].size(), 1u);
    const btPersistentManifold* manifold = SharedManifold(a, b);
    ASSERT_NE(manifold, nullptr);
    EXPECT_EQ(g_contactManifolds[a][0], manifold);
    EXPECT_EQ(g_contactManifolds[b].size(), 2u);
    ASSERT_EQ(manifold->getNumContacts(), 4);
    std::vector<const btManifoldPoint*> points;
    for (int i = 0; i < 4; ++i) points.push_back(&manifold->getContactPoint(i));
    EXPECT_EQ(g_contactPoints[a], points);
    EXPECT_EQ(g_contactPoints[b], points);
    EXPECT_EQ(g_contactManifolds.size(), g_contactPoints.size());
}

TEST_F(ContactMapsTest, NearButNotTouchingBodiesGetAManifoldEntryAndAnEmptyPointList) {
    g_dynamicsWorld->setGravity(btVector3(0, 0, 0));
    Entity* below = AddBox(kBodyStatic, 0, btVector3(5, 5, 5));
    Entity* above = AddBox(kBodyDynamic, 10, btVector3(5, 5.63f, 5));
    StepPhysics(kPhysicsFixedTimeStep);
    const btCollisionObject* a = below->body;
    const btCollisionObject* b = above->body;
    ASSERT_EQ(g_contactManifolds.count(a), 1u);
    ASSERT_EQ(g_contactManifolds[a].size(), 1u);
    EXPECT_EQ(g_contactManifolds[a][0]->getNumContacts(), 0);
    EXPECT_EQ(SharedManifold(a, b), g_contactManifolds[a][0]);
    ASSERT_EQ(g_contactPoints.count(a), 1u);
    ASSERT_EQ(g_contactPoints.count(b), 1u);
    EXPECT_TRUE(g_contactPoints[a].empty());
    EXPECT_TRUE(g_contactPoints[b].empty());
}

// The maps a plain rebuild gives: each manifold appended in turn to both its objects.
std::pair<ContactManifoldMap, ContactPointMap> PlainMaps() {
    ContactManifoldMap manifolds;
    ContactPointMap points;
    btDispatcher* dispatcher = g_dynamicsWorld->getDispatcher();
    for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
        const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        for (const btCollisionObject* object : {m->getBody0(), m->getBody1()}) {
            manifolds[object].push_back(m);
            std::vector<const btManifoldPoint*>& list = points[object];
            for (int p = 0; p < m->getNumContacts(); ++p) list.push_back(&m->getContactPoint(p));
        }
    }
    return {manifolds, points};
}

TEST_F(ContactMapsTest, MapsListEveryManifoldAndPointPerObjectInDispatcherOrder) {
    // A pile of cubes makes hundreds of manifolds, most of them unchanged from one step to the
    // next once it rests; after every internal step the maps must read as if each manifold had
    // been appended in turn to both its objects, while cubes leave the world and join it, and
    // after lists were changed from outside.
    ASSERT_TRUE(SpawnObjects(L"cube", 40, {0, 1, 0}));
    size_t mostKeys = 0;
    for (int step = 0; step < 600; ++step) {
        if (step == 300 || step == 400) {
            // A cube of the middle of the list leaves the world (the last object takes its place
            // in the world's array); its entity stays listed, to be deleted with the others.
            g_dynamicsWorld->removeRigidBody(g_entities[g_entities.size() / 2 + step / 100]->body);
        }
        if (step == 350) {
            ASSERT_TRUE(SpawnObjects(L"cube", 3, {0, 4, 0}));
        }
        if (step == 450 || step == 451) {
            // From outside: a list emptied, another lengthened.
            g_contactPoints.begin()->second.clear();
            g_contactManifolds.rbegin()->second.push_back(nullptr);
        }
        StepPhysics(kPhysicsFixedTimeStep);
        const auto [manifolds, points] = PlainMaps();
        mostKeys = std::max(mostKeys, manifolds.size());
        ASSERT_EQ(g_contactManifolds, manifolds) << "step " << step;
        ASSERT_EQ(g_contactPoints, points) << "step " << step;
    }
    EXPECT_GT(mostKeys, 20u);
}

}  // namespace
