// The animated model: its mesh, its animator with skeleton and clips, and a scale, loaded from
// one FBX file of the Models folder.
#pragma once

#include <string>

#include "core/math.h"
#include "model/animation.h"
#include "model/fbx_import.h"
#include "model/mesh.h"

struct Model {
    MeshData mesh;
    Animator animator;
    Float3 scale;
};

// Imports the file, takes the first mesh below the scene's root and loads skeleton and clips.
// A failed import leaves the model empty; a scene without a usable mesh leaves the mesh empty.
void LoadModel(Model& model, const std::wstring& fileName, float scaleX, float scaleY, float scaleZ);
// Draws the model at g_worldMatrix with its skeleton view; nothing while it has no mesh.
void DrawModel(Model& model);
void DrawSkeleton(Model& model, const Matrix& world, const Matrix& parentGlobal, const Bone& bone, bool root);
