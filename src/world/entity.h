// Entities: one rigid body with its shape and motion state, the list of all of them in creation
// order, the conversions between a body's transform and a renderer matrix, the reset bound to R,
// and the registry of object ids the console's "spawn" creates.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/math.h"

// The collision shape an entity is built with; dimensions mean something different for each.
enum ShapeKind : int32_t {
    kShapePlane = 0,     // dimensions: the plane's normal; the plane constant is 1
    kShapeBox = 1,       // half extents
    kShapeSphere = 2,    // x: radius
    kShapeCylinder = 3,  // half extents, axis y
    kShapeCapsule = 4    // x: radius, y: height of the cylindrical part, axis y
};

// Behaviour settings given to a body before it joins the world.
enum BodyType : int32_t {
    kBodyStatic = 1,
    kBodyStaticCcd = 2,  // static, with continuous-collision settings
    kBodyKinematic = 3,
    kBodyDynamic = 4,
    kBodyNoContact = 8,
    kBodyCharacter = 20  // no friction, never sleeps, turns about y only
};

// One simulated object. Bullet's vector types need 16-byte alignment, which new honours.
struct alignas(16) Entity {
    btDiscreteDynamicsWorld* world = nullptr;  // the world the body is in
    btCollisionShape* shape = nullptr;         // owned
    btMotionState* motionState = nullptr;      // owned; holds the start transform when given
    btVector3 localInertia{0, 0, 0};
    btRigidBody* body = nullptr;                             // owned
    btTransform startTransform{btMatrix3x3::getIdentity()};  // where ResetEntity puts the body
    int32_t bodyType = 0;                                    // a BodyType
    int32_t shapeKind = 0;                                   // a ShapeKind
    float mass = 0;                                          // kilograms; 0 for static and kinematic bodies
    Float3 dimensions;                                       // shape parameters, see ShapeKind
};

// Creates the objects of one id at a position; false when it made nothing.
using SpawnHandler = bool (*)(const std::wstring& id, Float3 position);

struct Spawnable {
    std::wstring id;
    SpawnHandler handler = nullptr;
};

// Creation order; never shrinks, so indices are stable. The list itself is never destroyed, so
// the entities stay reachable to the very end of the process (leak checkers run after exit).
extern std::vector<Entity*>& g_entities;
extern Entity* g_controlledEntity;  // the character body the player drives
extern std::vector<Spawnable> g_spawnables;

// The shape of a kind with its dimensions; null for a kind outside ShapeKind.
btCollisionShape* CreateShape(int32_t shapeKind, float x, float y, float z);
// Both take ownership of the motion state; null (and the motion state deleted) when the shape
// kind gives no shape. Creation does not append to g_entities: callers use AddEntity.
Entity* CreateDynamicEntity(btDiscreteDynamicsWorld* world, btMotionState* motionState, int32_t bodyType,
                            int32_t shapeKind, Float3 dimensions, float mass);
Entity* CreateStaticEntity(btDiscreteDynamicsWorld* world, btMotionState* motionState,
                           const btVector3& localInertia, int32_t bodyType, int32_t shapeKind,
                           Float3 dimensions, float mass);
void AttachBody(Entity* entity);
void AddEntity(Entity* entity);

// The motion state's transform as a renderer matrix (row vectors, translation in row 3).
Matrix GetTransformMatrix(const Entity& entity);
void SetTransformMatrix(Entity& entity, const Matrix& matrix);
// The body back at its start transform, at rest and awake.
void ResetEntity(Entity& entity);
void ResetAllEntities();

void RegisterSpawnable(const std::wstring& id, SpawnHandler handler);
bool SpawnObjects(const std::wstring& id, uint32_t quantity, Float3 position);
bool SpawnBuiltinObject(const std::wstring& id, Float3 position);
