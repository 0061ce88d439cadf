// Converts a scene Assimp has read into the plain scene data the model code reads: corners with
// bit-identical positions become one control point, the meshes of one node become one mesh with
// the four strongest bone influences of each point, every animation becomes a stack with its keys
// in seconds, and the node tree is copied without recursion, bounded in depth and count. Runs in
// the reader process (and the fuzzer), never in the game.
#include "platform/fbx_convert.h"

#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/fbx_metadata.h"

namespace {

constexpr double kFbxTimeUnitsPerSecond = 46186158000.0;  // the file's KTime unit
constexpr double kDefaultTicksPerSecond = 25.0;           // when an animation names no rate

bool IsFinite(double value) {
    return std::isfinite(value);
}

// Our row-vector form of Assimp's column-vector matrix.
FbxAMatrix FromAssimp(const aiMatrix4x4& matrix) {
    FbxAMatrix result;
    for (unsigned r = 0; r < 4; ++r) {
        for (unsigned c = 0; c < 4; ++c) result.m[r][c] = static_cast<double>(matrix[c][r]);
    }
    return result;
}

struct PositionKey {
    uint32_t bits[3];
    bool operator==(const PositionKey& other) const {
        return std::memcmp(bits, other.bits, sizeof(bits)) == 0;
    }
};

struct PositionKeyHash {
    size_t operator()(const PositionKey& key) const {
        uint64_t hash = 1469598103934665603ull;
        for (uint32_t part : key.bits) hash = (hash ^ part) * 1099511628211ull;
        return static_cast<size_t>(hash);
    }
};

PositionKey KeyOf(const aiVector3D& position) {
    PositionKey key;
    std::memcpy(&key.bits[0], &position.x, 4);
    std::memcpy(&key.bits[1], &position.y, 4);
    std::memcpy(&key.bits[2], &position.z, 4);
    return key;
}

// The clusters of one Assimp mesh, added to the mesh's list by bone name, and the four strongest
// influences of each of its vertices, normalised. Bones naming no node of the scene, weights on
// vertices the mesh does not have and weights that are no positive number are skipped. False
// when the node's meshes together bring more weights than a mesh may have.
bool ReadSkin(const FbxScene& scene, const aiMesh& part, const aiNode& node, FbxMesh* mesh,
              std::unordered_map<std::string, int32_t>* clusterOf, int64_t* weightCount,
              std::vector<FbxSkinInfluences>* vertexInfluences, std::string* error) {
    vertexInfluences->clear();
    if (part.mBones == nullptr || part.mNumBones == 0) return true;
    vertexInfluences->assign(part.mNumVertices, FbxSkinInfluences{});
    for (unsigned b = 0; b < part.mNumBones; ++b) {
        const aiBone* bone = part.mBones[b];
        if (bone == nullptr || bone->mWeights == nullptr) continue;
        const std::string name = bone->mName.C_Str();
        if (FbxSceneFindNodeByName(&scene, name) == nullptr) continue;
        *weightCount += bone->mNumWeights;
        if (*weightCount > kFbxMaxSkinWeights) {
            *error = "Mesh of node '" + std::string(node.mName.C_Str()) + "' has more than " +
                     std::to_string(kFbxMaxSkinWeights) + " skin weights.";
            return false;
        }
        const auto [found, added] = clusterOf->emplace(name, static_cast<int32_t>(mesh->clusters.size()));
        if (added) mesh->clusters.push_back({name, FromAssimp(bone->mOffsetMatrix)});
        for (unsigned w = 0; w < bone->mNumWeights; ++w) {
            const aiVertexWeight& weight = bone->mWeights[w];
            if (weight.mVertexId >= part.mNumVertices) continue;
            FbxSkinInfluencesAdd((*vertexInfluences)[weight.mVertexId], found->second, weight.mWeight);
        }
    }
    for (FbxSkinInfluences& point : *vertexInfluences) FbxSkinInfluencesNormalise(point);
    return true;
}

// One mesh from all Assimp meshes of a node, in their order: shared control points, polygons in
// corner order, normals per control point (the last corner's), UVs per corner, bone influences
// per control point (the last corner's). Faces that name a vertex the mesh does not have are
// left out.
bool ConvertMesh(const aiScene& source, const FbxScene& scene, const aiNode& node, FbxMesh* mesh,
                 std::string* error) {
    size_t corners = 0;
    bool anyNormals = false, anyUvs = false;
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
        if (node.mMeshes[i] >= source.mNumMeshes || source.mMeshes[node.mMeshes[i]] == nullptr) continue;
        const aiMesh& part = *source.mMeshes[node.mMeshes[i]];
        if (part.mFaces == nullptr || part.mVertices == nullptr) continue;
        for (unsigned f = 0; f < part.mNumFaces; ++f) corners += part.mFaces[f].mNumIndices;
        if (corners > static_cast<size_t>(kFbxMaxPolygonCorners)) {
            *error = "Mesh of node '" + std::string(node.mName.C_Str()) + "' has more than " +
                     std::to_string(kFbxMaxPolygonCorners) + " polygon corners.";
            return false;
        }
        anyNormals = anyNormals || part.mNormals != nullptr;
        anyUvs = anyUvs || part.mTextureCoords[0] != nullptr;
    }
    mesh->controlPoints.reserve(corners / 2);
    mesh->polygonVertices.reserve(corners);
    std::unordered_map<PositionKey, int32_t, PositionKeyHash> pointOf;
    pointOf.reserve(corners / 2);
    std::vector<FbxVector4> normalOf;  // per control point
    std::vector<FbxVector2> uvOfCorner;
    std::vector<int32_t> corner;
    std::unordered_map<std::string, int32_t> clusterOf;
    int64_t weightCount = 0;
    std::vector<FbxSkinInfluences> vertexInfluences;  // of the current part
    std::vector<FbxSkinInfluences> influenceOf;       // per control point
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
        if (node.mMeshes[i] >= source.mNumMeshes || source.mMeshes[node.mMeshes[i]] == nullptr) continue;
        const aiMesh& part = *source.mMeshes[node.mMeshes[i]];
        if (part.mFaces == nullptr || part.mVertices == nullptr) continue;
        if (!ReadSkin(scene, part, node, mesh, &clusterOf, &weightCount, &vertexInfluences, error))
            return false;
        const aiVector3D* uvs = part.mTextureCoords[0];
        for (unsigned f = 0; f < part.mNumFaces; ++f) {
            const aiFace& face = part.mFaces[f];
            if (face.mNumIndices == 0 || face.mIndices == nullptr) continue;
            bool valid = true;
            for (unsigned k = 0; k < face.mNumIndices; ++k)
                valid = valid && face.mIndices[k] < part.mNumVertices;
            if (!valid) continue;
            corner.clear();
            for (unsigned k = 0; k < face.mNumIndices; ++k) {
                const unsigned v = face.mIndices[k];
                const auto [found, added] = pointOf.emplace(KeyOf(part.mVertices[v]),
                                                            static_cast<int32_t>(mesh->controlPoints.size()));
                if (added) {
                    const aiVector3D& p = part.mVertices[v];
                    mesh->controlPoints.push_back({p.x, p.y, p.z, 1.0});
                    normalOf.push_back({});
                    influenceOf.push_back({});
                }
                corner.push_back(found->second);
                if (!vertexInfluences.empty()) influenceOf[found->second] = vertexInfluences[v];
                if (part.mNormals != nullptr) {
                    const aiVector3D& n = part.mNormals[v];
                    normalOf[found->second] = {n.x, n.y, n.z, 0.0};
                }
                if (anyUvs) uvOfCorner.push_back(uvs ? FbxVector2{uvs[v].x, uvs[v].y} : FbxVector2{});
            }
            FbxMeshAddPolygon(mesh, corner);
        }
    }
    if (anyNormals) {
        FbxLayerElementNormal normals;
        normals.directArray = std::move(normalOf);
        mesh->normalElements.push_back(std::move(normals));
    }
    if (anyUvs) {
        // Distinct values in order of first use, each corner pointing at its own.
        FbxLayerElementUV element;
        std::unordered_map<uint64_t, int32_t> indexOf;
        element.indexArray.reserve(uvOfCorner.size());
        for (const FbxVector2& uv : uvOfCorner) {
            const float parts[2] = {static_cast<float>(uv.x), static_cast<float>(uv.y)};
            uint64_t bits = 0;
            std::memcpy(&bits, parts, sizeof(bits));
            const auto [found, added] =
                indexOf.emplace(bits, static_cast<int32_t>(element.directArray.size()));
            if (added) element.directArray.push_back(uv);
            element.indexArray.push_back(found->second);
        }
        mesh->uvElements.push_back(std::move(element));
    }
    if (!mesh->clusters.empty()) mesh->influences = std::move(influenceOf);
    return true;
}

