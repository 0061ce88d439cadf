// The FBX layer over Assimp. An importer reads a file with Assimp's FBX reader only (no other
// format, no post-processing that reorders or triangulates, pivots folded into the nodes), then
// copies what the model code needs into plain scene data: corners with bit-identical positions
// become one control point, meshes of one node become one mesh, and every animation becomes a
// stack with its keys in seconds.
#include "platform/fbx.h"

#include <assimp/BaseImporter.h>
#include <assimp/config.h>
#include <assimp/scene.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <unordered_set>

#include "platform/fbx_guard.h"
#include "platform/fbx_metadata.h"

struct FbxIOSettings {
    std::string name;
};

struct FbxImporter {
    FbxManager* manager = nullptr;
    std::string name;
    std::string errorString;
    int32_t version[3] = {0, 0, 0};
    Assimp::Importer assimp;
    std::unique_ptr<FbxScene> pending;  // read by Initialize, handed over by Import
};

struct FbxManager {
    FbxIOSettings* ioSettings = nullptr;
    std::vector<std::unique_ptr<FbxIOSettings>> settings;
    std::vector<std::unique_ptr<FbxImporter>> importers;
    std::vector<std::unique_ptr<FbxScene>> scenes;
};

namespace {

const std::string kEmptyName;
constexpr double kFbxTimeUnitsPerSecond = 46186158000.0;  // the file's KTime unit
constexpr double kDefaultTicksPerSecond = 25.0;           // when an animation names no rate

bool IsFinite(double value) {
    return std::isfinite(value);
}

// Matrix of scaling, rotation (unit quaternion x, y, z, w) and translation, applied in that
// order to a row vector.
FbxAMatrix ComposeTransform(const double scaling[3], const double rotation[4], const double translation[3]) {
    double x = rotation[0], y = rotation[1], z = rotation[2], w = rotation[3];
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    if (length > 0 && IsFinite(length)) {
        x /= length, y /= length, z /= length, w /= length;
    } else {
        x = y = z = 0, w = 1;
    }
    const double rows[3][3] = {
        {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
        {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
        {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)},
    };
    FbxAMatrix result;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) result.m[r][c] = scaling[r] * rows[r][c];
        result.m[r][3] = 0;
        result.m[3][r] = translation[r];
    }
    result.m[3][3] = 1;
    return result;
}

// Splits a matrix made by ComposeTransform back into its parts. False (parts untouched) when
// the upper 3 x 3 has a zero or non-finite row.
bool SplitTransform(const FbxAMatrix& matrix, double scaling[3], double rotation[4], double translation[3]) {
    double rows[3][3];
    double scale[3];
    for (int r = 0; r < 3; ++r) {
        const double* row = matrix.m[r];
        scale[r] = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
        if (!(scale[r] > 0) || !IsFinite(scale[r])) return false;
        for (int c = 0; c < 3; ++c) rows[r][c] = row[c] / scale[r];
    }
    const double determinant = rows[0][0] * (rows[1][1] * rows[2][2] - rows[1][2] * rows[2][1]) -
                               rows[0][1] * (rows[1][0] * rows[2][2] - rows[1][2] * rows[2][0]) +
                               rows[0][2] * (rows[1][0] * rows[2][1] - rows[1][1] * rows[2][0]);
    if (determinant < 0) {  // a mirror: carried by the first scale
        scale[0] = -scale[0];
        for (double& value : rows[0]) value = -value;
    }
    // Quaternion of the rotation; c(i, j) is the column-vector form, the transpose of ours.
    auto c = [&rows](int i, int j) { return rows[j][i]; };
    double x, y, z, w;
    const double trace = c(0, 0) + c(1, 1) + c(2, 2);
    if (trace > 0) {
        const double s = 0.5 / std::sqrt(trace + 1);
        w = 0.25 / s, x = (c(2, 1) - c(1, 2)) * s, y = (c(0, 2) - c(2, 0)) * s, z = (c(1, 0) - c(0, 1)) * s;
    } else if (c(0, 0) > c(1, 1) && c(0, 0) > c(2, 2)) {
        const double s = 2 * std::sqrt(std::max(0.0, 1 + c(0, 0) - c(1, 1) - c(2, 2)));
        w = (c(2, 1) - c(1, 2)) / s, x = 0.25 * s, y = (c(0, 1) + c(1, 0)) / s, z = (c(0, 2) + c(2, 0)) / s;
    } else if (c(1, 1) > c(2, 2)) {
        const double s = 2 * std::sqrt(std::max(0.0, 1 + c(1, 1) - c(0, 0) - c(2, 2)));
        w = (c(0, 2) - c(2, 0)) / s, x = (c(0, 1) + c(1, 0)) / s, y = 0.25 * s, z = (c(1, 2) + c(2, 1)) / s;
    } else {
        const double s = 2 * std::sqrt(std::max(0.0, 1 + c(2, 2) - c(0, 0) - c(1, 1)));
        w = (c(1, 0) - c(0, 1)) / s, x = (c(0, 2) + c(2, 0)) / s, y = (c(1, 2) + c(2, 1)) / s, z = 0.25 * s;
    }
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    if (!(length > 0) || !IsFinite(length)) return false;
    const double parts[4] = {x / length, y / length, z / length, w / length};
    for (int i = 0; i < 3; ++i) {
        scaling[i] = scale[i];
        translation[i] = matrix.m[3][i];
    }
    std::copy(parts, parts + 4, rotation);
    return true;
}

