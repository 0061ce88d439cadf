// Skeleton and animation: the bone tree and its flat order, clips and their durations, the
// animation clock, bone matrices from the evaluator and the cache name rule.
#include "model/animation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "model/model_fixture.h"

namespace {

// Root -> A (skeleton) -> A1 (plain), A2; Root -> Body (mesh) -> B (skeleton); Root -> Prop.
struct TwoRootScene {
    // The members are initialised in the order they are declared, and each one uses those above
    // it, so manager, scene and parent nodes must stay ahead of their children.
    FbxManager* manager = FbxManagerCreate();
    FbxScene* scene = FbxSceneCreate(manager, "two_roots");
    FbxNode* root = FbxSceneAddNode(scene, nullptr, "Root", kFbxAttributeUnknown);
    FbxNode* a = FbxSceneAddNode(scene, root, "A", kFbxAttributeSkeleton);
    FbxNode* a1 = FbxSceneAddNode(scene, a, "A1", kFbxAttributeUnknown);
    // A mesh node, yet it counts as a bone because it lies below the skeleton node A.
    FbxNode* a2 = FbxSceneAddNode(scene, a, "A2", kFbxAttributeMesh);
    FbxNode* body = FbxSceneAddNode(scene, root, "Body", kFbxAttributeMesh);
    FbxNode* b = FbxSceneAddNode(scene, body, "B", kFbxAttributeSkeleton);
    FbxNode* prop = FbxSceneAddNode(scene, root, "Prop", kFbxAttributeUnknown);

    // Frees the manager alone, since an FBX manager owns the objects created with it. The node
    // pointers are dead after this.
    ~TwoRootScene() { FbxManagerDestroy(manager); }

    FbxAnimStack& AddStack(const std::string& name, double start, double stop, bool withTake = true) {
        scene->animStacks.push_back({name, {{start}, {stop}}, {}});
        // The take carries the same name and span as the stack. Without it the clip's length comes
        // from the scene's default timeline, not from the stack's own span.
        if (withTake) scene->takeInfos.push_back({name, {{start}, {stop}}});
        return scene->animStacks.back();
    }
};

FbxAMatrix Translation(double x, double y, double z) {
    FbxAMatrix m;
    // The offset sits in the fourth row, the layout for row vectors, and the tests read bone
    // positions from the same row.
    m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
    return m;
}

TEST(SkeletonTest, BonesAreFoundAnywhereAndNumberedDepthFirst) {
    TwoRootScene fixture;
    fixture.AddStack("Walk", 0, 1);
    Animator animator;
    LoadAnimation(animator, 10.0f, fixture.scene);

    const Skeleton& skeleton = animator.skeleton;
    ASSERT_TRUE(skeleton.built);
    // A and B each start a tree. B has a parent node, but Body is not a bone, so B's parent is
    // null below. Numbering finishes A's tree before B's, which gives A 0, A1 1, A2 2 and B 3.
    ASSERT_EQ(skeleton.roots.size(), 2u);
    ASSERT_EQ(skeleton.flat.size(), 4u);
    const wchar_t* names[4] = {L"A", L"A1", L"A2", L"B"};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(skeleton.flat[i]->name, names[i]);
        EXPECT_EQ(skeleton.flat[i]->index, i);
    }
    EXPECT_EQ(skeleton.flat[0]->parent, nullptr);
    EXPECT_EQ(skeleton.flat[1]->parent, skeleton.flat[0]);
    EXPECT_EQ(skeleton.flat[2]->parent, skeleton.flat[0]);
    EXPECT_EQ(skeleton.flat[3]->parent, nullptr);
    EXPECT_EQ(skeleton.flat[3]->node, fixture.b);  // under a mesh node, still found
    EXPECT_EQ(skeleton.flat[1]->node, fixture.a1);
    // The animator keeps the pointer to the scene, so the scene has to outlive its use; here the
    // fixture is declared first and destroyed last.
    EXPECT_EQ(animator.scene, fixture.scene);
}