// A key time in seconds; a non-finite one becomes 0.
double KeySeconds(double ticks, double ticksPerSecond) {
    const double seconds = ticks / ticksPerSecond;
    return IsFinite(seconds) ? seconds : 0.0;
}

// Every animation as a stack, with one channel per node it names and the keys in seconds sorted by
// time. False when the stacks or their keys together pass the limits.
bool ConvertAnimations(const aiScene& source, FbxScene* scene, std::string* error) {
    if (source.mNumAnimations > static_cast<unsigned>(kFbxMaxAnimStacks)) {
        *error = "The scene has more than " + std::to_string(kFbxMaxAnimStacks) + " animation stacks.";
        return false;
    }
    int64_t keys = 0;
    for (unsigned a = 0; a < source.mNumAnimations; ++a) {
        const aiAnimation* animation = source.mAnimations[a];
        if (animation == nullptr) continue;
        double ticksPerSecond = animation->mTicksPerSecond;
        if (!(ticksPerSecond > 0) || !IsFinite(ticksPerSecond)) ticksPerSecond = kDefaultTicksPerSecond;
        FbxAnimStack stack;
        stack.name = animation->mName.C_Str();
        stack.localTimeSpan.stop.seconds = std::max(0.0, KeySeconds(animation->mDuration, ticksPerSecond));
        for (unsigned c = 0; c < animation->mNumChannels; ++c) {
            const aiNodeAnim* channel = animation->mChannels[c];
            if (channel == nullptr) continue;
            const FbxNode* node = FbxSceneFindNodeByName(scene, channel->mNodeName.C_Str());
            if (node == nullptr || FbxAnimStackFindChannel(&stack, node->index) != nullptr) continue;
            keys += static_cast<int64_t>(channel->mNumPositionKeys) + channel->mNumRotationKeys +
                    channel->mNumScalingKeys;
            if (keys > kFbxMaxAnimationKeys) {
                *error =
                    "The scene has more than " + std::to_string(kFbxMaxAnimationKeys) + " animation keys.";
                return false;
            }
            FbxAnimChannel* out = FbxAnimStackAddChannel(&stack, node->index);
            if (channel->mPositionKeys != nullptr) {
                for (unsigned k = 0; k < channel->mNumPositionKeys; ++k) {
                    const aiVectorKey& key = channel->mPositionKeys[k];
                    out->translation.push_back(
                        {KeySeconds(key.mTime, ticksPerSecond), {key.mValue.x, key.mValue.y, key.mValue.z}});
                }
            }
            if (channel->mRotationKeys != nullptr) {
                for (unsigned k = 0; k < channel->mNumRotationKeys; ++k) {
                    const aiQuatKey& key = channel->mRotationKeys[k];
                    out->rotation.push_back({KeySeconds(key.mTime, ticksPerSecond),
                                             {key.mValue.x, key.mValue.y, key.mValue.z, key.mValue.w}});
                }
            }
            if (channel->mScalingKeys != nullptr) {
                for (unsigned k = 0; k < channel->mNumScalingKeys; ++k) {
                    const aiVectorKey& key = channel->mScalingKeys[k];
                    out->scaling.push_back(
                        {KeySeconds(key.mTime, ticksPerSecond), {key.mValue.x, key.mValue.y, key.mValue.z}});
                }
            }
            auto byTime = [](const auto& left, const auto& right) { return left.time < right.time; };
            std::stable_sort(out->translation.begin(), out->translation.end(), byTime);
            std::stable_sort(out->rotation.begin(), out->rotation.end(), byTime);
            std::stable_sort(out->scaling.begin(), out->scaling.end(), byTime);
        }
        scene->takeInfos.push_back({stack.name, stack.localTimeSpan});
        scene->animStacks.push_back(std::move(stack));
    }
    return true;
}

}  // namespace

