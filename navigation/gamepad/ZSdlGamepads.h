#pragma once

#include <QList>
#include <QString>

#include <cstdint>

struct _SDL_GameController;

// A thin layer over SDL2's game-controller API whose calls carry the names of
// the newer SDL the rest of the program is written against. It hides SDL2's
// differences: the inverted result of initialisation, device indexes in place
// of instance ids when a pad is opened or announced, and button labels in
// place of positions. Pads are named by SDL instance id (0 and up); -1 is no
// pad. GUI thread only.
class ZSdlGamepads
{
public:
    using PadId = std::int32_t;
    using Handle = _SDL_GameController*;
    static constexpr PadId NoPad = -1;

    enum class EventType { ButtonDown, ButtonUp, Added, Removed, Other };
    struct Event
    {
        EventType type = EventType::Other;
        PadId which = NoPad;
        int button = -1;
    };

    ZSdlGamepads() = delete;

    // Starts the game-controller subsystem (reference counted by SDL); false
    // with getError() set when it cannot start.
    static bool init();
    static void quit();
    // The connected pads SDL knows as game controllers, in device order.
    static QList<PadId> getGamepads();
    // Null when the pad is not connected or cannot be opened.
    static Handle openGamepad(PadId id);
    static void closeGamepad(Handle pad);
    static QString getGamepadName(Handle pad);
    // The next queued event; an added pad is reported by instance id.
    static bool pollEvent(Event* event);
    static bool getGamepadButton(Handle pad, int button);
    static std::int16_t getGamepadAxis(Handle pad, int axis);
    static bool rumbleGamepad(Handle pad, std::uint16_t low, std::uint16_t high, std::uint32_t ms);
    static QString getError();
};
