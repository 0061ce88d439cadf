// Whole models, loaded and drawn: the player's wolf with its mesh, skeleton and clips; what cannot
// be drawn; bone influences read from the file and mapped onto the skeleton; skin matrices that
// move a vertex exactly as its bone moves; the rigid fallbacks of the skinned draw with their one
// warning; the skeleton view; and the wolf, rigid and skinned, against its reference pictures.
#include "model/model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "app/golden_image.h"
#include "core/config.h"
#include "core/log_capture.h"
#include "model/model_fixture.h"
#include "render/draw_routines.h"
#include "render/render_fixture.h"
#include "render/skinning.h"
#include "render/text.h"

namespace {

// A flat grid of side x side points made of quads.
FixtureNode GridNode(const std::string& name, int32_t side) {
    FixtureNode node = FixtureNodeOf(name, "", "Mesh");
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x)
            node.mesh.positions.insert(node.mesh.positions.end(), {1.0 * x, 1.0 * y, 0});
    }
    for (int32_t y = 0; y + 1 < side; ++y) {
        for (int32_t x = 0; x + 1 < side; ++x) {
            const int32_t p = y * side + x;
            node.mesh.polygons.push_back({p, p + 1, p + side + 1, p + side});
        }
    }
    return node;
}

TEST(ModelLoadTest, ThePlayersWolfLoadsWithMeshSkeletonAndClips) {
    LogCapture log;
    Model model;
    if (!LoadPlayersWolf(model)) GTEST_SKIP() << "no wolf model";

    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines()[0], L"&#05Loaded FBX scene from file 'chibi_wolf_anim' (FBX v7.4.0)");
    EXPECT_EQ(log.Lines().size(), 1u) << log.Plain();
    EXPECT_EQ(model.scale.y, 0.2f);
    EXPECT_GT(model.mesh.positions.size(), 0u);
    EXPECT_LE(model.mesh.positions.size(), kModelMaxVertices);
    EXPECT_EQ(model.mesh.indices.size() % 3, 0u);
    EXPECT_TRUE(model.animator.skeleton.built);
    EXPECT_EQ(model.animator.skeleton.roots.size(), 1u);
    EXPECT_GT(model.animator.skeleton.flat.size(), 1u);
    for (const Bone* bone : model.animator.skeleton.flat) EXPECT_NE(bone->node, nullptr);
    EXPECT_FALSE(model.animator.clips.empty());
    for (const AnimationClip& clip : model.animator.clips) {
        EXPECT_FALSE(clip.name.empty());
        EXPECT_GT(clip.duration, 0.0f);
    }
    // Every bone of every clip evaluates to a finite matrix halfway through the clip.
    for (size_t clip = 0; clip < model.animator.clips.size(); ++clip) {
        model.animator.currentClip = static_cast<int32_t>(clip);
        model.animator.time = model.animator.clips[clip].duration / 2;
        for (const Bone* bone : model.animator.skeleton.flat) {
            const Matrix m = EvaluateBoneMatrix(model.animator, bone->index);
            for (const auto& row : m.m) {
                for (float value : row) EXPECT_TRUE(std::isfinite(value)) << model.animator.clips[clip].name;
            }
            EXPECT_EQ(m.m[3][3], 1.0f);
        }
    }
    std::printf("wolf: %zu vertices, %zu triangles, %zu bones, %zu clips\n", model.mesh.positions.size(),
                model.mesh.indices.size() / 3, model.animator.skeleton.flat.size(),
                model.animator.clips.size());
}

