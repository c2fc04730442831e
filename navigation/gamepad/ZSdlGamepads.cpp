#include "ZSdlGamepads.h"

#include <SDL.h>

bool ZSdlGamepads::init()
{
    SDL_SetMainReady();
    // Face buttons by position (south, east, west, north), as on every pad,
    // not by the letters printed on Nintendo pads.
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    // SDL would otherwise turn SIGINT and SIGTERM into quit events nobody
    // reads, and the program would no longer stop on them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

void ZSdlGamepads::quit()
{
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

QList<ZSdlGamepads::PadId> ZSdlGamepads::getGamepads()
{
    QList<PadId> ids;
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        if (SDL_IsGameController(index))
            ids.append(SDL_JoystickGetDeviceInstanceID(index));
    }
    return ids;
}

ZSdlGamepads::Handle ZSdlGamepads::openGamepad(PadId id)
{
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
        if (SDL_JoystickGetDeviceInstanceID(index) == id)
            return SDL_IsGameController(index) ? SDL_GameControllerOpen(index) : nullptr;
    }
    SDL_SetError("no gamepad with instance id %d", int(id));
    return nullptr;
}

void ZSdlGamepads::closeGamepad(Handle pad)
{
    if (pad)
        SDL_GameControllerClose(pad);
}

QString ZSdlGamepads::getGamepadName(Handle pad)
{
    const char* name = pad ? SDL_GameControllerName(pad) : nullptr;
    return name ? QString::fromUtf8(name) : QString();
}

bool ZSdlGamepads::pollEvent(Event* event)
{
    SDL_Event raw;
    if (!SDL_PollEvent(&raw))
        return false;
    *event = Event();
    switch (raw.type) {
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        event->type = raw.type == SDL_CONTROLLERBUTTONDOWN ? EventType::ButtonDown : EventType::ButtonUp;
        event->which = raw.cbutton.which;
        event->button = raw.cbutton.button;
        break;
    case SDL_CONTROLLERDEVICEADDED:
        // SDL2 announces an added pad by device index; everything else names
        // pads by instance id.
        event->type = EventType::Added;
        event->which = SDL_JoystickGetDeviceInstanceID(raw.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        event->type = EventType::Removed;
        event->which = raw.cdevice.which;
        break;
    default:
        break;
    }
    return true;
}

bool ZSdlGamepads::getGamepadButton(Handle pad, int button)
{
    return pad && SDL_GameControllerGetButton(pad, SDL_GameControllerButton(button)) != 0;
}

std::int16_t ZSdlGamepads::getGamepadAxis(Handle pad, int axis)
{
    return pad ? SDL_GameControllerGetAxis(pad, SDL_GameControllerAxis(axis)) : 0;
}

bool ZSdlGamepads::rumbleGamepad(Handle pad, std::uint16_t low, std::uint16_t high, std::uint32_t ms)
{
    return pad && SDL_GameControllerRumble(pad, low, high, ms) == 0;
}

QString ZSdlGamepads::getError()
{
    return QString::fromUtf8(SDL_GetError());
}
