// The physics world, its entities and the starting scene. A placeholder until the world is
// built: no entities, nothing to step.
#pragma once

#include <string>
#include <vector>

#include "core/math.h"
#include "platform/win32.h"

constexpr int kBodyCharacter = 20;
constexpr int kShapePlane = 0;

struct Entity {
    int bodyType = 0;
    int shapeKind = 0;
    Float3 dimensions;  // half extents of its box
    int activationState = 1;
    Matrix transform;  // renderer matrix of the body
};

extern std::vector<Entity*> g_entities;  // creation order, never shrinks
extern Entity* g_controlledEntity;

Matrix GetTransformMatrix(const Entity& entity);
void ResetAllEntities();

// Makes quantity objects of a registered id at one position, calling the id's handler once per
// object; the last call's result. An unknown id gets a warning line and makes nothing.
bool SpawnObjects(const std::wstring& id, int quantity, Float3 position);

HResult InitPhysics();
void StepPhysics(float dt, int maxSubSteps, float fixedStep);
void CreateStartingScene();
void AnimatePlatforms(double dt);
