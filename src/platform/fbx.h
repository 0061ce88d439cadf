// FBX scenes: a manager, a reusable importer, scenes with their node tree, meshes as polygons over
// control points with normal and UV elements, animation stacks, and an evaluator of local and
// global node transforms at a time. Files are read with Assimp by a reader process (fbx_reader.h)
// that hands the scene over as plain data of our own, so a scene lives on after its import and a
// file that breaks the reader cannot break the game.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Limits on what one file may bring in. A scene beyond them is refused by the importer with a
// reason, so a hostile file cannot make the program allocate or walk without bound.
constexpr int32_t kFbxMaxNodes = 65536;
constexpr int32_t kFbxMaxNodeDepth = 256;           // root at depth 0
constexpr int32_t kFbxMaxPolygonCorners = 1 << 22;  // per mesh; control points are fewer
constexpr int32_t kFbxMaxAnimStacks = 4096;
constexpr int64_t kFbxMaxAnimationKeys = 1 << 22;  // all keys of all stacks together
constexpr int64_t kFbxMaxFileBytes = 256ll * 1024 * 1024;
constexpr int64_t kFbxMaxSkinWeights = 1 << 22;  // per mesh: all weights of all its bones
constexpr int32_t kFbxMaxInfluences = 4;         // bones kept per control point

// Files are read by a process of their own (see FbxImporterInitialize): the reader program beside
// this program's executable, given the file's path, stopped past the deadline.
constexpr const char* kFbxReaderProgram = "brenlow_model_reader";
constexpr double kFbxReaderDeadlineSeconds = 5.0;

// Node attribute types, with the values the model code tests.
enum FbxAttributeType : int32_t {
    kFbxAttributeUnknown = 0,
    kFbxAttributeSkeleton = 3,
    kFbxAttributeMesh = 4,
};

// How a layer element's values map onto the mesh, and how they are referenced.
enum FbxMappingMode : int32_t {
    kFbxMappingNone = 0,
    kFbxMappingByControlPoint,
    kFbxMappingByPolygonVertex,
    kFbxMappingByPolygon,
    kFbxMappingAllSame,
};

enum FbxReferenceMode : int32_t {
    kFbxReferenceDirect = 0,
    kFbxReferenceIndex,
    kFbxReferenceIndexToDirect,
};

struct FbxVector2 {
    double x = 0, y = 0;
};

struct FbxVector4 {
    double x = 0, y = 0, z = 0, w = 0;
};

