// Importing model files: the log lines of success and failure, the model name rule, which
// meshes of a scene are found, binary files whose compressed arrays do not inflate, files that
// stop the reader, and a sweep of the shared FBX corpus through the whole model load.
#include "model/fbx_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/log_capture.h"
#include "model/mesh.h"
#include "model/model.h"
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

// One record of a binary FBX 7.4 file: its name, its properties already encoded, its children.
struct BinaryRecord {
    std::string name;
    std::string properties;
    uint32_t propertyCount = 0;
    std::vector<BinaryRecord> children;
};

void PutU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

BinaryRecord Record(const std::string& name, std::vector<BinaryRecord> children = {}) {
    return BinaryRecord{name, "", 0, std::move(children)};
}

BinaryRecord& AddInt64(BinaryRecord& record, int64_t value) {
    record.properties += 'L';
    for (int i = 0; i < 8; ++i)
        record.properties += static_cast<char>(static_cast<uint64_t>(value) >> (8 * i) & 0xFF);
    ++record.propertyCount;
    return record;
}

BinaryRecord& AddString(BinaryRecord& record, const std::string& value) {
    record.properties += 'S';
    PutU32(record.properties, static_cast<uint32_t>(value.size()));
    record.properties += value;
    ++record.propertyCount;
    return record;
}

// An array property of count elements of the type; encoding 1 says the data is zlib-compressed.
BinaryRecord& AddArray(BinaryRecord& record, char type, uint32_t count, uint32_t encoding,
                       const std::string& data) {
    record.properties += type;
    PutU32(record.properties, count);
    PutU32(record.properties, encoding);
    PutU32(record.properties, static_cast<uint32_t>(data.size()));
    record.properties += data;
    ++record.propertyCount;
    return record;
}

// Appends the record at offset out.size(): end offset, property count and length, name, properties,
// children closed by a null record.
void WriteRecord(std::string& out, const BinaryRecord& record) {
    const size_t start = out.size();
    out.append(12, '\0');
    out += static_cast<char>(record.name.size());
    out += record.name;
    out += record.properties;
    for (const BinaryRecord& child : record.children) WriteRecord(out, child);
    if (!record.children.empty()) out.append(13, '\0');
    std::string head;
    PutU32(head, static_cast<uint32_t>(out.size()));
    PutU32(head, record.propertyCount);
    PutU32(head, static_cast<uint32_t>(record.properties.size()));
    out.replace(start, 12, head);
}

// A binary file with one mesh model whose triangle's index array holds polygonIndices as given,
// compressed or not.
std::string BinaryMeshFile(uint32_t indexEncoding, const std::string& polygonIndices) {
    BinaryRecord version = Record("FBXVersion");  // 7400
    version.properties = std::string("I\xE8\x1C\0\0", 5);
    version.propertyCount = 1;
    BinaryRecord header = Record("FBXHeaderExtension", {version});

    BinaryRecord modelVersion = Record("Version");  // 232
    modelVersion.properties = std::string("I\xE8\0\0\0", 5);
    modelVersion.propertyCount = 1;
    BinaryRecord model = Record("Model", {modelVersion});  // an object needs a record inside
    AddString(AddString(AddInt64(model, 10), std::string("Tri\0\1Model", 10)), "Mesh");
    BinaryRecord vertices = Record("Vertices");
    std::string positions(9 * sizeof(double), '\0');
    const double corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::memcpy(positions.data(), corners, sizeof(corners));
    AddArray(vertices, 'd', 9, 0, positions);
    BinaryRecord indices = Record("PolygonVertexIndex");
    AddArray(indices, 'i', 3, indexEncoding, polygonIndices);
    BinaryRecord geometry = Record("Geometry", {vertices, indices});
    AddString(AddString(AddInt64(geometry, 20), std::string("Tri\0\1Geometry", 13)), "Mesh");

    BinaryRecord modelLink = Record("C"), geometryLink = Record("C");
    AddInt64(AddInt64(AddString(modelLink, "OO"), 10), 0);
    AddInt64(AddInt64(AddString(geometryLink, "OO"), 20), 10);

    std::string out("Kaydara FBX Binary  \0\x1A\0", 23);
    PutU32(out, 7400);
    WriteRecord(out, header);
    WriteRecord(out, Record("Objects", {model, geometry}));
    WriteRecord(out, Record("Connections", {modelLink, geometryLink}));
    out.append(13, '\0');
    return out;
}

