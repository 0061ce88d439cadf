// The shader "skinned_3D" against its CPU reference, on the real rasteriser: a vertex pulled by two
// turned bones lands on the screen where SkinPosition puts it, within a pixel.
#include "render/skinning.h"

#include <gtest/gtest.h>

#include <cmath>

#include "render/buffers.h"
#include "render/render_fixture.h"
#include "render/shaders.h"

namespace {

// A row-vector matrix turning by angle about z, then moving by (x, y).
Matrix TurnedAboutZ(float angle, float x, float y) {
    const Float4 q{0, 0, std::sin(angle / 2), std::cos(angle / 2)};
    return MatrixMultiply(MatrixRotationQuaternion(q), MatrixTranslation(x, y, 0));
}

struct ScreenPoint {
    double x, y;
};

// Where the view and projection put a point, in back-buffer pixels (x right, y down from the top
// left corner of the picture).
ScreenPoint OnScreen(Float3 p) {
    const Float4 clip =
        Vector4Transform({p.x, p.y, p.z, 1}, MatrixMultiply(g_viewMatrix, g_projectionMatrix));
    return {(clip.x / clip.w + 1) / 2 * kTestWidth, (1 - clip.y / clip.w) / 2 * kTestHeight};
}

double Distance(ScreenPoint a, ScreenPoint b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

SkinnedVertex BoundVertex(Float3 p, float weight0, float weight1) {
    SkinnedVertex vertex{};
    vertex.x = p.x, vertex.y = p.y, vertex.z = p.z;
    vertex.nz = -1;  // towards the camera
    vertex.bones[0] = 0, vertex.bones[1] = 1;
    vertex.weights[0] = weight0, vertex.weights[1] = weight1;
    return vertex;
}

}  // namespace

// The vertex is the centre of a small triangle whose three corners carry its bones and weights:
// the blend is one affine map for all three, so the drawn triangle's centre is where the shader
// put the vertex. An orthographic camera keeps that map affine on the screen too.
TEST(SkinnedShaderTest, AVertexOfTwoTurnedBonesLandsWhereTheCpuSkinPutsIt) {
    REQUIRE_RENDERER();
    if (!g_skinned3DSet.loaded || !GpuIsLive(g_skinned3DSet.pixelShader)) {
        ASSERT_TRUE(CreateShaderSet(g_skinned3DSet, L"skinned_3D", kSkinnedVertexElements, 5,
                                    sizeof(SkinnedVertex), 1));
    }
    g_viewMatrix = MatrixLookAtLH({0, 0, -5}, {0, 0, 0}, {0, 1, 0});
    g_projectionMatrix = MatrixOrthographicLH(12.8f, 7.2f, 0.1f, 100.0f);  // 100 pixels a unit

    const Matrix bones[2] = {TurnedAboutZ(kPi / 2, 0.5f, -0.2f), TurnedAboutZ(-0.7f, -0.3f, 0.4f)};
    const Float3 vertex{1.2f, 0.6f, 0};
    // Clockwise seen from the camera: a front face.
    const Float3 corners[3] = {{vertex.x - 0.3f, vertex.y - 0.2f, 0},
                               {vertex.x, vertex.y + 0.4f, 0},
                               {vertex.x + 0.3f, vertex.y - 0.2f, 0}};
    const uint32_t indices[3] = {0, 1, 2};

    const struct {
        const char* name;
        float weight0, weight1;
    } cases[] = {{"weights summing to one", 0.7f, 0.3f}, {"a fifth left where the vertex lies", 0.5f, 0.3f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SkinnedVertex triangle[3];
        for (int k = 0; k < 3; ++k) triangle[k] = BoundVertex(corners[k], c.weight0, c.weight1);
        MeshBuffers mesh;
        ASSERT_TRUE(CreateMeshBuffers(mesh, triangle, sizeof(SkinnedVertex), 3, indices, 3));

        const ScreenPoint expected =
            OnScreen(SkinPosition(BoundVertex(vertex, c.weight0, c.weight1), bones, 2));
        // A shader that took one bone alone, or left the vertex at rest, would be far off.
        for (const Float3 elsewhere : {SkinPosition(BoundVertex(vertex, 1, 0), bones, 2),
                                       SkinPosition(BoundVertex(vertex, 0, 1), bones, 2), vertex}) {
            ASSERT_GT(Distance(OnScreen(elsewhere), expected), 20.0);
        }

        ClearBackBuffer(0, 0, 0, 1);
        GpuSetRasterState(g_context, &g_rasterSolid);
        GpuSetDepthState(g_context, &g_depthDisabledState);
        ASSERT_TRUE(BindShaderSet(g_skinned3DSet));
        ASSERT_TRUE(DrawSkinnedMesh(mesh, bones, 2, MatrixIdentity(), {1, 1, 1, 1}));
        const BackBufferImage image = ReadBackBuffer();

        double sumX = 0, sumY = 0;
        size_t covered = 0;
        for (int32_t y = 0; y < image.height; ++y) {
            for (int32_t x = 0; x < image.width; ++x) {
                const uint8_t* p = image.At(x, y);
                if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
                sumX += x + 0.5, sumY += y + 0.5;
                ++covered;
            }
        }
        ASSERT_GT(covered, 200u) << "the triangle covers a few hundred pixels";
        const ScreenPoint drawn{sumX / static_cast<double>(covered), sumY / static_cast<double>(covered)};
        EXPECT_LE(Distance(drawn, expected), 1.0)
            << "drawn at (" << drawn.x << ", " << drawn.y << "), the CPU skin says (" << expected.x << ", "
            << expected.y << ")";
    }
    g_viewMatrix = MatrixLookToLH({0, 0, -1}, {0, 0, 1}, {0, 1, 0});
}