// The value of a vector list at time t: held before the first and after the last key, linear
// in between.
void SampleVector(const std::vector<FbxVectorKey>& keys, double t, double out[3]) {
    const auto after = std::upper_bound(keys.begin(), keys.end(), t,
                                        [](double time, const FbxVectorKey& key) { return time < key.time; });
    if (after == keys.begin() || after == keys.end()) {
        const FbxVectorKey& key = after == keys.begin() ? keys.front() : keys.back();
        std::copy(key.value, key.value + 3, out);
        return;
    }
    const FbxVectorKey& a = *(after - 1);
    const FbxVectorKey& b = *after;
    const double f = (t - a.time) / (b.time - a.time);
    for (int i = 0; i < 3; ++i) out[i] = a.value[i] + (b.value[i] - a.value[i]) * f;
}

// The rotation of a quaternion list at time t: spherical interpolation on the shorter arc.
void SampleRotation(const std::vector<FbxQuaternionKey>& keys, double t, double out[4]) {
    const auto after =
        std::upper_bound(keys.begin(), keys.end(), t,
                         [](double time, const FbxQuaternionKey& key) { return time < key.time; });
    if (after == keys.begin() || after == keys.end()) {
        const FbxQuaternionKey& key = after == keys.begin() ? keys.front() : keys.back();
        std::copy(key.value, key.value + 4, out);
        return;
    }
    const FbxQuaternionKey& a = *(after - 1);
    const FbxQuaternionKey& b = *after;
    const double f = (t - a.time) / (b.time - a.time);
    double to[4] = {b.value[0], b.value[1], b.value[2], b.value[3]};
    double cosine = a.value[0] * to[0] + a.value[1] * to[1] + a.value[2] * to[2] + a.value[3] * to[3];
    if (cosine < 0) {
        cosine = -cosine;
        for (double& value : to) value = -value;
    }
    double wa = 1 - f, wb = f;
    if (cosine < 0.9999) {  // close rotations fall back to the straight line, which is exact enough
        const double angle = std::acos(std::min(cosine, 1.0));
        const double sine = std::sin(angle);
        wa = std::sin((1 - f) * angle) / sine;
        wb = std::sin(f * angle) / sine;
    }
    for (int i = 0; i < 4; ++i) out[i] = a.value[i] * wa + to[i] * wb;
}

bool BelongsTo(const FbxScene* scene, const FbxNode* node) {
    return scene != nullptr && node != nullptr && node->index >= 0 &&
           static_cast<size_t>(node->index) < scene->nodes.size() && scene->nodes[node->index].get() == node;
}

// --- Reading an Assimp scene ---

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

