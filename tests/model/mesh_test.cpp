// Mesh extraction: triangles over control points, texture coordinates by mapping and reference
// mode, polygons that are not triangles or name missing points, and the smooth normals of the
// vertex array.
#include "model/mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

FbxMesh MakeMesh(const std::vector<FbxVector4>& points, const std::vector<std::vector<int32_t>>& polygons) {
    FbxMesh mesh;
    mesh.controlPoints = points;
    for (const auto& polygon : polygons) FbxMeshAddPolygon(&mesh, polygon);
    return mesh;
}

void ExpectNormal(const LitVertex& vertex, Float3 expected) {
    EXPECT_NEAR(vertex.nx, expected.x, 1e-5f);
    EXPECT_NEAR(vertex.ny, expected.y, 1e-5f);
    EXPECT_NEAR(vertex.nz, expected.z, 1e-5f);
}

TEST(MeshExtractionTest, TriangleKeepsItsCornersAndGetsTheFaceNormal) {
    const FbxMesh fbx = MakeMesh({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, {{0, 1, 2}});
    MeshData mesh = ExtractMesh(&fbx);
    EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{0, 1, 2}));
    ASSERT_EQ(mesh.positions.size(), 3u);
    EXPECT_EQ(mesh.positions[1].x, 1.0f);
    EXPECT_TRUE(mesh.normals.empty());  // no normal element
    EXPECT_TRUE(mesh.uvs.empty());      // no UV element

    const LitVertex* vertices = GetVertexArray(mesh);
    for (int k = 0; k < 3; ++k) {
        ExpectNormal(vertices[k], {0, 0, 1});
        EXPECT_EQ(vertices[k].u, 0.0f);
        EXPECT_EQ(vertices[k].v, 0.0f);
    }
    EXPECT_EQ(GetVertexArray(mesh), vertices);  // built once
    const uint32_t* indices = GetIndexArray(mesh);
    EXPECT_EQ(indices[2], 2u);
    EXPECT_EQ(GetIndexArray(mesh), indices);
    ReleaseArrays(mesh);
    EXPECT_EQ(mesh.vertexArray, nullptr);
    EXPECT_EQ(mesh.indexArray, nullptr);
}

TEST(MeshExtractionTest, SharedCornersGetAngleWeightedSmoothNormals) {
    // A flat quad of two triangles: one normal for all four vertices.
    const FbxMesh quad =
        MakeMesh({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}}, {{0, 1, 2}, {2, 1, 3}});
    MeshData flat = ExtractMesh(&quad);
    const LitVertex* quadVertices = GetVertexArray(flat);
    for (int k = 0; k < 4; ++k) ExpectNormal(quadVertices[k], {0, 0, 1});
    ASSERT_EQ(flat.faceNormals.size(), 4u);
    EXPECT_EQ(flat.faceNormals[1].size(), 2u);  // vertex 1 is in both triangles
    EXPECT_NEAR(flat.faceNormals[0][0].z, std::numbers::pi_v<float> / 2,
                1e-5f);  // weighted by its right angle

    // A cube of 8 shared corners given as six quads (each split into a fan): every corner's normal
    // points along its diagonal, the three faces weighing the same.
    std::vector<FbxVector4> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back({i & 1 ? 1.0 : -1.0, i & 2 ? 1.0 : -1.0, i & 4 ? 1.0 : -1.0, 1});
    const FbxMesh cube = MakeMesh(
        corners, {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}});
    MeshData box = ExtractMesh(&cube);
    EXPECT_EQ(box.indices.size(), 36u);
    const LitVertex* boxVertices = GetVertexArray(box);
    const float d = 1.0f / std::sqrt(3.0f);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const float sx = corners[i].x, sy = corners[i].y, sz = corners[i].z;
        ExpectNormal(boxVertices[i], {sx * d, sy * d, sz * d});  // outwards, as the windings
    }
}

