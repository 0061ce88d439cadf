// A console as the program has it: an empty ConsoleState that receives every log line, the
// console key bound to its default, an empty message queue, and the world ready to spawn into.
// Each case puts back what it changed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "input/input.h"
#include "platform/win32.h"
#include "world/entity.h"
#include "world/physics.h"

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The spawn registry, made again when another test tore the world down.
        if (g_dynamicsWorld == nullptr || g_spawnables.empty()) {
            ASSERT_GE(InitPhysics(), 0);
        }
        g_console = ConsoleState{};
        g_consoleOpen = true;
        SetLogSink(ConsolePrint);
        ClearMessageQueue();
        previousConsoleKey_ = KeyEntry(kDevConsole).code;
        KeyEntry(kDevConsole).code = 0xC0;
        entitiesBefore_ = g_entities.size();
    }

    void TearDown() override {
        // The spawned bodies leave the world so later tests see the world as it was; the
        // entities are kept, as the world never frees one.
        static std::vector<Entity*>& removed = *new std::vector<Entity*>();  // never destroyed
        for (size_t i = entitiesBefore_; i < g_entities.size(); ++i) {
            if (g_entities[i]->world && g_entities[i]->body)
                g_entities[i]->world->removeRigidBody(g_entities[i]->body);
            removed.push_back(g_entities[i]);
        }
        g_entities.resize(entitiesBefore_);
        KeyEntry(kDevConsole).code = previousConsoleKey_;
        ClearMessageQueue();
        SetLogSink(nullptr);
        g_consoleOpen = false;
        g_console = ConsoleState{};
    }

    size_t Spawned() const { return g_entities.size() - entitiesBefore_; }

    // A key-down as the main loop hands it to the editor.
    static void KeyDown(uint64_t virtualKey) {
        Message message;
        message.message = WM_KEYDOWN;
        message.wParam = virtualKey;
        ConsoleKeyDown(message);
    }

    // One key-down followed by the character the platform queues behind it; the main loop would
    // take that character out of the queue next.
    static void TypeCharacter(uint64_t character, uint64_t virtualKey = 0x41) {
        Message typed;
        typed.message = WM_CHAR;
        typed.wParam = character;
        PostMessageToQueue(typed);
        KeyDown(virtualKey);
        ClearMessageQueue();
    }

    static void Type(const std::wstring& text) {
        for (const wchar_t c : text) TypeCharacter(static_cast<uint64_t>(c));
    }

    // The stored lines as they show: a marker that colours nothing (another marker or the line
    // end follows) is dropped. Every line starts with the bare marker the last line end left.
    static std::vector<std::wstring> ShownLines() {
        std::vector<std::wstring> shown;
        for (std::wstring line : g_console.outputLines) {
            for (size_t at = line.find(L"&#"); at != std::wstring::npos; at = line.find(L"&#", at)) {
                const bool empty = at + 4 >= line.size() || line.compare(at + 4, 2, L"&#") == 0;
                if (empty) {
                    line.erase(at, 4);
                } else {
                    at += 4;
                }
            }
            shown.push_back(line);
        }
        return shown;
    }

private:
    size_t entitiesBefore_ = 0;
    uint16_t previousConsoleKey_ = 0;
};
