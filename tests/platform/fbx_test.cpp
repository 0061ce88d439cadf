// The FBX layer: what the importer refuses and why, the node tree and attributes it builds,
// meshes over shared control points, animation stacks and the transform evaluator.
#include "platform/fbx.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "platform/fbx_fixture.h"

namespace {

// One manager per test, so scenes never outlive it.
struct FbxLayerTest : ::testing::Test {
    FbxManager* manager = FbxManagerCreate();
    FbxImporter* importer = nullptr;
    FixtureDir dir;

    void SetUp() override {
        FbxManagerSetIOSettings(manager, FbxIOSettingsCreate(manager, "IOSRoot"));
        importer = FbxImporterCreate(manager, "");
    }
    void TearDown() override { FbxManagerDestroy(manager); }

    // Reads a file into a new scene; null (with the reason in the importer) when it fails.
    FbxScene* Load(const std::string& path) {
        if (!FbxImporterInitialize(importer, path, -1, FbxManagerGetIOSettings(manager))) return nullptr;
        FbxScene* scene = FbxSceneCreate(manager, "test");
        return FbxImporterImport(importer, scene) ? scene : nullptr;
    }
    FbxScene* LoadFixture(const FixtureScene& fixture) {
        return Load(dir.Write("fixture.fbx", WriteFixtureFbx(fixture)));
    }
};

double RotationAboutZDegrees(const FbxAMatrix& m) {
    return std::atan2(m.m[0][1], m.m[0][0]) * 180.0 / std::numbers::pi;
}

TEST_F(FbxLayerTest, InitializeRefusesWhatItCannotReadWithTheReason) {
    const std::string directory = dir.path.string();
    struct Case {
        const char* label;
        std::string path;
        std::string reason;  // part of the error text
    };
    const Case cases[] = {
        {"missing file", (dir.path / "absent.fbx").string(), "Unable to open file"},
        {"empty path", "", "Unable to open file"},
        {"folder", directory, "Not a regular file"},
        {"text, not FBX", dir.Write("text.fbx", "hello world\n"), "FBX"},
        {"OBJ that Assimp could read", dir.Write("tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"),
         "No suitable reader"},
        {"empty file", dir.Write("empty.fbx", ""), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(FbxImporterInitialize(importer, c.path, -1, FbxManagerGetIOSettings(manager)));
        EXPECT_NE(FbxImporterGetErrorString(importer), "");
        EXPECT_NE(FbxImporterGetErrorString(importer).find(c.reason), std::string::npos)
            << FbxImporterGetErrorString(importer);
        FbxScene* scene = FbxSceneCreate(manager, "empty");
        EXPECT_FALSE(FbxImporterImport(importer, scene));  // nothing waits after a failure
        EXPECT_EQ(FbxSceneGetRootNode(scene), nullptr);
    }
}

TEST_F(FbxLayerTest, NodeTreeKeepsNamesChildOrderAndAttributes) {
    FixtureScene fixture;
    fixture.version = 7500;
    FixtureNode group = FixtureNodeOf("Group"), limb = FixtureNodeOf("Hip", "Group", "LimbNode"),
                loose = FixtureNodeOf("Loose", "", "LimbNode");
    fixture.nodes = {group, FixtureQuadNode("Quad"), limb, loose};
    fixture.nodes[1].parent = "Group";
    fixture.stacks = {{"Walk", 0, 1, {{"Hip", "T", 0, {0, 1}, {0, 1}}}}};
    FbxScene* scene = LoadFixture(fixture);
    ASSERT_NE(scene, nullptr) << FbxImporterGetErrorString(importer);

    int32_t major = -1, minor = -1, revision = -1;
    FbxImporterGetFileVersion(importer, &major, &minor, &revision);
    EXPECT_EQ(major, 7);
    EXPECT_EQ(minor, 5);
    EXPECT_EQ(revision, 0);

    FbxNode* root = FbxSceneGetRootNode(scene);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(FbxNodeGetChildCount(root), 2);
    FbxNode* groupNode = FbxNodeGetChild(root, 0);
    EXPECT_EQ(FbxNodeGetName(groupNode), "Group");
    EXPECT_EQ(FbxNodeGetNodeAttribute(groupNode), nullptr);  // a plain null node
    ASSERT_EQ(FbxNodeGetChildCount(groupNode), 2);
    EXPECT_EQ(FbxNodeAttributeGetAttributeType(FbxNodeGetNodeAttribute(FbxNodeGetChild(groupNode, 0))),
              kFbxAttributeMesh);
    EXPECT_NE(FbxNodeAttributeGetMesh(FbxNodeGetNodeAttribute(FbxNodeGetChild(groupNode, 0))), nullptr);
    // An animated node counts as a skeleton node; a limb nothing uses or animates has no attribute.
    EXPECT_EQ(FbxNodeAttributeGetAttributeType(FbxNodeGetNodeAttribute(FbxNodeGetChild(groupNode, 1))),
              kFbxAttributeSkeleton);
    EXPECT_EQ(FbxNodeGetName(FbxNodeGetChild(root, 1)), "Loose");
    EXPECT_EQ(FbxNodeGetNodeAttribute(FbxNodeGetChild(root, 1)), nullptr);
    EXPECT_EQ(FbxNodeGetChild(root, 2), nullptr);

    EXPECT_EQ(FbxSceneFindNodeByName(scene, "Hip"), FbxNodeGetChild(groupNode, 1));
    EXPECT_EQ(FbxSceneFindNodeByName(scene, "Nobody"), nullptr);
}

TEST_F(FbxLayerTest, CornersSharingAPositionBecomeOneControlPoint) {
    FixtureScene fixture;
    fixture.nodes = {FixtureQuadNode("Quad")};
    fixture.nodes[0].mesh.cornerUvs = {0.25, 0.75, 1, 0, 0, 1, 0, 1, 1, 0, 0.5, 0.5};
    FbxScene* scene = LoadFixture(fixture);
    ASSERT_NE(scene, nullptr) << FbxImporterGetErrorString(importer);
    const FbxMesh* mesh =
        FbxNodeAttributeGetMesh(FbxNodeGetNodeAttribute(FbxNodeGetChild(FbxSceneGetRootNode(scene), 0)));
    ASSERT_NE(mesh, nullptr);

    // Six corners over four positions, numbered as they first appear; corner order kept.
    ASSERT_EQ(FbxMeshGetControlPointsCount(mesh), 4);
    ASSERT_EQ(FbxMeshGetPolygonCount(mesh), 2);
    EXPECT_EQ(FbxMeshGetPolygonVertexCount(mesh), 6);
    const int32_t expected[2][3] = {{0, 1, 2}, {2, 1, 3}};
    for (int32_t p = 0; p < 2; ++p) {
        ASSERT_EQ(FbxMeshGetPolygonSize(mesh, p), 3);
        for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(FbxMeshGetPolygonVertex(mesh, p, c), expected[p][c]);
    }
    EXPECT_EQ(FbxMeshGetControlPointAt(mesh, 3).x, 1.0);
    EXPECT_EQ(FbxMeshGetControlPointAt(mesh, 3).y, 1.0);
    EXPECT_EQ(FbxMeshGetPolygonVertex(mesh, 2, 0), -1);
    EXPECT_EQ(FbxMeshGetPolygonVertex(mesh, 0, 3), -1);

    const FbxLayerElementNormal* normals = FbxMeshGetElementNormal(mesh, 0);
    ASSERT_NE(normals, nullptr);
    EXPECT_EQ(normals->mappingMode, kFbxMappingByControlPoint);
    ASSERT_EQ(normals->directArray.size(), 4u);
    EXPECT_EQ(normals->directArray[3].z, 1.0);

    // UVs stay per corner: the two corners on control point 2 keep their own values.
    const FbxLayerElementUV* uvs = FbxMeshGetElementUV(mesh, 0);
    ASSERT_NE(uvs, nullptr);
    EXPECT_EQ(uvs->mappingMode, kFbxMappingByPolygonVertex);
    EXPECT_EQ(uvs->referenceMode, kFbxReferenceIndexToDirect);
    auto uvAt = [&](int32_t p, int32_t c) {
        const int32_t index = FbxMeshGetTextureUVIndex(mesh, p, c);
        EXPECT_GE(index, 0);
        return index >= 0 && static_cast<size_t>(index) < uvs->directArray.size() ? uvs->directArray[index]
                                                                                  : FbxVector2{-1, -1};
    };
    EXPECT_FLOAT_EQ(static_cast<float>(uvAt(0, 0).x), 0.25f);
    EXPECT_FLOAT_EQ(static_cast<float>(uvAt(0, 0).y), 0.75f);
    EXPECT_FLOAT_EQ(static_cast<float>(uvAt(1, 2).x), 0.5f);
    EXPECT_EQ(uvAt(0, 2).x, uvAt(1, 0).x);  // equal values share one entry
    EXPECT_EQ(FbxMeshGetTextureUVIndex(mesh, 1, 3), -1);
    EXPECT_EQ(FbxMeshGetElementUV(mesh, 1), nullptr);
}

TEST_F(FbxLayerTest, OneImporterReadsManyFilesInTurn) {
    FixtureScene first, second;
    first.nodes = {FixtureQuadNode("First")};
    second.version = 7300;
    second.nodes = {FixtureNodeOf("Second")};
    FbxScene* a = Load(dir.Write("a.fbx", WriteFixtureFbx(first)));
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(FbxImporterInitialize(importer, (dir.path / "absent.fbx").string(), -1, nullptr));
    FbxScene* b = Load(dir.Write("b.fbx", WriteFixtureFbx(second)));
    ASSERT_NE(b, nullptr);
    int32_t major = 0, minor = 0, revision = 0;
    FbxImporterGetFileVersion(importer, &major, &minor, &revision);
    EXPECT_EQ(minor, 3);
    EXPECT_EQ(FbxNodeGetName(FbxNodeGetChild(FbxSceneGetRootNode(a), 0)), "First");
    EXPECT_EQ(FbxNodeGetName(FbxNodeGetChild(FbxSceneGetRootNode(b), 0)), "Second");
    EXPECT_FALSE(FbxImporterImport(importer, FbxSceneCreate(manager, "again")));  // handed over once
}

TEST_F(FbxLayerTest, StacksHaveNamesSpansAndEvaluatedTransforms) {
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
    ASSERT_NE(scene, nullptr) << FbxImporterGetErrorString(importer);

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

TEST_F(FbxLayerTest, RotationsAreInterpolatedOnTheSphereAndOtherPartsStayAtRest) {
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

TEST_F(FbxLayerTest, NodeTreesBeyondTheLimitsAreRefused) {
    // A chain deeper than the limit in a file: refused with the reason, no crash.
    FixtureScene deep;
    for (int i = 0; i <= kFbxMaxNodeDepth; ++i) {
        deep.nodes.push_back(
            FixtureNodeOf("N" + std::to_string(i), i == 0 ? "" : "N" + std::to_string(i - 1)));
    }
    EXPECT_EQ(LoadFixture(deep), nullptr);
    EXPECT_NE(FbxImporterGetErrorString(importer).find("deeper than"), std::string::npos)
        << FbxImporterGetErrorString(importer);

    // One level less loads.
    deep.nodes.pop_back();
    EXPECT_NE(LoadFixture(deep), nullptr) << FbxImporterGetErrorString(importer);

    // Built by hand: a second root or a node of another scene is refused as a parent.
    FbxScene* scene = FbxSceneCreate(manager, "hand");
    FbxScene* other = FbxSceneCreate(manager, "other");
    FbxNode* root = FbxSceneAddNode(scene, nullptr, "Root", kFbxAttributeUnknown);
    EXPECT_EQ(FbxSceneAddNode(scene, nullptr, "Root2", kFbxAttributeUnknown), nullptr);
    FbxSceneAddNode(other, nullptr, "OtherRoot", kFbxAttributeUnknown);
    EXPECT_EQ(FbxSceneAddNode(other, root, "Stray", kFbxAttributeUnknown), nullptr);
}

TEST_F(FbxLayerTest, TruncatedFilesFailOrLoadButNeverCrash) {
    FixtureScene fixture;
    fixture.nodes = {FixtureQuadNode("Quad"), FixtureNodeOf("Bone", "Quad", "LimbNode")};
    fixture.stacks = {{"Walk", 0, 1, {{"Bone", "R", 2, {0, 1}, {0, 90}}}}};
    const std::string text = WriteFixtureFbx(fixture);
    int32_t loaded = 0;
    for (size_t length = 0; length < text.size(); length += 7) {
        const std::string path = dir.Write("cut.fbx", text.substr(0, length));
        if (Load(path) != nullptr) {
            ++loaded;
        } else {
            EXPECT_NE(FbxImporterGetErrorString(importer), "") << "cut at " << length;
        }
    }
    EXPECT_NE(Load(dir.Write("whole.fbx", text)), nullptr);
    std::printf("truncated fixtures: %d of %zu cuts still loaded\n", loaded, text.size() / 7 + 1);
}

}  // namespace
