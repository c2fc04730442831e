/*
 * Turns SDL gamepad events and button states into Qt signals for one controlling pad, while all
 * opened pads are watched for the two-stick chord. Each poll drains the event queue, then reads
 * the guide button, the chords and last the analogue axes. The order matters, because an earlier
 * step can change the controlling pad or close the gate for the later ones. Control goes to the
 * first pad opened, passes on when that pad is removed, and can be claimed from another pad.
 */
#include "ZGamepadManager.h"

#include "ZLogging.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

// SDL's button indexes (positional names) and axes.
enum Button : int {
    South = 0,
    East = 1,
    West = 2,
    North = 3,
    Back = 4,
    Guide = 5,
    Start = 6,
    LeftStick = 7,
    RightStick = 8,
    LeftShoulder = 9,
    RightShoulder = 10,
    DpadUp = 11,
    DpadDown = 12,
    DpadLeft = 13,
    DpadRight = 14,
};
enum Axis : int { LeftX = 0, LeftY = 1, RightX = 2, RightY = 3, LeftTrigger = 4, RightTrigger = 5 };

// Compared with values that already went through the dead zone, where a resting stick gives
// exactly 0.
constexpr float RestEpsilon = 0.00001f;

} // namespace

// The application object becomes the parent, so it has to exist before the first call.
ZGamepadManager* ZGamepadManager::instance()
{
    static ZGamepadManager* const manager = new ZGamepadManager(QCoreApplication::instance());
    return manager;
}

ZGamepadManager::ZGamepadManager(QObject* parent, Hooks h)
    : QObject(parent)
    , hooks(std::move(h))
{
    // After a failed start sdlStarted stays false, which makes pollEvents and the destructor
    // return at once.
    if (!ZSdlGamepads::init()) {
        qCWarning(lcNav).noquote() << "ZGamepadManager: SDL_Init failed:" << ZSdlGamepads::getError();
        return;
    }
    sdlStarted = true;
    const QList<PadId> present = ZSdlGamepads::getGamepads();
    for (PadId id : present)
        openGamepad(id);
    // A clock passed in is kept. The default counts from this moment, so only differences between
    // its readings mean anything.
    if (!hooks.clockMs) {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        hooks.clockMs = [clock] { return clock->elapsed(); };
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [](Qt::ApplicationState state) {
            qCDebug(lcNav).noquote() << "ZGamepadManager: applicationState ->" << state;
        });
    }
    // Without this hook no timer runs, and pollEvents has to be called from outside.
    if (hooks.pollTimer) {
        pollTimer = new QTimer(this);
        pollTimer->setInterval(PollIntervalMs);
        connect(pollTimer, &QTimer::timeout, this, &ZGamepadManager::pollEvents);
        pollTimer->start();
    }
}

ZGamepadManager::~ZGamepadManager()
{
    if (!sdlStarted)
        return;
    // The pads are closed while SDL is still running.
    closeAllGamepads();
    ZSdlGamepads::quit();
}

