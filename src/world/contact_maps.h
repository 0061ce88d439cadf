// The contact maps: per collision object, the manifolds and contact points it took part in during
// the last internal step of the physics world, rebuilt after each step.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <map>
#include <vector>

// The addresses point into Bullet's own storage and hold until the next internal step begins.
using ContactManifoldMap = std::map<const btCollisionObject*, std::vector<const btPersistentManifold*>>;
using ContactPointMap = std::map<const btCollisionObject*, std::vector<const btManifoldPoint*>>;

extern ContactManifoldMap g_contactManifolds;
extern ContactPointMap g_contactPoints;

// Refills both maps from the world's dispatcher. For every manifold in dispatcher order, the
// manifold joins the lists of both its objects, each object gets a point list (empty for a
// manifold without points), and every point joins the point lists of both objects.
void RebuildContactMaps(btDynamicsWorld* world);
