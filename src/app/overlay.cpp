// The debug overlay. The debug view (F8) draws the physics engine's wireframes, a velocity line
// pair and a centre marker for every body, and the player's contact normals; the overlay page
// shows either the statistics block in the bottom-right corner (frame rate, frame-time and CPU
// graphs, memory, message flags) or the keyboard, mouse and pad views with the mouse totals.
#include "app/overlay.h"

#include <cmath>
#include <cstdint>
#include <cwchar>
#include <vector>

#include "core/config.h"
#include "core/frame_timer.h"
#include "core/run_state.h"
#include "input/input.h"
#include "input/input_views.h"
#include "render/buffers.h"
#include "render/device.h"
#include "render/draw_routines.h"
#include "render/shaders.h"
#include "render/text.h"
#include "world/entity.h"
#include "world/physics.h"

namespace {

constexpr Float4 kShade{0, 0, 0, 0.2f};
constexpr Float4 kCyan{0, 0.73f, 0.73f, 1};    // frames and ticks
constexpr Float4 kMagenta{1, 0.06f, 0.6f, 1};  // CPU figures
constexpr Float4 kWhite{1, 1, 1, 1};
constexpr Float4 kRed{1, 0, 0, 1};
constexpr Float4 kGreen{0, 1, 0, 1};
constexpr Float4 kBlack{0, 0, 0, 1};

constexpr float kTextSize = 10;
constexpr uint32_t kTextColour = 0xFFFFFFFF;
constexpr float kMotionScale = 0.1f;  // seconds of motion the velocity lines show

// A rectangle on the bound set and the shared buffers, with a white tint.
void FillRect(float width, float height, float x, float y, Float4 colour) {
    DrawRect2D(g_currentShaderSet, g_indexBuffer, g_constantBuffer, width, height, x, y, colour, kWhite);
}

// One overlay text line, formatted into 64 characters, white, top-left at (x, y).
template <typename... Args>
void QueueStatText(float x, float y, const wchar_t* format, Args... args) {
    wchar_t buffer[64] = {};
    if (std::swprintf(buffer, 64, format, args...) < 0) buffer[63] = L'\0';  // cut short, still ended
    QueueText(g_consolasText, buffer, kTextSize, x, y, kTextColour, 0);
}

ColorVertex ScreenVertex(float x, float y, Float4 c) {
    return {x, y, 0, c.x, c.y, c.z, c.w};
}

Float3 Offset(Float3 origin, const btVector3& direction) {
    return {origin.x + kMotionScale * direction.x(), origin.y + kMotionScale * direction.y(),
            origin.z + kMotionScale * direction.z()};
}

// Every body's linear (green) and angular (red) velocity from its centre, and a red square on
// the centre when it lies in front of the eye.
void DrawBodyMotion() {
    const Matrix viewProjection = MatrixMultiply(g_viewMatrix, g_projectionMatrix);
    for (const Entity* entity : g_entities) {
        if (!entity) continue;
        const Matrix transform = GetTransformMatrix(*entity);
        const Float3 origin{transform.m[3][0], transform.m[3][1], transform.m[3][2]};
        const btVector3 linear = entity->body ? entity->body->getLinearVelocity() : btVector3(0, 0, 0);
        const btVector3 angular = entity->body ? entity->body->getAngularVelocity() : btVector3(0, 0, 0);
        DrawLine3D(g_identityMatrix, origin, Offset(origin, linear), kGreen, kGreen, kWhite);
        DrawLine3D(g_identityMatrix, origin, Offset(origin, angular), kRed, kRed, kWhite);
        const Float3 screen = WorldToScreen(viewProjection, origin, static_cast<float>(g_resolutionX),
                                            static_cast<float>(g_resolutionY));
        if (screen.z > 0) FillRect(10, 10, screen.x - 5, screen.y + 5, kRed);
    }
}

// The normals of the controlled body's contacts, black at the contact and red at the tip.
void DrawContactNormals() {
    if (!g_controlledEntity || !g_controlledEntity->body) return;
    const auto contacts = g_contactPoints.find(g_controlledEntity->body);
    if (contacts == g_contactPoints.end()) return;  // no contact listed: nothing to show
    for (const btManifoldPoint* point : contacts->second) {
        const btVector3& position = point->m_positionWorldOnB;
        const Float3 start{position.x(), position.y(), position.z()};
        DrawLine3D(g_identityMatrix, start, Offset(start, point->m_normalWorldOnB), kBlack, kRed, kWhite);
    }
}

// The input page: the three views and the mouse's running totals.
void DrawInputPage() {
    BindShaderSet(g_plainSet512);
    DrawKeyboardView(0, -300);
    DrawMouseView(90, -330);
    DrawGamepadView(0, -300);
    const float halfWidth = static_cast<float>(g_resolutionX) / 2;
    const float halfHeight = static_cast<float>(g_resolutionY) / 2;
    QueueStatText(halfWidth + 260, halfHeight - 180, L"%.3f", static_cast<double>(g_mouse.totalX));
    QueueStatText(halfWidth + 320, halfHeight - 150, L"%.3f", static_cast<double>(g_mouse.totalY));
}

}  // namespace

