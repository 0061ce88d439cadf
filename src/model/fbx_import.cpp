// FBX import: the manager and importer made at start-up, one file of the Models folder read
// into a scene, and the meshes hanging right below the scene's root.
#include "model/fbx_import.h"

#include "core/log.h"
#include "platform/system.h"

FbxManager* g_fbxManager = nullptr;
FbxImporter* g_fbxImporter = nullptr;

// Creates the manager with its IO settings and the one importer every model load reuses.
HResult InitFbx() {
    if (g_fbxManager == nullptr) {
        g_fbxManager = FbxManagerCreate();
        FbxManagerSetIOSettings(g_fbxManager, FbxIOSettingsCreate(g_fbxManager, "IOSRoot"));
    }
    if (g_fbxImporter == nullptr) g_fbxImporter = FbxImporterCreate(g_fbxManager, "");
    return 0;
}

// Destroys the importer; the manager, its settings and scenes stay until the process ends.
void ReleaseFbx() {
    FbxImporterDestroy(g_fbxImporter);
    g_fbxImporter = nullptr;
}

void StartModelRead(const std::wstring& fileName) {
    InitFbx();
    FbxImporterStartRead(g_fbxImporter, WideToUtf8(MakeModulePath(L"/Models/", fileName)));
}

// Drops exactly four characters, whatever the extension.
std::wstring ModelNameFromFileName(const std::wstring& fileName) {
    return fileName.size() < 4 ? fileName : fileName.substr(0, fileName.size() - 4);
}

// Reads Models/<fileName> into the scene, names the scene after the model and logs the version.
bool ImportScene(FbxScene* scene, const std::wstring& fileName) {
    const std::string path = WideToUtf8(MakeModulePath(L"/Models/", fileName));
    if (fileName.empty()) {
        LogMessage(L"Could not open FBX scene from null path!\n", kConsoleWarning, true);
        return false;
    }
    bool opened = false;
    std::wstring reason = L"no scene to import into";
    if (g_fbxImporter == nullptr) {
        reason = L"the FBX importer has not been created";  // InitFbx has not run
    } else if (scene != nullptr) {
        opened = FbxImporterInitialize(g_fbxImporter, path, -1, FbxManagerGetIOSettings(g_fbxManager));
        reason = Utf8ToWide(FbxImporterGetErrorString(g_fbxImporter));
    }
    if (!opened) {
        LogMessage(L"Call to FbxImporter::Initialize() failed! error: " + reason + L"\n", kConsoleWarning,
                   true);
        return false;
    }
    FbxImporterImport(g_fbxImporter, scene, false);

    const std::wstring modelName = ModelNameFromFileName(fileName);
    FbxSceneSetName(scene, WideToUtf8(modelName));
    int32_t major = 0, minor = 0, revision = 0;
    FbxImporterGetFileVersion(g_fbxImporter, &major, &minor, &revision);
    const std::wstring version =
        std::to_wstring(major) + L"." + std::to_wstring(minor) + L"." + std::to_wstring(revision);
    LogMessage(L"Loaded FBX scene from file '" + modelName + L"' (FBX v" + version + L")\n", kConsoleEcho,
               true);
    return true;
}

// Only the root's own children are searched: a mesh nested deeper is not found.
std::vector<FbxMesh*> CollectMeshes(const FbxScene* scene) {
    std::vector<FbxMesh*> meshes;
    const FbxNode* root = FbxSceneGetRootNode(scene);
    if (root == nullptr) return meshes;
    for (int32_t i = 0; i < FbxNodeGetChildCount(root); ++i) {
        const FbxNodeAttribute* attribute = FbxNodeGetNodeAttribute(FbxNodeGetChild(root, i));
        if (attribute != nullptr && FbxNodeAttributeGetAttributeType(attribute) == kFbxAttributeMesh) {
            if (FbxMesh* mesh = FbxNodeAttributeGetMesh(attribute)) meshes.push_back(mesh);
        }
    }
    return meshes;
}
