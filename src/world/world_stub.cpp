// Placeholder world: the scene is empty until physics and entities are built.
#include "world/world.h"

std::vector<Entity*> g_entities;
Entity* g_controlledEntity = nullptr;

Matrix GetTransformMatrix(const Entity& entity) { return entity.transform; }
void ResetAllEntities() {}
HResult InitPhysics() { return 0; }
void StepPhysics(float, int, float) {}
void CreateStartingScene() {}
void AnimatePlatforms(double) {}