// Depth off and the plain set, then the debug view's lines and the overlay page as switched on.
void DrawDebugOverlay() {
    GpuSetDepthState(g_context, &g_depthDisabledState);
    BindShaderSet(g_plainSet512);
    if (g_debugView) {
        // The world outlines its shapes through its debug drawer.
        if (g_dynamicsWorld) g_dynamicsWorld->debugDrawWorld();
        DrawBodyMotion();
        DrawContactNormals();
    }
    if (!g_showOverlay) return;
    if (g_overlayPage == 0) {
        BindShaderSet(g_plainSet512);
        DrawStatistics(g_screenRight, g_screenTop);
    } else if (g_overlayPage == 1) {
        DrawInputPage();
    }
}

// The statistics block, 260 pixels wide, standing on the bottom-right corner (x, y).
void DrawStatistics(float x, float y) {
    SampleMemory();
    const double workingSet = g_workingSetBytes;
    const double totalMemory = static_cast<double>(g_totalPhysicalMemory);
    const double megabytes = workingSet * std::ldexp(1.0, -20);
    const double gigabytes = totalMemory * std::ldexp(1.0, -30);
    // Unknown total memory reads as 0 %, not as a division by zero.
    const double ramPercent = totalMemory > 0 ? workingSet / totalMemory * 100 : 0;

    // The frame-rate bar fills 0.7843 pixels per frame of this second, red at 0 turning green at
    // 255 frames, then blue.
    const float left = x - 260;
    const int32_t frames = g_frameTimer.framesThisSecond;
    float barEnd;
    Float4 barColour;
    if (frames < 256) {
        barEnd = static_cast<float>(std::trunc(frames * 0.7843 + x - 260));
        barColour = {static_cast<float>(255 - frames) / 255, static_cast<float>(frames) / 255, 0, 1};
    } else {
        barEnd = std::trunc(x + 200.7808f - 260);
        barColour = {0, static_cast<float>(510 - frames) / 255, static_cast<float>(frames - 255) / 255, 1};
    }
    // The block's shapes are gathered and drawn together at the end, in this order.
    static ShapeBatch2D shapes;  // kept between frames: no allocation once grown
    BatchRect2D(shapes, 200, 10, left, y - 174, kShade);
    BatchThickLine2D(shapes, 10, left, y - 179, barEnd, y - 179, barColour, barColour);
    BatchRectOutline2D(shapes, 200, 10, left, y - 174, 1, kCyan);
    // Ticks at 10, 30, 60, 100 and 200 frames.
    for (const float tick : {252.157f, 236.471f, 212.942f, 181.57f, 103.14f}) {
        BatchThickLine2D(shapes, 1, x - tick, y - 174, x - tick, y - 184, kCyan, kCyan);
    }

    // CPU and frame-time graphs over the last 100 samples, 0.5 pixels per percent or millisecond,
    // each a list of lines.
    BatchRect2D(shapes, 200, 54, left, y - 108, kShade);
    static std::vector<ColorVertex> lines;  // kept between frames: no allocation once grown
    lines.clear();
    if (g_cpuHistoryLength > 1) {
        const float step = 2 * 100.0f / static_cast<float>(g_cpuHistoryLength - 1);
        for (size_t i = 1; i < g_cpuHistory.size(); ++i) {
            lines.push_back(ScreenVertex(left + static_cast<float>(i - 1) * step,
                                         y - 110 - 0.5f * g_cpuHistory[i - 1], kMagenta));
            lines.push_back(ScreenVertex(left + static_cast<float>(i) * step,
                                         y - 110 - 0.5f * g_cpuHistory[i], kMagenta));
        }
    }
    // Green for fast frames, red for slow ones.
    const auto frameTimeColour = [](double ms) {
        return Float4{static_cast<float>(ms * 0.01), static_cast<float>((100 - ms) * 0.01), 0, 1};
    };
    const float frameStep = 2 * (100.0f / 99.0f);
    const auto& frameTimes = g_frameTimer.frameTimes;
    for (size_t i = 1; i < frameTimes.size(); ++i) {
        const double t0 = frameTimes[i - 1], t1 = frameTimes[i];
        lines.push_back(ScreenVertex(left + static_cast<float>(i - 1) * frameStep,
                                     static_cast<float>(y - 110 - 0.5 * t0), frameTimeColour(t0)));
        lines.push_back(ScreenVertex(left + static_cast<float>(i) * frameStep,
                                     static_cast<float>(y - 110 - 0.5 * t1), frameTimeColour(t1)));
    }
    BatchLines2D(shapes, lines.data(), static_cast<uint32_t>(lines.size()));
    BatchRectOutline2D(shapes, 200, 54, left, y - 108, 1, kCyan);

    // CPU bar: 2 pixels at 0 %, 1.945 more per percent.
    BatchRect2D(shapes, 200, 10, left, y - 83, kShade);
    BatchThickLine2D(shapes, 10, left, y - 88, x - 258 + 1.945f * g_cpuUsageShown, y - 88, kMagenta,
                     kMagenta);
    BatchRectOutline2D(shapes, 200, 10, left, y - 83, 1, kCyan);

    // Message, raw input and key-down flags of this pass. A set flag's alpha adds up to 2,
    // which draws as opaque.
    const auto flagColour = [](bool flag, Float4 colour) {
        const float f = flag ? 1.0f : 0.0f;
        return Float4{f * colour.x, f * colour.y, f * colour.z, f + 1};
    };
    BatchRect2D(shapes, 10, 10, x - 220, y - 23, flagColour(g_frameHadMessage, {1, 0, 0, 1}));
    BatchRect2D(shapes, 10, 10, x - 205, y - 23, flagColour(g_frameHadRawInput, {0, 1, 0, 1}));
    BatchRect2D(shapes, 10, 10, x - 190, y - 23, flagColour(g_frameHadKeyDown, {0, 0, 1, 1}));
    DrawShapeBatch2D(g_currentShaderSet, g_indexBuffer, g_constantBuffer, shapes, kWhite);

    const float width = 2 * x, height = 2 * y;
    QueueStatText(width - 260, height - 214, L"Total entities: %i", static_cast<int>(g_entities.size()));
    QueueStatText(width - 260, height - 200, L"FPS: %.2f (%i)", static_cast<double>(g_frameTimer.fps),
                  static_cast<int>(frames));
    QueueStatText(width - 125, height - 200, L"Max: %.2f", static_cast<double>(g_frameTimer.maxFps));
    QueueStatText(width - 260, height - 78, L"CPU usage: %d%%", static_cast<int>(g_cpuUsageShown));
    QueueStatText(width - 260, height - 64, L"RAM usage: %.2f%%", ramPercent);
    QueueStatText(width - 260, height - 50, L"Alloc.: %.3f MB / %.3f GB", megabytes, gigabytes);
    QueueStatText(width - 260, height - 33, L"M/I/K:");
}