TEST(ModelLoadTest, WhatCannotBeDrawnLeavesTheMeshEmpty) {
    // The rigid path's lines: SkinnedModel left on by another test would add the skinned path's.
    const bool skinned = std::exchange(g_skinnedModel, false);
    ModelsFolder models;
    FixtureScene big, small, nested;
    big.nodes = {GridNode("Big", 45), FixtureNodeOf("Bone", "", "LimbNode")};  // 2025 points
    big.stacks = {{"Wave", 0, 1, {{"Bone", "T", 0, {0, 1}, {0, 1}}}}};
    small.nodes = {GridNode("Small", 44)};  // 1936 points
    nested.nodes = {FixtureNodeOf("Group"), FixtureQuadNode("Quad")};
    nested.nodes[1].parent = "Group";
    models.Write("big.fbx", WriteFixtureFbx(big));
    models.Write("small.fbx", WriteFixtureFbx(small));
    models.Write("nested.fbx", WriteFixtureFbx(nested));

    LogCapture log;
    Model bigModel;
    LoadModel(bigModel, L"big.fbx", 1, 1, 1);
    ASSERT_EQ(log.Lines().size(), 2u) << log.Plain();
    EXPECT_EQ(
        LastPiece(log.Lines()[1]),
        L"&#03FBX mesh of 'big' has 2025 vertices, more than the 2018 a model may have; it is not drawn.");
    EXPECT_TRUE(bigModel.mesh.positions.empty());
    EXPECT_TRUE(bigModel.mesh.indices.empty());
    EXPECT_EQ(bigModel.animator.clips.size(), 1u);  // the animation still loads

    log.Clear();
    Model smallModel;
    LoadModel(smallModel, L"small.fbx", 1, 1, 1);
    EXPECT_EQ(log.Lines().size(), 1u) << log.Plain();
    EXPECT_EQ(smallModel.mesh.positions.size(), 1936u);
    EXPECT_EQ(smallModel.mesh.indices.size(), 43u * 43u * 6u);

    log.Clear();
    Model nestedModel;
    LoadModel(nestedModel, L"nested.fbx", 1, 1, 1);
    ASSERT_EQ(log.Lines().size(), 2u) << log.Plain();
    EXPECT_EQ(LastPiece(log.Lines()[1]), L"&#03FBX scene 'nested' has no mesh below its root node.");
    EXPECT_TRUE(nestedModel.mesh.positions.empty());

    log.Clear();
    Model missing;
    LoadModel(missing, L"missing.fbx", 2, 2, 2);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].rfind(L"&#03Call to FbxImporter::Initialize() failed! error: ", 0), 0u);
    EXPECT_TRUE(missing.mesh.positions.empty());
    EXPECT_FALSE(missing.animator.skeleton.built);
    EXPECT_EQ(missing.animator.scene, nullptr);
    EXPECT_EQ(missing.scale.x, 2.0f);
    g_skinnedModel = skinned;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// SkinnedModel switched on for one test.
struct SkinnedModelOn {
    bool previous = g_skinnedModel;
    SkinnedModelOn() { g_skinnedModel = true; }
    ~SkinnedModelOn() { g_skinnedModel = previous; }
};

// The flat quad of the fixtures (points 0 to 3 at (0,0,0), (1,0,0), (0,1,0), (1,1,0)), skinned
// to a bone "Arm" bound at (1, 0, 0) that a clip moves 2 along x in one second.
FixtureScene SkinnedQuadScene(std::vector<FixtureCluster> clusters) {
    FixtureScene scene;
    FixtureNode arm = FixtureNodeOf("Arm", "", "LimbNode");
    arm.translation[0] = 1;
    FixtureNode hand = FixtureNodeOf("Hand", "Arm", "LimbNode");
    hand.translation[1] = 1;
    FixtureNode body = FixtureQuadNode("Body");
    body.mesh.clusters = std::move(clusters);
    scene.nodes = {arm, hand, body};
    FixtureStack stack;
    stack.name = "Move";
    stack.stop = 1;
    FixtureCurve curve;
    curve.node = "Arm";
    curve.axis = 0;
    curve.times = {0, 1};
    curve.values = {1, 3};
    stack.curves = {curve};
    scene.stacks = {stack};
    return scene;
}

FixtureCluster ClusterOf(const std::string& bone, std::vector<int32_t> indexes, std::vector<double> weights,
                         double bindX, double bindY) {
    FixtureCluster cluster;
    cluster.bone = bone;
    cluster.indexes = std::move(indexes);
    cluster.weights = std::move(weights);
    cluster.bindTranslation[0] = bindX;
    cluster.bindTranslation[1] = bindY;
    return cluster;
}

bool LoadFixture(Model& model, const ModelsFolder& folder, const FixtureScene& scene) {
    folder.Write("skinned.fbx", WriteFixtureFbx(scene));
    LoadModel(model, L"skinned.fbx", 1, 1, 1);
    return !model.mesh.positions.empty();
}

// The control point of the quad at (x, y), found by position: the reader numbers points in its
// own order.
int32_t PointAt(const Model& model, float x, float y) {
    for (size_t k = 0; k < model.mesh.positions.size(); ++k) {
        if (model.mesh.positions[k].x == x && model.mesh.positions[k].y == y) return static_cast<int32_t>(k);
    }
    return -1;
}

