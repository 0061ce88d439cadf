// Importing model files: the log lines of success and failure, the model name rule, and which
// meshes of a scene are found.
#include "model/fbx_import.h"

#include <gtest/gtest.h>

#include "core/log_capture.h"
#include "model/model_fixture.h"

namespace {

TEST(FbxImportTest, SuccessLogsTheModelNameAndTheFileVersion) {
    ModelsFolder models;
    FixtureScene fixture;
    fixture.nodes = {FixtureQuadNode("Quad")};
    models.Write("quad_mesh.fbx", WriteFixtureFbx(fixture));
    fixture.version = 7500;
    models.Write("abcd", WriteFixtureFbx(fixture));

    LogCapture log;
    FbxScene* scene = FbxSceneCreate(g_fbxManager, "quad_mesh.fbx");
    ASSERT_TRUE(ImportScene(scene, L"quad_mesh.fbx"));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], L"&#05Loaded FBX scene from file 'quad_mesh' (FBX v7.4.0)");
    EXPECT_EQ(FbxSceneGetName(scene), "quad_mesh");
    EXPECT_EQ(CollectMeshes(scene).size(), 1u);

    // A name of exactly four characters leaves an empty model name.
    log.Clear();
    FbxScene* fourCharacters = FbxSceneCreate(g_fbxManager, "abcd");
    ASSERT_TRUE(ImportScene(fourCharacters, L"abcd"));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], L"&#05Loaded FBX scene from file '' (FBX v7.5.0)");
    EXPECT_EQ(FbxSceneGetName(fourCharacters), "");
}

TEST(FbxImportTest, FailuresLogAWarningWithTheReasonAndLeaveTheSceneEmpty) {
    ModelsFolder models;
    models.Write("broken.fbx",
                 "; FBX 7.4.0 project file\nObjects:  {\n\tModel: 1, \"Model::A\", \"Null\" {\n");
    struct Case {
        const wchar_t* fileName;
        std::wstring line;  // the expected line, or its start when it ends in a reason
        bool exact;
    };
    const std::wstring modelsPath = g_moduleDirectory + L"/Models/";
    const Case cases[] = {
        {L"", L"&#03Could not open FBX scene from null path!", true},
        {L"absent.fbx",
         L"&#03Call to FbxImporter::Initialize() failed! error: Unable to open file \"" + modelsPath +
             L"absent.fbx\".",
         true},
        {L"broken.fbx", L"&#03Call to FbxImporter::Initialize() failed! error: ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.fileName, c.fileName + wcslen(c.fileName)));
        LogCapture log;
        FbxScene* scene = FbxSceneCreate(g_fbxManager, "scene");
        EXPECT_FALSE(ImportScene(scene, c.fileName));
        ASSERT_EQ(log.Lines().size(), 1u);
        if (c.exact) {
            EXPECT_EQ(log.Lines()[0], c.line);
        } else {
            EXPECT_EQ(log.Lines()[0].rfind(c.line, 0), 0u) << log.Plain();
            EXPECT_GT(log.Lines()[0].size(), c.line.size());  // a reason follows
        }
        EXPECT_EQ(FbxSceneGetRootNode(scene), nullptr);
        EXPECT_EQ(FbxSceneGetName(scene), "scene");
    }
}

TEST(FbxImportTest, ModelNameDropsExactlyFourCharacters) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"chibi_wolf_anim.fbx", L"chibi_wolf_anim"},
        {L"tree.mesh", L"tree."},  // a longer extension keeps its dot and first letter
        {L"abcd", L""},
        {L"abc", L"abc"},
        {L"", L""},
    };
    for (const auto& [fileName, modelName] : cases) EXPECT_EQ(ModelNameFromFileName(fileName), modelName);
}

TEST(FbxImportTest, OnlyMeshesRightBelowTheRootAreCollected) {
    InitFbx();
    FbxScene* scene = FbxSceneCreate(g_fbxManager, "hand");
    FbxNode* root = FbxSceneAddNode(scene, nullptr, "Root", kFbxAttributeUnknown);
    FbxNode* group = FbxSceneAddNode(scene, root, "Group", kFbxAttributeUnknown);
    FbxSceneAddNode(scene, group, "Nested", kFbxAttributeMesh);
    FbxNode* second = FbxSceneAddNode(scene, root, "Second", kFbxAttributeMesh);
    FbxSceneAddNode(scene, root, "Bone", kFbxAttributeSkeleton);
    FbxNode* third = FbxSceneAddNode(scene, root, "Third", kFbxAttributeMesh);

    const std::vector<FbxMesh*> meshes = CollectMeshes(scene);
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(meshes[0], FbxNodeAttributeGetMesh(FbxNodeGetNodeAttribute(second)));
    EXPECT_EQ(meshes[1], FbxNodeAttributeGetMesh(FbxNodeGetNodeAttribute(third)));
    EXPECT_TRUE(CollectMeshes(FbxSceneCreate(g_fbxManager, "empty")).empty());
}

}  // namespace
