// The frame: clear and bind in BeginFrame, then the world (entities, the player's model, the
// ground), the grid with its markers, the HUD (pause cross and text, quit veil), and EndFrame
// with the console, all text, the present, screenshots and the input advance.
#include "app/passes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/application.h"
#include "app/camera.h"
#include "app/captures.h"
#include "app/overlay.h"
#include "app/player.h"
#include "console/console.h"
#include "core/config.h"
#include "core/frame_timer.h"
#include "core/trace.h"
#include "input/input.h"
#include "model/model.h"
#include "render/buffers.h"
#include "render/device.h"
#include "render/draw_routines.h"
#include "render/renderer.h"
#include "render/text.h"
#include "world/entity.h"

double g_pauseBlinkTimer = 0;

namespace {

constexpr Float4 kWhite{1, 1, 1, 1};
constexpr Float4 kBlack{0, 0, 0, 1};

// Entity colour by body type, and for the others by activation state.
Float4 EntityColour(const Entity& entity) {
    if (entity.bodyType == kBodyStaticCcd) return {0.3f, 0.3f, 0.3f, 1};
    if (entity.bodyType == kBodyKinematic) return {0.6f, 0, 0, 1};
    switch (entity.body ? entity.body->getActivationState() : 0) {
        case 1:
            return {0.25f, 0.4f, 0.6f, 1};
        case 2:
            return {0.4f, 0.4f, 0.4f, 1};
        case 3:
            return {0.3f, 0.1f, 0.1f, 1};
        default:
            return {0.6f, 0.6f, 0.6f, 1};
    }
}

// Boxes by the depth of their centres in view, nearest first, so that the depth test turns away
// the covered parts of the boxes behind before they are shaded. With the depth test on the
// picture does not depend on the order, except where boxes meet at equal depth: there the list
// order stands, ties going by place in the list. A centre that is no number goes last, so the
// order stays a strict one.
void SortNearestFirst(std::vector<BoxInstance>& boxes) {
    // Each depth is worked out once and the (depth, place) pairs sorted: the place breaks ties, as
    // a stable sort keeps them, and a thousand boxes move once instead of at every merge.
    static std::vector<std::pair<float, uint32_t>> order;
    static std::vector<BoxInstance> sorted;
    const Matrix& view = g_viewMatrix;
    order.resize(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        const float(&origin)[4] = boxes[i].world.m[3];
        const float z =
            origin[0] * view.m[0][2] + origin[1] * view.m[1][2] + origin[2] * view.m[2][2] + view.m[3][2];
        order[i] = {std::isnan(z) ? INFINITY : z, static_cast<uint32_t>(i)};
    }
    std::sort(order.begin(), order.end());
    sorted.resize(boxes.size());
    for (size_t i = 0; i < order.size(); ++i) sorted[i] = boxes[order[i].second];
    boxes.swap(sorted);
}

// A small axis cross at p: red x, green y, blue z.
void DrawAxisCross(Float3 p, Float4 xColour, Float4 yColour, Float4 zColour) {
    DrawLine3D(g_worldMatrix, p, {p.x + 0.1f, p.y, p.z}, xColour, xColour, kWhite);
    DrawLine3D(g_worldMatrix, p, {p.x, p.y + 0.1f, p.z}, yColour, yColour, kWhite);
    DrawLine3D(g_worldMatrix, p, {p.x, p.y, p.z + 0.1f}, zColour, zColour, kWhite);
}

}  // namespace

// Clears colour and depth, binds the shared buffers, resets the text and picks the fill mode.
void BeginFrame() {
    TraceSpan span("begin frame");
    const float clearColour[4] = {0.0f, 0.2f, 0.4f, 0.0f};
    GpuClearRenderTarget(g_context, g_renderTargetView, clearColour);
    GpuClearDepth(g_context, g_depthStencilView, 1.0f);
    GpuSetIndexBuffer(g_context, g_indexBuffer, 0);
    GpuSetConstantBuffer(g_context, 0, g_constantBuffer);
    BeginTextFrame(g_consolasText);
    BeginTextFrame(g_arialText);
    GpuSetRasterState(g_context, g_debugView ? &g_rasterWireframe : &g_rasterSolid);
    MarkFrameTime(1);
}

// Entities as boxes coloured by kind and state, the player's model, and the ground. Every shape
// of the pass is opaque, so it is drawn without blending, which looks the same and spares the
// rasteriser reading back what lies below; blending is bound again for what follows.
void DrawWorldPass() {
    TraceSpan span("world pass");
    GpuSetDepthState(g_context, &g_depthEnabledState);
    GpuSetBlendState(g_context, &g_opaqueBlendState);
    DrawEntityBoxes();
    BindShaderSet(g_plain3DSet2018);
    if (g_controlledEntity) {
        // The model's origin is at its feet: the bottom of the body.
        g_worldMatrix = MatrixMultiply(GetTransformMatrix(*g_controlledEntity),
                                       MatrixTranslation(0, -g_controlledEntity->dimensions.y, 0));
        DrawModel(g_player.model);
        // The model may draw its own debug lines with another set.
        BindShaderSet(g_plain3DSet2018);
    }
    g_worldMatrix = MatrixTranslation(0, -0.01f, 0);
    DrawPlane(50, 50, kWhite);
    GpuSetBlendState(g_context, &g_blendState);
    MarkFrameTime(16);
}

