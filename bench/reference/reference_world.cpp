// The reference's simulation: the starting scene's Bullet world built body by body, the moving
// platforms, the character standing still with its ground test, and the follow camera with its
// wobble and obstruction ray. Bullet is called directly; no contact lists are kept.
#include <cmath>
#include <cstring>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include "reference.h"

namespace reference {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr double kPiDouble = 3.14159265358979323846;
constexpr float kFixedStep = 1.0f / 240.0f;
// Bullet runs at most 10 steps of 1/240 s in one call, which covers 1/24 s. A frame of 1/60 s
// takes about four; in a frame longer than 1/24 s the world falls behind the clock, because Bullet
// drops the steps it may not run.
constexpr int kMaxSubSteps = 10;

// Air states and the clips they choose.
constexpr uint8_t kOnGround = 0, kJumpStarted = 1, kInAir = 2, kLanded = 3;
// Indices into the model's clips. A model with fewer clips is tolerated: UpdatePlayer checks the
// range before it reads a duration.
constexpr int kClipInAir = 0, kClipAfterLanding = 3, kClipJumpOrLand = 4;
constexpr double kMaxGroundSlope = 0.6283185307179586;  // 36 degrees from straight up

Vec3 Add(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 Subtract(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 Scale(Vec3 v, float s) {
    return {v.x * s, v.y * s, v.z * s};
}
// A zero vector stays zero instead of turning into NaN, which UpdateCamera needs when the eye sits
// exactly on the pivot.
Vec3 Normalise(Vec3 v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0 ? Scale(v, 1.0f / length) : Vec3{};
}

// The returned Body holds the raw pointers that DestroyWorld later deletes one by one, so each
// body needs a shape of its own; a shared one would be deleted twice.
Body MakeBody(World& world, BodyKind kind, btCollisionShape* shape, Vec3 halfExtents, float mass, Vec3 at) {
    btTransform start;
    start.setIdentity();
    start.setOrigin(btVector3(at.x, at.y, at.z));
    auto* motion = new btDefaultMotionState(start);
    btVector3 inertia(0, 0, 0);
    const bool dynamic = kind == kCharacter || kind == kCube;
    // With zero inertia Bullet would treat the body as unable to rotate, so the bodies with mass
    // need it computed from their shape.
    if (dynamic && mass != 0) shape->calculateLocalInertia(mass, inertia);
    auto* rigid = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(mass, motion, shape, inertia));
    switch (kind) {
        case kGround:
            rigid->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
            break;
        case kWall:
            rigid->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
            rigid->setCcdMotionThreshold(0.15f);
            rigid->setCcdSweptSphereRadius(0.03f);
            break;
        case kPlatform:
            // This assignment replaces the static flag Bullet gives a body of zero mass. Bullet
            // derives a kinematic body's velocity from its movement between steps, and only while
            // it is awake, hence no deactivation; UpdatePlayer reads that velocity to carry the
            // character.
            rigid->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
            rigid->setActivationState(DISABLE_DEACTIVATION);
            break;
        case kCharacter:
            // Without friction no contact drags the character along; its motion on a platform
            // comes from the velocity UpdatePlayer sets. The angular factor below leaves it only
            // rotation about the vertical, so it cannot tip over.
            rigid->setFriction(0);
            rigid->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
            rigid->setActivationState(DISABLE_DEACTIVATION);
            rigid->setAngularFactor(btVector3(0, 1, 0));
            break;
        case kCube:
            break;
    }
    // The flags must be set by now: Bullet chooses the collision group, and whether gravity
    // applies, from them as the body is added.
    world.dynamics->addRigidBody(rigid);
    return {kind, halfExtents, shape, motion, rigid};
}

void AddBox(World& world, BodyKind kind, Vec3 half, float mass, Vec3 at) {
    world.bodies.push_back(
        MakeBody(world, kind, new btBoxShape(btVector3(half.x, half.y, half.z)), half, mass, at));
}

// Sets body and motion state to a row-vector matrix, as the engine moves its platforms.
void PlaceBody(Body& body, const Mat4& matrix) {
    btTransform transform;
    transform.setFromOpenGLMatrix(&matrix.m[0][0]);
    // Both copies are needed: Bullet takes a kinematic body's pose from its motion state at each
    // step, and BodyMatrix reads it there, while the ground test reads the body's own transform.
    body.rigid->setWorldTransform(transform);
    body.motion->setWorldTransform(transform);
}

}  // namespace

// Points are row vectors, so a is applied before b: scaling by 2 and then translating by 3 takes x
// = 1 to 5, the other order to 8.
Mat4 Multiply(const Mat4& a, const Mat4& b) {
    Mat4 result;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.m[row][k] * b.m[k][column];
            result.m[row][column] = sum;
        }
    }
    return result;
}

