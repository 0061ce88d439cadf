// Placeholder model step: no FBX loading yet.
#include "model/model.h"

HResult InitFbx() { return 0; }
void ReleaseFbx() {}
void DrawPlayerModel() {}
