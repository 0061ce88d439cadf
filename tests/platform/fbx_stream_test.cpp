// The stream in which the model reader hands a scene to the game: read back exactly, and refused
// (or read within its bounds) when cut or damaged anywhere.
#include "platform/fbx_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/fbx_fixture.h"
#include "platform/fbx_reader.h"

namespace {

// The stream the reader answers in, of a scene with every part in it (nodes, a skinned mesh with
// normals and UVs, two stacks), read back exactly; every cut of it and damage anywhere is refused
// or read within its bounds, never trusted blindly.
TEST(FbxStreamTest, ScenesComeBackExactlyAndDamagedStreamsAreRefused) {
    FixtureDir dir;
    FixtureScene fixture;
    FixtureNode root, knee, skin;
    root.name = "Hip";
    root.kind = "LimbNode";
    knee.name = "Knee";
    knee.parent = "Hip";
    knee.kind = "LimbNode";
    knee.translation[1] = 1;
    knee.rotation[2] = 30;
    skin.name = "Body";
    skin.kind = "Mesh";
    skin.mesh.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    skin.mesh.polygons = {{0, 1, 2}, {0, 2, 3}};
    skin.mesh.cornerUvs = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
    skin.mesh.clusters = {{"Hip", {0, 1, 2, 3}, {1, 0.5, 0.5, 1}}, {"Knee", {1, 2}, {0.5, 0.5}}};
    fixture.nodes = {root, knee, skin};
    fixture.stacks = {{"Walk", 0, 1, {{"Knee", "R", 2, {0, 1}, {0, 90}}}},
                      {"Idle", 0, 2, {{"Hip", "T", 1, {0, 2}, {0, 0.5}}}}};
    const std::string stream = FbxReadFileToStream(dir.Write("scene.fbx", WriteFixtureFbx(fixture)));

    FbxScene scene;
    int32_t version[3] = {0, 0, 0};
    std::string error;
    ASSERT_TRUE(FbxDecodeStream(stream, &scene, version, &error)) << error;
    EXPECT_EQ(version[0], 7);
    EXPECT_EQ(FbxEncodeScene(scene, version), stream);  // nothing lost, nothing added
    ASSERT_EQ(scene.animStacks.size(), 2u);
    EXPECT_EQ(scene.takeInfos.size(), 2u);
    const FbxNode* body = FbxSceneFindNodeByName(&scene, "Body");
    ASSERT_NE(body, nullptr);
    const FbxMesh* mesh = FbxNodeAttributeGetMesh(FbxNodeGetNodeAttribute(body));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(FbxMeshGetControlPointsCount(mesh), 4);
    EXPECT_EQ(FbxMeshGetClusterCount(mesh), 2);
    EXPECT_EQ(FbxSceneFindNodeByName(&scene, "Knee")->parent, FbxSceneFindNodeByName(&scene, "Hip"));

    for (size_t length = 0; length < stream.size(); ++length) {
        FbxScene cut;
        EXPECT_FALSE(FbxDecodeStream(stream.substr(0, length), &cut, version, &error)) << length;
        EXPECT_FALSE(error.empty());
    }
    FbxScene longer;
    EXPECT_FALSE(FbxDecodeStream(stream + "x", &longer, version, &error));
    std::mt19937 random(7);
    for (int32_t round = 0; round < 3000; ++round) {
        std::string damaged = stream;
        const size_t at = 9 + random() % (damaged.size() - 9);  // past the header
        damaged[at] = static_cast<char>(random());
        FbxScene read;
        if (!FbxDecodeStream(damaged, &read, version, &error)) continue;
        // What is taken keeps the invariants the model code relies on.
        for (const auto& node : read.nodes) {
            const FbxMesh* m = node->attribute ? node->attribute->mesh.get() : nullptr;
            if (m == nullptr) continue;
            for (const int32_t point : m->polygonVertices) ASSERT_LT(point, FbxMeshGetControlPointsCount(m));
            for (const FbxSkinInfluences& influence : m->influences)
                for (const int32_t cluster : influence.cluster) ASSERT_LT(cluster, FbxMeshGetClusterCount(m));
        }
    }
    FbxScene refused;
    EXPECT_FALSE(FbxDecodeStream(FbxEncodeRefusal("Too odd."), &refused, version, &error));
    EXPECT_EQ(error, "Too odd.");
}

}  // namespace