// Every entity but the character (its model stands for it) and planes (the ground is drawn on its
// own), in list order, as a box of its dimensions; spheres, cylinders and capsules too. All in one
// instanced draw, or box by box when the instanced set is missing.
void DrawEntityBoxes() {
    static std::vector<BoxInstance> boxes;
    boxes.clear();
    for (const Entity* entity : g_entities) {
        if (!entity || entity->bodyType == kBodyCharacter || entity->shapeKind == kShapePlane) continue;
        boxes.push_back({GetTransformMatrix(*entity), entity->dimensions, EntityColour(*entity)});
    }
    SortNearestFirst(boxes);
    if (BindShaderSet(g_plain3DInstancedSet)) {
        DrawBoxes(boxes.data(), static_cast<uint32_t>(boxes.size()), kWhite);
        return;
    }
    BindShaderSet(g_plain3DSet2018);
    for (const BoxInstance& box : boxes) {
        g_worldMatrix = box.world;
        DrawBox(box.halfExtents, box.colour, kWhite);
    }
    g_worldMatrix = g_identityMatrix;
}

// A 4 x 4 grid square at the origin, the origin marker and a white dot on the point (1, 1, 1),
// all opaque: drawn without blending, as the world pass.
void DrawGridPass() {
    TraceSpan span("grid pass");
    GpuSetDepthState(g_context, &g_depthEnabledState);
    GpuSetBlendState(g_context, &g_opaqueBlendState);
    BindShaderSet(g_plainSet2018);
    // The square's six lines and the origin marker, all black, in one draw.
    static const Float3 kLines[7][2] = {{{-2, 0, -2}, {-2, 0, 2}}, {{0, 0, -2}, {0, 0, 2}},
                                        {{2, 0, -2}, {2, 0, 2}},   {{-2, 0, -2}, {2, 0, -2}},
                                        {{-2, 0, 0}, {2, 0, 0}},   {{-2, 0, 2}, {2, 0, 2}},
                                        {{0, 0, 0}, {0, 0.5f, 0}}};
    ColorVertex vertices[14];
    for (int i = 0; i < 14; ++i) {
        const Float3& p = kLines[i / 2][i % 2];
        vertices[i] = {p.x, p.y, p.z, kBlack.x, kBlack.y, kBlack.z, kBlack.w};
    }
    DrawLines3D(g_identityMatrix, vertices, 14, kWhite);

    const Float3 marker = WorldToScreen(MatrixMultiply(g_viewMatrix, g_projectionMatrix), {1, 1, 1},
                                        static_cast<float>(g_resolutionX), static_cast<float>(g_resolutionY));
    if (marker.z > 0) {
        DrawRect2D(g_currentShaderSet, g_indexBuffer, g_constantBuffer, 4, 4, marker.x - 2, marker.y + 2,
                   kWhite, kWhite);
    }
    GpuSetBlendState(g_context, &g_blendState);
    MarkFrameTime(17);
}

// The pause cross and pulsing "GAME PAUSED", or the quit veil over the whole screen.
void DrawHudPass() {
    TraceSpan span("HUD pass");
    g_pauseBlinkTimer += g_frameDeltaTime * 2.0;
    if (g_pauseBlinkTimer > kPi) g_pauseBlinkTimer = 0;
    GpuSetDepthState(g_context, &g_depthDisabledState);
    BindShaderSet(g_plainSet512);

    if (g_gameState == kGameStatePlaying) {
        g_pauseBlinkTimer = 0;  // every pause starts with the text invisible
    } else if (g_gameState == kGameStatePaused) {
        GpuSetDepthState(g_context, &g_depthEnabledState);
        g_worldMatrix = g_identityMatrix;
        const Float3 pivot = g_camera.offset;
        DrawAxisCross(pivot, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1});
        // Faintly again without depth, so the cross shows through geometry.
        GpuSetDepthState(g_context, &g_depthDisabledState);
        DrawAxisCross(pivot, {0.3f, 0, 0, 0.3f}, {0, 0.3f, 0, 0.3f}, {0, 0, 0.3f, 0.3f});
        const auto alpha =
            static_cast<int32_t>(255.0f * static_cast<float>(std::sin(g_pauseBlinkTimer)) * -1.0f);
        const uint32_t colour = 0x00FFFFFFu - (static_cast<uint32_t>(alpha) << 24);
        QueueText(g_arialText, L"GAME PAUSED", 30, g_screenRight, 200, colour, kTextCentre);
    } else if (g_gameState == kGameStateQuitPending) {
        DrawRect2D(g_currentShaderSet, g_indexBuffer, g_constantBuffer, static_cast<float>(g_resolutionX),
                   static_cast<float>(g_resolutionY), g_screenLeft, g_screenTop, {0, 0, 0, 0.25f}, kWhite);
    }
    MarkFrameTime(18);
}

// The console, the debug overlay, all text of the frame on top, screenshots (asked for by the
// automation options or by F12), the present, the input advance.
void EndFrame() {
    {
        TraceSpan span("console");
        RenderConsole(g_frameDeltaTime);
    }
    if (g_debugMode) {
        TraceSpan span("overlay");
        DrawDebugOverlay();
    }
    MarkFrameTime(19);
    {
        TraceSpan span("text flush");
        FlushText(g_consolasText);
        FlushText(g_arialText);
    }
    // The frame is read before its present: once swapped, a window's back buffer holds nothing.
    SaveRequestedScreenshot(g_frameNumber);
    SaveSnapshotOnKey();
    {
        TraceSpan span("present");
        GpuPresent(g_swapChain, g_vsync ? 1 : 0);
    }
    AdvanceInputFrame();
    MarkFrameTime(32);
}
