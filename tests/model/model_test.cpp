// Loading whole models: the player's wolf, a scene without a mesh, a mesh too large to draw and a
// file that cannot be read.
#include "model/model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/log_capture.h"
#include "model/model_fixture.h"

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
    const std::filesystem::path source = BRENLOW_SOURCE_DIR;
    if (!std::filesystem::exists(source / "Models" / "chibi_wolf_anim.fbx")) GTEST_SKIP() << "no wolf model";
    const std::wstring previous = g_moduleDirectory;
    g_moduleDirectory = Utf8ToWide(source.string());
    InitFbx();
    LogCapture log;
    Model model;
    LoadModel(model, L"chibi_wolf_anim.fbx", 0.2f, 0.2f, 0.2f);
    g_moduleDirectory = previous;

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
}

}  // namespace