// The importer starts zlib on a compressed array and leaves it when the data does not inflate:
// such a file loads or fails with its line, without a mesh from the broken array, and nothing of
// ours leaks (the sanitizer build checks; zlib's own state is a known leak of the importer).
TEST(FbxImportTest, BinaryArraysThatDoNotInflateLeaveNoMesh) {
    ModelsFolder models;
    const std::string triangle("\0\0\0\0\1\0\0\0\xFD\xFF\xFF\xFF", 12);  // 0, 1, -3: one closed triangle
    models.Write("plain.fbx", BinaryMeshFile(0, triangle));
    models.Write("bad_header.fbx", BinaryMeshFile(1, "\x01\x02\x03\x04"));
    models.Write("bad_check.fbx",
                 BinaryMeshFile(1, std::string("\x78\x9C\x63\x60\x60\x60\x64\x00\x00\x00\x00\x00", 12)));

    LogCapture log;
    FbxScene* plain = FbxSceneCreate(g_fbxManager, "plain.fbx");
    ASSERT_TRUE(ImportScene(plain, L"plain.fbx")) << log.Plain();
    ASSERT_EQ(CollectMeshes(plain).size(), 1u) << "the uncompressed file is read whole";
    EXPECT_EQ(ExtractMesh(CollectMeshes(plain)[0]).indices.size(), 3u);
    FbxSceneDestroy(plain);

    for (const wchar_t* name : {L"bad_header.fbx", L"bad_check.fbx"}) {
        SCOPED_TRACE(testing::Message() << WideToUtf8(name));
        log.Clear();
        FbxScene* scene = FbxSceneCreate(g_fbxManager, "broken");
        const bool loaded = ImportScene(scene, name);
        ASSERT_FALSE(log.Lines().empty());
        const std::wstring first = LastPiece(log.Lines()[0]);
        EXPECT_EQ(first.rfind(loaded ? L"&#05Loaded FBX scene from file '"
                                     : L"&#03Call to FbxImporter::Initialize() failed! error: ",
                              0),
                  0u)
            << log.Plain();
        for (FbxMesh* mesh : CollectMeshes(scene)) EXPECT_TRUE(ExtractMesh(mesh).indices.empty());
        FbxSceneDestroy(scene);
    }
}

// The importer aborts the process on its own assertion for some malformed files; the file is then
// refused with the failure line, and the program goes on.
TEST(FbxImportTest, FilesThatStopTheReaderAreRefused) {
    ModelsFolder models;
    FixtureScene fixture;
    fixture.nodes = {FixtureNodeOf("Bone", "", "LimbNode")};
    FixtureCurve curve;
    curve.node = "Bone";
    curve.times = {0, 1};
    curve.values = {1, 2};
    fixture.stacks = {FixtureStack{"Walk", 0, 1, {curve}}};
    const std::string whole = WriteFixtureFbx(fixture);
    // A stack whose time span holds none of the keys leaves the reader nothing to interpolate.
    fixture.stacks[0].start = 2;
    fixture.stacks[0].stop = 3;
    const std::string bare = WriteFixtureFbx(fixture);
    models.Write("whole.fbx", whole);
    models.Write("bare_curve_nodes.fbx", bare);

    LogCapture log;
    FbxScene* loaded = FbxSceneCreate(g_fbxManager, "whole.fbx");
    EXPECT_TRUE(ImportScene(loaded, L"whole.fbx")) << log.Plain();
    FbxSceneDestroy(loaded);

    log.Clear();
    FbxScene* scene = FbxSceneCreate(g_fbxManager, "bare_curve_nodes.fbx");
    EXPECT_FALSE(ImportScene(scene, L"bare_curve_nodes.fbx"));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(LastPiece(log.Lines()[0])
                  .rfind(L"&#03Call to FbxImporter::Initialize() failed! error: The model reader "
                         L"stopped on \"" +
                             g_moduleDirectory + L"/Models/bare_curve_nodes.fbx\" (",
                         0),
              0u)
        << log.Plain();
    // The reader's own words on why it stopped come with the line.
    EXPECT_NE(log.Lines()[0].find(L"Its error output ended with: "), std::wstring::npos) << log.Plain();
    EXPECT_NE(log.Lines()[0].find(L"ai_assert failure in "), std::wstring::npos) << log.Plain();
    EXPECT_EQ(FbxNodeGetChildCount(FbxSceneGetRootNode(scene)), 0);
    FbxSceneDestroy(scene);
}

