// Physics debug drawing: the engine breaks every collision shape it wants to show into line
// segments and hands them to this drawer, which draws each one at once as a world-space line
// with whatever shader set and depth state the caller bound.
#pragma once

#include <LinearMath/btIDebugDraw.h>

class DXDebugDrawer : public btIDebugDraw {
public:
    ~DXDebugDrawer() override = default;

    // The engine's other forms (sphere patches, triangles with normals) stay reachable.
    using btIDebugDraw::drawSphere;
    using btIDebugDraw::drawTriangle;

    void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override;
    void drawLine(const btVector3& from, const btVector3& to, const btVector3& fromColor,
                  const btVector3& toColor) override;
    // Points, filled triangles, contact points, 3D text and warnings are not shown.
    void drawSphere(const btVector3& p, btScalar radius, const btVector3& color) override;
    void drawTriangle(const btVector3& a, const btVector3& b, const btVector3& c, const btVector3& color,
                      btScalar alpha) override;
    void drawContactPoint(const btVector3& pointOnB, const btVector3& normalOnB, btScalar distance,
                          int lifeTime, const btVector3& color) override;
    void reportErrorWarning(const char* warningString) override;
    void draw3dText(const btVector3& location, const char* textString) override;
    void setDebugMode(int debugMode) override;
    int getDebugMode() const override;

private:
    int debugMode = 0;  // the engine's debug-mode bits as last set (1: wireframe)
};

// The drawer the physics world draws through; the world sets its mode and registers it.
extern DXDebugDrawer g_debugDrawer;