// A 4 x 4 affine matrix for row vectors (p' = p x M): translation in row 3, like the renderer's.
struct FbxAMatrix {
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

struct FbxTime {
    double seconds = 0;
};

struct FbxTimeSpan {
    FbxTime start, stop;
};

// Normals of a mesh. An imported mesh has one per control point (direct).
struct FbxLayerElementNormal {
    FbxMappingMode mappingMode = kFbxMappingByControlPoint;
    FbxReferenceMode referenceMode = kFbxReferenceDirect;
    std::vector<FbxVector4> directArray;
    std::vector<int32_t> indexArray;
};

// Texture coordinates of a mesh. An imported mesh has one per polygon corner, index-to-direct
// over the distinct values.
struct FbxLayerElementUV {
    FbxMappingMode mappingMode = kFbxMappingByPolygonVertex;
    FbxReferenceMode referenceMode = kFbxReferenceIndexToDirect;
    std::vector<FbxVector2> directArray;
    std::vector<int32_t> indexArray;
};

// A bone that deforms a mesh: the name of its node and its inverse bind matrix, which takes the
// mesh's own coordinates into the bone's at bind time.
struct FbxSkinCluster {
    std::string boneName;
    FbxAMatrix inverseBind;
};

// The bones that pull one control point, strongest first, as indices into the mesh's clusters
// with weights summing to 1. Unused entries have cluster -1 and weight 0.
struct FbxSkinInfluences {
    int32_t cluster[kFbxMaxInfluences] = {-1, -1, -1, -1};
    float weight[kFbxMaxInfluences] = {0, 0, 0, 0};
};

// Polygons over control points. Polygon i has the corners polygonVertices[polygonStarts[i]] up
// to the next polygon's start (or the end of the list).
struct FbxMesh {
    std::vector<FbxVector4> controlPoints;  // w is 1
    std::vector<int32_t> polygonVertices;   // control point index of every corner
    std::vector<int32_t> polygonStarts;     // first corner of every polygon
    std::vector<FbxLayerElementNormal> normalElements;
    std::vector<FbxLayerElementUV> uvElements;
    FbxAMatrix globalTransform;                 // of the mesh's node at rest, the bind pose
    std::vector<FbxSkinCluster> clusters;       // empty when no bone deforms the mesh
    std::vector<FbxSkinInfluences> influences;  // one per control point while there are clusters
};

struct FbxNodeAttribute {
    FbxAttributeType type = kFbxAttributeUnknown;
    std::unique_ptr<FbxMesh> mesh;  // only for kFbxAttributeMesh
};

struct FbxNode {
    std::string name;
    int32_t index = 0;  // position in the scene's node list
    int32_t depth = 0;  // 0 for the root
    struct FbxNode* parent = nullptr;
    std::vector<FbxNode*> children;
    std::unique_ptr<FbxNodeAttribute> attribute;  // null when the node has none
    // Rest transform relative to the parent, whole and split into scaling, rotation (unit
    // quaternion x, y, z, w) and translation for channels that animate only some of them.
    FbxAMatrix restTransform;
    double restScaling[3] = {1, 1, 1};
    double restRotation[4] = {0, 0, 0, 1};
    double restTranslation[3] = {0, 0, 0};
};

struct FbxVectorKey {
    double time = 0;  // seconds from the stack's start
    double value[3] = {0, 0, 0};
};

struct FbxQuaternionKey {
    double time = 0;
    double value[4] = {0, 0, 0, 1};  // x, y, z, w
};

// The keys of one node in one stack, sorted by time. A list without keys leaves that part of
// the transform at rest.
struct FbxAnimChannel {
    int32_t node = 0;  // the node's index
    std::vector<FbxVectorKey> translation;
    std::vector<FbxQuaternionKey> rotation;
    std::vector<FbxVectorKey> scaling;
};

struct FbxAnimStack {
    std::string name;
    FbxTimeSpan localTimeSpan;
    std::vector<FbxAnimChannel> channels;  // sorted by node index
};

struct FbxTakeInfo {
    std::string name;
    FbxTimeSpan localTimeSpan;
};

struct FbxGlobalSettings {
    FbxTimeSpan timelineDefaultTimeSpan;
};

struct FbxScene;

// Evaluates node transforms of its scene's current animation stack.
struct FbxAnimEvaluator {
    const FbxScene* scene = nullptr;
};

struct FbxManager;
struct FbxIOSettings;
struct FbxImporter;

struct FbxScene {
    FbxManager* manager = nullptr;
    std::string name;
    std::vector<std::unique_ptr<FbxNode>> nodes;            // depth-first pre-order; the root first
    std::unordered_map<std::string, FbxNode*> nodesByName;  // the first node of each name
    std::vector<FbxAnimStack> animStacks;
    std::vector<FbxTakeInfo> takeInfos;
    FbxGlobalSettings globalSettings;
    int32_t currentAnimStack = -1;
    FbxAnimEvaluator evaluator{this};