// A number from the scene's metadata, whatever type the reader stored it as.
bool FbxMetadataNumber(const aiMetadata* metadata, const char* key, double* value) {
    if (metadata == nullptr || metadata->mKeys == nullptr || metadata->mValues == nullptr) return false;
    for (unsigned i = 0; i < metadata->mNumProperties; ++i) {
        if (std::strcmp(metadata->mKeys[i].C_Str(), key) != 0) continue;
        const aiMetadataEntry& entry = metadata->mValues[i];
        if (entry.mData == nullptr) return false;
        switch (entry.mType) {
            case AI_INT32:
                *value = *static_cast<const int32_t*>(entry.mData);
                return true;
            case AI_UINT64:
                *value = static_cast<double>(*static_cast<const uint64_t*>(entry.mData));
                return true;
            case kMetadataInt64:
                *value = static_cast<double>(*static_cast<const int64_t*>(entry.mData));
                return true;
            case AI_FLOAT:
                *value = *static_cast<const float*>(entry.mData);
                return true;
            case AI_DOUBLE:
                *value = *static_cast<const double*>(entry.mData);
                return true;
            case AI_AISTRING: {
                const char* text = static_cast<const aiString*>(entry.mData)->C_Str();
                char* end = nullptr;
                const double parsed = std::strtod(text, &end);
                if (end == text || !IsFinite(parsed)) return false;
                *value = parsed;
                return true;
            }
            default:
                return false;
        }
    }
    return false;
}

namespace {

// Copies the node tree (iteratively, depth and count bounded), meshes and animations.
bool ConvertScene(const aiScene& source, FbxScene* scene, std::string* error) {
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

// Only Assimp's FBX reader stays registered, so no other format is ever parsed.
void KeepOnlyFbxReader(Assimp::Importer& importer) {
    for (size_t i = importer.GetImporterCount(); i-- > 0;) {
        const aiImporterDesc* description = importer.GetImporterInfo(i);
        Assimp::BaseImporter* reader = importer.GetImporter(i);
        if (reader == nullptr) continue;
        if (description != nullptr && std::strcmp(description->mFileExtensions, "fbx") == 0) continue;
        importer.UnregisterLoader(reader);
        delete reader;  // no longer the importer's to free
    }
}

}  // namespace

// --- Manager and IO settings ---

FbxManager* FbxManagerCreate() {
    return new FbxManager();
}

void FbxManagerDestroy(FbxManager* manager) {
    delete manager;
}

FbxIOSettings* FbxIOSettingsCreate(FbxManager* manager, const std::string& name) {
    if (manager == nullptr) return nullptr;
    manager->settings.push_back(std::make_unique<FbxIOSettings>());
    manager->settings.back()->name = name;
    return manager->settings.back().get();
}

void FbxManagerSetIOSettings(FbxManager* manager, FbxIOSettings* settings) {
    if (manager != nullptr) manager->ioSettings = settings;
}

FbxIOSettings* FbxManagerGetIOSettings(const FbxManager* manager) {
    return manager != nullptr ? manager->ioSettings : nullptr;
}

// --- Importer ---

FbxImporter* FbxImporterCreate(FbxManager* manager, const std::string& name) {
    if (manager == nullptr) return nullptr;
    auto importer = std::make_unique<FbxImporter>();
    importer->manager = manager;
    importer->name = name;
    KeepOnlyFbxReader(importer->assimp);
    // Pivots folded into the nodes (no helper nodes); nothing the model code does not read.
    importer->assimp.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    importer->assimp.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_TEXTURES, false);
    importer->assimp.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_CAMERAS, false);
    importer->assimp.SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_LIGHTS, false);
    manager->importers.push_back(std::move(importer));
    return manager->importers.back().get();
}

