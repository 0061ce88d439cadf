// The model reader process: hostile files end in a refusal with the reason (or load, when they are
// valid), whatever stops the reader (a stack overflow at any depth, a loop, a hang, an error
// stream flood, a malformed answer), within its deadline and with no process left behind; and the
// stream it answers in is read back exactly, refusing any cut or damage.
#include "platform/fbx_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/fbx_deep_files.h"
#include "platform/fbx_fixture.h"
#include "platform/fbx_stream.h"
#include "support/test_platform.h"

namespace {

struct FbxReaderTest : ::testing::Test {
    FbxManager* manager = FbxManagerCreate();
    FbxImporter* importer = FbxImporterCreate(manager, "");
    FixtureDir dir;

    void TearDown() override { FbxManagerDestroy(manager); }

    // Reads the file; the scene, or null with the reason in the importer.
    FbxScene* LoadFile(const std::string& path) {
        if (!FbxImporterInitialize(importer, path, -1, nullptr)) return nullptr;
        FbxScene* scene = FbxSceneCreate(manager, "read");
        return FbxImporterImport(importer, scene) ? scene : nullptr;
    }
    FbxScene* Load(const std::string& bytes) { return LoadFile(dir.Write("read.fbx", bytes)); }
    std::string Error() const { return FbxImporterGetErrorString(importer); }

    // A stand-in for the reader: a shell script given the same command line.
    void UseReaderScript(const std::string& body) {
        const std::string path = dir.Write("reader.sh", "#!/bin/sh\n" + body + "\n");
        namespace fs = std::filesystem;
        fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                        fs::perm_options::add);
        FbxImporterSetReaderProgram(importer, path);
    }
};

int32_t DeepestNode(const FbxScene* scene) {
    int32_t deepest = 0;
    for (const auto& node : scene->nodes) deepest = std::max(deepest, node->depth);
    return deepest;
}

// One null model with `count` custom attributes, each animated by a curve node with one curve.
std::string AnimatedAttributesText(int32_t count) {
    std::ostringstream out, connections;
    out << kDeepTextHeader
        << "Objects:  {\n\tModel: 100, \"Model::Holder\", \"Null\" {\n\t\tProperties70:  {\n";
    for (int32_t i = 0; i < count; ++i)
        out << "\t\t\tP: \"Attr" << i << "\", \"Number\", \"\", \"A+U\"," << i << "\n";
    out << "\t\t}\n\t}\n\tAnimationStack: 200, \"AnimStack::Take\", \"\" {\n\t}\n"
        << "\tAnimationLayer: 201, \"AnimLayer::Base\", \"\" {\n\t}\n";
    connections << "\tC: \"OO\",100,0\n\tC: \"OO\",201,200\n";
    for (int32_t i = 0; i < count; ++i) {
        const int64_t node = 1000 + 2 * i, curve = node + 1;
        out << "\tAnimationCurveNode: " << node << ", \"AnimCurveNode::Attr" << i << "\", \"\" {\n"
            << "\t\tProperties70:  {\n\t\t\tP: \"d|X\", \"Number\", \"\", \"A\"," << i << "\n\t\t}\n\t}\n"
            << "\tAnimationCurve: " << curve << ", \"AnimCurve::\", \"\" {\n\t\tDefault: 0\n"
            << "\t\tKeyVer: 4009\n\t\tKeyTime: *2 {\n\t\t\ta: 0,46186158000\n\t\t}\n"
            << "\t\tKeyValueFloat: *2 {\n\t\t\ta: 0,1\n\t\t}\n\t}\n";
        connections << "\tC: \"OO\"," << node << ",201\n\tC: \"OP\"," << node << ",100, \"Attr" << i
                    << "\"\n\tC: \"OP\"," << curve << "," << node << ", \"d|X\"\n";
    }
    out << "}\nConnections:  {\n" << connections.str() << "}\n";
    return out.str();
}

