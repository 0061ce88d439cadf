// The renderer's device objects: what the hardware enumeration found, the device, its
// immediate context and swap chain, the back buffer's targets and the fixed pipeline states.
#pragma once

#include <cstdint>

#include "platform/gl_device.h"

// The system's memory figures, in the layout of a 64-byte memory-status record.
struct MemoryStatus {
    uint32_t length = 0;
    uint32_t memoryLoad = 0;
    uint64_t totalPhysical = 0;
    uint64_t availablePhysical = 0;
    uint64_t totalPageFile = 0;
    uint64_t availablePageFile = 0;
    uint64_t totalVirtual = 0;
    uint64_t availableVirtual = 0;
    uint64_t availableExtendedVirtual = 0;
};

extern uint32_t g_refreshNumerator;  // last display mode of the desktop's size; 0 when none
extern uint32_t g_refreshDenominator;
extern MemoryStatus g_memoryStatus;
extern uint64_t g_totalPhysicalMemory;

extern GpuDevice* g_device;
extern GpuContext* g_context;
extern GpuSwapChain* g_swapChain;
extern GpuRenderTarget* g_renderTargetView;
extern GpuDepthView* g_depthStencilView;
extern GpuDepthState g_depthEnabledState;
extern GpuDepthState g_depthDisabledState;
extern GpuRasterState g_rasterSolid;
extern GpuRasterState g_rasterWireframe;
extern GpuBlendState g_blendState;        // blends by the source's alpha; bound between passes
extern GpuBlendState g_opaqueBlendState;  // no blending, for passes whose shapes all have alpha 1