bool FbxConvertScene(const aiScene& source, FbxScene* scene, std::string* error) {
    if (source.mRootNode == nullptr) {
        *error = "The file holds no scene graph.";
        return false;
    }
    // Bones of meshes and targets of animation channels: the skeleton nodes.
    std::unordered_set<std::string> boneNames;
    for (unsigned i = 0; i < source.mNumMeshes; ++i) {
        const aiMesh* mesh = source.mMeshes[i];
        if (mesh == nullptr || mesh->mBones == nullptr) continue;
        for (unsigned b = 0; b < mesh->mNumBones; ++b) {
            if (mesh->mBones[b] != nullptr) boneNames.insert(mesh->mBones[b]->mName.C_Str());
        }
    }
    for (unsigned a = 0; a < source.mNumAnimations; ++a) {
        const aiAnimation* animation = source.mAnimations[a];
        if (animation == nullptr || animation->mChannels == nullptr) continue;
        for (unsigned c = 0; c < animation->mNumChannels; ++c) {
            if (animation->mChannels[c] != nullptr)
                boneNames.insert(animation->mChannels[c]->mNodeName.C_Str());
        }
    }

    struct Pending {
        const aiNode* node;
        FbxNode* parent;
    };
    std::vector<Pending> stack{{source.mRootNode, nullptr}};
    // Meshes are read once the whole tree is there: their bones must name its nodes.
    std::vector<std::pair<const aiNode*, FbxNode*>> meshNodes;
    while (!stack.empty()) {
        const Pending next = stack.back();
        stack.pop_back();
        const aiNode& from = *next.node;
        const std::string name = from.mName.C_Str();
        FbxAttributeType type = kFbxAttributeUnknown;
        if (from.mNumMeshes > 0 && from.mMeshes != nullptr) {
            type = kFbxAttributeMesh;
        } else if (next.parent != nullptr && boneNames.count(name) != 0) {
            type = kFbxAttributeSkeleton;
        }
        if (scene->nodes.size() >= static_cast<size_t>(kFbxMaxNodes)) {
            *error = "The scene has more than " + std::to_string(kFbxMaxNodes) + " nodes.";
            return false;
        }
        if (next.parent != nullptr && next.parent->depth >= kFbxMaxNodeDepth) {
            *error = "The scene's node tree is deeper than " + std::to_string(kFbxMaxNodeDepth) + " levels.";
            return false;
        }
        FbxNode* node = FbxSceneAddNode(scene, next.parent, name, type);
        if (node == nullptr) {
            *error = "The scene's node tree is malformed.";
            return false;
        }
        FbxNodeSetRestTransform(node, FromAssimp(from.mTransformation));
        if (type == kFbxAttributeMesh) meshNodes.push_back({&from, node});
        if (from.mChildren != nullptr) {
            for (unsigned i = from.mNumChildren; i-- > 0;) {
                if (from.mChildren[i] != nullptr) stack.push_back({from.mChildren[i], node});
            }
        }
    }
    for (const auto& [from, node] : meshNodes) {
        FbxMesh* mesh = node->attribute->mesh.get();
        if (!ConvertMesh(source, *scene, *from, mesh, error)) return false;
        // The node's global rest transform: the pose the bones were bound in.
        mesh->globalTransform = node->restTransform;
        for (const FbxNode* up = node->parent; up != nullptr; up = up->parent)
            mesh->globalTransform = FbxAMatrixMultiply(mesh->globalTransform, up->restTransform);
    }
    if (!ConvertAnimations(source, scene, error)) return false;

    double start = 0, stop = 0;
    if (FbxMetadataNumber(source.mMetaData, "TimeSpanStart", &start) &&
        FbxMetadataNumber(source.mMetaData, "TimeSpanStop", &stop)) {
        scene->globalSettings.timelineDefaultTimeSpan = {{start / kFbxTimeUnitsPerSecond},
                                                         {stop / kFbxTimeUnitsPerSecond}};
    }
    return true;
}
