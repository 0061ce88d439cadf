// The set-up of the FBX layer's tests: one manager per test (so scenes never outlive it) with its
// IO settings and an importer, and the load of a file, or of a fixture scene written to a file,
// into a new scene.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/fbx.h"
#include "platform/fbx_fixture.h"

struct FbxImportFixture : ::testing::Test {
    FbxManager* manager = FbxManagerCreate();
    FbxImporter* importer = nullptr;
    FixtureDir dir;

    void SetUp() override {
        FbxManagerSetIOSettings(manager, FbxIOSettingsCreate(manager, "IOSRoot"));
        importer = FbxImporterCreate(manager, "");
    }
    void TearDown() override { FbxManagerDestroy(manager); }

    // Reads a file into a new scene; null (with the reason in the importer) when it fails.
    FbxScene* Load(const std::string& path) {
        if (!FbxImporterInitialize(importer, path, -1, FbxManagerGetIOSettings(manager))) return nullptr;
        FbxScene* scene = FbxSceneCreate(manager, "test");
        return FbxImporterImport(importer, scene) ? scene : nullptr;
    }
    FbxScene* LoadFixture(const FixtureScene& fixture) {
        return Load(dir.Write("fixture.fbx", WriteFixtureFbx(fixture)));
    }
    std::string Error() const { return FbxImporterGetErrorString(importer); }
};