namespace {

// Assimp as Debian builds it keeps its internal assertions, and a malformed file can fail one (an
// animation curve node with nothing to interpolate, for one): the library then aborts the whole
// process. So a file is first read by a child process with the same importer; only a file the
// child read to its end, whether it took it or refused it, is read here. False, with the reason,
// when the child died.
bool ReadsWithoutDying(FbxImporter* importer, const std::string& utf8Path) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return true;  // no process to spare: read it as before
    if (child == 0) {
        // The child dies as the library makes it die, past any handler the process set up, and
        // what it prints on the way is not ours to show.
        for (const int fault : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) std::signal(fault, SIG_DFL);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, STDERR_FILENO);
        try {
            importer->assimp.ReadFile(utf8Path, 0);
        } catch (...) {
        }
        _exit(0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return true;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    importer->errorString = "The reader stopped on \"" + utf8Path + "\" (" +
                            (WIFSIGNALED(status) ? std::string(strsignal(WTERMSIG(status)))
                                                 : "exit status " + std::to_string(WEXITSTATUS(status))) +
                            ").";
    return false;
}

}  // namespace

bool FbxImporterInitialize(FbxImporter* importer, const std::string& utf8Path, int32_t /*fileFormat*/,
                           FbxIOSettings* /*settings*/) {
    if (importer == nullptr) return false;
    importer->pending.reset();
    importer->errorString.clear();
    std::fill(importer->version, importer->version + 3, 0);

    // Only regular files of a sane size reach the reader: a FIFO or device would block or never
    // end. Files that cannot be found are left to the reader, which says so in its own words.
    struct stat info;
    if (stat(utf8Path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            importer->errorString = "Not a regular file \"" + utf8Path + "\".";
            return false;
        }
        if (info.st_size > kFbxMaxFileBytes) {
            importer->errorString = "File \"" + utf8Path + "\" is larger than " +
                                    std::to_string(kFbxMaxFileBytes / (1024 * 1024)) + " MiB.";
            return false;
        }
    }

    try {
        // Assimp's reader recurses as deep as the file nests and links: measure first.
        const std::string refusal = FbxGuardCheckFile(utf8Path);
        if (!refusal.empty()) {
            importer->errorString = refusal;
            return false;
        }
        if (!ReadsWithoutDying(importer, utf8Path)) return false;
        const aiScene* source = importer->assimp.ReadFile(utf8Path, 0);
        if (source == nullptr) {
            importer->errorString = importer->assimp.GetErrorString();
            if (importer->errorString.empty()) importer->errorString = "Unknown error.";
            return false;
        }
        auto scene = std::make_unique<FbxScene>();
        const bool converted = ConvertScene(*source, scene.get(), &importer->errorString);
        double version = 0;
        if (converted && FbxMetadataNumber(source->mMetaData, "SourceAsset_FormatVersion", &version) &&
            version > 0 && version < 1e6) {
            const int32_t number = static_cast<int32_t>(version);
            importer->version[0] = number / 1000;
            importer->version[1] = number % 1000 / 100;
            importer->version[2] = number % 100;
        }
        importer->assimp.FreeScene();
        if (!converted) return false;
        importer->pending = std::move(scene);
        return true;
    } catch (const std::bad_alloc&) {
        importer->errorString = "Out of memory while reading \"" + utf8Path + "\".";
    } catch (const std::exception& failure) {
        importer->errorString = failure.what();
    } catch (...) {
        importer->errorString = "Unknown error.";
    }
    importer->assimp.FreeScene();
    importer->pending.reset();
    return false;
}

const std::string& FbxImporterGetErrorString(const FbxImporter* importer) {
    return importer != nullptr ? importer->errorString : kEmptyName;
}

bool FbxImporterImport(FbxImporter* importer, FbxScene* scene, bool /*nonBlocking*/) {
    if (importer == nullptr || scene == nullptr) return false;
    if (!importer->pending) {
        importer->errorString = "No file was read to import.";
        return false;
    }
    FbxScene& from = *importer->pending;
    scene->nodes = std::move(from.nodes);
    scene->nodesByName = std::move(from.nodesByName);
    scene->animStacks = std::move(from.animStacks);
    scene->takeInfos = std::move(from.takeInfos);
    scene->globalSettings = from.globalSettings;
    scene->currentAnimStack = scene->animStacks.empty() ? -1 : 0;
    importer->pending.reset();
    importer->errorString.clear();
    return true;
}

