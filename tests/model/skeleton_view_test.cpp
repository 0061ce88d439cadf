// The skeleton view over a small skeleton of our own, read back from the real back buffer: only
// the first root bone's tree is drawn, and a joint behind the camera leaves out its square, its
// name and its line while its children are still drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/model.h"
#include "render/draw_routines.h"
#include "render/render_fixture.h"
#include "render/text.h"

namespace {

FbxAMatrix Translation(double x, double y, double z) {
    FbxAMatrix m;
    m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
    return m;
}

// Bone positions are in centimetres, so a model of scale 1 at the origin puts a bone at
// (100, 0, 0) one metre along +x. The camera stands at z = -5 looking at the origin.
//   Root -> A (1, 0, 0) -> A1 (1, 1, 0), a leaf
//                       -> A2 (0.8, 0.5, -7), behind the camera -> A2c (1, -1, 0), a leaf
//   Root -> B (-1, 0, 0) -> B1 (-1, 1, 0): the second root bone
class SkeletonViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_RENDERER();
        FbxNode* root = FbxSceneAddNode(scene, nullptr, "Root", kFbxAttributeUnknown);
        FbxNode* a = FbxSceneAddNode(scene, root, "A", kFbxAttributeSkeleton);
        FbxNode* a1 = FbxSceneAddNode(scene, a, "A1", kFbxAttributeUnknown);
        FbxNode* a2 = FbxSceneAddNode(scene, a, "A2", kFbxAttributeUnknown);
        FbxNode* a2c = FbxSceneAddNode(scene, a2, "A2c", kFbxAttributeUnknown);
        FbxNode* b = FbxSceneAddNode(scene, root, "B", kFbxAttributeSkeleton);
        FbxNode* b1 = FbxSceneAddNode(scene, b, "B1", kFbxAttributeUnknown);
        FbxNodeSetRestTransform(a, Translation(100, 0, 0));
        FbxNodeSetRestTransform(a1, Translation(0, 100, 0));
        FbxNodeSetRestTransform(a2, Translation(-20, 50, -700));
        FbxNodeSetRestTransform(a2c, Translation(20, -150, 700));
        FbxNodeSetRestTransform(b, Translation(-100, 0, 0));
        FbxNodeSetRestTransform(b1, Translation(0, 100, 0));
        scene->animStacks.push_back({"Idle", {{0}, {1}}, {}});
        LoadAnimation(model.animator, 10.0f, scene);
        ASSERT_EQ(model.animator.skeleton.roots.size(), 2u);
        ASSERT_EQ(model.animator.clips.size(), 1u);
        // One triangle behind the camera: a mesh to draw that leaves the view to the skeleton.
        model.mesh.positions = {{0, 10, 0}, {1, 10, 0}, {0, 10, 1}};
        model.mesh.indices = {0, 1, 2};
        model.scale = {1, 1, 1};

        ClearBackBuffer(0, 0, 0, 1);
        GpuSetRasterState(g_context, &g_rasterSolid);
        GpuSetDepthState(g_context, &g_depthEnabledState);
        BeginTextFrame(g_consolasText);
        g_consolasText.count = 0;  // what other tests queued and never drew
        g_viewMatrix = MatrixLookAtLH({0, 0, -5}, {0, 0, 0}, {0, 1, 0});
        g_projectionMatrix = MatrixPerspectiveFovLH(kPi / 4, g_aspectRatio, 0.001f, 10000.0f);
        g_worldMatrix = MatrixIdentity();
        ASSERT_TRUE(BindShaderSet(g_plain3DSet2018));
    }
    void TearDown() override {
        BeginTextFrame(g_consolasText);  // the names queued here are never drawn
        g_consolasText.count = 0;
        g_viewMatrix = MatrixLookToLH({0, 0, -1}, {0, 0, 1}, {0, 1, 0});
        FbxManagerDestroy(manager);
    }

    // The back buffer pixel of a world point as the skeleton view projects it, behind the camera
    // included.
    static std::pair<int, int> Pixel(Float3 p) {
        const Float3 s = WorldToScreen(MatrixMultiply(g_viewMatrix, g_projectionMatrix), p,
                                       static_cast<float>(kTestWidth), static_cast<float>(kTestHeight));
        return {kTestWidth / 2 + static_cast<int>(std::floor(s.x)),
                kTestHeight / 2 + static_cast<int>(std::floor(s.y))};
    }

    FbxManager* manager = FbxManagerCreate();
    FbxScene* scene = FbxSceneCreate(manager, "skeleton_view");
    Model model;
};

struct Box {
    int left, top, right, bottom;
    bool Holds(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

Box Around(std::pair<int, int> p, int margin = 4) {
    return {p.first - margin, p.second - margin, p.first + margin, p.second + margin};
}

}  // namespace

TEST_F(SkeletonViewTest, DrawsTheFirstRootsTreeAndSkipsWhatIsBehindTheCamera) {
    DrawModel(model);
    const BackBufferImage image = ReadBackBuffer();

    const auto origin = Pixel({0, 0, 0}), a = Pixel({1, 0, 0}), a1 = Pixel({1, 1, 0}),
               a2 = Pixel({0.8f, 0.5f, -7}), a2c = Pixel({1, -1, 0});
    const Box screen{0, 0, kTestWidth - 1, kTestHeight - 1};
    ASSERT_TRUE(screen.Holds(a2.first, a2.second))
        << "a square wrongly drawn for the hidden joint would land on the screen";
    struct Joint {
        const char* name;
        std::pair<int, int> at;
        uint8_t r, g, b;
    } joints[] = {{"model origin: blue", origin, 0, 0, 255},
                  {"A, inner: blue", a, 0, 0, 255},
                  {"A1, a leaf: green", a1, 0, 255, 0},
                  {"A2c, a leaf below the hidden joint: green", a2c, 0, 255, 0},
                  {"the line from A to A1: blue", {a.first, (a.second + a1.second) / 2}, 0, 0, 255}};
    for (const Joint& joint : joints) {
        // Within a pixel: a one-pixel line may fall on either side of a seam.
        bool found = false;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const uint8_t* p = image.At(joint.at.first + dx, joint.at.second + dy);
                found = found || (p[0] == joint.r && p[1] == joint.g && p[2] == joint.b);
            }
        }
        EXPECT_TRUE(found) << joint.name;
    }

    // Nothing else is lit: not the second root's tree, not the hidden joint's square, nor a line
    // to it or from it.
    const Box allowed[] = {
        Around(origin), Around(a), Around(a1), Around(a2c), {a.first - 2, a1.second, a.first + 2, a.second}};
    int stray = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = image.At(x, y);
            if (p[0] + p[1] + p[2] == 0) continue;
            bool inside = false;
            for (const Box& box : allowed) inside = inside || box.Holds(x, y);
            if (!inside && ++stray <= 5) ADD_FAILURE() << "lit at (" << x << ", " << y << ")";
        }
    }
    EXPECT_EQ(stray, 0);

    // Only the inner joint in view is named; leaves, the hidden joint and the second root are not.
    std::vector<std::wstring> names;
    for (uint32_t i = 0; i < g_consolasText.count && i < g_consolasText.cache.size(); ++i) {
        names.push_back(g_consolasText.cache[i].text);
    }
    EXPECT_EQ(names, std::vector<std::wstring>{L"A"});
}
