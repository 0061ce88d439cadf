// The FBX layer: the scene data the model code reads, the importer that has a reader process read
// each file and takes its answer, and the evaluation of node transforms at a time.
#include "platform/fbx.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "platform/fbx_stream.h"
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
    manager->importers.push_back(std::move(importer));
    return manager->importers.back().get();
}

// The stream for a file, read with Assimp in this process: the scene, or the refusal with its
// reason. Only regular files of a sane size are opened: a FIFO or device would block or never end.
namespace {

// Why the reader process gave no answer, with the last lines it wrote to its error stream.
std::string ReaderFailure(const ChildRun& run, const std::string& utf8Path) {
    std::string reason;
    if (!run.started) {
        reason = "The model reader could not be started (" + run.startError + ").";
    } else if (run.timedOut) {
        char seconds[32];
        std::snprintf(seconds, sizeof(seconds), "%g", kFbxReaderDeadlineSeconds);
        reason = "The model reader took longer than " + std::string(seconds) + " s on \"" + utf8Path +
                 "\" and was stopped.";
    } else if (run.outputTooLarge) {
        reason = "The model reader sent more than " + std::to_string(kFbxMaxStreamBytes / (1024 * 1024)) +
                 " MiB for \"" + utf8Path + "\" and was stopped.";
    } else {
        reason = "The model reader stopped on \"" + utf8Path + "\" (" +
                 (run.exited ? "exit status " + std::to_string(run.exitCode) : run.signalName) + ").";
    }
    // One log line still: the reader's lines are joined.
    for (size_t i = 0; i < run.errorTail.size(); ++i)
        reason += (i == 0 ? " Its error output ended with: " : " | ") + run.errorTail[i];
    return reason;
}

}  // namespace

bool FbxImporterInitialize(FbxImporter* importer, const std::string& utf8Path, int32_t /*fileFormat*/,
                           FbxIOSettings* /*settings*/) {
    if (importer == nullptr) return false;
    importer->pending.reset();
    importer->errorString.clear();
    std::fill(importer->version, importer->version + 3, 0);

    // Assimp as Debian builds it keeps its internal assertions, and a malformed file can fail one
    // or drive its reader deep enough to overflow the stack: either ends the whole process. So the
    // file is read by a process of its own, started afresh from the reader program, with a
    // deadline; whatever ends it early refuses the file, never the game.
    std::string stream;
    if (importer->inProcessReader != nullptr) {
        stream = importer->inProcessReader(utf8Path);
    } else {
        const std::string program = importer->readerProgram.empty()
                                        ? ProgramBesideExecutable(kFbxReaderProgram)
                                        : importer->readerProgram;
        ChildRun run = RunChildProcess(program, {utf8Path}, kFbxReaderDeadlineSeconds,
                                       static_cast<size_t>(kFbxMaxStreamBytes));
        if (!run.started || run.timedOut || run.outputTooLarge || !run.exited || run.exitCode != 0) {
            importer->errorString = ReaderFailure(run, utf8Path);
            return false;
        }
        stream = std::move(run.output);
    }
    try {
        auto scene = std::make_unique<FbxScene>();
        if (!FbxDecodeStream(stream, scene.get(), importer->version, &importer->errorString)) {
            std::fill(importer->version, importer->version + 3, 0);
            return false;
        }
        importer->pending = std::move(scene);
        return true;
    } catch (const std::bad_alloc&) {
        importer->errorString = "Out of memory while reading \"" + utf8Path + "\".";
    }
    std::fill(importer->version, importer->version + 3, 0);
    return false;
}

void FbxImporterSetInProcessReader(FbxImporter* importer, FbxFileReader reader) {
    if (importer != nullptr) importer->inProcessReader = reader;
}

void FbxImporterSetReaderProgram(FbxImporter* importer, const std::string& utf8Program) {
    if (importer != nullptr) importer->readerProgram = utf8Program;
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
