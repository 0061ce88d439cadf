// The importer and its reader guard: what it refuses and why, one importer reading many files in
// turn, files cut anywhere, and a reader process that dies, hangs, floods or answers out of form
// refusing the file with the reason and its last lines, in time and with no process left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fbx.h"
#include "platform/fbx_deep_files.h"
#include "platform/fbx_import_fixture.h"
#include "support/test_platform.h"

namespace {

struct FbxImporterTest : FbxImportFixture {
    // A stand-in for the reader: a shell script given the same command line.
    void UseReaderScript(const std::string& body) {
        const std::string path = dir.Write("reader.sh", "#!/bin/sh\n" + body + "\n");
        namespace fs = std::filesystem;
        fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                        fs::perm_options::add);
        FbxImporterSetReaderProgram(importer, path);
    }
};

TEST_F(FbxImporterTest, InitializeRefusesWhatItCannotReadWithTheReason) {
    const std::string directory = dir.path.string();
    struct Case {
        const char* label;
        std::string path;
        std::string reason;  // part of the error text
    };
    const Case cases[] = {
        {"missing file", (dir.path / "absent.fbx").string(), "Unable to open file"},
        {"empty path", "", "Unable to open file"},
        {"folder", directory, "Not a regular file"},
        {"text, not FBX", dir.Write("text.fbx", "hello world\n"), "FBX"},
        {"OBJ that Assimp could read", dir.Write("tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"),
         "No suitable reader"},
        {"empty file", dir.Write("empty.fbx", ""), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(FbxImporterInitialize(importer, c.path, -1, FbxManagerGetIOSettings(manager)));
        EXPECT_NE(Error(), "");
        EXPECT_NE(Error().find(c.reason), std::string::npos) << Error();
        FbxScene* scene = FbxSceneCreate(manager, "empty");
        EXPECT_FALSE(FbxImporterImport(importer, scene));  // nothing waits after a failure
        EXPECT_EQ(FbxSceneGetRootNode(scene), nullptr);
    }
}

TEST_F(FbxImporterTest, OneImporterReadsManyFilesInTurn) {
    FixtureScene first, second;
    first.nodes = {FixtureQuadNode("First")};
    second.version = 7300;
    second.nodes = {FixtureNodeOf("Second")};
    FbxScene* a = Load(dir.Write("a.fbx", WriteFixtureFbx(first)));
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(FbxImporterInitialize(importer, (dir.path / "absent.fbx").string(), -1, nullptr));
    FbxScene* b = Load(dir.Write("b.fbx", WriteFixtureFbx(second)));
    ASSERT_NE(b, nullptr);
    int32_t major = 0, minor = 0, revision = 0;
    FbxImporterGetFileVersion(importer, &major, &minor, &revision);
    EXPECT_EQ(minor, 3);
    EXPECT_EQ(FbxNodeGetName(FbxNodeGetChild(FbxSceneGetRootNode(a), 0)), "First");
    EXPECT_EQ(FbxNodeGetName(FbxNodeGetChild(FbxSceneGetRootNode(b), 0)), "Second");
    EXPECT_FALSE(FbxImporterImport(importer, FbxSceneCreate(manager, "again")));  // handed over once
}

// A read started early is what the next Initialize of its file collects, once: the reader named
// after the start is never run for it. An early read of another file is dropped, and an importer
// destroyed with a read under way waits for its process.
TEST_F(FbxImporterTest, AnEarlyReadIsCollectedByTheInitializeOfItsFile) {
    FixtureScene fixture;
    fixture.nodes = {FixtureNodeOf("Early")};
    const std::string early = dir.Write("early.fbx", WriteFixtureFbx(fixture));
    const std::string other = dir.Write("other.fbx", WriteFixtureFbx(fixture));
    const std::string missingReader = (dir.path / "no-such-reader").string();

    FbxImporterStartRead(importer, early);
    FbxImporterSetReaderProgram(importer, missingReader);
    FbxScene* scene = Load(early);
    ASSERT_NE(scene, nullptr) << Error();
    EXPECT_EQ(FbxNodeGetName(FbxNodeGetChild(FbxSceneGetRootNode(scene), 0)), "Early");
    EXPECT_EQ(Load(early), nullptr);
    EXPECT_NE(Error().find("could not be started"), std::string::npos) << Error();

    FbxImporterSetReaderProgram(importer, "");
    FbxImporterStartRead(importer, other);
    FbxImporterSetReaderProgram(importer, missingReader);
    EXPECT_EQ(Load(early), nullptr);
    EXPECT_NE(Error().find("could not be started"), std::string::npos) << Error();

    FbxImporterSetReaderProgram(importer, "");
    FbxImporterStartRead(importer, early);
    FbxImporterDestroy(importer);
    importer = FbxImporterCreate(manager, "");
    EXPECT_TRUE(NoChildProcessLeft());
}

TEST_F(FbxImporterTest, TruncatedFilesFailOrLoadButNeverCrash) {
    FixtureScene fixture;
    fixture.nodes = {FixtureQuadNode("Quad"), FixtureNodeOf("Bone", "Quad", "LimbNode")};
    fixture.stacks = {{"Walk", 0, 1, {{"Bone", "R", 2, {0, 1}, {0, 90}}}}};
    const std::string text = WriteFixtureFbx(fixture);
    int32_t loaded = 0;
    for (size_t length = 0; length < text.size(); length += 7) {
        const std::string path = dir.Write("cut.fbx", text.substr(0, length));
        if (Load(path) != nullptr) {
            ++loaded;
        } else {
            EXPECT_NE(Error(), "") << "cut at " << length;
        }
    }
    EXPECT_NE(Load(dir.Write("whole.fbx", text)), nullptr);
    std::printf("truncated fixtures: %d of %zu cuts still loaded\n", loaded, text.size() / 7 + 1);
}

// Whatever ends the reader early refuses the file with the reason and its last words, in time.
TEST_F(FbxImporterTest, AReaderThatFailsRefusesTheFileWithTheReasonAndItsLastLines) {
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
        EXPECT_EQ(Load(file), nullptr);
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

}  // namespace