// Every file of the shared FBX corpus (well-formed scenes from many exporters and malformed files
// that once broke readers) goes through the whole model load: import, mesh, skeleton and clips,
// then the vertex array and one evaluation of every bone. Each file loads or fails with its log
// line; none may crash, hang or take long. Times are printed, not asserted tightly.
TEST(CorpusSweepTest, EveryFileLoadsOrFailsWithItsLine) {
    const std::filesystem::path corpus =
        std::filesystem::path(BRENLOW_SOURCE_DIR) / ".." / "shared" / "fbx-corpus" / "files";
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no FBX corpus at " << corpus;

    ModelsFolder models;  // Models is made a link to each corpus folder in turn
    const std::filesystem::path link = models.dir.path / "Models";
    int32_t loaded = 0, failed = 0, withMesh = 0, withClips = 0;
    double slowest = 0;
    std::string slowestName;
    std::vector<std::filesystem::path> folders;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (entry.is_directory()) folders.push_back(entry.path());
    }
    std::sort(folders.begin(), folders.end());
    for (const std::filesystem::path& folder : folders) {
        std::filesystem::remove_all(link);
        // Where folders cannot be linked (Wine), a copy of the folder serves (the corpus is small).
        std::error_code linkError;
        std::filesystem::create_directory_symlink(std::filesystem::canonical(folder), link, linkError);
        if (linkError) {
            std::filesystem::copy(folder, link, std::filesystem::copy_options::recursive);
            // Copies of read-only files stay read-only, and Windows deletes no such file.
            for (const auto& entry : std::filesystem::recursive_directory_iterator(link))
                std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                             std::filesystem::perm_options::add);
        }
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const std::filesystem::path& file : files) {
            const std::string name = folder.filename().string() + "/" + file.filename().string();
            SCOPED_TRACE(name);
            LogCapture log;
            const auto start = std::chrono::steady_clock::now();
            Model model;
            LoadModel(model, Utf8ToWide(file.filename().string()), 1, 1, 1);
            GetVertexArray(model.mesh);
            GetIndexArray(model.mesh);
            AdvanceAnimation(model.animator, 0.37);
            for (size_t bone = 0; bone < model.animator.skeleton.flat.size(); ++bone) {
                EvaluateBoneMatrix(model.animator, static_cast<int32_t>(bone));
            }
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

            ASSERT_FALSE(log.Lines().empty());
            const std::wstring first = LastPiece(log.Lines()[0]);
            if (first.rfind(L"&#05Loaded FBX scene from file '", 0) == 0) {
                ++loaded;
                withMesh += model.mesh.positions.empty() ? 0 : 1;
                withClips += model.animator.clips.empty() ? 0 : 1;
                EXPECT_EQ(model.mesh.indices.size() % 3, 0u);
                EXPECT_LE(model.mesh.positions.size(), kModelMaxVertices);
            } else {
                ++failed;
                EXPECT_EQ(first.rfind(L"&#03Call to FbxImporter::Initialize() failed! error: ", 0), 0u)
                    << log.Plain();
                EXPECT_TRUE(model.mesh.positions.empty());
            }
            EXPECT_LT(seconds, 10.0);  // generous: a hang or a runaway shows, a slow machine does not
            if (seconds > 1.0) std::printf("slow: %s took %.2f s\n", name.c_str(), seconds);
            if (seconds > slowest) slowest = seconds, slowestName = name;
        }
    }
    std::filesystem::remove_all(link);
    std::printf(
        "FBX corpus: %d loaded (%d with a drawable mesh, %d with clips), %d failed; slowest %s in %.3f s\n",
        loaded, withMesh, withClips, failed, slowestName.c_str(), slowest);
    EXPECT_GT(loaded, 0);
}

}  // namespace
