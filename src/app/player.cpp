// The player's character. Movement keys and the left stick give a direction relative to the
// camera; on the ground the body's velocity is set to it (plus the motion of whatever it stands
// on), in the air it is pushed, and its spin turns it toward the direction. A free camera flies
// with the same input instead.
#include "app/player.h"

#include <algorithm>
#include <cmath>

#include "app/camera.h"
#include "app/vectors.h"
#include "core/trace.h"
#include "input/gamepad.h"
#include "input/input.h"
#include "world/entity.h"

Player g_player;

namespace {

constexpr float kAirForce = 500.0f;
constexpr float kGroundTurnGain = 10.0f;
constexpr float kAirTurnGain = 3.0f;
constexpr double kMaxGroundSlope = 0.6283185307179586;  // 36 degrees from straight up
const Float3 kCameraPivotOffset{0.0f, 0.26f, 0.0f};

// Pressed, held or released this frame.
bool IsDown(const InputButton& button) {
    return button.state > kButtonUp;
}

btVector3 ToBullet(Float3 v) {
    return {v.x, v.y, v.z};
}

Float3 FromBullet(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}

btRigidBody* CharacterBody() {
    return g_player.entity ? g_player.entity->body : nullptr;
}

void SetClip(int32_t clip) {
    g_player.model.animator.currentClip = clip;
}

// The walking direction from keys and the left stick, relative to the camera's heading.
Float3 MovementDirection() {
    const GamepadState& pad = g_gamepads[0];
    const float lx = pad.leftX.delta, ly = pad.leftY.delta;
    const float h = g_camera.heading;
    const Float3 forward{std::cos(h), 0, std::sin(h)};
    const Float3 right{std::sin(h), 0, -std::cos(h)};
    Float3 dir{};
    if (g_camera.target && g_camera.target == g_player.entity) {
        if (IsDown(KeyEntry(kForward))) dir = Add(dir, forward);
        if (IsDown(KeyEntry(kBackward))) dir = Subtract(dir, forward);
        if (IsDown(KeyEntry(kLeft))) dir = Subtract(dir, right);
        if (IsDown(KeyEntry(kRight))) dir = Add(dir, right);
        dir = Add(dir, Add(Scale(forward, ly), Scale(right, lx)));
        // Diagonals are no faster, and a half-tilted stick walks at half speed.
        const float length = Length(dir);
        if (length > 1) dir = Scale(dir, 1.0f / length);
        return dir;
    }
    // Free flight follows the whole view direction, up and down included.
    const Float3 view = Subtract(g_camera.lookAt, g_camera.eye);
    if (IsDown(KeyEntry(kForward))) dir = Normalise(Add(dir, view));
    if (IsDown(KeyEntry(kBackward))) dir = Normalise(Subtract(dir, view));
    if (IsDown(KeyEntry(kLeft))) dir = Subtract(dir, right);
    if (IsDown(KeyEntry(kRight))) dir = Add(dir, right);
    return Add(dir, {lx * view.x + ly * std::cos(h), lx * view.y, ly * std::sin(h) - lx * view.z});
}

}  // namespace

// Direction and speed, the ground test, then either the character walks and jumps, or the free
// camera flies while the character stops.
void UpdatePlayer(double dt) {
    TraceSpan span("player");
    const GamepadState& pad = g_gamepads[0];
    float speed = g_player.walkSpeed * 4;
    if (IsDown(KeyEntry(kSprint)) || IsDown(*pad.buttons[kPadB])) speed = g_player.walkSpeed * 8;
    const Float3 dir = MovementDirection();

    UpdateGroundState(g_contactManifolds, dt);

    btRigidBody* body = CharacterBody();
    const bool following = g_camera.target && g_camera.target == g_player.entity;
    if (g_player.inputEnabled && following) {
        DriveCharacter(dir, speed);
        // Holding the key jumps again at every landing.
        const bool jump = IsDown(KeyEntry(kJump)) || IsDown(*pad.buttons[kPadA]);
        if (jump && g_player.airState == kOnGround && body) {
            const btVector3 v = body->getLinearVelocity();
            body->setLinearVelocity(btVector3(0.3f * v.x(), g_player.jumpSpeed, 0.3f * v.z()));
            g_player.airState = kJumpStarted;
            SetClip(kClipJumpOrLand);
        }
    } else if (g_camera.lookEnabled) {
        DriveCharacter({0, 0, 0}, speed);
        g_camera.offset =
            Add(g_camera.offset, Scale(dir, static_cast<float>(speed * g_camera.distance * dt)));
    }
}

