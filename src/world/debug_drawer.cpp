// The physics debug drawer: every segment the engine asks for becomes one two-vertex line
// drawn at once, with the identity world matrix, the camera's matrices and a white tint.
#include "world/debug_drawer.h"

#include "render/buffers.h"
#include "render/draw_routines.h"

DXDebugDrawer g_debugDrawer;

namespace {

constexpr Float4 kWhite{1, 1, 1, 1};

Float3 ToFloat3(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}

// The engine's colours carry no alpha: the lines are opaque.
Float4 Opaque(const btVector3& c) {
    return {c.x(), c.y(), c.z(), 1.0f};
}

}  // namespace

// One line in one colour.
void DXDebugDrawer::drawLine(const btVector3& from, const btVector3& to, const btVector3& color) {
    DrawLine3D(g_identityMatrix, ToFloat3(from), ToFloat3(to), Opaque(color), Opaque(color), kWhite);
}

// One line with a colour at each end.
void DXDebugDrawer::drawLine(const btVector3& from, const btVector3& to, const btVector3& fromColor,
                             const btVector3& toColor) {
    DrawLine3D(g_identityMatrix, ToFloat3(from), ToFloat3(to), Opaque(fromColor), Opaque(toColor), kWhite);
}

void DXDebugDrawer::drawSphere(const btVector3&, btScalar, const btVector3&) {}

void DXDebugDrawer::drawTriangle(const btVector3&, const btVector3&, const btVector3&, const btVector3&,
                                 btScalar) {}

void DXDebugDrawer::drawContactPoint(const btVector3&, const btVector3&, btScalar, int, const btVector3&) {}

// The engine's warnings are dropped.
void DXDebugDrawer::reportErrorWarning(const char*) {}

void DXDebugDrawer::draw3dText(const btVector3&, const char*) {}

void DXDebugDrawer::setDebugMode(int mode) {
    debugMode = mode;
}

int DXDebugDrawer::getDebugMode() const {
    return debugMode;
}
