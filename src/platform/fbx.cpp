// The FBX layer's scene data as the model code reads it, behind SDK-shaped functions: the manager
// that owns IO settings, importers and scenes; the node tree; meshes as polygons over control
// points; skin clusters and influences; animation stacks, takes and times. The importer is in
// fbx_importer.cpp, transform evaluation in fbx_transform.cpp.
#include "platform/fbx.h"

#include <algorithm>
#include <cmath>

#include "platform/fbx_internal.h"

namespace {

bool IsFinite(double value) {
    return std::isfinite(value);
}

}  // namespace

// --- Manager and IO settings ---

FbxManager* FbxManagerCreate() {
    return new FbxManager();
}

// Frees the settings and scenes too, since the manager holds them through unique_ptr. Every
// settings, scene, node or mesh pointer obtained through it dangles afterwards. Null is harmless,
// as delete ignores it.
void FbxManagerDestroy(FbxManager* manager) {
    delete manager;
}

// The manager keeps ownership, so the caller must not delete the result. Each settings object is
// its own allocation, so the returned pointer stays valid when the list grows. Creating settings
// does not select them; that takes FbxManagerSetIOSettings.
FbxIOSettings* FbxIOSettingsCreate(FbxManager* manager, const std::string& name) {
    if (manager == nullptr) return nullptr;
    manager->settings.push_back(std::make_unique<FbxIOSettings>());
    manager->settings.back()->name = name;
    return manager->settings.back().get();
}

// Stores only the pointer and takes no ownership; null clears the selection.
void FbxManagerSetIOSettings(FbxManager* manager, FbxIOSettings* settings) {
    if (manager != nullptr) manager->ioSettings = settings;
}

FbxIOSettings* FbxManagerGetIOSettings(const FbxManager* manager) {
    return manager != nullptr ? manager->ioSettings : nullptr;
}

// --- Scene and nodes ---

FbxScene* FbxSceneCreate(FbxManager* manager, const std::string& name) {
    if (manager == nullptr) return nullptr;
    manager->scenes.push_back(std::make_unique<FbxScene>());
    FbxScene* scene = manager->scenes.back().get();
    scene->manager = manager;
    scene->name = name;
    return scene;
}

// Finds the scene by address in its manager's list and erases the owning entry, which destroys the
// scene with its nodes and meshes. A scene that has no manager is left alone, because there is no
// owning list to remove it from.
void FbxSceneDestroy(FbxScene* scene) {
    if (scene == nullptr || scene->manager == nullptr) return;
    auto& list = scene->manager->scenes;
    list.erase(
        std::remove_if(list.begin(), list.end(), [scene](const auto& kept) { return kept.get() == scene; }),
        list.end());
}

void FbxSceneSetName(FbxScene* scene, const std::string& name) {
    if (scene != nullptr) scene->name = name;
}

const std::string& FbxSceneGetName(const FbxScene* scene) {
    return scene != nullptr ? scene->name : kFbxEmptyString;
}

// The root is the first node of the list: FbxSceneAddNode accepts a null parent only while the
// scene is empty.
FbxNode* FbxSceneGetRootNode(const FbxScene* scene) {
    return scene != nullptr && !scene->nodes.empty() ? scene->nodes.front().get() : nullptr;
}

// Adds a node below the given parent and returns it, or null when a limit or the tree's shape
// forbids it. The checks come before any change, so a refused call leaves the scene as it was. The
// scene owns the node; parent and children are plain pointers.
FbxNode* FbxSceneAddNode(FbxScene* scene, FbxNode* parent, const std::string& name, FbxAttributeType type) {
    if (scene == nullptr || scene->nodes.size() >= static_cast<size_t>(kFbxMaxNodes)) return nullptr;
    // A null parent is valid only for the first node, which keeps a single root. Any later node
    // needs a parent that belongs to this same scene, or the tree would point into nodes with
    // another lifetime.
    if (parent == nullptr ? !scene->nodes.empty() : !FbxSceneOwnsNode(scene, parent)) return nullptr;
    // The root has depth 0, so the deepest node allowed sits at exactly kFbxMaxNodeDepth.
    if (parent != nullptr && parent->depth >= kFbxMaxNodeDepth) return nullptr;
    auto node = std::make_unique<FbxNode>();
    node->name = name;
    // The index is the node's position in scene->nodes, so it has to be read before the push
    // below.
    node->index = static_cast<int32_t>(scene->nodes.size());
    node->parent = parent;
    node->depth = parent != nullptr ? parent->depth + 1 : 0;
    // A node of unknown type gets no attribute at all, so FbxNodeGetNodeAttribute returns null for
    // it.
    if (type != kFbxAttributeUnknown) {
        node->attribute = std::make_unique<FbxNodeAttribute>();
        node->attribute->type = type;
        if (type == kFbxAttributeMesh) node->attribute->mesh = std::make_unique<FbxMesh>();
    }
    // Taken before the move, which leaves the local unique_ptr empty.
    FbxNode* added = node.get();
    scene->nodes.push_back(std::move(node));
    if (parent != nullptr) parent->children.push_back(added);
    scene->nodesByName.emplace(name, added);
    return added;
}