// Only the last row is written; the rest relies on a default Mat4 being the identity, as it does
// in Scaling.
Mat4 Translation(float x, float y, float z) {
    Mat4 result;
    result.m[3][0] = x;
    result.m[3][1] = y;
    result.m[3][2] = z;
    return result;
}

Mat4 Scaling(float x, float y, float z) {
    Mat4 result;
    result.m[0][0] = x;
    result.m[1][1] = y;
    result.m[2][2] = z;
    return result;
}

// The fourth component is left undivided, so after a projection the caller has to divide by
// out[3].
void TransformPoint(const Mat4& m, Vec3 p, float out[4]) {
    const float in[4] = {p.x, p.y, p.z, 1};
    for (int column = 0; column < 4; ++column) {
        out[column] = 0;
        for (int k = 0; k < 4; ++k) out[column] += in[k] * m.m[k][column];
    }
}

// The order of the bodies is fixed: ground 0, character, wall 2, platforms 3 to 5, then cubes.
// AnimatePlatforms and kCharacterIndex address them by position, so new bodies belong at the end.
void BuildWorld(World& world) {
    world.configuration = new btDefaultCollisionConfiguration(btDefaultCollisionConstructionInfo());
    world.dispatcher = new btCollisionDispatcher(world.configuration);
    world.broadphase = new btDbvtBroadphase();
    world.solver = new btSequentialImpulseConstraintSolver();
    world.dynamics =
        new btDiscreteDynamicsWorld(world.dispatcher, world.broadphase, world.solver, world.configuration);
    world.dynamics->setGravity(btVector3(0, -10, 0));

    // The ground's plane constant is 1 along its normal, and the body sits 1 m down: surface at y = 0.
    world.bodies.push_back(
        MakeBody(world, kGround, new btStaticPlaneShape(btVector3(0, 1, 0), 1.0f), {}, 0, {0, -1, 0}));
    // Half extents: the cylinder is 0.6 high and its centre starts at y = 0.3, so its base just
    // touches the ground.
    const Vec3 character{0.1f, 0.3f, 0.1f};
    world.bodies.push_back(MakeBody(world, kCharacter,
                                    new btCylinderShape(btVector3(character.x, character.y, character.z)),
                                    character, 100, {1.0f, 0.3f, -1.0f}));
    AddBox(world, kWall, {0.3f, 2.0f, 5.0f}, 0, {-3, 1, -1});
    const Vec3 platform{0.45f, 0.15f, 0.45f};
    AddBox(world, kPlatform, platform, 0, {0, 0.5f, 0});
    AddBox(world, kPlatform, platform, 0, {3, 1, 0});
    AddBox(world, kPlatform, platform, 0, {3, 2, 2});
    const Vec3 box{0.3f, 0.3f, 0.3f};
    for (const Vec3 at : {Vec3{0, 6, 0}, Vec3{0, 40, 0}, Vec3{0, 80, 0}, Vec3{3, 4, 2}})
        AddBox(world, kCube, box, 10, at);
}

void DestroyWorld(World& world) {
    // Bodies leave the world before they are deleted, and the world goes before the solver,
    // broadphase, dispatcher and configuration it points to.
    for (auto body = world.bodies.rbegin(); body != world.bodies.rend(); ++body) {
        world.dynamics->removeRigidBody(body->rigid);
        delete body->rigid;
        delete body->motion;
        delete body->shape;
    }
    world.bodies.clear();
    delete world.dynamics;
    delete world.solver;
    delete world.broadphase;
    delete world.dispatcher;
    delete world.configuration;
    world = World{};
}

// All cubes start at one point, the character's centre, and the solver pushes them apart. The
// position is copied first, since adding to world.bodies may move its elements.
void SpawnCubes(World& world, int count) {
    const Mat4 character = BodyMatrix(world.bodies[kCharacterIndex]);
    const Vec3 at{character.m[3][0], character.m[3][1], character.m[3][2]};
    for (int i = 0; i < count; ++i) AddBox(world, kCube, {0.3f, 0.3f, 0.3f}, 10, at);
}