TEST_F(FbxReaderTest, HostileFilesAreRefusedWithAReasonInTimeAndLeaveNoProcess) {
    struct Case {
        const char* label;
        std::string bytes;
    };
    const Case cases[] = {
        {"text, models 257 deep", DeepModelChainText(257)},
        {"text, models 100 000 deep", DeepModelChainText(100000)},
        {"binary 7400, models 300 deep", DeepModelChainBinary(300, 7400)},
        {"binary 7500, models 10 000 deep", DeepModelChainBinary(10000, 7500)},
        {"text, records 100 000 deep", DeepNestingText(100000)},
        {"binary 7400, records 100 000 deep", DeepNestingBinary(100000, 7400)},
        {"binary 7500, records 100 000 deep", DeepNestingBinary(100000, 7500)},
        {"models linked in a loop", ModelLinksText(5, {{0, -1}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {0, 4}})},
        {"a model its own parent", ModelLinksText(2, {{0, -1}, {1, 0}, {1, 1}})},
        {"models with two parents, 2^41 paths", ModelLatticeText(40)},
        {"a skin chain of 30 000 models", SkinChainText(30000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Load(c.bytes), nullptr);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_FALSE(Error().empty());
        EXPECT_LE(seconds, kFbxReaderDeadlineSeconds + 1) << Error();
        EXPECT_TRUE(NoChildProcessLeft());
        std::printf("%-36s %5.2f s  %s\n", c.label, seconds, Error().substr(0, Error().find('\n')).c_str());
    }
}

TEST_F(FbxReaderTest, ValidFilesNearTheLimitsLoad) {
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
    // Models built from one another through skins, and one model with many animated attributes.
    EXPECT_NE(Load(SkinChainText(10)), nullptr) << Error();
    for (const int32_t attributes : {255, 1000}) {
        const FbxScene* scene = Load(AnimatedAttributesText(attributes));
        ASSERT_NE(scene, nullptr) << attributes << " attributes: " << Error();
        EXPECT_NE(FbxSceneFindNodeByName(scene, "Holder"), nullptr);
    }
    EXPECT_TRUE(NoChildProcessLeft());
}

// Whatever ends the reader early refuses the file with the reason and its last words, in time.
TEST_F(FbxReaderTest, AReaderThatFailsRefusesTheFileWithTheReasonAndItsLastLines) {
    const std::string file = dir.Write("model.fbx", DeepModelChainText(3));
    const struct {
        const char* label;
        std::string script;
        std::vector<std::string> reasons;  // all in the error text
    } cases[] = {
        {"killed by a signal",
         "echo 'reader: Assertion x > 0 failed.' >&2\nkill -SEGV $$",
         {"stopped on \"" + file +
          "\" (Segmentation fault). Its error output ended with: reader: Assertion x > 0 failed."}},
        {"aborted", "echo one >&2\necho two >&2\nkill -ABRT $$", {"(Aborted)", "ended with: one | two"}},
        {"a failure status",
         "echo 'cannot go on' >&2\nexit 3",
         {"(exit status 3). Its error output ended with: cannot go on"}},
        {"hangs", "exec sleep 60", {"took longer than 5 s on \"" + file + "\" and was stopped"}},
        {"hangs with its streams closed", "exec >&- 2>&-; exec sleep 60", {"took longer than 5 s"}},
        {"floods its error stream",
         "yes 'flood line' | head -n 200000 >&2\necho last >&2\nexit 1",
         {"(exit status 1)", "ended with: flood line | flood line | flood line | flood line | last"}},
        {"answers with nothing", "exit 0", {"The model reader sent nothing."}},
        {"answers out of form", "printf 'not a scene at all'", {"answer is malformed"}},
        {"cannot be started", "", {"could not be started"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.script.empty()) {
            FbxImporterSetReaderProgram(importer, (dir.path / "no-such-reader").string());
        } else {
            UseReaderScript(c.script);
        }
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(LoadFile(file), nullptr);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string error = Error();
        for (const std::string& reason : c.reasons) EXPECT_NE(error.find(reason), std::string::npos) << error;
        // One line, with at most the reader's last five lines, each kept short.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_LE(error.size(), 2000u);
        EXPECT_LE(seconds, kFbxReaderDeadlineSeconds + 1);
        EXPECT_TRUE(NoChildProcessLeft());
    }
}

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