TEST(SkeletonTest, ASceneWithoutSkeletonGetsNoClips) {
    FbxManager* manager = FbxManagerCreate();
    FbxScene* scene = FbxSceneCreate(manager, "plain");
    FbxNode* root = FbxSceneAddNode(scene, nullptr, "Root", kFbxAttributeUnknown);
    FbxSceneAddNode(scene, root, "Mesh", kFbxAttributeMesh);
    // The scene does have a stack, so the empty clip list below can only come from the lack of a
    // skeleton.
    scene->animStacks.push_back({"Walk", {{0}, {1}}, {}});
    Animator animator;
    LoadAnimation(animator, 10.0f, scene);
    EXPECT_FALSE(animator.skeleton.built);
    EXPECT_TRUE(animator.clips.empty());
    EXPECT_EQ(animator.scene, nullptr);

    // No clips: the clock stays and bones are the identity.
    animator.time = 0.5;
    AdvanceAnimation(animator, 0.1);
    EXPECT_EQ(animator.time, 0.5);
    // The translation row of an identity matrix starts with zero.
    EXPECT_EQ(EvaluateBoneMatrix(animator, 0).m[3][0], 0.0f);
    FbxManagerDestroy(manager);
}

TEST(SkeletonTest, NamesBeyondSevenBitsAreWidenedByteByByteAndFoundAgain) {
    FbxManager* manager = FbxManagerCreate();
    FbxScene* scene = FbxSceneCreate(manager, "names");
    FbxNode* root = FbxSceneAddNode(scene, nullptr, "Root", kFbxAttributeUnknown);
    // The literal is split after \xB6 because a hex escape takes in as many hex digits as follow,
    // and the c of "chel" is one.
    FbxNode* bone = FbxSceneAddNode(scene, root,
                                    "Kn\xC3\xB6"
                                    "chel",
                                    kFbxAttributeSkeleton);
    Animator animator;
    LoadAnimation(animator, 10.0f, scene);
    ASSERT_EQ(animator.skeleton.flat.size(), 1u);
    // The two UTF-8 bytes of the one letter become two wide characters, so the name has eight
    // characters, not seven. Decoding it as UTF-8 would change the name.
    EXPECT_EQ(animator.skeleton.flat[0]->name, std::wstring(L"Kn\u00C3\u00B6chel"));
    EXPECT_EQ(animator.skeleton.flat[0]->node, bone);
    FbxManagerDestroy(manager);
}

TEST(AnimationClipTest, ClipsTakeStackNamesAndDurationsFromTheirSpans) {
    TwoRootScene fixture;
    fixture.AddStack("Walk", 0.5, 2.5);
    fixture.AddStack("Still", 1, 1);  // a stop not after its start
    fixture.AddStack("Backwards", 2, 1);
    fixture.AddStack("Untaken", 0, 9, false);  // no take: the default timeline
    // Has to be set before the load, which works out the durations.
    fixture.scene->globalSettings.timelineDefaultTimeSpan = {{0}, {3}};
    Animator animator;
    LoadAnimation(animator, 10.0f, fixture.scene);
    ASSERT_EQ(animator.clips.size(), 4u);
    // Walk is 2.5 - 0.5 = 2 seconds. Still and Backwards have no positive span and fall back to 1
    // second, so no clip here gets a zero or negative length. Untaken gets the timeline's 3
    // seconds and not the 9 of its own stack.
    const std::pair<const char*, float> expected[4] = {
        {"Walk", 2.0f}, {"Still", 1.0f}, {"Backwards", 1.0f}, {"Untaken", 3.0f}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(animator.clips[i].name, expected[i].first);
        EXPECT_FLOAT_EQ(animator.clips[i].duration, expected[i].second);
    }
}