SkinnedVertex VertexOn(Float3 position, int32_t bone) {
    SkinnedVertex vertex{};
    vertex.x = position.x, vertex.y = position.y, vertex.z = position.z;
    vertex.bones[0] = static_cast<float>(bone);
    vertex.weights[0] = 1;
    return vertex;
}

void ExpectNear(Float3 actual, Float3 expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace

// From the file to the model: a point pulled by one bone, one shared by two with weights that do
// not sum to one, and hostile weights (NaN, negative). A weight on a point the mesh does not have
// never gets this far: the reader refuses such a file.
TEST(SkinLoadTest, InfluencesReachTheModelMappedOntoTheSkeleton) {
    SkinnedModelOn skinned;
    ModelsFolder folder;
    LogCapture log;
    Model model;
    ASSERT_TRUE(LoadFixture(model, folder,
                            SkinnedQuadScene({ClusterOf("Arm", {0, 1, 2, 3}, {1, 0.3, kNaN, -1}, 1, 0),
                                              ClusterOf("Hand", {1, 2}, {0.1, 2}, 1, 1)})))
        << log.Plain();
    EXPECT_EQ(log.Lines().size(), 1u) << log.Plain();  // the import line alone
    ASSERT_EQ(model.animator.skeleton.flat.size(), 2u);
    ASSERT_TRUE(model.skin.enabled);
    const int32_t arm = 0, hand = 1;

    const int32_t p0 = PointAt(model, 0, 0), p1 = PointAt(model, 1, 0), p2 = PointAt(model, 0, 1),
                  p3 = PointAt(model, 1, 1);
    ASSERT_GE(p0, 0);
    ASSERT_GE(p1, 0);
    ASSERT_GE(p2, 0);
    ASSERT_GE(p3, 0);
    EXPECT_EQ(model.skin.bones[p0][0], arm);
    EXPECT_FLOAT_EQ(model.skin.weights[p0][0], 1.0f);
    EXPECT_EQ(model.skin.bones[p0][1], -1);
    EXPECT_EQ(model.skin.bones[p1][0], arm);
    EXPECT_EQ(model.skin.bones[p1][1], hand);
    EXPECT_NEAR(model.skin.weights[p1][0], 0.75f, 1e-6f);
    EXPECT_NEAR(model.skin.weights[p1][1], 0.25f, 1e-6f);
    EXPECT_EQ(model.skin.bones[p2][0], hand);  // its NaN weight on the arm is no influence
    EXPECT_FLOAT_EQ(model.skin.weights[p2][0], 1.0f);
    EXPECT_EQ(model.skin.bones[p2][1], -1);
    EXPECT_EQ(model.skin.bones[p3][0], -1);  // a negative weight: bound to nothing, stays at rest
}

// A weight on a control point the mesh does not have makes the reader stop: the file is refused
// with its reason and the model stays empty, whatever the switch.
TEST(SkinLoadTest, AWeightOnAPointTheMeshLacksRefusesTheFile) {
    SkinnedModelOn skinned;
    ModelsFolder folder;
    LogCapture log;
    Model model;
    EXPECT_FALSE(LoadFixture(model, folder, SkinnedQuadScene({ClusterOf("Arm", {0, 99}, {1, 1}, 1, 0)})));
    EXPECT_FALSE(model.skin.enabled);
    ASSERT_EQ(log.Lines().size(), 1u) << log.Plain();
    EXPECT_NE(log.Lines()[0].find(L"Call to FbxImporter::Initialize() failed! error: "), std::wstring::npos);
}

// At the bind pose every skin matrix is the identity; moved by its clip, a vertex bound to one
// bone with weight 1 moves exactly as the bone does, on the CPU reference and through the
// matrices the shader is given.
TEST(SkinMatricesTest, AVertexBoundToOneBoneFollowsItExactly) {
    SkinnedModelOn skinned;
    ModelsFolder folder;
    Model model;
    ASSERT_TRUE(
        LoadFixture(model, folder, SkinnedQuadScene({ClusterOf("Arm", {0, 1, 2, 3}, {1, 1, 1, 1}, 1, 0)})));
    ASSERT_TRUE(model.skin.enabled);
    const Float3 rest = model.mesh.positions[static_cast<size_t>(PointAt(model, 1, 1))];

    model.animator.time = 0;  // the clip starts at the bind pose
    UpdateSkinMatrices(model);
    ASSERT_EQ(model.skin.skinMatrices.size(), 2u);  // the hand pulls no vertex: its matrix is never read
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(model.skin.skinMatrices[0].m[r][c], r == c ? 1.0f : 0.0f, 1e-5f) << r << c;
    }
    ExpectNear(SkinPosition(VertexOn(rest, 0), model.skin.skinMatrices.data(), 2), rest, 1e-5f);

    model.animator.time = 0.5;  // the arm at x = 2: one along x from where it was bound
    UpdateSkinMatrices(model);
    const FbxAMatrix armGlobal =
        FbxAnimEvaluatorGetNodeGlobalTransform(FbxSceneGetAnimationEvaluator(model.animator.scene),
                                               model.animator.skeleton.flat[0]->node, FbxTimeSeconds(0.5));
    const float moved = static_cast<float>(FbxAMatrixGet(armGlobal, 3, 0)) - 1.0f;
    EXPECT_NEAR(moved, 1.0f, 1e-5f);
    const Float3 expected{rest.x + moved, rest.y, rest.z};
    ExpectNear(SkinPosition(VertexOn(rest, 0), model.skin.skinMatrices.data(), 2), expected, 1e-5f);
    const Float4 shaderSees = Vector4Transform({rest.x, rest.y, rest.z, 1}, model.skin.skinMatrices[0]);
    ExpectNear({shaderSees.x, shaderSees.y, shaderSees.z}, expected, 1e-5f);
}

