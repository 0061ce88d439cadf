// FBX import: the long-lived FBX manager and importer, the import of one model file from the
// Models folder into a scene with its log lines, and the search for the scene's meshes.
#pragma once

#include <string>
#include <vector>

#include "platform/fbx.h"
#include "platform/types.h"

extern FbxManager* g_fbxManager;    // created once at start-up, never destroyed
extern FbxImporter* g_fbxImporter;  // reused for every import, destroyed at shutdown

// Creates the manager, its IO settings and the importer. Always 0.
HResult InitFbx();
// Destroys the importer (the manager and its scenes go with the process).
void ReleaseFbx();
// The model name of a file name: its last 4 characters removed ("chibi_wolf_anim.fbx" gives
// "chibi_wolf_anim"); a name shorter than 4 characters stays whole.
std::wstring ModelNameFromFileName(const std::wstring& fileName);
// Imports Models/<fileName> into the scene and names the scene after the model. False, with a
// warning line, when the name is empty or the file cannot be read; the scene then stays empty.
bool ImportScene(FbxScene* scene, const std::wstring& fileName);
// Starts the reader process on Models/<fileName> now (making the manager and importer if need be),
// so the read overlaps start-up; the ImportScene of that file collects it.
void StartModelRead(const std::wstring& fileName);
// The meshes among the root's direct children, in child order (children of children are not
// searched).
std::vector<FbxMesh*> CollectMeshes(const FbxScene* scene);