void AnimatePlatforms(World& world, double dt) {
    // A quarter turn per second, so a cycle lasts 4 s. The wrap restarts at 0 and drops the
    // overshoot: with dt = 0.3 the cycle ends at the 14th call, after 4.2 s.
    world.platformTime += dt * (kPiDouble / 2);
    if (world.platformTime >= 2 * kPiDouble) world.platformTime = 0;
    const auto t = static_cast<float>(world.platformTime);
    Mat4 turn = Translation(0, 0.5f, 0);
    const float c = std::cos(t), s = std::sin(t);
    // Rotation about y for row vectors: after 1 s c = 0 and s = 1, and the platform's own x axis
    // points along world -z.
    turn.m[0][0] = c;
    turn.m[0][2] = -s;
    turn.m[2][0] = s;
    turn.m[2][2] = c;
    PlaceBody(world.bodies[3], turn);
    PlaceBody(world.bodies[4], Translation(3, 1, std::sin(t)));
    // Height swings between 0.5 and 1.5, going down first; the height of 2 from BuildWorld lasts
    // only until the first call.
    PlaceBody(world.bodies[5], Translation(3, 1 - 0.5f * std::sin(t), 2));
}

void StepWorld(World& world, double dt) {
    world.dynamics->stepSimulation(static_cast<float>(dt), kMaxSubSteps, kFixedStep);
}

Mat4 BodyMatrix(const Body& body) {
    Mat4 matrix;
    btTransform transform;
    // The motion state holds the pose Bullet interpolates between its fixed steps, which may
    // differ slightly from the rigid body's own transform.
    body.motion->getWorldTransform(transform);
    transform.getOpenGLMatrix(&matrix.m[0][0]);
    return matrix;
}

// The manifolds of the last internal step are still in the dispatcher: the first contact of the
// character steep enough to stand on gives the ground, in the dispatcher's order.
void UpdatePlayer(World& world, Player& player, const Model& model, double dt, bool driven) {
    // The clock runs at twice real time and wraps at the current clip's end.
    if (player.clip >= 0 && static_cast<size_t>(player.clip) < model.clips.size()) {
        const double duration = model.clips[static_cast<size_t>(player.clip)].duration;
        player.time += 2.0 * dt;
        // The negated test also catches a NaN duration; a zero one would make fmod return NaN.
        if (!std::isfinite(player.time) || !(duration > 0)) {
            player.time = 0;
        } else if (player.time >= duration) {
            player.time = std::fmod(player.time, duration);
        }
        if (player.time < 0) player.time = 0;
    }
    // Landing takes two calls: the ground test below sets kLanded, and the next call turns it into
    // kOnGround here. Only then does the character take over its support's velocity.
    if (player.airState == kJumpStarted) {
        player.airState = kInAir;
        player.clip = kClipInAir;
    } else if (player.airState == kLanded) {
        player.airState = kOnGround;
        player.clip = kClipAfterLanding;
    }

    btRigidBody* body = world.bodies[kCharacterIndex].rigid;
    const btPersistentManifold* ground = nullptr;
    btDispatcher* dispatcher = world.dynamics->getDispatcher();
    // Before the first StepWorld there are no manifolds, so the first call puts the character in
    // the air.
    for (int m = 0; m < dispatcher->getNumManifolds() && !ground; ++m) {
        const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
        if (manifold->getBody0() != body && manifold->getBody1() != body) continue;
        for (int i = 0; i < manifold->getNumContacts() && !ground; ++i) {
            // The normal points from the manifold's second body to its first, so an upward one
            // means the first rests on the second; hence getBody1 is taken as the support below.
            const btVector3& n = manifold->getContactPoint(i).m_normalWorldOnB;
            const btScalar length = n.length();
            // Rounding can push the quotient past 1, where acos gives NaN. A zero normal counts as
            // pointing down. A cosine of 0.9 is 0.45 rad and passes; 0.8 is 0.64 rad and does not.
            const double cosine = length > 0 ? std::fmax(-1.0, std::fmin(1.0, double(n.y() / length))) : -1.0;
            if (std::acos(cosine) <= kMaxGroundSlope) {
                ground = manifold;
            } else {
                // A steep contact met before the ground also clears kOnGround, so finding the
                // ground afterwards counts as a new landing.
                player.airState = kInAir;
                player.clip = kClipInAir;
            }
        }
    }

    btVector3 groundVelocity(0, 0, 0), groundSpin(0, 0, 0);
    if (!ground) {
        player.clip = kClipInAir;
        player.airState = kInAir;
    } else {
        const btRigidBody* support = btRigidBody::upcast(ground->getBody1());
        btTransform own;
        world.bodies[kCharacterIndex].motion->getWorldTransform(own);
        const btVector3 r = own.getOrigin() - ground->getBody1()->getWorldTransform().getOrigin();
        groundSpin = btVector3(0, support ? support->getAngularVelocity().y() : 0, 0);
        // Subtracting r x spin adds spin x r, the speed of the support at the character's place:
        // 0.4 m from the axis of the turning platform, at pi/2 rad/s, about 0.63 m/s. The vertical
        // part is then dropped.
        groundVelocity = (support ? support->getLinearVelocity() : btVector3(0, 0, 0)) - r.cross(groundSpin);
        groundVelocity.setY(0);
        if (player.airState != kOnGround) {
            player.airState = kLanded;
            player.clip = kClipJumpOrLand;
        }
    }
    // Without input the character keeps no spin of its own; on the ground it rides its support.
    // Not driven (the game's console open), it keeps the velocity the solver left it, and no spin.
    if (!driven) {
        body->setAngularVelocity(btVector3(0, 0, 0));
        return;
    }
    if (player.airState == kOnGround) body->setLinearVelocity(groundVelocity);
    body->setAngularVelocity(groundSpin);
}

