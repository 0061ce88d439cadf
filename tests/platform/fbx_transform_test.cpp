// Node transforms at a time: an imported scene's stacks with their names and spans, keys
// interpolated linearly and held before the first and after the last, the parent's transform
// added for the global one, rotations interpolated on the sphere, and rest transforms for
// whatever the current stack does not animate.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/fbx.h"
#include "platform/fbx_import_fixture.h"

namespace {

using FbxTransformTest = FbxImportFixture;

double RotationAboutZDegrees(const FbxAMatrix& m) {
    return std::atan2(m.m[0][1], m.m[0][0]) * 180.0 / std::numbers::pi;
}
TEST_F(FbxTransformTest, StacksHaveNamesSpansAndEvaluatedTransforms) {
    FixtureScene fixture;
    FixtureNode parent = FixtureNodeOf("Parent"), child = FixtureNodeOf("Child", "Parent", "LimbNode");
    parent.translation[1] = 10;
    child.translation[0] = 1, child.translation[1] = 2, child.translation[2] = 3;
    fixture.nodes = {parent, child};
    fixture.stacks = {
        {"Idle", 0, 1, {{"Parent", "T", 2, {0, 1}, {0, 1}}}},  // (a stack without curves is dropped)
        {"Walk", 0, 2, {{"Child", "T", 0, {0, 2}, {0, 10}}}},
    };
    FbxScene* scene = LoadFixture(fixture);
    ASSERT_NE(scene, nullptr) << Error();

    ASSERT_EQ(FbxSceneGetAnimStackCount(scene), 2);
    FbxAnimStack* walk = FbxSceneGetAnimStack(scene, 1);
    EXPECT_EQ(walk->name, "Walk");
    const FbxTakeInfo* take = FbxSceneGetTakeInfo(scene, "Walk");
    ASSERT_NE(take, nullptr);
    EXPECT_NEAR(FbxTimeGetSecondDouble(take->localTimeSpan.start), 0.0, 1e-9);
    EXPECT_NEAR(FbxTimeGetSecondDouble(take->localTimeSpan.stop), 2.0, 1e-6);
    EXPECT_EQ(FbxSceneGetTakeInfo(scene, "Run"), nullptr);

    const FbxNode* node = FbxSceneFindNodeByName(scene, "Child");
    FbxAnimEvaluator* evaluator = FbxSceneGetAnimationEvaluator(scene);
    struct Case {
        double time, x;
    };
    FbxSceneSetCurrentAnimationStack(scene, walk);
    for (const Case c : {Case{0.5, 2.5}, Case{1.0, 5.0}, Case{-1.0, 0.0}, Case{9.0, 10.0}}) {
        SCOPED_TRACE(c.time);
        const FbxAMatrix local =
            FbxAnimEvaluatorGetNodeLocalTransform(evaluator, node, FbxTimeSeconds(c.time));
        EXPECT_NEAR(FbxAMatrixGet(local, 3, 0), c.x, 1e-4);
        EXPECT_NEAR(FbxAMatrixGet(local, 3, 1), 2.0, 1e-6);  // unanimated axes keep their rest value
        const FbxAMatrix global =
            FbxAnimEvaluatorGetNodeGlobalTransform(evaluator, node, FbxTimeSeconds(c.time));
        EXPECT_NEAR(FbxAMatrixGet(global, 3, 1), 12.0, 1e-6);  // the parent's translation added
    }
    // Another stack without a channel for the node: the rest transform.
    FbxSceneSetCurrentAnimationStack(scene, FbxSceneGetAnimStack(scene, 0));
    const FbxAMatrix rest = FbxAnimEvaluatorGetNodeLocalTransform(evaluator, node, FbxTimeSeconds(1.0));
    EXPECT_NEAR(FbxAMatrixGet(rest, 3, 0), 1.0, 1e-6);
    EXPECT_NEAR(FbxAMatrixGet(rest, 3, 2), 3.0, 1e-6);
}

TEST_F(FbxTransformTest, RotationsAreInterpolatedOnTheSphereAndOtherPartsStayAtRest) {
    // Built by hand: a node at rest scaled by 2 and moved, animated only in rotation.
    FbxScene* scene = FbxSceneCreate(manager, "hand");
    FbxNode* root = FbxSceneAddNode(scene, nullptr, "Root", kFbxAttributeUnknown);
    FbxNode* bone = FbxSceneAddNode(scene, root, "Bone", kFbxAttributeSkeleton);
    FbxAMatrix rest;
    for (int i = 0; i < 3; ++i) rest.m[i][i] = 2;
    rest.m[3][0] = 4;
    FbxNodeSetRestTransform(bone, rest);
    scene->animStacks.push_back({"Turn", {{0}, {1}}, {}});
    FbxAnimChannel* channel = FbxAnimStackAddChannel(&scene->animStacks[0], bone->index);
    const double half = std::sqrt(0.5);
    channel->rotation = {{0, {0, 0, 0, 1}}, {1, {0, 0, half, half}}};  // 0 to 90 degrees about Z
    FbxSceneSetCurrentAnimationStack(scene, &scene->animStacks[0]);

    const FbxAMatrix quarter = FbxAnimEvaluatorGetNodeLocalTransform(FbxSceneGetAnimationEvaluator(scene),
                                                                     bone, FbxTimeSeconds(0.25));
    EXPECT_NEAR(RotationAboutZDegrees(quarter), 22.5, 0.01);  // a straight-line blend gives 21.6
    EXPECT_NEAR(std::hypot(quarter.m[0][0], quarter.m[0][1]), 2.0, 1e-9);
    EXPECT_NEAR(quarter.m[3][0], 4.0, 1e-12);
    // The root has no channel: its rest transform, the identity.
    const FbxAMatrix rootLocal = FbxAnimEvaluatorGetNodeLocalTransform(FbxSceneGetAnimationEvaluator(scene),
                                                                       root, FbxTimeSeconds(0.25));
    EXPECT_EQ(rootLocal.m[0][0], 1.0);
    EXPECT_EQ(rootLocal.m[3][0], 0.0);
}

}  // namespace