TEST(AnimationClockTest, AdvancesAtTwiceRealTimeAndWraps) {
    struct Case {
        const char* label;
        float duration;
        double time, dt, expected;
    };
    // The clock moves by twice dt and is then brought into the clip. The first row gives 1.9 + 0.2
    // = 2.1, less 2.0, so 0.1; the second gives 3.0, three whole clips, so 0. The fourth gives 0.2
    // - 2.0 = -1.8, which is held at 0 and not wrapped from the end.
    const Case cases[] = {
        {"wraps once", 2.0f, 1.9, 0.1, 0.1},
        {"lands on a whole number of clips", 1.0f, 0.0, 1.5, 0.0},
        {"no wrap", 2.0f, 0.5, 0.25, 1.0},
        {"backwards stops at zero", 1.0f, 0.2, -1.0, 0.0},
        {"an endless frame restarts the clip", 1.0f, 0.3, INFINITY, 0.0},
        {"a frame that is no number restarts the clip", 1.0f, 0.3, NAN, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Animator animator;
        animator.clips = {{"Clip", c.duration}};
        animator.time = c.time;
        AdvanceAnimation(animator, c.dt);
        // Sums such as 1.9 + 0.2 are not exact in binary, hence the tolerance.
        EXPECT_NEAR(animator.time, c.expected, 1e-9);
    }
    // Huge steps and tiny clips finish at once, inside the clip.
    Animator tiny;
    tiny.clips = {{"Blink", 1e-30f}};
    tiny.time = 0;
    // The step is some 2e39 clip lengths, so wrapping by repeated subtraction would never end; the
    // remainder has to come from a single operation.
    AdvanceAnimation(tiny, 1e9);
    EXPECT_GE(tiny.time, 0.0);
    EXPECT_LT(tiny.time, 1e-30);
    Animator far;
    far.clips = {{"Walk", 1.0f}};
    AdvanceAnimation(far, 1e300);
    EXPECT_GE(far.time, 0.0);
    EXPECT_LT(far.time, 1.0);
    // A clip index that names no clip leaves the clock alone.
    far.currentClip = 3;
    far.time = 0.25;
    AdvanceAnimation(far, 0.1);
    EXPECT_EQ(far.time, 0.25);
}

TEST(BoneMatrixTest, RootBonesAreGlobalOthersRelativeToTheirParent) {
    TwoRootScene fixture;
    // Root is not a bone, but its height of 100 still has to show in the global matrix of A.
    FbxNodeSetRestTransform(fixture.root, Translation(0, 100, 0));
    FbxNodeSetRestTransform(fixture.a1, Translation(0, 0, 7));
    FbxAnimStack& idle = fixture.AddStack("Idle", 0, 1);
    FbxAnimStack& walk = fixture.AddStack("Walk", 0, 2);
    // Only Walk moves A, from x 0 at time 0 to x 10 at time 2, so halfway at time 1 it stands at
    // 5.
    FbxAnimStackAddChannel(&walk, fixture.a->index)->translation = {{0, {0, 0, 0}}, {2, {10, 0, 0}}};
    (void)idle;
    Animator animator;
    LoadAnimation(animator, 10.0f, fixture.scene);
    ASSERT_EQ(animator.clips.size(), 2u);

    animator.currentClip = 1;
    animator.time = 1.0;
    const Matrix a = EvaluateBoneMatrix(animator, 0);  // a root bone: its global matrix
    EXPECT_NEAR(a.m[3][0], 5.0f, 1e-5f);
    EXPECT_NEAR(a.m[3][1], 100.0f, 1e-5f);
    const Matrix a1 = EvaluateBoneMatrix(animator, 1);  // relative to A
    // A1 is also 100 up in the scene, but relative to A that height cancels out and only its own 7
    // along z is left.
    EXPECT_NEAR(a1.m[3][1], 0.0f, 1e-5f);
    EXPECT_NEAR(a1.m[3][2], 7.0f, 1e-5f);

    animator.currentClip = 0;  // the other stack does not move A
    EXPECT_NEAR(EvaluateBoneMatrix(animator, 0).m[3][0], 0.0f, 1e-5f);

    // A bone whose node has gone, an index beyond the list, a clip that does not exist: identity.
    animator.skeleton.flat[3]->node = nullptr;
    for (int32_t bone : {3, 4, -1}) EXPECT_EQ(EvaluateBoneMatrix(animator, bone).m[3][1], 0.0f);
    // One past the last of the two clips; A would otherwise show y 100 again.
    animator.currentClip = 2;
    EXPECT_EQ(EvaluateBoneMatrix(animator, 0).m[3][1], 0.0f);
}

TEST(AnimationCacheTest, NameUsesTheTruncatedRateAndNoCacheIsEverFound) {
    EXPECT_EQ(AnimationCacheName("chibi_wolf_anim", 10.0f), L"chibi_wolf_anim_10.animcache");
    // 10.9 is cut to 10 and not rounded to 11, so rates with the same whole part share a name.
    EXPECT_EQ(AnimationCacheName("chibi_wolf_anim", 10.9f), L"chibi_wolf_anim_10.animcache");
    // Converting NaN to an integer is undefined in C++, so the 0 needs a check ahead of the
    // conversion.
    EXPECT_EQ(AnimationCacheName("wolf", NAN), L"wolf_0.animcache");

    // Even with a file of that name in the Models folder.
    ModelsFolder models;
    // The name is the one that model "wolf" at rate 10 would get, so the probe's false answer is
    // not due to a name that does not match.
    models.Write("wolf_10.animcache", "cached");
    EXPECT_FALSE(ProbeAnimationCache(L"wolf_10.animcache"));
}

}  // namespace