FbxNode* FbxSceneFindNodeByName(const FbxScene* scene, const std::string& name) {
    if (scene == nullptr) return nullptr;
    const auto found = scene->nodesByName.find(name);
    return found != scene->nodesByName.end() ? found->second : nullptr;
}

int32_t FbxNodeGetChildCount(const FbxNode* node) {
    return node != nullptr ? static_cast<int32_t>(node->children.size()) : 0;
}

FbxNode* FbxNodeGetChild(const FbxNode* node, int32_t index) {
    if (node == nullptr || index < 0 || static_cast<size_t>(index) >= node->children.size()) return nullptr;
    return node->children[index];
}

const std::string& FbxNodeGetName(const FbxNode* node) {
    return node != nullptr ? node->name : kFbxEmptyString;
}

FbxNodeAttribute* FbxNodeGetNodeAttribute(const FbxNode* node) {
    return node != nullptr ? node->attribute.get() : nullptr;
}

FbxAttributeType FbxNodeAttributeGetAttributeType(const FbxNodeAttribute* attribute) {
    return attribute != nullptr ? attribute->type : kFbxAttributeUnknown;
}

FbxMesh* FbxNodeAttributeGetMesh(const FbxNodeAttribute* attribute) {
    return attribute != nullptr && attribute->type == kFbxAttributeMesh ? attribute->mesh.get() : nullptr;
}

// --- Mesh ---

int32_t FbxMeshGetPolygonCount(const FbxMesh* mesh) {
    // A null mesh gives -1 here but 0 from FbxMeshGetControlPointsCount, so the result must stay
    // signed in comparisons.
    return mesh != nullptr ? static_cast<int32_t>(mesh->polygonStarts.size()) : -1;
}

int32_t FbxMeshGetPolygonVertexCount(const FbxMesh* mesh) {
    return mesh != nullptr ? static_cast<int32_t>(mesh->polygonVertices.size()) : -1;
}

// A polygon's corners run from its own start up to the next polygon's start, or to the end of
// polygonVertices for the last one. With starts 0 and 4 and 7 vertices, polygon 0 has 4 corners
// and polygon 1 has 3.
int32_t FbxMeshGetPolygonSize(const FbxMesh* mesh, int32_t polygon) {
    if (mesh == nullptr || polygon < 0 || static_cast<size_t>(polygon) >= mesh->polygonStarts.size())
        return -1;
    const size_t start = static_cast<size_t>(mesh->polygonStarts[polygon]);
    const size_t end = static_cast<size_t>(polygon) + 1 < mesh->polygonStarts.size()
                           ? static_cast<size_t>(mesh->polygonStarts[polygon + 1])
                           : mesh->polygonVertices.size();
    // Starts that are negative, decreasing or past the end give -1, so callers can index
    // polygonVertices after a size check alone.
    if (mesh->polygonStarts[polygon] < 0 || end < start || end > mesh->polygonVertices.size()) return -1;
    return static_cast<int32_t>(end - start);
}

int32_t FbxMeshGetPolygonVertex(const FbxMesh* mesh, int32_t polygon, int32_t corner) {
    const int32_t size = FbxMeshGetPolygonSize(mesh, polygon);
    // A bad mesh or polygon has size -1, which this test also rejects, so the line below is
    // reached only with a valid mesh and start.
    if (corner < 0 || corner >= size) return -1;
    return mesh->polygonVertices[static_cast<size_t>(mesh->polygonStarts[polygon]) + corner];
}

int32_t FbxMeshGetControlPointsCount(const FbxMesh* mesh) {
    return mesh != nullptr ? static_cast<int32_t>(mesh->controlPoints.size()) : 0;
}

