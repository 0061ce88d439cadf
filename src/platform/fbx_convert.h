// Assimp's scene turned into our plain scene data: the node tree, one mesh per node over shared
// control points with its skin, and every animation as a stack with its keys in seconds. Part of
// the model reader's library, like everything that touches Assimp's types.
#pragma once

#include <string>

#include "platform/fbx.h"

struct aiScene;

// Copies the node tree (iteratively, depth and count bounded), meshes, animations and the time
// line of the source into the empty scene. False with the reason when the source passes one of
// the limits of fbx.h or holds no node tree.
bool FbxConvertScene(const aiScene& source, FbxScene* scene, std::string* error);