bool ZGamepadManager::appActive() const
{
    if (hooks.applicationActive)
        return hooks.applicationActive();
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

// The range beyond the dead zone is stretched to 0..1, so output rises from 0 at its edge without
// a jump. If DeadZone were 0.2, an input of -0.6 would give -0.5.
float ZGamepadManager::applyDeadzone(float a) const
{
    const float scale = 1.0f - DeadZone;
    const float magnitude = std::fabs(a);
    if (magnitude < DeadZone)
        return 0.0f;
    return std::copysign((magnitude - DeadZone) / scale, a);
}

void ZGamepadManager::openGamepad(PadId id)
{
    // A pad opened by the constructor may be reported again by an Added event; it must not be
    // opened twice.
    if (pads.contains(id))
        return;
    ZSdlGamepads::Handle handle = ZSdlGamepads::openGamepad(id);
    if (!handle) {
        qCWarning(lcNav).noquote() << "ZGamepadManager: could not open gamepad:" << ZSdlGamepads::getError();
        return;
    }
    pads.insert(id, PadRecord{handle, -1, false});
    qCInfo(lcNav).noquote() << "ZGamepadManager: connected:" << ZSdlGamepads::getGamepadName(handle) << "("
                            << pads.size() << "total )";
    // Only a pad that finds nobody in control takes over; later ones are opened quietly and can
    // claim control with the chord.
    if (controllingId == ZSdlGamepads::NoPad) {
        controllingId = id;
        rightStickHeld = false;
        emit controllerConnected();
    }
}

void ZGamepadManager::removeGamepad(PadId id)
{
    auto it = pads.find(id);
    if (it == pads.end())
        return;
    ZSdlGamepads::closeGamepad(it->handle);
    pads.erase(it);
    qCInfo(lcNav).noquote() << "ZGamepadManager: gamepad disconnected (" << pads.size() << "remain )";
    if (id != controllingId)
        return;
    // The removed pad sends no more releases, so anything it held down has to be cleared here.
    controllingId = ZSdlGamepads::NoPad;
    rightStickHeld = false;
    analogActive = false;
    guideHeld = false;
    guideGated = false;
    guideReleasedMs = -1;
    if (pads.isEmpty()) {
        emit controllerDisconnected();
        return;
    }
    // The remaining pad with the lowest id takes over. Listeners then get controllerConnected
    // without a controllerDisconnected before it.
    controllingId = pads.firstKey();
    qCInfo(lcNav).noquote() << "ZGamepadManager: promoted" << ZSdlGamepads::getGamepadName(pads.first().handle);
    emit controllerConnected();
}

void ZGamepadManager::closeAllGamepads()
{
    for (const PadRecord& pad : std::as_const(pads))
        ZSdlGamepads::closeGamepad(pad.handle);
    pads.clear();
    controllingId = ZSdlGamepads::NoPad;
}

// Hands control to the given pad. Releases from the former one are ignored from now on, so its
// held buttons and guide gate are reset here. The rumble shows the player which pad took over.
void ZGamepadManager::claimControl(PadId id)
{
    controllingId = id;
    rightStickHeld = false;
    leftStickActive = false;
    analogActive = false;
    guideHeld = false;
    guideGated = false;
    guideReleasedMs = -1;
    const auto it = pads.constFind(id);
    const ZSdlGamepads::Handle handle = it == pads.constEnd() ? nullptr : it->handle;
    ZSdlGamepads::rumbleGamepad(handle, RumbleStrength, RumbleStrength, RumbleMs);
    const QString name = ZSdlGamepads::getGamepadName(handle);
    qCInfo(lcNav) << "ZGamepadManager: control claimed by" << name;
    emit controllerClaimed(name);
}

void ZGamepadManager::handleButtonDown(int button)
{
    // Sent before the button's own signal, and also for buttons that have none.
    emit inputActivity();
    switch (button) {
    case South:
        emit aPressed();
        break;
    case East:
        emit bPressed();
        break;
    case West:
        emit xPressed();
        break;
    case North:
        emit yPressed();
        break;
    case Back:
        emit viewPressed();
        break;
    case Start:
        emit startPressed();
        break;
    case LeftStick:
        emit leftStickClicked();
        break;
    case RightStick:
        // Held state that the d-pad signals carry along, so that listeners can tell a plain press
        // from one made with the stick down.
        rightStickHeld = true;
        emit rightStickClicked();
        break;
    case LeftShoulder:
        emit leftBumperPressed();
        break;
    case RightShoulder:
        emit rightBumperPressed();
        break;
    case DpadUp:
        emit dpadUpPressed(rightStickHeld);
        break;
    case DpadDown:
        emit dpadDownPressed(rightStickHeld);
        break;
    case DpadLeft:
        emit dpadLeftPressed(rightStickHeld);
        break;
    case DpadRight:
        emit dpadRightPressed(rightStickHeld);
        break;
    default:
        break; // extra buttons, paddles, touchpad: activity only
    }
}

void ZGamepadManager::handleButtonUp(int button)
{
    if (button == RightStick)
        rightStickHeld = false;
    else if (button == DpadUp || button == DpadDown)
        emit dpadVerticalReleased();
}

// Works in two steps: the first call after the guide was held stores the release time, and later
// calls set it back to -1 once GuideGateMs has passed. Callers keep the gate closed as long as the
// stored time is not negative.
void ZGamepadManager::applyGuideRelease(qint64 now)
{
    if (guideHeld) {
        guideHeld = false;
        guideReleasedMs = now;
    } else if (guideReleasedMs >= 0 && now - guideReleasedMs >= GuideGateMs) {
        guideReleasedMs = -1;
    }
}

void ZGamepadManager::pollEvents()
{
    if (!sdlStarted)
        return;
    const bool blocked = suspended || !appActive();
    const qint64 now = hooks.clockMs();

    ZSdlGamepads::Event event;
    // The queue is drained even while input is blocked, so old presses do not come out when the
    // block ends.
    while (ZSdlGamepads::pollEvent(&event)) {
        switch (event.type) {
        case ZSdlGamepads::EventType::ButtonDown:
            if (event.which != controllingId)
                break;
            // Tested before the block, so the gate also closes while the application is inactive.
            if (event.button == Guide) {
                guideHeld = true;
                guideGated = true;
                guideReleasedMs = -1;
                qCInfo(lcNav).noquote() << "ZGamepadManager: guide held — gamepad input gated";
            } else if (guideGated) {
                qCDebug(lcNav).noquote() << "ZGamepadManager: dropped button" << event.button << "(guide chord)";
            } else if (blocked) {
                qCDebug(lcNav).noquote() << "ZGamepadManager: dropped button" << event.button
                                         << "(suspended:" << (suspended ? "true" : "false") << ")";
            } else {
                handleButtonDown(event.button);
            }
            break;
        case ZSdlGamepads::EventType::ButtonUp:
            if (event.which != controllingId)
                break;
            if (event.button == Guide) {
                applyGuideRelease(now);
                guideGated = guideReleasedMs >= 0;
            } else {
                // Releases pass even when blocked or gated; otherwise the right stick could stay
                // marked as held.
                handleButtonUp(event.button);
            }
            break;
        case ZSdlGamepads::EventType::Added:
            openGamepad(event.which);
            break;
        case ZSdlGamepads::EventType::Removed:
            removeGamepad(event.which);
            break;
        case ZSdlGamepads::EventType::Other:
            break;
        }
    }
    if (pads.isEmpty())
        return;

    // Read after the event loop, which may have removed or replaced the controlling pad.
    const ZSdlGamepads::Handle control = pads.value(controllingId).handle;
    const bool wasGated = guideGated;
    // The button state is read on each poll besides the events. This is also how the gate opens
    // again, since no event marks the end of the waiting time.
    if (ZSdlGamepads::getGamepadButton(control, Guide)) {
        guideHeld = true;
        guideReleasedMs = -1;
        guideGated = true;
    } else {
        applyGuideRelease(now);
        guideGated = guideReleasedMs >= 0;
    }
    if (guideGated != wasGated)
        qCInfo(lcNav).noquote() << "ZGamepadManager: guide gate" << (guideGated ? "closed" : "open");

    // Runs before the return below, because the chord has to work while the application is
    // inactive.
    pollChords(now);
    if (blocked || guideGated)
        return;
    pollAnalogue();
}

void ZGamepadManager::pollChords(qint64 now)
{
    const bool active = appActive();
    for (auto it = pads.begin(); it != pads.end(); ++it) {
        PadRecord& pad = it.value();
        const bool ls = ZSdlGamepads::getGamepadButton(pad.handle, LeftStick);
        const bool rs = ZSdlGamepads::getGamepadButton(pad.handle, RightStick);
        const PadId id = it.key();
        const bool other = id != controllingId;
        // Another pad may claim control at any time. The controlling pad's chord only summons the
        // application, so it counts just while that is inactive and the guide gate is open.
        const bool eligible = other || (!active && !guideGated);
        if (!ls && !rs) {
            // Rearmed only when both sticks are up, so one long hold, or letting go of a single
            // stick, cannot fire it twice.
            pad.chordFired = false;
            pad.chordStartMs = -1;
        } else if (ls && rs && eligible && !pad.chordFired) {
            if (pad.chordStartMs < 0)
                pad.chordStartMs = now;
            if (now - pad.chordStartMs >= ChordMs) {
                pad.chordFired = true;
                pad.chordStartMs = -1;
                qCInfo(lcNav).noquote() << "ZGamepadManager: chord triggered" << (other ? "(claim)" : "(summon)");
                if (other)
                    claimControl(id);
                // A claim made while the application is inactive also asks for focus.
                if (!active)
                    emit focusChordTriggered();
            }
        } else {
            // With one stick let go, or the pad not eligible, the time held so far is lost and
            // ChordMs starts anew.
            pad.chordStartMs = -1;
        }
    }
}

// Stick and trigger signals repeat on every poll while deflected, so listeners get a steady
// stream.
void ZGamepadManager::pollAnalogue()
{
    const ZSdlGamepads::Handle pad = pads.value(controllingId).handle;
    const float lx = applyDeadzone(normalizeAxis(ZSdlGamepads::getGamepadAxis(pad, LeftX)));
    const float ly = applyDeadzone(normalizeAxis(ZSdlGamepads::getGamepadAxis(pad, LeftY)));
    const bool leftOut = std::fabs(lx) > RestEpsilon || std::fabs(ly) > RestEpsilon;
    if (leftOut) {
        emit leftStickMoved(lx, ly);
        leftStickActive = true;
    } else {
        // The release is sent once, on the first poll that finds the stick back at rest.
        if (leftStickActive)
            emit leftStickReleased();
        leftStickActive = false;
    }
    const float rx = applyDeadzone(normalizeAxis(ZSdlGamepads::getGamepadAxis(pad, RightX)));
    const float ry = applyDeadzone(normalizeAxis(ZSdlGamepads::getGamepadAxis(pad, RightY)));
    const bool rightOut = std::fabs(rx) > RestEpsilon || std::fabs(ry) > RestEpsilon;
    if (rightOut)
        emit rightStickMoved(rx, ry);
    // Triggers skip the dead zone and are compared with their own threshold.
    const float l = normalizeTrigger(ZSdlGamepads::getGamepadAxis(pad, LeftTrigger));
    const float r = normalizeTrigger(ZSdlGamepads::getGamepadAxis(pad, RightTrigger));
    if (l > TriggerThreshold)
        emit leftTriggerMoved(l);
    if (r > TriggerThreshold)
        emit rightTriggerMoved(r);
    const bool any = leftOut || rightOut || l > TriggerThreshold || r > TriggerThreshold;
    // Activity is reported only on the change from rest to movement, not on each poll of a held
    // stick.
    if (any && !analogActive)
        emit inputActivity();
    analogActive = any;
}