FbxVector4 FbxMeshGetControlPointAt(const FbxMesh* mesh, int32_t index) {
    if (mesh == nullptr || index < 0 || static_cast<size_t>(index) >= mesh->controlPoints.size()) return {};
    return mesh->controlPoints[index];
}

void FbxMeshAddPolygon(FbxMesh* mesh, const std::vector<int32_t>& controlPoints) {
    if (mesh == nullptr) return;
    // The start is the vertex count before the append; recorded afterwards it would point behind
    // the polygon's own corners.
    mesh->polygonStarts.push_back(static_cast<int32_t>(mesh->polygonVertices.size()));
    mesh->polygonVertices.insert(mesh->polygonVertices.end(), controlPoints.begin(), controlPoints.end());
}

const FbxLayerElementNormal* FbxMeshGetElementNormal(const FbxMesh* mesh, int32_t index) {
    if (mesh == nullptr || index < 0 || static_cast<size_t>(index) >= mesh->normalElements.size())
        return nullptr;
    return &mesh->normalElements[index];
}

const FbxLayerElementUV* FbxMeshGetElementUV(const FbxMesh* mesh, int32_t index) {
    if (mesh == nullptr || index < 0 || static_cast<size_t>(index) >= mesh->uvElements.size()) return nullptr;
    return &mesh->uvElements[index];
}

// Reads the first UV element only, and only when it is mapped per polygon corner. The corner's
// flat position is either the UV index itself or the place to look it up: with starts 0 and 4,
// polygon 1 corner 2 is position 6, giving 6 when direct and indexArray[6] when indexed.
int32_t FbxMeshGetTextureUVIndex(const FbxMesh* mesh, int32_t polygon, int32_t corner) {
    const FbxLayerElementUV* element = FbxMeshGetElementUV(mesh, 0);
    if (element == nullptr || element->mappingMode != kFbxMappingByPolygonVertex) return -1;
    const int32_t size = FbxMeshGetPolygonSize(mesh, polygon);
    if (corner < 0 || corner >= size) return -1;
    const size_t index = static_cast<size_t>(mesh->polygonStarts[polygon]) + corner;
    if (element->referenceMode == kFbxReferenceDirect) return static_cast<int32_t>(index);
    if (element->referenceMode == kFbxReferenceIndexToDirect && index < element->indexArray.size()) {
        return element->indexArray[index];
    }
    return -1;
}

// --- Skin ---

int32_t FbxMeshGetClusterCount(const FbxMesh* mesh) {
    return mesh != nullptr ? static_cast<int32_t>(mesh->clusters.size()) : 0;
}

const FbxSkinCluster* FbxMeshGetCluster(const FbxMesh* mesh, int32_t index) {
    if (mesh == nullptr || index < 0 || static_cast<size_t>(index) >= mesh->clusters.size()) return nullptr;
    return &mesh->clusters[index];
}

// Influences are stored per control point, so pass the value from FbxMeshGetPolygonVertex, not a
// polygon corner.
const FbxSkinInfluences* FbxMeshGetInfluences(const FbxMesh* mesh, int32_t controlPoint) {
    if (mesh == nullptr || controlPoint < 0 || static_cast<size_t>(controlPoint) >= mesh->influences.size())
        return nullptr;
    return &mesh->influences[controlPoint];
}

// Inserts one influence, keeping the slots ordered strongest first with unused ones (cluster below
// 0) last. With 0.5, 0.3, 0.1 and a free slot, adding 0.2 stops behind 0.3, moves 0.1 to the last
// slot and writes 0.2 in the third.
void FbxSkinInfluencesAdd(FbxSkinInfluences& point, int32_t cluster, double weight) {
    // Written as !(weight > 0) so that NaN is refused along with zero and negative weights.
    if (cluster < 0 || !(weight > 0) || !IsFinite(weight)) return;
    const auto value = static_cast<float>(weight);
    if (!(value > 0)) return;  // too small to survive as a float
    int32_t at = kFbxMaxInfluences;
    while (at > 0 && (point.cluster[at - 1] < 0 || point.weight[at - 1] < value)) --at;
    if (at == kFbxMaxInfluences) return;  // weaker than the four kept
    // Shifts from the back so no slot is overwritten before it is copied; when all slots are full,
    // the weakest influence drops out.
    for (int32_t k = kFbxMaxInfluences - 1; k > at; --k) {
        point.cluster[k] = point.cluster[k - 1];
        point.weight[k] = point.weight[k - 1];
    }
    point.cluster[at] = cluster;
    point.weight[at] = value;
}

