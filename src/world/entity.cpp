// Entities and the spawn registry. Every entity owns its shape, motion state and body; none is
// ever removed during the run, so g_entities only grows and indices stay valid.
#include "world/entity.h"

#include <cmath>
#include <cwchar>

#include "core/log.h"
#include "world/physics.h"

std::vector<Entity*>& g_entities = *new std::vector<Entity*>();
Entity* g_controlledEntity = nullptr;
std::vector<Spawnable> g_spawnables;

namespace {

// A new entity with its parameters; shape and body come after.
Entity* NewEntity(btDiscreteDynamicsWorld* world, btMotionState* motionState, int32_t bodyType,
                  int32_t shapeKind, Float3 dimensions, float mass) {
    auto* entity = new Entity;
    entity->world = world;
    entity->motionState = motionState;
    entity->bodyType = bodyType;
    entity->shapeKind = shapeKind;
    entity->mass = mass;
    entity->dimensions = dimensions;
    entity->shape = CreateShape(shapeKind, dimensions.x, dimensions.y, dimensions.z);
    return entity;
}

// A body cannot be built without a shape: the half-made entity and its motion state go.
Entity* DropShapeless(Entity* entity) {
    delete entity->motionState;
    delete entity;
    return nullptr;
}

// Collision flags, activation and the rest of a body type; flags are assigned, not added.
void ApplyBodyType(btRigidBody* body, int32_t bodyType) {
    switch (bodyType) {
        case kBodyStatic:
            body->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
            break;
        case kBodyStaticCcd:
            body->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
            body->setCcdMotionThreshold(0.15f);
            body->setCcdSweptSphereRadius(0.03f);
            break;
        case kBodyKinematic:
            body->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
            body->setActivationState(DISABLE_DEACTIVATION);
            break;
        case kBodyNoContact:
            body->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE);
            body->setActivationState(DISABLE_DEACTIVATION);
            break;
        case kBodyCharacter:
            body->setFriction(0);
            body->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
            body->setActivationState(DISABLE_DEACTIVATION);
            body->setAngularFactor(btVector3(0, 1, 0));  // turns about y, never tips
            break;
        default:  // kBodyDynamic and anything unknown: Bullet's own dynamic body
            break;
    }
}

bool IsFinite(Float3 p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// A body placed at a non-finite point would spread NaNs through every contact it makes, so
// such a spawn is refused with a warning.
bool RefuseNonFinite(Float3 position) {
    if (IsFinite(position)) return false;
    wchar_t text[160];
    std::swprintf(text, sizeof(text) / sizeof(text[0]), L"Spawn position must be finite: (%g, %g, %g)\n",
                  static_cast<double>(position.x), static_cast<double>(position.y),
                  static_cast<double>(position.z));
    PrintToConsole(text, kConsoleWarning);
    return true;
}

}  // namespace

// The shape of a kind; the plane's constant is 1 along its normal.
btCollisionShape* CreateShape(int32_t shapeKind, float x, float y, float z) {
    switch (shapeKind) {
        case kShapePlane:
            return new btStaticPlaneShape(btVector3(x, y, z), 1.0f);
        case kShapeBox:
            return new btBoxShape(btVector3(x, y, z));
        case kShapeSphere:
            return new btSphereShape(x);
        case kShapeCylinder:
            return new btCylinderShape(btVector3(x, y, z));
        case kShapeCapsule:
            return new btCapsuleShape(x, y);
        default:
            return nullptr;
    }
}

// An entity whose inertia follows from its shape and mass.
Entity* CreateDynamicEntity(btDiscreteDynamicsWorld* world, btMotionState* motionState, int32_t bodyType,
                            int32_t shapeKind, Float3 dimensions, float mass) {
    Entity* entity = NewEntity(world, motionState, bodyType, shapeKind, dimensions, mass);
    if (!entity->shape) return DropShapeless(entity);
    entity->localInertia.setValue(0, 0, 0);
    if (mass != 0) entity->shape->calculateLocalInertia(mass, entity->localInertia);
    AttachBody(entity);
    return entity;
}

// An entity whose inertia the creator gives (zero for every static body of the program).
Entity* CreateStaticEntity(btDiscreteDynamicsWorld* world, btMotionState* motionState,
                           const btVector3& localInertia, int32_t bodyType, int32_t shapeKind,
                           Float3 dimensions, float mass) {
    Entity* entity = NewEntity(world, motionState, bodyType, shapeKind, dimensions, mass);
    if (!entity->shape) return DropShapeless(entity);
    entity->localInertia = localInertia;
    AttachBody(entity);
    return entity;
}