TEST(MeshExtractionTest, FbxNormalsAreKeptButTheVertexArrayUsesComputedOnes) {
    FbxMesh fbx = MakeMesh({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, {{0, 1, 2}});
    FbxLayerElementNormal normals;
    normals.directArray = {{1, 0, 0, 0}, {0, 1, 0, 0}};  // shorter than the point list
    fbx.normalElements.push_back(normals);
    MeshData mesh = ExtractMesh(&fbx);
    ASSERT_EQ(mesh.normals.size(), 3u);
    EXPECT_EQ(mesh.normals[0].x, 1.0f);
    EXPECT_EQ(mesh.normals[1].y, 1.0f);
    EXPECT_EQ(mesh.normals[2].z, 0.0f);  // no entry for it: left at zero
    ExpectNormal(GetVertexArray(mesh)[0], {0, 0, 1});
}

TEST(MeshExtractionTest, TextureCoordinatesFollowMappingAndReferenceModes) {
    struct Case {
        const char* label;
        FbxMappingMode mapping;
        FbxReferenceMode reference;
        std::vector<FbxVector2> direct;
        std::vector<int32_t> index;
        bool found;
    };
    // The UV of control point 1 (corner 1) is (0.25, 0.75) in every readable form.
    const Case cases[] = {
        {"by point, direct",
         kFbxMappingByControlPoint,
         kFbxReferenceDirect,
         {{0, 0}, {0.25, 0.75}, {0, 0}},
         {},
         true},
        {"by point, index to direct",
         kFbxMappingByControlPoint,
         kFbxReferenceIndexToDirect,
         {{0.25, 0.75}, {0, 0}},
         {1, 0, 1},
         true},
        {"by corner, direct",
         kFbxMappingByPolygonVertex,
         kFbxReferenceDirect,
         {{0, 0}, {0.25, 0.75}, {0, 0}},
         {},
         true},
        {"by corner, index to direct",
         kFbxMappingByPolygonVertex,
         kFbxReferenceIndexToDirect,
         {{0.25, 0.75}, {0, 0}},
         {1, 0, 1},
         true},
        {"by corner, index only",
         kFbxMappingByPolygonVertex,
         kFbxReferenceIndex,
         {{0.25, 0.75}},
         {0, 0, 0},
         false},
        {"by polygon", kFbxMappingByPolygon, kFbxReferenceDirect, {{0.25, 0.75}}, {}, false},
        {"index beyond the values",
         kFbxMappingByPolygonVertex,
         kFbxReferenceIndexToDirect,
         {{0.5, 0.5}},
         {7, -2, 9},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FbxMesh fbx = MakeMesh({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, {{0, 1, 2}});
        fbx.uvElements.push_back({c.mapping, c.reference, c.direct, c.index});
        const MeshData mesh = ExtractMesh(&fbx);
        if (!c.found) {
            EXPECT_TRUE(mesh.uvs.empty());
            continue;
        }
        ASSERT_EQ(mesh.uvs.size(), 3u);
        EXPECT_FLOAT_EQ(mesh.uvs[1].x, 0.75f);  // u flipped
        EXPECT_FLOAT_EQ(mesh.uvs[1].y, 0.75f);
        EXPECT_FLOAT_EQ(mesh.uvs[0].x, 1.0f);
    }
}

TEST(MeshExtractionTest, CornersSharingAPointKeepTheLaterCornersTextureCoordinate) {
    FbxMesh fbx = MakeMesh({{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}}, {{0, 1, 2}, {2, 1, 3}});
    FbxLayerElementUV uvs;  // per corner: point 2 is corner 2 (u 0.1) and corner 3 (u 0.4)
    uvs.referenceMode = kFbxReferenceDirect;
    uvs.directArray = {{0, 0}, {0, 0}, {0.1, 0}, {0.4, 0}, {0, 0}, {0, 0}};
    fbx.uvElements.push_back(uvs);
    const MeshData mesh = ExtractMesh(&fbx);
    ASSERT_EQ(mesh.uvs.size(), 4u);
    EXPECT_FLOAT_EQ(mesh.uvs[2].x, 0.6f);
}

TEST(MeshExtractionTest, PolygonsAreFannedOrLeftOutAndUnusedPointsHandled) {
    const std::vector<FbxVector4> points = {{0, 0, 0, 1}, {5, 5, 5, 1}, {1, 0, 0, 1}, {1, 1, 0, 1},
                                            {0, 1, 0, 1}, {9, 9, 9, 1}, {7, 7, 7, 1}};
    // A quad and a pentagon fan out from their first corner; a line, a point, a polygon naming
    // point 7 (there is none) and one naming -1 are left out; points 5 and 6 are never used.
    const FbxMesh fbx = MakeMesh(points, {{0, 2, 3, 4}, {0, 1}, {3}, {0, 2, 7}, {0, -1, 2}, {4, 3, 2, 0, 1}});
    const MeshData mesh = ExtractMesh(&fbx);
    EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{0, 2, 3, 0, 3, 4, 4, 3, 2, 4, 2, 0, 4, 0, 1}));
    ASSERT_EQ(mesh.positions.size(), 5u);  // points above the highest used are dropped
    EXPECT_EQ(mesh.positions[4].y, 1.0f);

    // A used index above an unused point: the unused one stays at the origin with a zero normal.
    const FbxMesh gap = MakeMesh(points, {{0, 2, 4}});
    MeshData gapped = ExtractMesh(&gap);
    ASSERT_EQ(gapped.positions.size(), 5u);
    EXPECT_EQ(gapped.positions[1].x, 0.0f);
    ExpectNormal(GetVertexArray(gapped)[1], {0, 0, 0});

    // Nothing to draw: an empty mesh.
    const FbxMesh lines = MakeMesh(points, {{0, 1}, {0, 9, 2}});
    const MeshData none = ExtractMesh(&lines);
    EXPECT_TRUE(none.positions.empty());
    EXPECT_TRUE(none.indices.empty());
    EXPECT_TRUE(ExtractMesh(nullptr).positions.empty());
}

TEST(MeshExtractionTest, SmoothNormalsSkipBadTrianglesAndZeroSums) {
    LitVertex vertices[4] = {{0, 0, 0, 9, 9, 9, 0, 0},
                             {1, 0, 0, 0, 0, 0, 0, 0},
                             {2, 0, 0, 0, 0, 0, 0, 0},
                             {0, 1, 0, 0, 0, 0, 0, 0}};
    // A degenerate triangle (all on a line) and one naming vertex 8 of 4.
    const uint32_t indices[7] = {0, 1, 2, 0, 8, 3, 1};
    std::vector<std::vector<Float3>> faceNormals;
    ComputeSmoothNormals(vertices, 4, indices, 7, faceNormals);
    ASSERT_EQ(faceNormals.size(), 4u);
    EXPECT_EQ(faceNormals[0].size(), 1u);
    EXPECT_TRUE(faceNormals[3].empty());
    for (const LitVertex& vertex : vertices) ExpectNormal(vertex, {0, 0, 0});
}

}  // namespace