void FbxImporterGetFileVersion(const FbxImporter* importer, int32_t* major, int32_t* minor,
                               int32_t* revision) {
    const int32_t none[3] = {0, 0, 0};
    const int32_t* version = importer != nullptr ? importer->version : none;
    if (major != nullptr) *major = version[0];
    if (minor != nullptr) *minor = version[1];
    if (revision != nullptr) *revision = version[2];
}

void FbxImporterDestroy(FbxImporter* importer) {
    if (importer == nullptr || importer->manager == nullptr) return;
    auto& list = importer->manager->importers;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [importer](const auto& kept) { return kept.get() == importer; }),
               list.end());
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
    return scene != nullptr ? scene->name : kEmptyName;
}

FbxNode* FbxSceneGetRootNode(const FbxScene* scene) {
    return scene != nullptr && !scene->nodes.empty() ? scene->nodes.front().get() : nullptr;
}

FbxNode* FbxSceneAddNode(FbxScene* scene, FbxNode* parent, const std::string& name, FbxAttributeType type) {
    if (scene == nullptr || scene->nodes.size() >= static_cast<size_t>(kFbxMaxNodes)) return nullptr;
    if (parent == nullptr ? !scene->nodes.empty() : !BelongsTo(scene, parent)) return nullptr;
    if (parent != nullptr && parent->depth >= kFbxMaxNodeDepth) return nullptr;
    auto node = std::make_unique<FbxNode>();
    node->name = name;
    node->index = static_cast<int32_t>(scene->nodes.size());
    node->parent = parent;
    node->depth = parent != nullptr ? parent->depth + 1 : 0;
    if (type != kFbxAttributeUnknown) {
        node->attribute = std::make_unique<FbxNodeAttribute>();
        node->attribute->type = type;
        if (type == kFbxAttributeMesh) node->attribute->mesh = std::make_unique<FbxMesh>();
    }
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
    return node != nullptr ? node->name : kEmptyName;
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

void FbxNodeSetRestTransform(FbxNode* node, const FbxAMatrix& transform) {
    if (node == nullptr) return;
    node->restTransform = transform;
    const double identityScaling[3] = {1, 1, 1}, identityRotation[4] = {0, 0, 0, 1};
    if (!SplitTransform(transform, node->restScaling, node->restRotation, node->restTranslation)) {
        std::copy(identityScaling, identityScaling + 3, node->restScaling);
        std::copy(identityRotation, identityRotation + 4, node->restRotation);
        for (int i = 0; i < 3; ++i) node->restTranslation[i] = transform.m[3][i];
    }
}

// --- Mesh ---

int32_t FbxMeshGetPolygonCount(const FbxMesh* mesh) {
    return mesh != nullptr ? static_cast<int32_t>(mesh->polygonStarts.size()) : -1;
}

int32_t FbxMeshGetPolygonVertexCount(const FbxMesh* mesh) {
    return mesh != nullptr ? static_cast<int32_t>(mesh->polygonVertices.size()) : -1;
}

int32_t FbxMeshGetPolygonSize(const FbxMesh* mesh, int32_t polygon) {
    if (mesh == nullptr || polygon < 0 || static_cast<size_t>(polygon) >= mesh->polygonStarts.size())
        return -1;
    const size_t start = static_cast<size_t>(mesh->polygonStarts[polygon]);
    const size_t end = static_cast<size_t>(polygon) + 1 < mesh->polygonStarts.size()
                           ? static_cast<size_t>(mesh->polygonStarts[polygon + 1])
                           : mesh->polygonVertices.size();
    if (mesh->polygonStarts[polygon] < 0 || end < start || end > mesh->polygonVertices.size()) return -1;
    return static_cast<int32_t>(end - start);
}

int32_t FbxMeshGetPolygonVertex(const FbxMesh* mesh, int32_t polygon, int32_t corner) {
    const int32_t size = FbxMeshGetPolygonSize(mesh, polygon);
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

const FbxSkinInfluences* FbxMeshGetInfluences(const FbxMesh* mesh, int32_t controlPoint) {
    if (mesh == nullptr || controlPoint < 0 || static_cast<size_t>(controlPoint) >= mesh->influences.size())
        return nullptr;
    return &mesh->influences[controlPoint];
}

void FbxSkinInfluencesAdd(FbxSkinInfluences& point, int32_t cluster, double weight) {
    if (cluster < 0 || !(weight > 0) || !IsFinite(weight)) return;
    const auto value = static_cast<float>(weight);
    if (!(value > 0)) return;  // too small to survive as a float
    int32_t at = kFbxMaxInfluences;
    while (at > 0 && (point.cluster[at - 1] < 0 || point.weight[at - 1] < value)) --at;
    if (at == kFbxMaxInfluences) return;  // weaker than the four kept
    for (int32_t k = kFbxMaxInfluences - 1; k > at; --k) {
        point.cluster[k] = point.cluster[k - 1];
        point.weight[k] = point.weight[k - 1];
    }
    point.cluster[at] = cluster;
    point.weight[at] = value;
}

void FbxSkinInfluencesNormalise(FbxSkinInfluences& point) {
    double sum = 0;
    for (int32_t k = 0; k < kFbxMaxInfluences; ++k) sum += point.cluster[k] >= 0 ? point.weight[k] : 0.0;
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

FbxAnimChannel* FbxAnimStackFindChannel(FbxAnimStack* stack, int32_t node) {
    if (stack == nullptr) return nullptr;
    const auto found =
        std::lower_bound(stack->channels.begin(), stack->channels.end(), node,
                         [](const FbxAnimChannel& channel, int32_t n) { return channel.node < n; });
    return found != stack->channels.end() && found->node == node ? &*found : nullptr;
}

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

// --- Evaluation ---

FbxAnimEvaluator* FbxSceneGetAnimationEvaluator(FbxScene* scene) {
    return scene != nullptr ? &scene->evaluator : nullptr;
}

FbxAMatrix FbxAnimEvaluatorGetNodeLocalTransform(const FbxAnimEvaluator* evaluator, const FbxNode* node,
                                                 FbxTime time) {
    if (node == nullptr) return FbxAMatrix{};
    const FbxScene* scene = evaluator != nullptr ? evaluator->scene : nullptr;
    if (!BelongsTo(scene, node)) return node->restTransform;
    const FbxAnimChannel* channel =
        FbxAnimStackFindChannel(FbxSceneGetCurrentAnimationStack(scene), node->index);
    if (channel == nullptr) return node->restTransform;
    const double t = IsFinite(time.seconds) ? time.seconds : 0.0;
    double scaling[3], rotation[4], translation[3];
    std::copy(node->restScaling, node->restScaling + 3, scaling);
    std::copy(node->restRotation, node->restRotation + 4, rotation);
    std::copy(node->restTranslation, node->restTranslation + 3, translation);
    if (!channel->scaling.empty()) SampleVector(channel->scaling, t, scaling);
    if (!channel->rotation.empty()) SampleRotation(channel->rotation, t, rotation);
    if (!channel->translation.empty()) SampleVector(channel->translation, t, translation);
    return ComposeTransform(scaling, rotation, translation);
}

FbxAMatrix FbxAnimEvaluatorGetNodeGlobalTransform(const FbxAnimEvaluator* evaluator, const FbxNode* node,
                                                  FbxTime time) {
    FbxAMatrix global = FbxAnimEvaluatorGetNodeLocalTransform(evaluator, node, time);
    // Bounded walk: a hand-made tree with a loop in it still ends.
    int32_t steps = 0;
    for (const FbxNode* up = node != nullptr ? node->parent : nullptr;
         up != nullptr && steps <= kFbxMaxNodeDepth; up = up->parent, ++steps) {
        global = FbxAMatrixMultiply(global, FbxAnimEvaluatorGetNodeLocalTransform(evaluator, up, time));
    }
    return global;
}

double FbxAMatrixGet(const FbxAMatrix& matrix, int32_t row, int32_t column) {
    if (row < 0 || row > 3 || column < 0 || column > 3) return 0;
    return matrix.m[row][column];
}

FbxAMatrix FbxAMatrixMultiply(const FbxAMatrix& a, const FbxAMatrix& b) {
    FbxAMatrix result;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.m[r][k] * b.m[k][c];
            result.m[r][c] = sum;
        }
    }
    return result;
}
