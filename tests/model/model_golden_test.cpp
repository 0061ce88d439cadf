// The player's wolf drawn through the real renderer with its skeleton view, at a fixed clip and
// time, from a camera in front of it: the mesh stands on its origin facing the camera, and the
// joints, bone lines and names sit on the body. BRENLOW_UPDATE_GOLDEN=1 rewrites the reference.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/golden_image.h"
#include "core/log.h"
#include "model/fbx_import.h"
#include "model/model.h"
#include "platform/system.h"
#include "render/draw_routines.h"
#include "render/text.h"

TEST(ModelGoldenImage, WolfWithItsSkeletonMidTrot) {
    REQUIRE_RENDERER();
    const std::filesystem::path source = BRENLOW_SOURCE_DIR;
    if (!std::filesystem::exists(source / "Models" / "chibi_wolf_anim.fbx")) GTEST_SKIP() << "no wolf model";
    const std::wstring previous = g_moduleDirectory;
    g_moduleDirectory = Utf8ToWide(source.string());
    InitFbx();
    Model model;
    LoadModel(model, L"chibi_wolf_anim.fbx", 0.2f, 0.2f, 0.2f);
    g_moduleDirectory = previous;
    ASSERT_FALSE(model.mesh.positions.empty());
    model.animator.currentClip = 3;  // the trot
    model.animator.time = 0.25;

    ClearBackBuffer(0.0f, 0.2f, 0.4f, 0.0f);
    GpuSetRasterState(g_context, &g_rasterSolid);
    GpuSetDepthState(g_context, &g_depthEnabledState);
    BeginTextFrame(g_consolasText);
    // In front of the wolf (it faces +z), a little above, looking at its middle.
    g_viewMatrix = MatrixLookAtLH({0.35f, 0.45f, 1.1f}, {0, 0.28f, 0}, {0, 1, 0});
    g_projectionMatrix = MatrixPerspectiveFovLH(kPi / 4, g_aspectRatio, 0.001f, 10000.0f);
    g_eyePosition = {0.35f, 0.45f, 1.1f};
    g_worldMatrix = MatrixIdentity();
    ASSERT_TRUE(BindShaderSet(g_plain3DSet2018));
    DrawModel(model);
    FlushText(g_consolasText);
    g_eyePosition = {0, 0, -1};
    g_viewMatrix = MatrixLookToLH({0, 0, -1}, {0, 0, 1}, {0, 1, 0});
    ExpectMatchesGolden(ReadOpaqueBackBuffer(), "wolf_skeleton_trot");
}
