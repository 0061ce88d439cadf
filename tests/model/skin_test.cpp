// Skinned models: bone influences read from the file (the four strongest, normalised, hostile
// weights skipped), skin matrices that move a vertex exactly as its bone moves, the warning for a
// model without influences, and the skinned wolf mid-trot against its reference picture.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "app/golden_image.h"
#include "core/config.h"
#include "core/log_capture.h"
#include "model/model.h"
#include "model/model_fixture.h"
#include "render/draw_routines.h"
#include "render/skinning.h"
#include "render/text.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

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

// Influences of one control point as the reader keeps them: the four strongest, normalised, with
// weights that are no positive number left out.
TEST(SkinInfluencesTest, KeepsTheFourStrongestNormalised) {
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
    const std::filesystem::path source = BRENLOW_SOURCE_DIR;
    if (!std::filesystem::exists(source / "Models" / "chibi_wolf_anim.fbx")) GTEST_SKIP() << "no wolf model";
    SkinnedModelOn skinned;
    const std::wstring previous = g_moduleDirectory;
    g_moduleDirectory = Utf8ToWide(source.string());
    InitFbx();
    LogCapture log;
    Model model;
    LoadModel(model, L"chibi_wolf_anim.fbx", 0.2f, 0.2f, 0.2f);
    g_moduleDirectory = previous;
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

// The player's wolf drawn skinned, mid-trot, from the camera of the rigid wolf's reference: the
// legs stand apart from where the rigid mesh has them, under the same skeleton view.
TEST(ModelGoldenImage, SkinnedWolfMidTrot) {
    REQUIRE_RENDERER();
    const std::filesystem::path source = BRENLOW_SOURCE_DIR;
    if (!std::filesystem::exists(source / "Models" / "chibi_wolf_anim.fbx")) GTEST_SKIP() << "no wolf model";
    ASSERT_TRUE(SkinnedSetReady());
    SkinnedModelOn skinned;
    const std::wstring previous = g_moduleDirectory;
    g_moduleDirectory = Utf8ToWide(source.string());
    InitFbx();
    Model model;
    LoadModel(model, L"chibi_wolf_anim.fbx", 0.2f, 0.2f, 0.2f);
    g_moduleDirectory = previous;
    ASSERT_TRUE(model.skin.enabled);
    model.animator.currentClip = 3;  // the trot
    model.animator.time = 0.25;

    const Float3 eye{0.35f, 0.45f, 1.1f}, focus{0, 0.28f, 0};
    const BackBufferImage skinnedPicture = DrawFromTheFront(model, eye, focus);
    g_skinnedModel = false;
    const BackBufferImage rigidPicture = DrawFromTheFront(model, eye, focus);
    // The legs alone cover thousands of pixels at this size.
    EXPECT_GT(DifferentPixels(skinnedPicture, rigidPicture), 2000u);
    ExpectMatchesGolden(skinnedPicture, "wolf_skinned_trot");
}
