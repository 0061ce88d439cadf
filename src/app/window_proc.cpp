// The main window's procedure: a closed window quits, and while the console is shut the developer
// keys act on key-down (auto-repeat included): F follows or frees the camera, R resets every
// body, F6 shows the overlay, F7 turns its page and F8 switches the debug view.
#include "app/application.h"
#include "app/camera.h"
#include "app/passes.h"
#include "console/console.h"
#include "core/config.h"
#include "platform/win32.h"
#include "world/entity.h"

namespace {

constexpr uint64_t kKeyF = 0x46, kKeyR = 0x52, kKeyF6 = 0x75, kKeyF7 = 0x76, kKeyF8 = 0x77;
constexpr Float3 kCameraPivotOffset{0.0f, 0.26f, 0.0f};

}  // namespace

// The main window's procedure: quit on destroy, and the developer keys while the console is shut.
int64_t MainWindowProc(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    if (message == WM_KEYDOWN && !g_consoleOpen) {
        // Auto-repeat key-downs act again each time.
        switch (wParam) {
            case kKeyF:
                if (g_camera.target == nullptr) {
                    g_gameState = kGameStatePlaying;
                    AttachCamera(g_controlledEntity, kCameraPivotOffset, false);
                } else {
                    g_gameState = kGameStatePaused;
                    DetachCamera();
                }
                break;
            case kKeyR:
                ResetAllEntities();
                break;
            case kKeyF6:
                g_showOverlay = !g_showOverlay;
                break;
            case kKeyF7:
                g_overlayPage += 1;
                if (g_overlayPage > 1) g_overlayPage = 0;
                break;
            case kKeyF8:
                g_debugView = !g_debugView;
                break;
            default:
                break;
        }
    }
    return DefWindowProc(window, message, wParam, lParam);
}
