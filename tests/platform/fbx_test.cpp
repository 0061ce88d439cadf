// The scene data of the FBX layer built by hand: a node tree that takes one root and parents of
// its own scene only, and the bone influences of a control point as the reader keeps them.
#include "platform/fbx.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Built by hand: a second root or a node of another scene is refused as a parent.
TEST(FbxSceneTest, AddNodeRefusesASecondRootAndAParentOfAnotherScene) {
    FbxManager* manager = FbxManagerCreate();
    FbxScene* scene = FbxSceneCreate(manager, "hand");
    FbxScene* other = FbxSceneCreate(manager, "other");
    FbxNode* root = FbxSceneAddNode(scene, nullptr, "Root", kFbxAttributeUnknown);
    EXPECT_EQ(FbxSceneAddNode(scene, nullptr, "Root2", kFbxAttributeUnknown), nullptr);
    FbxSceneAddNode(other, nullptr, "OtherRoot", kFbxAttributeUnknown);
    EXPECT_EQ(FbxSceneAddNode(other, root, "Stray", kFbxAttributeUnknown), nullptr);
    FbxManagerDestroy(manager);
}

// Influences of one control point as the reader keeps them: the four strongest, normalised, with
// weights that are no positive number left out.
TEST(FbxSkinInfluencesTest, KeepsTheFourStrongestNormalised) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, double>> added;
        std::vector<std::pair<int32_t, float>> kept;  // after normalising, strongest first
    };
    const Case cases[] = {
        {"OneBoneWeightOne", {{3, 1.0}}, {{3, 1.0f}}},
        {"WeightsNotSummingToOneAreScaled", {{0, 0.2}, {1, 0.6}}, {{1, 0.75f}, {0, 0.25f}}},
        {"SmallWeightsGrowToOne", {{2, 0.01}}, {{2, 1.0f}}},
        {"MoreThanFourKeepTheFourLargest",
         {{0, 0.1}, {1, 0.5}, {2, 0.05}, {3, 0.2}, {4, 0.4}, {5, 0.3}},
         {{1, 0.5f / 1.4f}, {4, 0.4f / 1.4f}, {5, 0.3f / 1.4f}, {3, 0.2f / 1.4f}}},
        {"EqualWeightsKeepTheEarlier",
         {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}},
         {{0, .25f}, {1, .25f}, {2, .25f}, {3, .25f}}},
        {"NaNNegativeZeroAndInfiniteAreNoInfluence",
         {{0, kNaN}, {1, -0.5}, {2, 0.0}, {3, kInfinity}, {4, 0.5}},
         {{4, 1.0f}}},
        {"NoClusterIsNoInfluence", {{-1, 0.5}, {2, 0.5}}, {{2, 1.0f}}},
        {"NothingLeftStaysEmpty", {{0, kNaN}, {1, -1}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FbxSkinInfluences point;
        for (const auto& [cluster, weight] : c.added) FbxSkinInfluencesAdd(point, cluster, weight);
        FbxSkinInfluencesNormalise(point);
        for (int32_t k = 0; k < kFbxMaxInfluences; ++k) {
            if (static_cast<size_t>(k) < c.kept.size()) {
                EXPECT_EQ(point.cluster[k], c.kept[k].first) << k;
                EXPECT_NEAR(point.weight[k], c.kept[k].second, 1e-6f) << k;
            } else {
                EXPECT_EQ(point.cluster[k], -1) << k;
                EXPECT_EQ(point.weight[k], 0.0f) << k;
            }
        }
    }
}

}  // namespace
