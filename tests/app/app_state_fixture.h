// Shared set-up for the tests of the game-state machine and the window procedure: an empty message
// queue, fresh input tables, and the game state and switches they change put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include "app/application.h"
#include "app/camera.h"
#include "console/console.h"
#include "core/config.h"
#include "input/input.h"
#include "platform/win32.h"

// Whether a WM_QUIT is waiting; empties the queue.
inline bool QuitPosted() {
    bool quit = false;
    Message message;
    while (PeekMessage(&message)) quit = quit || message.message == WM_QUIT;
    return quit;
}

class AppStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearMessageQueue();
        ResetInputForTests();
        saved = {g_gameState,   g_debugMode,   g_consoleOpen, g_consoleEnabled,
                 g_showOverlay, g_overlayPage, g_debugView};
    }
    void TearDown() override {
        ClearMessageQueue();
        ResetInputForTests();
        g_gameState = saved.state;
        g_debugMode = saved.debug;
        g_consoleOpen = saved.open;
        g_consoleEnabled = saved.enabled;
        g_showOverlay = saved.overlay;
        g_overlayPage = saved.page;
        g_debugView = saved.view;
        g_camera.target = nullptr;
    }
    struct Saved {
        int32_t state;
        bool debug, open, enabled, overlay;
        int32_t page;
        bool view;
    } saved{};
};
