#pragma once

#include "ZSdlGamepads.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;

// The time base and the application state a gamepad manager reads; tests
// replace them to step time and activity.
struct ZGamepadManagerHooks
{
    std::function<qint64()> clockMs; // default: milliseconds since construction
    std::function<bool()> applicationActive; // default: the application state is active
    bool pollTimer = true; // false: only explicit pollEvents() calls poll
};

// The one process-wide source of game-controller input. Opens every pad SDL
// reports, polls them every 16 ms on the GUI thread and turns the input of
// the one controlling pad into signals: one per button press (never
// repeated while held), level signals for sticks and triggers on every tick,
// and state signals. Everything is dropped while the guide button is held and
// for 300 ms after, and presses and analogue input are dropped while the
// application is inactive or the manager is suspended (releases still
// arrive). Holding both stick clicks for 2 s hands control to another pad or,
// in the background, asks for the window to come forward. When SDL cannot
// start the manager stays silent. Knows nothing of windows. Signals are
// emitted synchronously from pollEvents (or the constructor).
class ZGamepadManager : public QObject
{
    Q_OBJECT

public:
    using PadId = ZSdlGamepads::PadId;

    using Hooks = ZGamepadManagerHooks;

    static constexpr int PollIntervalMs = 16;
    static constexpr qint64 GuideGateMs = 300;
    static constexpr qint64 ChordMs = 2000;
    static constexpr std::uint16_t RumbleStrength = 0xA000;
    static constexpr std::uint32_t RumbleMs = 250;
    static constexpr float DeadZone = 8000.0f / 32767.0f;
    static constexpr float TriggerThreshold = 0.05f;

    // The process-wide manager, created on first use as a child of the application object.
    static ZGamepadManager* instance();

    // A manager of its own (tests, benchmarks); the process-wide one uses default hooks.
    explicit ZGamepadManager(QObject* parent = nullptr, Hooks hooks = Hooks());
    ~ZGamepadManager() override;

    // Makes `id` the controlling pad, rumbles it and emits controllerClaimed.
    void claimControl(PadId id);
    void setSuspended(bool on) { suspended = on; }
    bool isSuspended() const { return suspended; }
    // False when SDL could not start: no pads, no signals ever.
    bool isActive() const { return sdlStarted; }
    PadId controllingPad() const { return controllingId; }
    int padCount() const { return int(pads.size()); }

    // Dead zone per axis (square, not radial), rescaled to reach 1 at full deflection.
    float applyDeadzone(float a) const;
    float normalizeAxis(short v) const { return float(v) / 32767.0f; }
    float normalizeTrigger(short v) const { return float(v > 0 ? v : 0) / 32767.0f; }

public slots:
    // One poll tick.
    void pollEvents();

signals:
    void aPressed();
    void bPressed();
    void xPressed();
    void yPressed();
    void leftBumperPressed();
    void rightBumperPressed();
    void dpadUpPressed(bool rightStickHeld);
    void dpadDownPressed(bool rightStickHeld);
    void dpadLeftPressed(bool rightStickHeld);
    void dpadRightPressed(bool rightStickHeld);
    void dpadVerticalReleased();
    void leftStickClicked();
    void rightStickClicked();
    void startPressed();
    void viewPressed();
    void leftStickMoved(float x, float y);
    void leftStickReleased();
    void rightStickMoved(float x, float y);
    void leftTriggerMoved(float value);
    void rightTriggerMoved(float value);
    void focusChordTriggered();
    void controllerClaimed(const QString& name);
    void controllerConnected();
    void controllerDisconnected();
    void inputActivity();

private:
    struct PadRecord
    {
        ZSdlGamepads::Handle handle = nullptr;
        qint64 chordStartMs = -1;
        bool chordFired = false;
    };

    void openGamepad(PadId id);
    void removeGamepad(PadId id);
    void closeAllGamepads();
    void handleButtonDown(int button);
    void handleButtonUp(int button);
    void applyGuideRelease(qint64 now);
    void pollChords(qint64 now);
    void pollAnalogue();
    bool appActive() const;

    Hooks hooks;
    // Ordered by id, so the pad promoted after a removal does not depend on hashing.
    QMap<PadId, PadRecord> pads;
    PadId controllingId = ZSdlGamepads::NoPad;
    QTimer* pollTimer = nullptr;
    bool sdlStarted = false;
    bool rightStickHeld = false;
    bool leftStickActive = false;
    bool analogActive = false;
    bool suspended = false;
    qint64 guideReleasedMs = -1;
    bool guideHeld = false;
    bool guideGated = false;
};