// The wolf at its bind pose (a clip whose stack the scene lacks leaves every bone at rest): its
// skin matrices are the identity, so the skinned body starts where the rigid one is.
TEST(SkinMatricesTest, TheWolfsSkinIsTheIdentityAtItsBindPose) {
    SkinnedModelOn skinned;
    LogCapture log;
    Model model;
    if (!LoadPlayersWolf(model)) GTEST_SKIP() << "no wolf model";
    EXPECT_EQ(log.Lines().size(), 1u) << log.Plain();
    ASSERT_TRUE(model.skin.enabled);
    model.animator.clips.push_back({"rest", 1.0f});
    model.animator.currentClip = static_cast<int32_t>(model.animator.clips.size()) - 1;
    UpdateSkinMatrices(model);
    ASSERT_EQ(model.skin.skinMatrices.size(), model.animator.skeleton.flat.size());
    for (size_t b = 0; b < model.skin.skinMatrices.size(); ++b) {
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                EXPECT_NEAR(model.skin.skinMatrices[b].m[r][c], r == c ? 1.0f : 0.0f, 2e-4f)
                    << "bone " << b << " (" << r << ", " << c << ")";
            }
        }
    }
}

namespace {

// The skinned set as LoadShaders builds it when SkinnedModel is on.
bool SkinnedSetReady() {
    if (g_skinned3DSet.loaded && GpuIsLive(g_skinned3DSet.pixelShader)) return true;
    return CreateShaderSet(g_skinned3DSet, L"skinned_3D", kSkinnedVertexElements, 5, sizeof(SkinnedVertex),
                           1);
}

// Draws the model as the world pass does, from a camera in front of it, and reads the frame.
BackBufferImage DrawFromTheFront(Model& model, Float3 eye, Float3 focus) {
    ClearBackBuffer(0.0f, 0.2f, 0.4f, 0.0f);
    GpuSetRasterState(g_context, &g_rasterSolid);
    GpuSetDepthState(g_context, &g_depthEnabledState);
    BeginTextFrame(g_consolasText);
    g_viewMatrix = MatrixLookAtLH(eye, focus, {0, 1, 0});
    g_projectionMatrix = MatrixPerspectiveFovLH(kPi / 4, g_aspectRatio, 0.001f, 10000.0f);
    g_eyePosition = eye;
    g_worldMatrix = MatrixIdentity();
    BindShaderSet(g_plain3DSet2018);
    DrawModel(model);
    FlushText(g_consolasText);
    g_eyePosition = {0, 0, -1};
    g_viewMatrix = MatrixLookToLH({0, 0, -1}, {0, 0, 1}, {0, 1, 0});
    return ReadOpaqueBackBuffer();
}

size_t DifferentPixels(const BackBufferImage& a, const BackBufferImage& b) {
    size_t different = 0;
    for (size_t i = 0; i + 3 < a.pixels.size() && i + 3 < b.pixels.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) {
            if (std::abs(int{a.pixels[i + c]} - int{b.pixels[i + c]}) > kGoldenChannelTolerance) {
                ++different;
                break;
            }
        }
    }
    return different;
}

}  // namespace

