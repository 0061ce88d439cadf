// What the FBX layer's own files share and the model code never sees: the records behind the
// manager, IO settings and importer handles of fbx.h, and the check that a node is one of a
// scene's own (hand-built trees may hand in nodes of another scene).
#pragma once

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/fbx.h"
#include "platform/process.h"

struct FbxIOSettings {
    std::string name;
};

struct FbxImporter {
    FbxManager* manager = nullptr;
    std::string name;
    std::string errorString;
    int32_t version[3] = {0, 0, 0};
    std::unique_ptr<FbxScene> pending;        // read by Initialize, handed over by Import
    FbxFileReader inProcessReader = nullptr;  // reads in this process instead of the reader process
    std::string readerProgram;                // the reader's executable; empty: the one beside ours
    std::string earlyPath;                    // the file StartRead began reading, if any
    std::future<ChildRun> earlyRead;          // its reader process, run on a thread of its own
};

struct FbxManager {
    FbxIOSettings* ioSettings = nullptr;
    std::vector<std::unique_ptr<FbxIOSettings>> settings;
    std::vector<std::unique_ptr<FbxImporter>> importers;
    std::vector<std::unique_ptr<FbxScene>> scenes;
};

// What the name and error getters give for a null handle.
inline const std::string kFbxEmptyString;

// True when the node sits at its index in this scene's node list.
inline bool FbxSceneOwnsNode(const FbxScene* scene, const FbxNode* node) {
    return scene != nullptr && node != nullptr && node->index >= 0 &&
           static_cast<size_t>(node->index) < scene->nodes.size() && scene->nodes[node->index].get() == node;
}
