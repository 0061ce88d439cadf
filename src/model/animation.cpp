// Skeleton and animation sampling. Poses are not precomputed: every bone matrix is asked of the
// FBX scene's evaluator at the clock's time, with the current clip's stack made current first.
#include "model/animation.h"

#include <cmath>

#include "core/log.h"
#include "platform/system.h"

namespace {

// Every byte becomes one wide character.
std::wstring WidenBytes(const std::string& text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (char c : text) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return wide;
}

// The inverse of WidenBytes, so a bone finds its node again whatever bytes its name holds.
std::string NarrowBytes(const std::wstring& text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (wchar_t c : text) narrow += static_cast<char>(static_cast<unsigned char>(c));
    return narrow;
}

// The walk of CollectBones; the scene bounds its depth, the count here only guards hand-made trees.
void CollectBonesAt(Skeleton& skeleton, const FbxNode* node, Bone* parent, int32_t depth) {
    if (node == nullptr || depth > kFbxMaxNodeDepth) return;
    const FbxNodeAttribute* attribute = FbxNodeGetNodeAttribute(node);
    const bool isBone =
        parent != nullptr ||
        (attribute != nullptr && FbxNodeAttributeGetAttributeType(attribute) == kFbxAttributeSkeleton);
    Bone* childParent = nullptr;
    if (isBone) {
        Bone bone;
        bone.name = WidenBytes(FbxNodeGetName(node));
        std::vector<Bone>& siblings = parent != nullptr ? parent->children : skeleton.roots;
        siblings.push_back(std::move(bone));
        // Safe to hold: this list only grows again after this bone's subtree is done.
        childParent = &siblings.back();
    }
    for (int32_t i = 0; i < FbxNodeGetChildCount(node); ++i) {
        CollectBonesAt(skeleton, FbxNodeGetChild(node, i), childParent, depth + 1);
    }
}

Matrix ToMatrix(const FbxAMatrix& source) {
    Matrix result;
    for (int32_t r = 0; r < 4; ++r) {
        for (int32_t c = 0; c < 4; ++c) result.m[r][c] = static_cast<float>(FbxAMatrixGet(source, r, c));
    }
    return result;
}

bool HasClip(const Animator& animator) {
    return animator.currentClip >= 0 && static_cast<size_t>(animator.currentClip) < animator.clips.size();
}

}  // namespace

void CollectBones(Skeleton& skeleton, const FbxNode* node, Bone* parent) {
    CollectBonesAt(skeleton, node, parent, 0);
}

bool IndexBones(Skeleton& skeleton, std::vector<Bone>& bones, Bone* parent) {
    if (bones.empty()) return false;
    for (Bone& bone : bones) {
        bone.parent = parent;
        skeleton.flat.push_back(&bone);
        bone.index = static_cast<int32_t>(skeleton.flat.size()) - 1;
        IndexBones(skeleton, bone.children, &bone);
    }
    return true;
}

void LoadAnimation(Animator& animator, float samplingRate, FbxScene* scene) {
    if (scene == nullptr) return;
    Skeleton& skeleton = animator.skeleton;
    if (!skeleton.built) {
        CollectBones(skeleton, FbxSceneGetRootNode(scene), nullptr);
        skeleton.built = IndexBones(skeleton, skeleton.roots, nullptr);
        if (!skeleton.built) return;  // no skeleton: no clips either
    }
    animator.scene = scene;
    const std::wstring cacheName = AnimationCacheName(FbxSceneGetName(scene), samplingRate);
    if (ProbeAnimationCache(cacheName)) return;

    const int32_t stackCount = FbxSceneGetAnimStackCount(scene);
    animator.clips.assign(static_cast<size_t>(stackCount), AnimationClip{});
    for (int32_t i = 0; i < stackCount; ++i) {
        FbxAnimStack* stack = FbxSceneGetAnimStack(scene, i);
        FbxSceneSetCurrentAnimationStack(scene, stack);
        AnimationClip& clip = animator.clips[static_cast<size_t>(i)];
        clip.name = stack->name;
        const FbxTakeInfo* take = FbxSceneGetTakeInfo(scene, clip.name);
        const FbxTimeSpan span =
            take != nullptr ? take->localTimeSpan
                            : FbxGlobalSettingsGetTimelineDefaultTimeSpan(FbxSceneGetGlobalSettings(scene));
        const float start = static_cast<float>(FbxTimeGetSecondDouble(span.start));
        const float stop = static_cast<float>(FbxTimeGetSecondDouble(span.stop));
        clip.duration = stop > start ? stop - start : 1.0f;
    }
    // The node of a bone does not depend on the stack: looked up once, not once per stack.
    for (Bone* bone : skeleton.flat) bone->node = FbxSceneFindNodeByName(scene, NarrowBytes(bone->name));
    ProbeAnimationCache(cacheName);
}

void AdvanceAnimation(Animator& animator, double frameTime) {
    if (!HasClip(animator)) return;  // nothing to play: the clock stays
    const double duration = animator.clips[static_cast<size_t>(animator.currentClip)].duration;
    animator.time += 2.0 * frameTime;
    if (!std::isfinite(animator.time) || !(duration > 0)) {
        animator.time = 0;
    } else if (animator.time >= duration) {
        // The remainder of subtracting the duration as often as it fits, in one exact step: a
        // long frame or a very short clip must not turn into millions of subtractions.
        animator.time = std::fmod(animator.time, duration);
    }
    if (animator.time < 0) animator.time = 0;
}

namespace {
uint64_t g_bonesEvaluated = 0;
}  // namespace

uint64_t BoneMatricesEvaluated() {
    return g_bonesEvaluated;
}

Matrix EvaluateBoneMatrix(const Animator& animator, int32_t boneIndex) {
    ++g_bonesEvaluated;
    const std::vector<Bone*>& flat = animator.skeleton.flat;
    if (boneIndex < 0 || static_cast<size_t>(boneIndex) >= flat.size() || animator.scene == nullptr ||
        !HasClip(animator)) {
        return MatrixIdentity();
    }
    const Bone* bone = flat[static_cast<size_t>(boneIndex)];
    if (bone->node == nullptr) return MatrixIdentity();
    FbxScene* scene = animator.scene;
    // Made current once for a frame's bones rather than searched for each of them.
    FbxAnimStack* stack = FbxSceneGetAnimStack(scene, animator.currentClip);
    if (FbxSceneGetCurrentAnimationStack(scene) != stack) FbxSceneSetCurrentAnimationStack(scene, stack);
    const FbxTime t = FbxTimeSeconds(animator.time);
    const FbxAnimEvaluator* evaluator = FbxSceneGetAnimationEvaluator(scene);
    return ToMatrix(bone->parent == nullptr
                        ? FbxAnimEvaluatorGetNodeGlobalTransform(evaluator, bone->node, t)
                        : FbxAnimEvaluatorGetNodeLocalTransform(evaluator, bone->node, t));
}

std::wstring AnimationCacheName(const std::string& sceneName, float samplingRate) {
    // Truncated toward zero; a rate that is no number or beyond 32 bits counts as 0.
    const double rate = std::trunc(static_cast<double>(samplingRate));
    const int64_t digits =
        std::isfinite(rate) && std::fabs(rate) < 2147483648.0 ? static_cast<int64_t>(rate) : 0;
    return Utf8ToWide(sceneName) + L"_" + std::to_wstring(digits) + L".animcache";
}

bool ProbeAnimationCache(const std::wstring& cacheName) {
    const std::wstring path = MakeModulePath(L"/Models/", cacheName);  // where a cache would live
    (void)path;
    return false;
}
