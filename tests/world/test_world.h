// A small physics world of the tests' own, made the way the game makes its world, with bodies
// placed by hand, and the contact lists of its last step gathered as the game gathers them.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "world/physics.h"

class TestPhysicsWorld {
public:
    TestPhysicsWorld()
        : configuration(std::make_unique<btDefaultCollisionConfiguration>()),
          dispatcher(std::make_unique<btCollisionDispatcher>(configuration.get())),
          broadphase(std::make_unique<btDbvtBroadphase>()),
          solver(std::make_unique<btSequentialImpulseConstraintSolver>()),
          world(std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                          configuration.get())) {
        world->setGravity(btVector3(0, -10, 0));
    }

    ~TestPhysicsWorld() {
        for (auto& body : bodies) world->removeRigidBody(body.get());
    }

    TestPhysicsWorld(const TestPhysicsWorld&) = delete;
    TestPhysicsWorld& operator=(const TestPhysicsWorld&) = delete;

    // A body of the given shape at a position, without rotation; mass 0 makes it static.
    btRigidBody* AddBody(btCollisionShape* shape, float mass, const btVector3& position) {
        shapes.emplace_back(shape);
        btVector3 inertia(0, 0, 0);
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        btTransform start;
        start.setIdentity();
        start.setOrigin(position);
        motionStates.push_back(std::make_unique<btDefaultMotionState>(start));
        bodies.push_back(std::make_unique<btRigidBody>(
            btRigidBody::btRigidBodyConstructionInfo(mass, motionStates.back().get(), shape, inertia)));
        world->addRigidBody(bodies.back().get());
        return bodies.back().get();
    }

    void Step(int ticks) {
        for (int i = 0; i < ticks; ++i) world->stepSimulation(1.0f / 240.0f, 10, 1.0f / 240.0f);
    }

    // For each object, the addresses of the contact points of the manifolds it is part of.
    ContactPointMap Contacts() const {
        ContactPointMap contacts;
        btDispatcher* worldDispatcher = world->getDispatcher();
        for (int i = 0; i < worldDispatcher->getNumManifolds(); ++i) {
            btPersistentManifold* manifold = worldDispatcher->getManifoldByIndexInternal(i);
            auto& pointsOfA = contacts[manifold->getBody0()];
            auto& pointsOfB = contacts[manifold->getBody1()];
            for (int p = 0; p < manifold->getNumContacts(); ++p) {
                pointsOfA.push_back(&manifold->getContactPoint(p));
                pointsOfB.push_back(&manifold->getContactPoint(p));
            }
        }
        return contacts;
    }

    btDiscreteDynamicsWorld* World() const { return world.get(); }

private:
    std::unique_ptr<btDefaultCollisionConfiguration> configuration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btDefaultMotionState>> motionStates;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
};
