// The player's character: movement input relative to the camera turned into the velocity and
// spin of an upright body, the ground test with riding platforms, jumping and air control, and
// the choice of animation clip.
#pragma once

#include <cstdint>

#include "core/math.h"
#include "model/model.h"
#include "world/physics.h"

struct Entity;

// Air states of the character.
enum AirState : uint8_t { kOnGround = 0, kJumpStarted = 1, kInAir = 2, kLanded = 3 };

// Animation clips the player's model is given.
constexpr int32_t kClipInAir = 0;
constexpr int32_t kClipAfterLanding = 3;
constexpr int32_t kClipJumpOrLand = 4;

struct Player {
    bool inputEnabled = true;  // movement input reaches the character
    Entity* entity = nullptr;  // the character body, the same as g_controlledEntity
    uint8_t airState = kOnGround;
    float walkSpeed = 0.5f;  // walking is 4 times this, sprinting 8 times
    float jumpSpeed = 5.0f;  // vertical take-off velocity
    Float3 groundVelocity;   // velocity of the supporting body at the character, y = 0
    Float3 groundSpin;       // (0, spin of the supporting body about y, 0)
    Model model;             // the character's animated model; its animator's clip is chosen here
};

extern Player g_player;
// The player's model, in the Models folder.
inline constexpr wchar_t kPlayerModelFile[] = L"chibi_wolf_anim.fbx";

void UpdatePlayer(double dt);
void UpdateGroundState(const ContactManifoldMap& contacts, double dt);
void DriveCharacter(Float3 direction, float speed);
// The player's part of the starting scene: its body, its model, and the camera attached to it.
void StartPlayer();
// The player as at program start (tests).
void ResetPlayerForTests();