    FbxScene() = default;
    FbxScene(const FbxScene&) = delete;  // the evaluator points back at its scene
    FbxScene& operator=(const FbxScene&) = delete;
};

// Manager: owns the IO settings, importers and scenes created on it.
FbxManager* FbxManagerCreate();
// Destroys the manager with everything created on it.
void FbxManagerDestroy(FbxManager* manager);
FbxIOSettings* FbxIOSettingsCreate(FbxManager* manager, const std::string& name);
void FbxManagerSetIOSettings(FbxManager* manager, FbxIOSettings* settings);
FbxIOSettings* FbxManagerGetIOSettings(const FbxManager* manager);

// Importer: one can read many files in turn.
FbxImporter* FbxImporterCreate(FbxManager* manager, const std::string& name);
// Reads and checks the file (format -1: detect; only FBX is read). False when it cannot be
// opened or read, with the reason in FbxImporterGetErrorString. The file is read once, by a reader
// process; a reader that dies, runs past its deadline or answers out of form refuses the file.
bool FbxImporterInitialize(FbxImporter* importer, const std::string& utf8Path, int32_t fileFormat,
                           FbxIOSettings* settings);
// Why the last Initialize or Import failed; empty after a success.
const std::string& FbxImporterGetErrorString(const FbxImporter* importer);
// Moves what the last successful Initialize read into the scene (replacing its content). False
// when nothing is waiting.
bool FbxImporterImport(FbxImporter* importer, FbxScene* scene, bool nonBlocking = false);
// The FBX version of the last file read (7400 gives 7, 4, 0); zeros when unknown.
void FbxImporterGetFileVersion(const FbxImporter* importer, int32_t* major, int32_t* minor,
                               int32_t* revision);
void FbxImporterDestroy(FbxImporter* importer);
// Reads a file into the reader's answer (see fbx_stream.h).
using FbxFileReader = std::string (*)(const std::string& utf8Path);
// Reads files with this function in this process instead of the reader process (null: back to the
// reader process). For the fuzzer, which reads millions of files and catches what would end a
// process itself, and for figures set against the reader.
void FbxImporterSetInProcessReader(FbxImporter* importer, FbxFileReader reader);
// The reader program (UTF-8 path); empty, the default, is kFbxReaderProgram beside this program.
void FbxImporterSetReaderProgram(FbxImporter* importer, const std::string& utf8Program);
// Starts the reader process on a file now, on a thread of its own, so the read overlaps whatever
// the caller does next; the next Initialize of the same path collects its answer (any other path
// lets it finish and reads afresh). Nothing is logged or refused here: Initialize reports as ever.
void FbxImporterStartRead(FbxImporter* importer, const std::string& utf8Path);

// Scene and node tree.
FbxScene* FbxSceneCreate(FbxManager* manager, const std::string& name);
void FbxSceneDestroy(FbxScene* scene);
void FbxSceneSetName(FbxScene* scene, const std::string& name);
const std::string& FbxSceneGetName(const FbxScene* scene);
FbxNode* FbxSceneGetRootNode(const FbxScene* scene);
// Adds a node below parent (the root when parent is null and the scene has none yet) with an
// attribute of that type (an empty mesh for kFbxAttributeMesh; none for kFbxAttributeUnknown).
// Null beyond kFbxMaxNodes or kFbxMaxNodeDepth, or for a second root.
FbxNode* FbxSceneAddNode(FbxScene* scene, FbxNode* parent, const std::string& name, FbxAttributeType type);
// The first node of that name added to the scene (an imported tree is added in depth-first
// pre-order), or null.
FbxNode* FbxSceneFindNodeByName(const FbxScene* scene, const std::string& name);
int32_t FbxNodeGetChildCount(const FbxNode* node);
FbxNode* FbxNodeGetChild(const FbxNode* node, int32_t index);
const std::string& FbxNodeGetName(const FbxNode* node);
FbxNodeAttribute* FbxNodeGetNodeAttribute(const FbxNode* node);
FbxAttributeType FbxNodeAttributeGetAttributeType(const FbxNodeAttribute* attribute);
// The attribute as a mesh; null unless it is one.
FbxMesh* FbxNodeAttributeGetMesh(const FbxNodeAttribute* attribute);
// Sets the rest transform and its parts (a transform that does not split keeps identity parts).
void FbxNodeSetRestTransform(FbxNode* node, const FbxAMatrix& transform);

// Mesh. Out-of-range arguments give -1 (or a zero point).
int32_t FbxMeshGetPolygonCount(const FbxMesh* mesh);
int32_t FbxMeshGetPolygonVertexCount(const FbxMesh* mesh);
int32_t FbxMeshGetPolygonSize(const FbxMesh* mesh, int32_t polygon);
int32_t FbxMeshGetPolygonVertex(const FbxMesh* mesh, int32_t polygon, int32_t corner);
int32_t FbxMeshGetControlPointsCount(const FbxMesh* mesh);
FbxVector4 FbxMeshGetControlPointAt(const FbxMesh* mesh, int32_t index);
// Appends a polygon over these control points.
void FbxMeshAddPolygon(FbxMesh* mesh, const std::vector<int32_t>& controlPoints);
const FbxLayerElementNormal* FbxMeshGetElementNormal(const FbxMesh* mesh, int32_t index);
const FbxLayerElementUV* FbxMeshGetElementUV(const FbxMesh* mesh, int32_t index);
// Index into the direct array of UV element 0 for a corner mapped by polygon vertex (the corner's
// own index when direct, its index array entry when index-to-direct); -1 when there is none.
int32_t FbxMeshGetTextureUVIndex(const FbxMesh* mesh, int32_t polygon, int32_t corner);

// Skin. The clusters of a mesh; the influences of a control point (null without any).
int32_t FbxMeshGetClusterCount(const FbxMesh* mesh);
const FbxSkinCluster* FbxMeshGetCluster(const FbxMesh* mesh, int32_t index);
const FbxSkinInfluences* FbxMeshGetInfluences(const FbxMesh* mesh, int32_t controlPoint);
// Keeps the influence if it is among the point's four strongest so far (the weakest kept one
// makes room; of equal weights the earlier stays). A weight that is not a positive finite number
// is no influence.
void FbxSkinInfluencesAdd(FbxSkinInfluences& point, int32_t cluster, double weight);
// Scales the kept weights to sum 1; a point without influences stays without.
void FbxSkinInfluencesNormalise(FbxSkinInfluences& point);

// Animation stacks, takes and times.
int32_t FbxSceneGetAnimStackCount(const FbxScene* scene);
FbxAnimStack* FbxSceneGetAnimStack(const FbxScene* scene, int32_t index);
// Makes the stack current (one of this scene's; anything else clears the current stack).
void FbxSceneSetCurrentAnimationStack(FbxScene* scene, const FbxAnimStack* stack);
FbxAnimStack* FbxSceneGetCurrentAnimationStack(const FbxScene* scene);
FbxTakeInfo* FbxSceneGetTakeInfo(const FbxScene* scene, const std::string& name);
FbxGlobalSettings* FbxSceneGetGlobalSettings(const FbxScene* scene);
FbxTimeSpan FbxGlobalSettingsGetTimelineDefaultTimeSpan(const FbxGlobalSettings* settings);
FbxTime FbxTimeSeconds(double seconds);
double FbxTimeGetSecondDouble(FbxTime time);
// The channel of that node in the stack, or null; channels stay sorted by node.
FbxAnimChannel* FbxAnimStackFindChannel(FbxAnimStack* stack, int32_t node);
FbxAnimChannel* FbxAnimStackAddChannel(FbxAnimStack* stack, int32_t node);

// Transform evaluation at a time of the scene's current stack: a node with a channel there has
// its keys interpolated (translation and scaling linearly, rotation spherically, held before the
// first and after the last key); any other node keeps its rest transform. The global transform
// is the local one times the parent's global one.
FbxAnimEvaluator* FbxSceneGetAnimationEvaluator(FbxScene* scene);
FbxAMatrix FbxAnimEvaluatorGetNodeLocalTransform(const FbxAnimEvaluator* evaluator, const FbxNode* node,
                                                 FbxTime time);
FbxAMatrix FbxAnimEvaluatorGetNodeGlobalTransform(const FbxAnimEvaluator* evaluator, const FbxNode* node,
                                                  FbxTime time);
// The element at (row, column); 0 outside the matrix. Inline: a matrix is read element by element.
inline double FbxAMatrixGet(const FbxAMatrix& matrix, int32_t row, int32_t column) {
    if (row < 0 || row > 3 || column < 0 || column > 3) return 0;
    return matrix.m[row][column];
}
// a x b for row vectors: a's transform first.
FbxAMatrix FbxAMatrixMultiply(const FbxAMatrix& a, const FbxAMatrix& b);
