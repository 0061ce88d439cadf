// The physics world, its entities and the starting scene. A placeholder until the world is
// built: no entities, nothing to step.
#pragma once

#include <vector>

#include "core/math.h"
#include "platform/win32.h"

class btRigidBody;

constexpr int kBodyCharacter = 20;
constexpr int kShapePlane = 0;

struct Entity {
    int bodyType = 0;
    int shapeKind = 0;
    Float3 dimensions;  // half extents of its box
    int activationState = 1;
    Matrix transform;             // renderer matrix of the body
    btRigidBody* body = nullptr;  // the simulated body (velocities for the debug view)
};

extern std::vector<Entity*> g_entities;  // creation order, never shrinks
extern Entity* g_controlledEntity;

Matrix GetTransformMatrix(const Entity& entity);
void ResetAllEntities();

HResult InitPhysics();
void StepPhysics(float dt, int maxSubSteps, float fixedStep);
void CreateStartingScene();
void AnimatePlatforms(double dt);
