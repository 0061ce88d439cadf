// A named pipe given as the model file is refused before anything opens it: opening it for
// reading would wait for a writer forever. (Windows folders hold no such files.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/fbx.h"
#include "platform/fbx_fixture.h"

namespace {

TEST(FbxPipeTest, NamedPipeIsRefusedAsNotARegularFile) {
    FixtureDir dir;
    const std::string fifo = (dir.path / "pipe.fbx").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    FbxManager* manager = FbxManagerCreate();
    FbxManagerSetIOSettings(manager, FbxIOSettingsCreate(manager, "IOSRoot"));
    FbxImporter* importer = FbxImporterCreate(manager, "");
    EXPECT_FALSE(FbxImporterInitialize(importer, fifo, -1, FbxManagerGetIOSettings(manager)));
    EXPECT_NE(FbxImporterGetErrorString(importer).find("Not a regular file"), std::string::npos)
        << FbxImporterGetErrorString(importer);
    FbxScene* scene = FbxSceneCreate(manager, "empty");
    EXPECT_FALSE(FbxImporterImport(importer, scene));
    FbxManagerDestroy(manager);
}

}  // namespace
