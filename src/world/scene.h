// The starting scene: the ten bodies of the test world, built in code, and the animation of its
// three moving platforms.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/math.h"
#include "world/entity.h"

// One body of the scene as it is created: every one starts unrotated at its position.
struct SceneBody {
    bool dynamic;  // CreateDynamicEntity; otherwise CreateStaticEntity with zero inertia
    int32_t bodyType;
    int32_t shapeKind;
    Float3 dimensions;
    float mass;
    Float3 position;
};

constexpr size_t kSceneBodyCount = 10;
// Index 0 the ground and 1 the character (made by InitPhysics), 2 the wall, 3 to 5 the moving
// platforms, 6 to 9 the falling boxes.
extern const SceneBody kSceneBodies[kSceneBodyCount];
constexpr size_t kSpinningPlatform = 3, kSlidingPlatform = 4, kBobbingPlatform = 5;

extern double g_platformTime;  // platform phase in radians, wrapped to 0 at 2 pi

Entity* CreateSceneBody(const SceneBody& row);
// Adds the bodies after the ground and the character, in order.
void CreateStartingScene();
// Turns, slides and bobs the platforms by the frame time; time advances only while playing.
void AnimatePlatforms(double frameTime);
