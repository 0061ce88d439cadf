// Skeleton and animation sampling: the bone tree read from an FBX scene with its flat depth-first
// list, one clip per animation stack, the model's animation clock, and bone matrices asked of the
// scene's evaluator at the clock's time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/math.h"
#include "platform/fbx.h"

struct Bone {
    std::wstring name;           // the node's name, each byte widened
    int32_t index = -1;          // position in the flat list, set by IndexBones
    std::vector<Bone> children;  // in scene-graph child order
    Bone* parent = nullptr;      // none for a root bone; set by IndexBones
    FbxNode* node = nullptr;     // the scene node of this name, found by LoadAnimation
};

// Bones point into each other's lists: a skeleton is never copied.
struct Skeleton {
    std::vector<Bone> roots;
    std::vector<Bone*> flat;  // depth-first pre-order
    bool built = false;

    Skeleton() = default;
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;
    Skeleton(Skeleton&&) = default;
    Skeleton& operator=(Skeleton&&) = default;
};

struct AnimationClip {
    std::string name;    // the animation stack's name
    float duration = 0;  // seconds
};

struct Animator {
    Skeleton skeleton;
    FbxScene* scene = nullptr;  // evaluated every frame
    std::vector<AnimationClip> clips;
    int32_t currentClip = 0;
    double time = 0;  // seconds within the current clip
};

// Adds the bones at and below node: a node is a bone when a parent bone is given or when it is a
// skeleton node; everything below a skeleton node is a bone.
void CollectBones(Skeleton& skeleton, const FbxNode* node, Bone* parent);
// Numbers the bones of the list and below in depth-first pre-order into the flat list and sets
// their parents. False when the list is empty.
bool IndexBones(Skeleton& skeleton, std::vector<Bone>& bones, Bone* parent);
// Builds skeleton and clips from the scene. The rate only names the animation cache.
void LoadAnimation(Animator& animator, float samplingRate, FbxScene* scene);
// Moves the clock at twice real time, wrapping at the current clip's end. Without a valid
// current clip the clock stays where it is.
void AdvanceAnimation(Animator& animator, double frameTime);
// The bone's matrix of the current clip at the clock's time: global for a root bone, relative to
// its parent otherwise. The identity for a bone without a scene node, or without a valid clip.
Matrix EvaluateBoneMatrix(const Animator& animator, int32_t boneIndex);
// How many bone matrices EvaluateBoneMatrix has given since the program started: what the
// frames cost the evaluator (read by the tests).
uint64_t BoneMatricesEvaluated();
// The animation cache file name: scene name + "_" + the rate truncated + ".animcache".
std::wstring AnimationCacheName(const std::string& sceneName, float samplingRate);
// No cache format exists: always false, and no file is touched.
bool ProbeAnimationCache(const std::wstring& cacheName);