// Scales the used slots to sum to 1: 0.6 and 0.2 become 0.75 and 0.25. Run it after the last
// FbxSkinInfluencesAdd for the point, since a later add would compare a raw weight with scaled
// ones.
void FbxSkinInfluencesNormalise(FbxSkinInfluences& point) {
    double sum = 0;
    for (int32_t k = 0; k < kFbxMaxInfluences; ++k) sum += point.cluster[k] >= 0 ? point.weight[k] : 0.0;
    // A point without influences sums to 0 and is left untouched, which avoids dividing by zero.
    if (!(sum > 0) || !IsFinite(sum)) return;
    for (int32_t k = 0; k < kFbxMaxInfluences; ++k) {
        if (point.cluster[k] >= 0) point.weight[k] = static_cast<float>(point.weight[k] / sum);
    }
}

// --- Animation stacks and times ---

int32_t FbxSceneGetAnimStackCount(const FbxScene* scene) {
    return scene != nullptr ? static_cast<int32_t>(scene->animStacks.size()) : 0;
}

FbxAnimStack* FbxSceneGetAnimStack(const FbxScene* scene, int32_t index) {
    if (scene == nullptr || index < 0 || static_cast<size_t>(index) >= scene->animStacks.size())
        return nullptr;
    return const_cast<FbxAnimStack*>(&scene->animStacks[index]);
}

void FbxSceneSetCurrentAnimationStack(FbxScene* scene, const FbxAnimStack* stack) {
    if (scene == nullptr) return;
    // The stack is matched by address, so null, a copy or another scene's stack leaves -1, and
    // FbxSceneGetCurrentAnimationStack then returns null through the range check.
    scene->currentAnimStack = -1;
    for (size_t i = 0; i < scene->animStacks.size(); ++i) {
        if (&scene->animStacks[i] == stack) scene->currentAnimStack = static_cast<int32_t>(i);
    }
}

FbxAnimStack* FbxSceneGetCurrentAnimationStack(const FbxScene* scene) {
    return scene != nullptr ? FbxSceneGetAnimStack(scene, scene->currentAnimStack) : nullptr;
}

FbxTakeInfo* FbxSceneGetTakeInfo(const FbxScene* scene, const std::string& name) {
    if (scene == nullptr) return nullptr;
    // Takes are searched in order, so the first of several with the same name wins.
    for (const FbxTakeInfo& take : scene->takeInfos) {
        if (take.name == name) return const_cast<FbxTakeInfo*>(&take);
    }
    return nullptr;
}

FbxGlobalSettings* FbxSceneGetGlobalSettings(const FbxScene* scene) {
    return scene != nullptr ? const_cast<FbxGlobalSettings*>(&scene->globalSettings) : nullptr;
}

FbxTimeSpan FbxGlobalSettingsGetTimelineDefaultTimeSpan(const FbxGlobalSettings* settings) {
    return settings != nullptr ? settings->timelineDefaultTimeSpan : FbxTimeSpan{};
}

FbxTime FbxTimeSeconds(double seconds) {
    return FbxTime{seconds};
}

double FbxTimeGetSecondDouble(FbxTime time) {
    return time.seconds;
}

// Binary search by node index; it relies on the channels being sorted by node, the order
// FbxAnimStackAddChannel keeps.
FbxAnimChannel* FbxAnimStackFindChannel(FbxAnimStack* stack, int32_t node) {
    if (stack == nullptr) return nullptr;
    const auto found =
        std::lower_bound(stack->channels.begin(), stack->channels.end(), node,
                         [](const FbxAnimChannel& channel, int32_t n) { return channel.node < n; });
    return found != stack->channels.end() && found->node == node ? &*found : nullptr;
}

// Returns the node's existing channel or inserts a new one at its sorted place, so a node never
// gets a second channel here. With channels for nodes 2, 5 and 9, adding 7 inserts before 9. An
// insertion can move the others, so channel pointers obtained earlier must be fetched again.
FbxAnimChannel* FbxAnimStackAddChannel(FbxAnimStack* stack, int32_t node) {
    if (stack == nullptr) return nullptr;
    const auto at =
        std::lower_bound(stack->channels.begin(), stack->channels.end(), node,
                         [](const FbxAnimChannel& channel, int32_t n) { return channel.node < n; });
    if (at != stack->channels.end() && at->node == node) return &*at;
    FbxAnimChannel channel;
    channel.node = node;
    return &*stack->channels.insert(at, std::move(channel));
}
