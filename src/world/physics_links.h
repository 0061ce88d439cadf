// The physics world's globals as the debug overlay and the debug drawer read them: the world,
// the debug drawer registered with it and the contact points of the last internal step.
// NOTE: stand-ins until the physics world itself is built. When world/physics.h arrives with the
// same names, this header becomes an include of it and physics_links_stub.cpp goes away.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <map>
#include <vector>

// For each collision object, the contact points it took part in during the last internal step.
using ContactPointMap = std::map<const btCollisionObject*, std::vector<btManifoldPoint*>>;

extern btDiscreteDynamicsWorld* g_dynamicsWorld;
extern ContactPointMap g_contactPoints;
