// Every file of the shared FBX corpus (well-formed scenes from many exporters and malformed files
// that once broke readers) goes through the whole model load: import, mesh, skeleton and clips,
// then the vertex array and one evaluation of every bone. Each file loads or fails with its log
// line; none may crash, hang or take long. Times are printed, not asserted tightly.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "core/log_capture.h"
#include "model/model.h"
#include "model/model_fixture.h"

namespace {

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