// A skeleton with a mesh that no bone pulls: one warning, and the rigid picture.
TEST(SkinLoadTest, AModelWithoutInfluencesIsDrawnRigidWithOneWarning) {
    REQUIRE_RENDERER();
    ASSERT_TRUE(SkinnedSetReady());
    SkinnedModelOn skinned;
    ModelsFolder folder;
    LogCapture log;
    Model model;
    ASSERT_TRUE(LoadFixture(model, folder, SkinnedQuadScene({})));
    ASSERT_TRUE(model.animator.skeleton.built);
    ASSERT_EQ(log.Lines().size(), 2u) << log.Plain();
    EXPECT_EQ(LastPiece(log.Lines()[1]),
              L"&#03FBX mesh of 'skinned' has no bone influences; it is drawn rigid.");
    EXPECT_FALSE(model.skin.enabled);

    const BackBufferImage skinnedPicture = DrawFromTheFront(model, {0.5f, 2, -2}, {0.5f, 0, -0.5f});
    g_skinnedModel = false;
    const BackBufferImage rigidPicture = DrawFromTheFront(model, {0.5f, 2, -2}, {0.5f, 0, -0.5f});
    EXPECT_EQ(DifferentPixels(skinnedPicture, rigidPicture), 0u);
    EXPECT_EQ(log.Lines().size(), 2u) << log.Plain();  // drawing warns no more
}

// One bone more than the block "BoneMatrices" holds: one warning, and the model stays rigid.
TEST(SkinLoadTest, AModelWithMoreBonesThanTheShaderHoldsIsDrawnRigid) {
    SkinnedModelOn skinned;
    ModelsFolder folder;
    LogCapture log;
    FixtureScene scene = SkinnedQuadScene({ClusterOf("Arm", {0, 1, 2, 3}, {1, 1, 1, 1}, 1, 0)});
    // Arm and Hand, then enough nodes below the hand to pass the limit by one.
    for (uint32_t i = 2; i <= kSkinMaxBones; ++i)
        scene.nodes.insert(scene.nodes.begin() + 2, FixtureNodeOf("Finger" + std::to_string(i), "Hand"));
    Model model;
    ASSERT_TRUE(LoadFixture(model, folder, scene));
    ASSERT_EQ(model.animator.skeleton.flat.size(), kSkinMaxBones + 1);
    ASSERT_EQ(log.Lines().size(), 2u) << log.Plain();
    EXPECT_EQ(LastPiece(log.Lines()[1]),
              L"&#03FBX skeleton of 'skinned' has 129 bones, more than the 128 a skinned "
              L"model may have; it is drawn rigid.");
    EXPECT_FALSE(model.skin.enabled);
}

namespace {

// The fixture quad pulled by the arm, which its clip has moved one along x at half a second: drawn
// skinned, the quad stands one to the right of the rigid one.
bool LoadMovedQuad(Model& model, const ModelsFolder& folder) {
    if (!LoadFixture(model, folder, SkinnedQuadScene({ClusterOf("Arm", {0, 1, 2, 3}, {1, 1, 1, 1}, 1, 0)})))
        return false;
    model.animator.time = 0.5;
    return model.skin.enabled;
}

const Float3 kQuadEye{0.5f, 2, -2}, kQuadFocus{0.5f, 0, -0.5f};

// The quad drawn with SkinnedModel as given.
BackBufferImage DrawQuad(Model& model, bool skinned) {
    const bool previous = g_skinnedModel;
    g_skinnedModel = skinned;
    BackBufferImage picture = DrawFromTheFront(model, kQuadEye, kQuadFocus);
    g_skinnedModel = previous;
    return picture;
}

// Every new buffer of the device fails while this lives.
struct BuffersRefused {
    BuffersRefused() { GpuRefuseBuffersForTests(true); }
    ~BuffersRefused() { GpuRefuseBuffersForTests(false); }
    BuffersRefused(const BuffersRefused&) = delete;
    BuffersRefused& operator=(const BuffersRefused&) = delete;
};

// The shader sets built again from the program's own Shaders folder when the test ends (declared
// before whatever points the module folder elsewhere, so it runs after that is undone).
struct ShadersBuiltAgainAtEnd {
    ~ShadersBuiltAgainAtEnd() { LoadShaders(); }
};

}  // namespace

