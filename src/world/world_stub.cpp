// Placeholder world: the scene is empty until physics and entities are built.
#include "world/world.h"

#include "core/log.h"

std::vector<Entity*> g_entities;
Entity* g_controlledEntity = nullptr;

Matrix GetTransformMatrix(const Entity& entity) { return entity.transform; }
void ResetAllEntities() {}
HResult InitPhysics() { return 0; }
void StepPhysics(float, int, float) {}
void CreateStartingScene() {}
void AnimatePlatforms(double) {}

// PLACEHOLDER until the real world lands: the two built-in ids, "cube" as a bare entity (no body)
// and "test" as its log line, so the console's spawn command has something to call.
bool SpawnObjects(const std::wstring& id, int quantity, Float3 position) {
    if (id != L"cube" && id != L"test") {
        LogMessage(L"Unrecognized object id: '" + id + L"'\n", kConsoleWarning, false);
        return false;
    }
    for (int i = 0; i < quantity; ++i) {
        if (id == L"test") {
            LogMessage(L"callback test\n", kConsoleSuccess, false);
            continue;
        }
        auto* entity = new Entity;
        entity->bodyType = 4;
        entity->shapeKind = 1;
        entity->dimensions = {0.3f, 0.3f, 0.3f};
        entity->transform = MatrixTranslation(position.x, position.y, position.z);
        g_entities.push_back(entity);
    }
    return quantity > 0;
}
