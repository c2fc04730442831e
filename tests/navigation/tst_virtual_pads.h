#pragma once

// Virtual game controllers on SDL's own event path, with no hardware: each
// pad is an SDL virtual joystick of the game-controller type (6 axes, 21
// buttons) whose rumble calls are recorded. The fixture starts SDL itself
// and builds a manager on a stepped clock and a settable application state;
// every test step calls pollEvents() directly.

#include "ZGamepadManager.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <QStringList>

#include <memory>
#include <ostream>
#include <utility>
#include <vector>

inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '{' << list.join(QStringLiteral(", ")).toStdString() << '}';
}

struct VirtualPad
{
    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID id = -1;
    std::vector<std::pair<Uint16, Uint16>> rumbles;
};

class VirtualPadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SDL_SetMainReady();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }

    void TearDown() override
    {
        manager.reset();
        for (auto& pad : pads)
            detach(*pad);
        pads.clear();
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    static int SDLCALL recordRumble(void* userdata, Uint16 low, Uint16 high)
    {
        static_cast<VirtualPad*>(userdata)->rumbles.emplace_back(low, high);
        return 0;
    }

    VirtualPad* attach(const char* name)
    {
        auto pad = std::make_unique<VirtualPad>();
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = 6;
        desc.nbuttons = 21;
        desc.name = name;
        desc.userdata = pad.get();
        desc.Rumble = &VirtualPadTest::recordRumble;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        pad->joystick = SDL_JoystickOpen(index);
        EXPECT_NE(pad->joystick, nullptr) << SDL_GetError();
        pad->id = SDL_JoystickInstanceID(pad->joystick);
        // Triggers rest at the bottom of the joystick range.
        SDL_JoystickSetVirtualAxis(pad->joystick, 4, -32768);
        SDL_JoystickSetVirtualAxis(pad->joystick, 5, -32768);
        pads.push_back(std::move(pad));
        return pads.back().get();
    }

    void detach(VirtualPad& pad)
    {
        if (!pad.joystick)
            return;
        const int id = pad.id;
        SDL_JoystickClose(pad.joystick);
        pad.joystick = nullptr;
        const int count = SDL_NumJoysticks();
        for (int index = 0; index < count; ++index) {
            if (SDL_JoystickGetDeviceInstanceID(index) == id) {
                SDL_JoystickDetachVirtual(index);
                break;
            }
        }
    }

    static void button(VirtualPad* pad, int index, bool down)
    {
        SDL_JoystickSetVirtualButton(pad->joystick, index, down ? 1 : 0);
    }
    static void axis(VirtualPad* pad, int index, Sint16 value)
    {
        SDL_JoystickSetVirtualAxis(pad->joystick, index, value);
    }
    // `travel` of a trigger (0..32767) as the raw joystick value SDL maps onto it.
    static void trigger(VirtualPad* pad, int index, int travel)
    {
        SDL_JoystickSetVirtualAxis(pad->joystick, index, Sint16(2 * travel - 32768));
    }

    ZGamepadManager* makeManager()
    {
        ZGamepadManager::Hooks hooks;
        hooks.clockMs = [this] { return nowMs; };
        hooks.applicationActive = [this] { return active; };
        hooks.pollTimer = false;
        manager = std::make_unique<ZGamepadManager>(nullptr, hooks);
        record();
        return manager.get();
    }

    // One poll at the given time; returns what it emitted and forgets it.
    QStringList pollAt(qint64 ms)
    {
        nowMs = ms;
        log.clear();
        manager->pollEvents();
        return std::exchange(log, {});
    }
    QStringList poll() { return pollAt(nowMs); }

    void record()
    {
        ZGamepadManager* m = manager.get();
        const auto plain = [this, m](auto signal, const char* name) {
            QObject::connect(m, signal, m, [this, name] { log << QString::fromLatin1(name); });
        };
        const auto flag = [this, m](auto signal, const char* name) {
            QObject::connect(m, signal, m, [this, name](bool on) {
                log << QStringLiteral("%1(%2)").arg(QLatin1String(name), on ? "true" : "false");
            });
        };
        plain(&ZGamepadManager::aPressed, "a");
        plain(&ZGamepadManager::bPressed, "b");
        plain(&ZGamepadManager::xPressed, "x");
        plain(&ZGamepadManager::yPressed, "y");
        plain(&ZGamepadManager::leftBumperPressed, "lb");
        plain(&ZGamepadManager::rightBumperPressed, "rb");
        flag(&ZGamepadManager::dpadUpPressed, "up");
        flag(&ZGamepadManager::dpadDownPressed, "down");
        flag(&ZGamepadManager::dpadLeftPressed, "left");
        flag(&ZGamepadManager::dpadRightPressed, "right");
        plain(&ZGamepadManager::dpadVerticalReleased, "verticalReleased");
        plain(&ZGamepadManager::leftStickClicked, "leftClick");
        plain(&ZGamepadManager::rightStickClicked, "rightClick");
        plain(&ZGamepadManager::startPressed, "start");
        plain(&ZGamepadManager::viewPressed, "view");
        plain(&ZGamepadManager::leftStickReleased, "leftReleased");
        plain(&ZGamepadManager::focusChordTriggered, "focusChord");
        plain(&ZGamepadManager::controllerConnected, "connected");
        plain(&ZGamepadManager::controllerDisconnected, "disconnected");
        plain(&ZGamepadManager::inputActivity, "activity");
        QObject::connect(m, &ZGamepadManager::controllerClaimed, m,
            [this](const QString& name) { log << QStringLiteral("claimed(%1)").arg(name); });
        QObject::connect(m, &ZGamepadManager::leftStickMoved, m, [this](float x, float y) {
            log << QStringLiteral("leftStick(%1,%2)").arg(x, 0, 'f', 3).arg(y, 0, 'f', 3);
        });
        QObject::connect(m, &ZGamepadManager::rightStickMoved, m, [this](float x, float y) {
            log << QStringLiteral("rightStick(%1,%2)").arg(x, 0, 'f', 3).arg(y, 0, 'f', 3);
        });
        QObject::connect(m, &ZGamepadManager::leftTriggerMoved, m,
            [this](float v) { log << QStringLiteral("leftTrigger(%1)").arg(v, 0, 'f', 3); });
        QObject::connect(m, &ZGamepadManager::rightTriggerMoved, m,
            [this](float v) { log << QStringLiteral("rightTrigger(%1)").arg(v, 0, 'f', 3); });
    }

    std::vector<std::unique_ptr<VirtualPad>> pads;
    std::unique_ptr<ZGamepadManager> manager;
    QStringList log;
    qint64 nowMs = 0;
    bool active = true;
};
