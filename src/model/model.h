// FBX import and the player's animated model. A placeholder until models are built.
#pragma once

#include "platform/win32.h"

HResult InitFbx();
void ReleaseFbx();
// Draws the player's model with the current world matrix; nothing while no model is loaded.
void DrawPlayerModel();
