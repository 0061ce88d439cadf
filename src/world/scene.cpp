// The starting scene. The world has no level files: its bodies come from the table below, the
// first two made by InitPhysics and the rest by CreateStartingScene.
#include "world/scene.h"

#include <cmath>

#include "core/run_state.h"
#include "core/trace.h"
#include "world/physics.h"

const SceneBody kSceneBodies[kSceneBodyCount] = {
    {false, kBodyStatic, kShapePlane, {0, 1, 0}, 0, {0, -1, 0}},  // ground, surface at y = 0
    {true, kBodyCharacter, kShapeCylinder, {0.1f, 0.3f, 0.1f}, 100, {1.0f, 0.3f, -1.0f}},
    {false, kBodyStaticCcd, kShapeBox, {0.3f, 2.0f, 5.0f}, 0, {-3, 1, -1}},  // wall
    {false, kBodyKinematic, kShapeBox, {0.45f, 0.15f, 0.45f}, 0, {0, 0.5f, 0}},
    {false, kBodyKinematic, kShapeBox, {0.45f, 0.15f, 0.45f}, 0, {3, 1, 0}},
    {false, kBodyKinematic, kShapeBox, {0.45f, 0.15f, 0.45f}, 0, {3, 2, 2}},
    {true, kBodyDynamic, kShapeBox, {0.3f, 0.3f, 0.3f}, 10, {0, 6, 0}},
    {true, kBodyDynamic, kShapeBox, {0.3f, 0.3f, 0.3f}, 10, {0, 40, 0}},
    {true, kBodyDynamic, kShapeBox, {0.3f, 0.3f, 0.3f}, 10, {0, 80, 0}},
    {true, kBodyDynamic, kShapeBox, {0.3f, 0.3f, 0.3f}, 10, {3, 4, 2}},
};

double g_platformTime = 0;

namespace {

constexpr double kPiDouble = 3.14159265358979323846;

// Row-vector matrix of a turn about y by angle, placed at p.
Matrix TurnAboutY(float angle, Float3 p) {
    const float c = std::cos(angle), s = std::sin(angle);
    Matrix m = MatrixTranslation(p.x, p.y, p.z);
    m.m[0][0] = c;
    m.m[0][2] = -s;
    m.m[2][0] = s;
    m.m[2][2] = c;
    return m;
}

}  // namespace

// One row of the table in g_dynamicsWorld: identity basis at the row's position.
Entity* CreateSceneBody(const SceneBody& row) {
    btTransform start;
    start.setIdentity();
    start.setOrigin(btVector3(row.position.x, row.position.y, row.position.z));
    auto* motionState = new btDefaultMotionState(start);
    if (row.dynamic) {
        return CreateDynamicEntity(g_dynamicsWorld, motionState, row.bodyType, row.shapeKind, row.dimensions,
                                   row.mass);
    }
    return CreateStaticEntity(g_dynamicsWorld, motionState, btVector3(0, 0, 0), row.bodyType, row.shapeKind,
                              row.dimensions, row.mass);
}

// Rows 2 to 9, in order. The player's model and the camera are the application's to add.
void CreateStartingScene() {
    for (size_t i = 2; i < kSceneBodyCount; ++i) AddEntity(CreateSceneBody(kSceneBodies[i]));
}

// A quarter turn a second; past 2 pi the phase starts again at 0 (the excess is dropped).
// WARNING: the platforms are found by their index, so a shorter list is left alone.
void AnimatePlatforms(double frameTime) {
    TraceSpan span("platforms");
    if (g_entities.size() <= kBobbingPlatform) return;
    if (g_gameState == kGameStatePlaying) g_platformTime += frameTime * (kPiDouble / 2);
    if (g_platformTime >= 2 * kPiDouble) g_platformTime = 0;
    const auto t = static_cast<float>(g_platformTime);
    SetTransformMatrix(*g_entities[kSpinningPlatform], TurnAboutY(t, {0, 0.5f, 0}));
    SetTransformMatrix(*g_entities[kSlidingPlatform], MatrixTranslation(3, 1, std::sin(t)));
    SetTransformMatrix(*g_entities[kBobbingPlatform], MatrixTranslation(3, 1 - 0.5f * std::sin(t), 2));
}
