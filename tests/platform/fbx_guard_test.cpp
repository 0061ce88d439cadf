// Files that would drive Assimp's FBX reader deep enough to overflow the stack: the importer
// refuses them with the reason before the reader sees them, whatever the depth, while files just
// inside the limits and every well-formed file of the shared corpus still load.
#include "platform/fbx_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/fbx.h"
#include "platform/fbx_deep_files.h"
#include "platform/fbx_fixture.h"

namespace {

struct FbxGuardTest : ::testing::Test {
    FbxManager* manager = FbxManagerCreate();
    FbxImporter* importer = FbxImporterCreate(manager, "");
    FixtureDir dir;

    void TearDown() override { FbxManagerDestroy(manager); }

    // Reads the bytes as a file; the scene, or null with the reason in the importer.
    FbxScene* Load(const std::string& bytes) {
        if (!FbxImporterInitialize(importer, dir.Write("deep.fbx", bytes), -1, nullptr)) return nullptr;
        FbxScene* scene = FbxSceneCreate(manager, "deep");
        return FbxImporterImport(importer, scene) ? scene : nullptr;
    }
    std::string Error() const { return FbxImporterGetErrorString(importer); }
};

int32_t DeepestNode(const FbxScene* scene) {
    int32_t deepest = 0;
    for (const auto& node : scene->nodes) deepest = std::max(deepest, node->depth);
    return deepest;
}

TEST_F(FbxGuardTest, DeepFilesAreRefusedWithTheReasonWhateverTheDepth) {
    struct Case {
        const char* label;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"text, models 257 deep", DeepModelChainText(257), "node tree is deeper than 256 levels"},
        {"text, models 300 deep", DeepModelChainText(300), "node tree is deeper than 256 levels"},
        {"text, models 10 000 deep", DeepModelChainText(10000), "node tree is deeper than 256 levels"},
        {"text, models 100 000 deep", DeepModelChainText(100000), "node tree is deeper than 256 levels"},
        {"binary 7400, models 300 deep", DeepModelChainBinary(300, 7400),
         "node tree is deeper than 256 levels"},
        {"binary 7500, models 10 000 deep", DeepModelChainBinary(10000, 7500),
         "node tree is deeper than 256 levels"},
        {"text, records 257 deep", DeepNestingText(257), "nested deeper than 256 levels"},
        {"text, records 100 000 deep", DeepNestingText(100000), "nested deeper than 256 levels"},
        {"binary 7400, records 100 000 deep", DeepNestingBinary(100000, 7400),
         "nested deeper than 256 levels"},
        {"binary 7500, records 100 000 deep", DeepNestingBinary(100000, 7500),
         "nested deeper than 256 levels"},
        {"models linked in a loop", ModelLinksText(5, {{0, -1}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {0, 4}}),
         "has a loop"},
        {"a model its own parent", ModelLinksText(2, {{0, -1}, {1, 0}, {1, 1}}), "has a loop"},
        {"models with two parents, 2^17 paths", ModelLatticeText(16), "more than 65536 nodes"},
        {"models with two parents, 2^41 paths", ModelLatticeText(40), "more than 65536 nodes"},
        {"a skin chain of 1000 models", SkinChainText(1000), "chain of more than 256 objects"},
        {"a skin chain of 30 000 models", SkinChainText(30000), "chain of more than 256 objects"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Load(c.bytes), nullptr);
        EXPECT_NE(Error().find(c.reason), std::string::npos) << Error();
    }
}

TEST_F(FbxGuardTest, FilesJustInsideTheLimitsLoad) {
    for (const std::string& bytes :
         {DeepModelChainText(256), DeepModelChainBinary(256, 7400), DeepModelChainBinary(256, 7500)}) {
        const FbxScene* scene = Load(bytes);
        ASSERT_NE(scene, nullptr) << Error();
        EXPECT_EQ(DeepestNode(scene), 256);
    }
    // A node for every path: 2 + 4 + ... + 2^10 below the root.
    const FbxScene* lattice = Load(ModelLatticeText(10));
    ASSERT_NE(lattice, nullptr) << Error();
    EXPECT_EQ(lattice->nodes.size(), 2047u);
    // Models built from one another through skins, 37 objects in a chain.
    EXPECT_NE(Load(SkinChainText(10)), nullptr) << Error();
    // Records 256 deep pass the scan; the reader then finds no objects in them.
    for (const std::string& bytes : {DeepNestingText(256), DeepNestingBinary(257, 7500)}) {
        EXPECT_EQ(Load(bytes), nullptr);
        EXPECT_EQ(Error().find("nested deeper"), std::string::npos) << Error();
    }
}

TEST(FbxGuardScanTest, MeasuresWhatTheReaderWouldWalk) {
    FbxGuardFigures figures;
    EXPECT_EQ(FbxGuardScan(DeepModelChainBinary(40, 7400), &figures), "");
    EXPECT_EQ(figures.modelDepth, 40);
    EXPECT_EQ(figures.modelNodes, 41);
    EXPECT_EQ(figures.recordDepth, 2);  // Objects, then each Model's Version
    EXPECT_EQ(FbxGuardScan(DeepModelChainText(40), &figures), "");
    EXPECT_EQ(figures.modelDepth, 40);
    EXPECT_EQ(FbxGuardScan(SkinChainText(10), &figures), "");
    EXPECT_EQ(figures.linkDepth, 37);  // 10 models, 9 geometries, skins and clusters

    // Every cut of a binary file is walked within its bytes, whatever its offsets then say.
    const std::string whole = DeepModelChainBinary(3, 7500);
    for (size_t length = 0; length <= whole.size(); ++length) FbxGuardScan(whole.substr(0, length));
    std::string scrambled = whole;
    for (size_t i = 27; i < scrambled.size(); i += 5) scrambled[i] = static_cast<char>(0xFF);
    FbxGuardScan(scrambled);
}

// Files written by exporters are never refused: only those made to test a reader's nesting limit.
TEST(FbxGuardScanTest, WellFormedCorpusFilesPass) {
    const std::filesystem::path corpus =
        std::filesystem::path(BRENLOW_SOURCE_DIR) / ".." / "shared" / "fbx-corpus" / "files";
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no FBX corpus at " << corpus;
    int32_t scanned = 0, refused = 0;
    for (const char* folder : {"main", "blender_axes"}) {
        for (const auto& entry : std::filesystem::directory_iterator(corpus / folder)) {
            std::ifstream file(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << file.rdbuf();
            FbxGuardFigures figures;
            const std::string refusal = FbxGuardScan(bytes.str(), &figures);
            ++scanned;
            if (refusal.empty()) continue;
            ++refused;
            EXPECT_GT(figures.recordDepth, kFbxMaxRecordDepth) << entry.path() << ": " << refusal;
        }
    }
    std::printf("FBX guard: %d well-formed corpus files scanned, %d refused for nesting\n", scanned, refused);
    EXPECT_GT(scanned, 0);
}

}  // namespace
