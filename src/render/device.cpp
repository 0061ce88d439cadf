// The device, its immediate context and the swap chain of the main window, the back buffer's
// colour and depth targets, and the fixed depth, rasterizer, viewport and blend settings.
#include "render/device.h"

#include "core/config.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/run_state.h"
#include "render/renderer.h"

GpuDevice* g_device = nullptr;
GpuContext* g_context = nullptr;
GpuSwapChain* g_swapChain = nullptr;
GpuRenderTarget* g_renderTargetView = nullptr;
GpuDepthView* g_depthStencilView = nullptr;
GpuDepthState g_depthEnabledState;
GpuDepthState g_depthDisabledState;
GpuRasterState g_rasterSolid;
GpuRasterState g_rasterWireframe;
GpuBlendState g_blendState;
GpuBlendState g_opaqueBlendState;

// Creates the device objects in their fixed order and binds the defaults; the first failing
// call is reported and its code returned.
HResult InitDirect3D() {
    LogMessage(L"Initializing D3D11...", kConsoleText, true);

    GpuSwapChainDesc swapDesc;
    swapDesc.window = g_mainWindow;
    swapDesc.width = g_resolutionX;
    swapDesc.height = g_resolutionY;
    swapDesc.refreshNumerator = g_vsync ? g_refreshNumerator : 0;
    swapDesc.refreshDenominator = g_vsync ? g_refreshDenominator : 1;
    swapDesc.bufferCount = g_tripleBuffering ? 3 : 1;
    swapDesc.windowed = !g_fullscreen;
    if (Failed(GpuCreateDeviceAndSwapChain(swapDesc, &g_swapChain, &g_device, &g_context),
               L"Unable to create swapchain."))
        return g_lastResult;

    GpuTexture* depthTexture = nullptr;
    if (Failed(GpuCreateDepthTexture(g_device, g_resolutionX, g_resolutionY, &depthTexture),
               L"Unable to create depth stencil texture."))
        return g_lastResult;

    g_depthEnabledState = GpuDepthState{true, true, GpuComparison::kLess};
    g_depthDisabledState = GpuDepthState{false, true, GpuComparison::kLess};
    GpuSetDepthState(g_context, &g_depthEnabledState);

    if (Failed(GpuCreateDepthView(g_device, depthTexture, &g_depthStencilView),
               L"Unable to create depth stencil view.")) {
        GpuRelease(depthTexture);
        return g_lastResult;
    }

    GpuTexture* backBuffer = nullptr;
    if (Failed(GpuGetBackBuffer(g_swapChain, &backBuffer), L"Unable to create surface buffer."))
        return g_lastResult;
    if (Failed(GpuCreateRenderTarget(g_device, backBuffer, &g_renderTargetView),
               L"Unable to create render target."))
        return g_lastResult;
    GpuSetRenderTarget(g_context, g_renderTargetView, g_depthStencilView);

    // Clockwise front faces and no depth clipping for both fill modes.
    g_rasterSolid = GpuRasterState{false, GpuCull::kBack, true, false};
    g_rasterWireframe = GpuRasterState{true, GpuCull::kNone, true, false};
    GpuSetRasterState(g_context, &g_rasterSolid);

    GpuViewport viewport;
    viewport.width = static_cast<float>(g_resolutionX);
    viewport.height = static_cast<float>(g_resolutionY);
    GpuSetViewport(g_context, viewport);

    // Colour blends by the source's alpha; the stored alpha is the source's own.
    g_blendState = GpuBlendState{true,           GpuBlend::kSrcAlpha, GpuBlend::kInvSrcAlpha,
                                 GpuBlend::kOne, GpuBlend::kZero,     0x0F};
    GpuSetBlendState(g_context, &g_blendState);
    // Shapes that are wholly opaque look the same without blending, and a software rasteriser
    // then need not read back every pixel it covers.
    g_opaqueBlendState =
        GpuBlendState{false, GpuBlend::kOne, GpuBlend::kZero, GpuBlend::kOne, GpuBlend::kZero, 0x0F};

    LogMessage(L" done!\n", kConsoleSuccess, false);
    if (g_tripleBuffering) {
        LogMessage(L"TripleBuffering is set, but OpenGL leaves the number of buffers to the driver\n",
                   kConsoleWarning, true);
    }
    return 0;
}

// Leaves full screen, then releases the swap chain, device, context and both views.
void ShutdownDirect3D() {
    LogMessage(L"Cleaning D3D11...", kConsoleText, true);
    GpuSetFullscreen(g_swapChain, false);
    GpuRelease(g_swapChain);
    g_swapChain = nullptr;
    GpuRelease(g_device);
    g_device = nullptr;
    GpuRelease(g_context);
    g_context = nullptr;
    GpuRelease(g_renderTargetView);
    g_renderTargetView = nullptr;
    GpuRelease(g_depthStencilView);
    g_depthStencilView = nullptr;
    LogMessage(L" done!\n", kConsoleSuccess, false);
}