// Air-state step, then the first contact of the character steep enough to stand on: its body
// gives the ground's velocity and spin at the character. Contacts that are too steep (walls)
// count as being in the air until a standing contact follows.
void UpdateGroundState(const ContactManifoldMap& contacts, double dt) {
    g_player.groundVelocity = {};
    g_player.groundSpin = {};
    AdvanceAnimation(g_player.model.animator, dt);
    if (g_player.airState == kJumpStarted) {
        g_player.airState = kInAir;
        SetClip(kClipInAir);
    } else if (g_player.airState == kLanded) {
        g_player.airState = kOnGround;
        SetClip(kClipAfterLanding);
    }

    btRigidBody* body = CharacterBody();
    if (!body) return;

    const btPersistentManifold* ground = nullptr;
    const auto found = contacts.find(body);
    if (found != contacts.end()) {
        for (const btPersistentManifold* manifold : found->second) {
            for (int i = 0; i < manifold->getNumContacts() && !ground; ++i) {
                // The normal as Bullet stores it, on the manifold's second body.
                const btVector3& n = manifold->getContactPoint(i).m_normalWorldOnB;
                const btScalar length = n.length();
                const double cosine =
                    length > 0 ? std::clamp(static_cast<double>(n.y() / length), -1.0, 1.0) : -1.0;
                if (std::acos(cosine) <= kMaxGroundSlope) {
                    ground = manifold;
                } else {
                    g_player.airState = kInAir;
                    SetClip(kClipInAir);
                }
            }
            if (ground) break;
        }
    }

    if (!ground) {
        SetClip(kClipInAir);
        g_player.airState = kInAir;
    } else {
        const btRigidBody* support = btRigidBody::upcast(ground->getBody1());
        btTransform own;
        g_player.entity->motionState->getWorldTransform(own);
        const btVector3 r = own.getOrigin() - ground->getBody1()->getWorldTransform().getOrigin();
        const btVector3 spin(0, support ? support->getAngularVelocity().y() : 0, 0);
        btVector3 velocity = (support ? support->getLinearVelocity() : btVector3(0, 0, 0)) - r.cross(spin);
        velocity.setY(0);
        g_player.groundSpin = FromBullet(spin);
        g_player.groundVelocity = FromBullet(velocity);
        if (g_player.airState != kOnGround) {
            g_player.airState = kLanded;
            SetClip(kClipJumpOrLand);
        }
    }
    body->setAngularVelocity(btVector3(0, 0, 0));
}

// Turns the body's +z toward the direction at a rate proportional to the angle left; walks on
// the ground (riding the support), is pushed in the air.
void DriveCharacter(Float3 direction, float speed) {
    btRigidBody* body = CharacterBody();
    if (!body) return;
    btVector3 spin(0, 0, 0);
    const btVector3 dir = ToBullet(direction);
    if (!IsZero(Scale(direction, speed))) {
        const btVector3 facing = body->getWorldTransform().getBasis() * btVector3(0, 0, 1);
        const btScalar cosine = dir.dot(facing) / std::sqrt(dir.length2() * facing.length2());
        btScalar angle = std::acos(std::clamp(cosine, btScalar(-1), btScalar(1)));
        if (facing.cross(dir).y() < 0) angle = -angle;
        spin.setValue(0, angle, 0);
    }
    float gain = kAirTurnGain;
    if (g_player.airState == kOnGround) {
        body->setLinearVelocity(dir * speed + ToBullet(g_player.groundVelocity));
        gain = kGroundTurnGain;
    } else {
        body->applyCentralForce(dir * kAirForce);
    }
    body->setAngularVelocity(spin * gain + ToBullet(g_player.groundSpin));
}

// The character is the controlled body; the model stands on it and the camera follows it.
void StartPlayer() {
    g_player.entity = g_controlledEntity;
    LoadModel(g_player.model, kPlayerModelFile, 0.2f, 0.2f, 0.2f);
    AttachCamera(g_controlledEntity, kCameraPivotOffset, true);
}

void ResetPlayerForTests() {
    g_player = Player{};
}
