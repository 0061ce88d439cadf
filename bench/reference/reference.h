// The reference program's own parts: row-vector matrices, the Bullet world of the starting scene
// with its player and follow camera, the wolf model with its skeleton, and the drawing of a frame.
// Nothing here is shared with the engine: it is the floor Brenlow's frame is measured against.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <string>
#include <vector>

namespace reference {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

// A transform on row vectors: p' = p * M, the translation in row 3.
struct Mat4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

Mat4 Multiply(const Mat4& a, const Mat4& b);
Mat4 Translation(float x, float y, float z);
Mat4 Scaling(float x, float y, float z);
// The point (x, y, z, 1) times the matrix, all four components.
void TransformPoint(const Mat4& m, Vec3 p, float out[4]);

// --- The world ---

enum BodyKind { kGround, kCharacter, kWall, kPlatform, kCube };

struct Body {
    BodyKind kind;
    Vec3 halfExtents;  // box and cylinder half extents; unused for the ground
    btCollisionShape* shape;
    btDefaultMotionState* motion;
    btRigidBody* rigid;
};

struct World {
    btDefaultCollisionConfiguration* configuration = nullptr;
    btCollisionDispatcher* dispatcher = nullptr;
    btDbvtBroadphase* broadphase = nullptr;
    btSequentialImpulseConstraintSolver* solver = nullptr;
    btDiscreteDynamicsWorld* dynamics = nullptr;
    std::vector<Body> bodies;  // creation order: ground, character, wall, platforms, boxes, spawned cubes
    double platformTime = 0;   // the platforms' phase in radians
};

constexpr size_t kCharacterIndex = 1;

// The starting scene's bodies in the engine's order.
void BuildWorld(World& world);
// Removes and deletes every body, then the world and its parts.
void DestroyWorld(World& world);
// Cubes of 0.6 m and 10 kg at the character's place, as the console's "spawn cube" makes them.
void SpawnCubes(World& world, int count);
// The three kinematic platforms turned, slid and bobbed by the frame time.
void AnimatePlatforms(World& world, double dt);
// One frame's simulation: the fixed internal steps of 1/240 s, at most ten.
void StepWorld(World& world, double dt);
// The body's motion-state transform as a row-vector matrix (interpolated between steps).
Mat4 BodyMatrix(const Body& body);

// --- The model ---

struct ModelNode {
    std::string name;
    int parent = -1;
    double rest[4][4];  // the node's own transform on row vectors
    double restScaling[3], restRotation[4], restTranslation[3];
};

struct VectorKey {
    double time;
    double value[3];
};
struct RotationKey {
    double time;
    double value[4];  // x, y, z, w
};
struct Channel {
    std::vector<VectorKey> translation, scaling;
    std::vector<RotationKey> rotation;
};

struct Clip {
    double duration = 1;             // seconds
    std::vector<int> channelOfNode;  // per node: index in channels or -1
    std::vector<Channel> channels;
};

// A bone of the skeleton view: depth-first pre-order, the node found by its name.
struct Bone {
    std::string name;
    int parent = -1;  // bone index, -1 for a root
    int node = -1;    // node evaluated for it
    bool leaf = true;
};

struct Model {
    std::vector<float> vertices;  // 8 floats each: position, smooth normal, texture coordinate
    std::vector<uint32_t> indices;
    std::vector<ModelNode> nodes;  // depth-first pre-order
    std::vector<Clip> clips;
    std::vector<Bone> bones;  // the first root's tree only, which is all the view draws
};

// Reads the FBX file as the engine does; false with a reason when it cannot.
bool LoadModel(const std::string& path, Model* model, std::string* error);
// Every bone's matrix (global for the root, relative to the parent otherwise) at time t of clip.
void EvaluateBones(const Model& model, int clip, double time, std::vector<Mat4>* matrices);

// --- The player and the camera ---

struct Player {
    uint8_t airState = 0;  // on ground, jump started, in air, landed
    int clip = 0;
    double time = 0;  // seconds into the clip
};

// The character standing still: the ground test of the last internal step, its clip and clock,
// and the velocity the engine gives a character without input (or, not driven, none but its
// spin stopped, as the engine's ground test leaves a character whose console is open).
void UpdatePlayer(World& world, Player& player, const Model& model, double dt, bool driven = true);

struct Camera {
    Vec3 eye, lookAt;  // both glide toward their targets
};

struct FrameView {
    Mat4 view, projection;
    Vec3 eye;  // the smoothed eye, which the lighting uses
};

void UpdateCamera(World& world, Camera& camera, bool wobble, double dt, float aspect, FrameView* view);

// --- Drawing ---

// Builds programs (from Shaders/ in dataFolder), buffers and the glyph atlas, the boxes' buffer
// for the world's bodies and laterBodies more; false with a reason when it cannot.
bool InitDrawing(const std::string& dataFolder, const Model& model, const World& world, size_t laterBodies,
                 int width, int height, std::string* error);
// Draws the frame into the default framebuffer (no present).
void DrawFrame(const World& world, const Model& model, const Player& player, const FrameView& view);

}  // namespace reference

// What differs between the systems (reference_system_posix.cpp, reference_system_windows.cpp).
// The file of the regular face of `family`, else the system's best match for `asked`; empty when
// there is none.
std::string FindFontFile(const char* family, const char* asked);
// Resident memory in KiB after the heap's free pages went back to the system, as the game's
// report reads it.
long ResidentKib();
// User and system CPU time of the whole process so far (every thread, a software renderer's
// included) in milliseconds, as the game's report reads it; 0 when the system cannot tell.
double ProcessCpuMs();
