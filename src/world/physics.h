// The one physics world: its start-up with the ground and the character, the frame's step of
// fixed 1/240 s internal steps, and the contact lists rebuilt after every internal step.
#pragma once

#include <btBulletDynamicsCommon.h>

#include "platform/types.h"
#include "world/contact_maps.h"

constexpr int kPhysicsMaxSubSteps = 10;
constexpr float kPhysicsFixedTimeStep = 1.0f / 240.0f;

extern btDiscreteDynamicsWorld* g_dynamicsWorld;

// Start-up step: the world, its gravity and tick callback, the ground and the character
// entities, and the spawnable ids. Always succeeds. A world made before is torn down first.
HResult InitPhysics();
// Rebuilds the contact maps; Bullet calls it after every internal step.
void OnPhysicsTick(btDynamicsWorld* world, btScalar timeStep);
// Opens the internal step's span in the frame trace; Bullet calls it before every internal step
// while a trace is recorded, and OnPhysicsTick closes it.
void OnPhysicsPreTick(btDynamicsWorld* world, btScalar timeStep);
// Contact manifolds of the world's dispatcher after the last internal step (0 without a world).
int64_t ContactManifoldCount();
// The frame's step: as many 1/240 s internal steps as the frame time holds, at most 10; the
// number of internal steps run.
int StepPhysics(float frameTime);
// Gives the world its debug drawer.
void AttachDebugDrawer();
// Removes and deletes every entity, body, shape and motion state, then the world and its parts,
// and empties the registry (tests and benchmarks start over with it).
void ShutdownPhysics();