void UpdateCamera(World& world, Camera& camera, bool wobble, double dt, float aspect, FrameView* view) {
    // Yaw and pitch of a quarter turn each, distance 1: the eye 2 m behind the pivot along z.
    const float yaw = kPi / 2, pitch = kPi / 2, distance = 1.0f;
    // Pitch is measured from straight up, so a quarter turn is level and direction is +z. With k =
    // 2 and the character at (1, 0.3, -1), the pivot is (1, 0.56, -1), the eye target z = -3 and
    // the look-at target z = 1.
    const float sinPitch = std::sin(pitch);
    const Vec3 direction{std::cos(yaw) * sinPitch, std::cos(pitch), std::sin(yaw) * sinPitch};
    const float k = distance * distance + 1;
    const Mat4 character = BodyMatrix(world.bodies[kCharacterIndex]);
    const Vec3 pivot = Add({character.m[3][0], character.m[3][1], character.m[3][2]}, {0.0f, 0.26f, 0.0f});
    const Vec3 lookAtTarget = Add(pivot, Scale(direction, k));
    const Vec3 eyeTarget = Subtract(pivot, Scale(direction, distance * k));

    // Each point's gap shrinks by the factor (1 - s) every s seconds.
    auto glide = [dt](Vec3 from, Vec3 to, double smoothing) {
        // The power makes the glide independent of how time is cut into frames. At 1/60 s a
        // smoothing of 0.9999999 closes about 24% of the gap; 1.0 gives a step of 1 and lands on
        // the target at once.
        const auto step = static_cast<float>(1.0 - std::pow(1.0 - smoothing, dt / smoothing));
        return Add(from, Scale(Subtract(to, from), step));
    };
    camera.eye = glide(camera.eye, eyeTarget, wobble ? 0.9999999 : 1.0);
    camera.lookAt = glide(camera.lookAt, lookAtTarget, wobble ? 0.99999999 : 1.0);

    // The eye comes forward of whatever lies between it and the pivot.
    Vec3 viewEye = camera.eye;
    const Vec3 n = Normalise(Subtract(camera.eye, pivot));
    // The pivot lies inside the character's cylinder, and the filter below does not exclude the
    // character, so the ray starts 0.1 further out.
    const Vec3 start = Add(pivot, Scale(n, 0.1f));
    const btVector3 from(start.x, start.y, start.z), to(camera.eye.x, camera.eye.y, camera.eye.z);
    btCollisionWorld::ClosestRayResultCallback hit(from, to);
    hit.m_collisionFilterGroup = btBroadphaseProxy::DefaultFilter;
    hit.m_collisionFilterMask = btBroadphaseProxy::AllFilter;
    world.dynamics->rayTest(from, to, hit);
    if (hit.hasHit()) {
        const btVector3& p = hit.m_hitPointWorld;
        // Stops 0.1 short of the hit, on the pivot's side. Only viewEye moves; camera.eye keeps
        // gliding as if nothing were in the way.
        viewEye = Subtract({p.x(), p.y(), p.z()}, Scale(n, 0.1f));
    }

    const Vec3 lookDirection = Subtract(camera.lookAt, viewEye);
    const Vec3 focus = Add(viewEye, lookDirection);
    const glm::mat4 lookAt = glm::lookAtLH(glm::vec3(viewEye.x, viewEye.y, viewEye.z),
                                           glm::vec3(focus.x, focus.y, focus.z), glm::vec3(0, 1, 0));
    const glm::mat4 projection = glm::perspectiveLH_ZO(kPi / 4, aspect, 0.001f, 10000.0f);
    // GLM's column-major matrix on column vectors has the memory of the row-vector matrix.
    static_assert(sizeof(Mat4) == sizeof(glm::mat4));
    std::memcpy(view->view.m, &lookAt[0][0], sizeof(Mat4));
    std::memcpy(view->projection.m, &projection[0][0], sizeof(Mat4));
    // This is the gliding eye, not viewEye, so when the ray hits something it differs from the
    // position the view matrix was built from.
    view->eye = camera.eye;
}

}  // namespace reference
