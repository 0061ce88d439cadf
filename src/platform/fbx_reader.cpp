// The model reader: reads an FBX file with Assimp's FBX reader only (no other format, no
// post-processing that reorders or triangulates, pivots folded into the nodes) and copies what the
// model code needs into plain scene data: corners with bit-identical positions become one control
// point, meshes of one node become one mesh, and every animation becomes a stack with its keys in
// seconds. The answer is the stream of fbx_stream.h. This code runs in the reader process (and in
// the fuzzer), never in the game: the game's executable does not even link Assimp.
#include "platform/fbx_reader.h"

#include <assimp/BaseImporter.h>
#include <assimp/config.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/fbx_metadata.h"
#include "platform/system.h"
#include "platform/fbx_stream.h"
#include "platform/process.h"

namespace {

constexpr double kFbxTimeUnitsPerSecond = 46186158000.0;  // the file's KTime unit
constexpr double kDefaultTicksPerSecond = 25.0;           // when an animation names no rate

// Set in the reader process, whose end frees everything at once.
bool g_freesNothing = false;

bool IsFinite(double value) {
    return std::isfinite(value);
}

}  // namespace

namespace {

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

bool FbxReadFileToScene(const std::string& utf8Path, FbxScene* scene, int32_t version[3],
                        std::string* refusal) {
    std::error_code status;
    const std::filesystem::path path = PathFromUtf8(utf8Path);
    if (std::filesystem::exists(path, status)) {
        if (!std::filesystem::is_regular_file(path, status)) {
            *refusal = "Not a regular file \"" + utf8Path + "\".";
            return false;
        }
        const uintmax_t size = std::filesystem::file_size(path, status);
        if (!status && size > static_cast<uintmax_t>(kFbxMaxFileBytes)) {
            *refusal = "File \"" + utf8Path + "\" is larger than " +
                       std::to_string(kFbxMaxFileBytes / (1024 * 1024)) + " MiB.";
            return false;
        }
    }
    // One importer for every file this process reads, with Assimp's FBX reader alone registered;
    // pivots folded into the nodes (no helper nodes); nothing the model code does not read.
    static Assimp::Importer* const assimp = [] {
        auto* importer = new Assimp::Importer();
        KeepOnlyFbxReader(*importer);
        importer->SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
        importer->SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_TEXTURES, false);
        importer->SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_CAMERAS, false);
        importer->SetPropertyBool(AI_CONFIG_IMPORT_FBX_READ_LIGHTS, false);
        return importer;
    }();
    std::fill(version, version + 3, 0);
    bool converted = false;
    try {
        const aiScene* source = assimp->ReadFile(utf8Path, 0);
        if (source == nullptr) {
            *refusal = assimp->GetErrorString();
        } else {
            converted = ConvertScene(*source, scene, refusal);
            double number = 0;
            if (converted && FbxMetadataNumber(source->mMetaData, "SourceAsset_FormatVersion", &number) &&
                number > 0 && number < 1e6) {
                const auto whole = static_cast<int32_t>(number);
                version[0] = whole / 1000;
                version[1] = whole % 1000 / 100;
                version[2] = whole % 100;
            }
        }
    } catch (const std::bad_alloc&) {
        *refusal = "Out of memory while reading \"" + utf8Path + "\".";
    } catch (const std::exception& failure) {
        *refusal = failure.what();
    } catch (...) {
        *refusal = "Unknown error.";
    }
    if (!converted && refusal->empty()) *refusal = "Unknown error.";
    // The reader process ends right after its answer, which frees everything at once.
    if (!g_freesNothing) assimp->FreeScene();
    return converted;
}

std::string FbxReadFileToStream(const std::string& utf8Path) {
    auto scene = std::make_unique<FbxScene>();
    int32_t version[3] = {0, 0, 0};
    std::string refusal;
    std::string answer;
    try {
        answer = FbxReadFileToScene(utf8Path, scene.get(), version, &refusal)
                     ? FbxEncodeScene(*scene, version)
                     : FbxEncodeRefusal(refusal);
    } catch (const std::bad_alloc&) {
        answer = FbxEncodeRefusal("Out of memory while reading \"" + utf8Path + "\".");
    }
    if (g_freesNothing) (void)scene.release();
    return answer;
}

// The reader process: the file named on the command line, read and answered on standard output.
// It ends without running exit handlers or destructors, and without freeing what it read: there is
// nothing of its own left to save, and the process's end frees it all at once.
int FbxReaderMain(int argc, char** argv) {
    EndQuietlyOnFaults();
    const std::vector<std::string> arguments = CommandLineArguments(argc, argv);
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", arguments.empty() ? kFbxReaderProgram : arguments[0].c_str());
        std::fflush(stderr);
        std::_Exit(2);
    }
    g_freesNothing = true;
    const bool written = WriteAllToStandardOutput(FbxReadFileToStream(arguments[1]));
    std::fflush(stderr);
    std::_Exit(written ? 0 : 1);
}
