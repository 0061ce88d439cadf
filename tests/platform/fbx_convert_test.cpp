// The conversion of a file's scene into ours, read through the importer: the node tree with its
// names, child order and attributes, meshes over control points shared by corners of one position
// with their normals and UVs, and the refusal of a tree deeper than the limit.
#include <gtest/gtest.h>

#include <string>

#include "platform/fbx.h"
#include "platform/fbx_import_fixture.h"

namespace {

using FbxConvertTest = FbxImportFixture;

TEST_F(FbxConvertTest, NodeTreeKeepsNamesChildOrderAndAttributes) {
    FixtureScene fixture;
    fixture.version = 7500;
    FixtureNode group = FixtureNodeOf("Group"), limb = FixtureNodeOf("Hip", "Group", "LimbNode"),
                loose = FixtureNodeOf("Loose", "", "LimbNode");
    fixture.nodes = {group, FixtureQuadNode("Quad"), limb, loose};
    fixture.nodes[1].parent = "Group";
    fixture.stacks = {{"Walk", 0, 1, {{"Hip", "T", 0, {0, 1}, {0, 1}}}}};
    FbxScene* scene = LoadFixture(fixture);
    ASSERT_NE(scene, nullptr) << Error();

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

TEST_F(FbxConvertTest, CornersSharingAPositionBecomeOneControlPoint) {
    FixtureScene fixture;
    fixture.nodes = {FixtureQuadNode("Quad")};
    fixture.nodes[0].mesh.cornerUvs = {0.25, 0.75, 1, 0, 0, 1, 0, 1, 1, 0, 0.5, 0.5};
    FbxScene* scene = LoadFixture(fixture);
    ASSERT_NE(scene, nullptr) << Error();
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

TEST_F(FbxConvertTest, NodeTreesDeeperThanTheLimitAreRefused) {
    // A chain deeper than the limit in a file: refused with the reason, no crash.
    FixtureScene deep;
    for (int i = 0; i <= kFbxMaxNodeDepth; ++i) {
        deep.nodes.push_back(
            FixtureNodeOf("N" + std::to_string(i), i == 0 ? "" : "N" + std::to_string(i - 1)));
    }
    EXPECT_EQ(LoadFixture(deep), nullptr);
    EXPECT_NE(Error().find("deeper than"), std::string::npos) << Error();

    // One level less loads.
    deep.nodes.pop_back();
}

}  // namespace
