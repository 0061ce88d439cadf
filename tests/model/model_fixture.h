// Shared by the model tests: a private Models folder that ImportScene reads from (the module
// directory points at it while the fixture lives), with the FBX manager and importer created; and
// the player's wolf loaded from the program's own Models folder.
#pragma once

#include <filesystem>
#include <string>

#include "core/log.h"
#include "model/fbx_import.h"
#include "model/model.h"
#include "platform/fbx_fixture.h"
#include "platform/system.h"

struct ModelsFolder {
    FixtureDir dir;
    std::wstring previousDirectory = g_moduleDirectory;

    ModelsFolder() {
        std::filesystem::create_directory(dir.path / "Models");
        g_moduleDirectory = Utf8ToWide(dir.path.string());
        InitFbx();
    }
    ~ModelsFolder() { g_moduleDirectory = previousDirectory; }
    ModelsFolder(const ModelsFolder&) = delete;
    ModelsFolder& operator=(const ModelsFolder&) = delete;

    // Writes Models/<name> and returns its full path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        return dir.Write("Models/" + name, bytes);
    }
};

// A caught log line from its last colour marker on: a line logged right after another one carries
// the earlier piece's (empty) marker in front of its own.
inline std::wstring LastPiece(const std::wstring& line) {
    const size_t marker = line.rfind(L"&#0");
    return marker == std::wstring::npos ? line : line.substr(marker);
}

// Loads the player's wolf as the game does (scale 0.2) from the source tree's Models folder, the
// module directory pointed there for the load only. False, loading nothing, when the tree has no
// wolf model: the caller skips its test.
inline bool LoadPlayersWolf(Model& model) {
    const std::filesystem::path source = BRENLOW_SOURCE_DIR;
    if (!std::filesystem::exists(source / "Models" / "chibi_wolf_anim.fbx")) return false;
    const std::wstring previous = g_moduleDirectory;
    g_moduleDirectory = Utf8ToWide(source.string());
    InitFbx();
    LoadModel(model, L"chibi_wolf_anim.fbx", 0.2f, 0.2f, 0.2f);
    g_moduleDirectory = previous;
    return true;
}