// Builds the body with Bullet's defaults (friction 0.5, no restitution, no damping), applies
// the body type, remembers the start transform and adds the body to the world.
void AttachBody(Entity* entity) {
    const btRigidBody::btRigidBodyConstructionInfo info(entity->mass, entity->motionState, entity->shape,
                                                        entity->localInertia);
    entity->body = new btRigidBody(info);
    ApplyBodyType(entity->body, entity->bodyType);
    entity->motionState->getWorldTransform(entity->startTransform);
    if (entity->world) entity->world->addRigidBody(entity->body);
}

void AddEntity(Entity* entity) {
    if (entity) g_entities.push_back(entity);
}

// Bullet's OpenGL layout read as our row-major matrix: the rotation transposed into rows 0-2,
// the origin in row 3. Bullet's interpolation between steps is included.
Matrix GetTransformMatrix(const Entity& entity) {
    Matrix matrix;
    if (!entity.motionState) return matrix;
    btTransform transform;
    entity.motionState->getWorldTransform(transform);
    transform.getOpenGLMatrix(&matrix.m[0][0]);
    return matrix;
}

// The inverse of GetTransformMatrix, set on the body and then on its motion state; the
// velocities stay as they are.
void SetTransformMatrix(Entity& entity, const Matrix& matrix) {
    btTransform transform;
    transform.setFromOpenGLMatrix(&matrix.m[0][0]);
    if (entity.body) entity.body->setWorldTransform(transform);
    if (entity.motionState) entity.motionState->setWorldTransform(transform);
}

// Forces and velocities cleared, start transform on body and motion state, then woken up.
void ResetEntity(Entity& entity) {
    btRigidBody* body = entity.body;
    if (!body) return;
    body->clearForces();
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    body->setWorldTransform(entity.startTransform);
    // NOTE: Bullet draws the motion state of a frame without a whole step from the interpolation
    // transform; left alone it would show the body where it was before the reset.
    body->setInterpolationWorldTransform(entity.startTransform);
    body->setInterpolationLinearVelocity(btVector3(0, 0, 0));
    body->setInterpolationAngularVelocity(btVector3(0, 0, 0));
    if (entity.motionState) entity.motionState->setWorldTransform(entity.startTransform);
    body->activate(false);
}

// The R key: every entity back at its start, first to last.
void ResetAllEntities() {
    for (Entity* entity : g_entities) {
        if (entity) ResetEntity(*entity);
    }
}

// Duplicates are kept; a lookup finds the first.
void RegisterSpawnable(const std::wstring& id, SpawnHandler handler) {
    g_spawnables.push_back({id, handler});
}

// Runs the first handler registered under id (matched whole and case-sensitively) quantity
// times at one position; the result of the last call, false for none.
bool SpawnObjects(const std::wstring& id, uint32_t quantity, Float3 position) {
    const Spawnable* found = nullptr;
    for (const Spawnable& spawnable : g_spawnables) {
        if (spawnable.id == id) {
            found = &spawnable;
            break;
        }
    }
    if (!found || !found->handler) {
        PrintToConsole(L"Unrecognized object id: '" + id + L"'\n", kConsoleWarning);
        return false;
    }
    if (RefuseNonFinite(position)) return false;
    bool result = false;
    for (uint32_t i = 0; i < quantity; ++i) result = found->handler(id, position);
    return result;
}

// The built-in objects: "cube", a 0.6 m box of 10 kg, and "test", which only answers.
bool SpawnBuiltinObject(const std::wstring& id, Float3 position) {
    if (id == L"cube") {
        if (RefuseNonFinite(position)) return false;
        btTransform start;
        start.setIdentity();
        start.setOrigin(btVector3(position.x, position.y, position.z));
        AddEntity(CreateDynamicEntity(g_dynamicsWorld, new btDefaultMotionState(start), kBodyDynamic,
                                      kShapeBox, {0.3f, 0.3f, 0.3f}, 10));
        return true;
    }
    if (id == L"test") {
        PrintToConsole(L"callback test\n", kConsoleSuccess);
        return true;
    }
    return false;
}
