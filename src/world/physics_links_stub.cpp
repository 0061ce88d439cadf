// NOTE: placeholders for the physics world's globals until the world itself is built (see
// physics_links.h): no world, no contacts.
#include "world/physics_links.h"

btDiscreteDynamicsWorld* g_dynamicsWorld = nullptr;
ContactPointMap g_contactPoints;