// A skinned shader that does not build is no failure of the start-up step: its line ends as
// usual, one warning follows, and the model is drawn rigid. Once the shader builds again, the
// same model is drawn skinned.
TEST(SkinFallbackTest, ASkinnedShaderThatDoesNotBuildLeavesTheModelRigidWithOneWarning) {
    REQUIRE_RENDERER();
    ShadersBuiltAgainAtEnd rebuilt;
    const std::filesystem::path shaders = std::filesystem::path(WideToUtf8(g_moduleDirectory)) / "Shaders";
    SkinnedModelOn skinned;
    ModelsFolder folder;  // Models/ and, copied beside it, Shaders/ with a broken skinned shader
    std::filesystem::copy(shaders, folder.dir.path / "Shaders");
    std::ofstream(folder.dir.path / "Shaders" / "skinned_3D.glsl", std::ios::app)
        << "\n#error this copy does not build\n";
    Model model;
    ASSERT_TRUE(LoadMovedQuad(model, folder));

    LogCapture log;
    ASSERT_EQ(LoadShaders(), 0);
    EXPECT_FALSE(g_skinned3DSet.loaded);
    ASSERT_EQ(log.Lines().size(), 2u) << log.Plain();
    EXPECT_NE(log.Plain().find(L"Loading shaders... done!\n"), std::wstring::npos) << log.Plain();
    const std::wstring warning = LastPiece(log.Lines()[1]);
    EXPECT_EQ(
        warning.rfind(L"&#03Shader \"skinned_3D\" not built, the model is drawn rigid: Unable to compile "
                      L"shader from file. ",
                      0),
        0u)
        << warning;
    EXPECT_NE(warning.find(L"this copy does not build"), std::wstring::npos) << warning;

    const BackBufferImage rigid = DrawQuad(model, false);
    EXPECT_EQ(DifferentPixels(DrawQuad(model, true), rigid), 0u);
    EXPECT_EQ(log.Lines().size(), 2u) << "drawing warns no more: " << log.Plain();

    std::filesystem::copy_file(shaders / "skinned_3D.glsl", folder.dir.path / "Shaders" / "skinned_3D.glsl",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(LoadShaders(), 0);
    ASSERT_TRUE(g_skinned3DSet.loaded);
    EXPECT_GT(DifferentPixels(DrawQuad(model, true), rigid), 1000u) << "the control: skinned, the quad moves";
}

// Skinned buffers the device cannot make: one warning, the rigid picture, and no second try at
// later frames even once buffers can be made again. Another model with buffers is drawn skinned.
TEST(SkinFallbackTest, SkinnedBuffersThatCannotBeMadeLeaveTheModelRigidWithOneWarning) {
    REQUIRE_RENDERER();
    ASSERT_TRUE(SkinnedSetReady());
    SkinnedModelOn skinned;
    ModelsFolder folder;
    Model model, control;
    ASSERT_TRUE(LoadMovedQuad(model, folder));
    ASSERT_TRUE(LoadMovedQuad(control, folder));
    const BackBufferImage rigid = DrawQuad(model, false);
    ASSERT_GT(DifferentPixels(DrawQuad(control, true), rigid), 1000u)
        << "the control: skinned, the quad moves";

    LogCapture log;
    BackBufferImage refused;
    {
        BuffersRefused noBuffers;
        refused = DrawQuad(model, true);
    }
    ASSERT_EQ(log.Lines().size(), 1u) << log.Plain();
    EXPECT_EQ(LastPiece(log.Lines()[0]),
              L"&#03FBX mesh of 'skinned' cannot have the buffers of a skinned draw; it is drawn rigid.");
    EXPECT_EQ(DifferentPixels(refused, rigid), 0u);

    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(DifferentPixels(DrawQuad(model, true), rigid), 0u) << frame;
    EXPECT_EQ(log.Lines().size(), 1u) << log.Plain();
}

// The rigid mesh goes to buffers of its own at its first draw and is drawn from them after: the
// same picture as the arrays sent with the draw (what a model gets when no buffer can be made),
// the same buffers frame after frame, and new ones for a new mesh.
TEST(RigidDrawTest, TheMeshIsSentOnceAndDrawnAsItsArraysWouldBe) {
    REQUIRE_RENDERER();
    SkinnedModelOn skinned;  // the quad's fixture loads with its skin; it is drawn rigid here
    ModelsFolder folder;
    Model model;
    ASSERT_TRUE(LoadMovedQuad(model, folder));
    BackBufferImage sentWithTheDraw;
    {
        BuffersRefused noBuffers;
        sentWithTheDraw = DrawQuad(model, false);
    }
    ASSERT_FALSE(MeshBuffersLive(model.rigidBuffers));

    const BackBufferImage first = DrawQuad(model, false);
    ASSERT_TRUE(MeshBuffersLive(model.rigidBuffers));
    EXPECT_EQ(DifferentPixels(first, sentWithTheDraw), 0u);
    const GpuBuffer* vertices = model.rigidBuffers.vertices;
    EXPECT_EQ(DifferentPixels(DrawQuad(model, false), sentWithTheDraw), 0u);
    EXPECT_EQ(model.rigidBuffers.vertices, vertices) << "made once";

    ASSERT_TRUE(LoadMovedQuad(model, folder));
    EXPECT_FALSE(MeshBuffersLive(model.rigidBuffers)) << "a new mesh is sent afresh";
}

// The skin and the skeleton view share one pose a frame: drawing the model asks the evaluator
// once per bone, skinned or rigid.
TEST(SkinMatricesTest, DrawingTheModelEvaluatesEachBoneOnce) {
    REQUIRE_RENDERER();
    ASSERT_TRUE(SkinnedSetReady());
    SkinnedModelOn skinned;
    ModelsFolder folder;
    Model model;
    ASSERT_TRUE(LoadMovedQuad(model, folder));
    const size_t bones = model.animator.skeleton.flat.size();
    ASSERT_EQ(bones, 2u);
    for (const bool skinnedDraw : {true, false}) {
        SCOPED_TRACE(skinnedDraw ? "skinned" : "rigid");
        const uint64_t before = BoneMatricesEvaluated();
        DrawQuad(model, skinnedDraw);
        EXPECT_EQ(BoneMatricesEvaluated() - before, bones);
    }
    ASSERT_EQ(model.skin.skinMatrices.size(), bones);
    EXPECT_NEAR(model.skin.skinMatrices[0].m[3][0], 1.0f, 1e-5f) << "the skin was drawn from the moved pose";
}

// --- The skeleton view ---

// Over a small skeleton of our own, read back from the real back buffer: only the first root
// bone's tree is drawn, and a joint behind the camera leaves out its square, its name and its line
// while its children are still drawn.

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

// The player's wolf mid-trot with its skeleton view, from a camera in front of it (it faces +z), a
// little above, looking at its middle: drawn rigid and drawn skinned, each against its reference
// picture. Skinned, the legs stand apart from where the rigid mesh has them. BRENLOW_UPDATE_GOLDEN=1
// rewrites the references.
TEST(ModelGoldenImage, WolfMidTrotRigidAndSkinned) {
    REQUIRE_RENDERER();
    ASSERT_TRUE(SkinnedSetReady());
    SkinnedModelOn skinned;  // the skin is read at the load; each case says how the model is drawn
    Model model;
    if (!LoadPlayersWolf(model)) GTEST_SKIP() << "no wolf model";
    ASSERT_FALSE(model.mesh.positions.empty());
    ASSERT_TRUE(model.skin.enabled);
    model.animator.currentClip = 3;  // the trot
    model.animator.time = 0.25;

    const Float3 eye{0.35f, 0.45f, 1.1f}, focus{0, 0.28f, 0};
    const struct {
        bool skinnedModel;
        const char* golden;
    } cases[] = {{false, "wolf_skeleton_trot"}, {true, "wolf_skinned_trot"}};
    BackBufferImage pictures[2];
    const bool previous = g_skinnedModel;
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].golden);
        g_skinnedModel = cases[i].skinnedModel;
        pictures[i] = DrawFromTheFront(model, eye, focus);
        ExpectMatchesGolden(pictures[i], cases[i].golden);
    }
    g_skinnedModel = previous;
    // The legs alone cover thousands of pixels at this size.
    EXPECT_GT(DifferentPixels(pictures[1], pictures[0]), 2000u);
}
