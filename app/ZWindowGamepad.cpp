// The main window's controller routing: the gate that decides whether an
// input belongs to this window, the order start menu, controller holder,
// modal dialog, board, the start menu's life and requests, the back history
// of environments, and the navigation dock gestures.
#include "ZWindow.h"

#include "ZBoardNavigation.h"
#include "ZControllerCursor.h"
#include "ZEnvironmentView.h"
#include "ZGamepadFocus.h"
#include "ZGamepadManager.h"
#include "ZGamepadReceiver.h"
#include "ZGamepadStartMenu.h"
#include "ZLogging.h"
#include "ZNavPanel.h"

#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QShortcut>

#include <algorithm>

namespace {

// The stops that cycleNavPanelWidth steps through. Nudging has its own, wider limits below, so a
// nudged panel can stand between the stops or beyond them.
constexpr int NavWidths[] = {200, 320, 480};
constexpr int NavWidthMin = 160;
constexpr int NavWidthMax = 640;
constexpr int NavNudgePx = 20;
// The modulus in cycleNavPanelTab, which therefore steps through the tab indexes 0, 1 and 2.
constexpr int NavTabCount = 3;

} // namespace

// Each window that runs this connects to the one shared manager, so a press reaches all of them
// and gamepadActive picks the one that acts. Run it once per window: a second run would connect
// the lambdas again and route a press twice. The manager's connections have this window as
// receiver, so Qt drops them when it is destroyed.
void ZWindow::setupGamepadRouting()
{
    ZGamepadManager* pad = ZGamepadManager::instance();
    // Taking the focus after the focus chord lets the controller in again.
    ZGamepadFocus::setResumeHook([] { ZGamepadManager::instance()->setSuspended(false); });

    // The input is captured by value because the connection outlives this call.
    const auto button = [this, pad](auto signal, PadInput input) {
        connect(pad, signal, this, [this, input] { routeGamepadButton(input); });
    };
    // The d-pad signals also say whether the right stick is held, which turns Left and Right into
    // width nudges in routeGamepadButton.
    const auto dpad = [this, pad](auto signal, PadInput input) {
        connect(pad, signal, this, [this, input](bool held) { routeGamepadButton(input, held); });
    };
    dpad(&ZGamepadManager::dpadUpPressed, PadInput::Up);
    dpad(&ZGamepadManager::dpadDownPressed, PadInput::Down);
    dpad(&ZGamepadManager::dpadLeftPressed, PadInput::Left);
    dpad(&ZGamepadManager::dpadRightPressed, PadInput::Right);
    button(&ZGamepadManager::aPressed, PadInput::A);
    button(&ZGamepadManager::bPressed, PadInput::B);
    button(&ZGamepadManager::xPressed, PadInput::X);
    button(&ZGamepadManager::yPressed, PadInput::Y);
    button(&ZGamepadManager::leftBumperPressed, PadInput::LB);
    button(&ZGamepadManager::rightBumperPressed, PadInput::RB);
    button(&ZGamepadManager::viewPressed, PadInput::View);
    button(&ZGamepadManager::startPressed, PadInput::Start);
    button(&ZGamepadManager::leftStickClicked, PadInput::LeftClick);
    button(&ZGamepadManager::rightStickClicked, PadInput::RightClick);
    connect(pad, &ZGamepadManager::leftStickMoved, this, &ZWindow::routeLeftStick);
    connect(pad, &ZGamepadManager::rightStickMoved, this, &ZWindow::routeRightStick);
    connect(pad, &ZGamepadManager::leftTriggerMoved, this, [this](float v) { routeTrigger(true, v); });
    connect(pad, &ZGamepadManager::rightTriggerMoved, this, [this](float v) { routeTrigger(false, v); });
    // Releases reach the menu without the gate, so a repeat never sticks.
    connect(pad, &ZGamepadManager::dpadVerticalReleased, this, [this] {
        if (m_startMenu)
            m_startMenu->dpadReleased();
    });
    connect(pad, &ZGamepadManager::leftStickReleased, this, [this] {
        if (m_startMenu)
            m_startMenu->leftStickReleased();
    });
    connect(pad, &ZGamepadManager::inputActivity, this, [this] {
        if (gamepadActive())
            ZControllerCursor::instance()->hide();
    });
    connect(pad, &ZGamepadManager::focusChordTriggered, this, &ZWindow::gamepadFocusGrab);
    // Goes by the last active window instead of the gamepadActive gate, so the notice does not
    // depend on a window being active at that moment. With no last window recorded, each connected
    // window shows it.
    connect(pad, &ZGamepadManager::controllerClaimed, this, [this](const QString& name) {
        const QPointer<ZWindow>& last = lastActiveSlot();
        if (last.isNull() || last == this)
            m_board->showContextPill(QStringLiteral("%1 has control").arg(name));
    });
    connect(pad, &ZGamepadManager::controllerConnected, this, [this] {
        qCInfo(lcNav).noquote() << "ZWindow: gamepad connected";
        m_board->onNavTabChanged(-1);
    });
    connect(pad, &ZGamepadManager::controllerDisconnected, this,
        [] { qCInfo(lcNav).noquote() << "ZWindow: gamepad disconnected"; });
    // Suspending acts on the shared manager and so on all windows. The resume hook set above lifts
    // it when gamepadFocusGrab runs.
    connect(m_board, &ZEnvironmentView::gamepadSuspendRequested, pad, &ZGamepadManager::setSuspended);
}

// The gate for sticks, triggers and buttons. Input counts as this window's when the active window
// is this one, holds the widget that has the controller, or descends from this one.
bool ZWindow::gamepadActive() const
{
    // Null while no window of the application is active; input is then ignored.
    const QWidget* active = QApplication::activeWindow();
    if (!active)
        return false;
    if (active == this)
        return true;
    if (m_gamepadTarget && m_gamepadTarget->window() == active)
        return true;
    // Walks up the parents, so a dialog opened from another dialog of this window still counts.
    // Another ZWindow made without a parent ends the walk at once and does not.
    for (const QWidget* w = active->parentWidget(); w; w = w->parentWidget()) {
        if (w == this)
            return true;
    }
    return false;
}

// Translates a controller press into a key press and release for the modal dialog. The events are
// posted, so they are handled from the event loop after this call has returned, and the event
// queue takes ownership of them, which is why they are made with new.
void ZWindow::postKeyToModal(int key, Qt::KeyboardModifiers modifiers)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    // The focused control inside the dialog gets the key; without one, the dialog itself does.
    QWidget* target = modal->focusWidget() ? modal->focusWidget() : modal;
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, modifiers, QString(), false, 1));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, modifiers, QString(), false, 1));
}

// Works through stages in order: start menu, Escape for a modal dialog, the widget holding the
// controller, keys for a modal dialog, and last the window and board. A return uses the input up;
// a break passes it on to the next stage.
void ZWindow::routeGamepadButton(PadInput input, bool rightStickHeld)
{
    if (!gamepadActive())
        return;

    if (m_startMenu) {
        switch (input) {
        case PadInput::Up:
            m_startMenu->navigateUp();
            return;
        case PadInput::Down:
            m_startMenu->navigateDown();
            return;
        case PadInput::A:
        case PadInput::Start:
            m_startMenu->activateCurrent();
            return;
        case PadInput::B:
        case PadInput::View:
            m_startMenu->dismiss();
            return;
        case PadInput::LeftClick:
        case PadInput::RightClick:
            break; // the menu does not take them
        // Inputs the menu has no use for are swallowed, so X with the menu open does not snap the
        // board behind it to a waypoint.
        default:
            return;
        }
    }

    const bool modal = QApplication::activeModalWidget() != nullptr;
    // B answers a modal dialog before it closes the holder of the controller.
    if (input == PadInput::B && modal) {
        postKeyToModal(Qt::Key_Escape, Qt::NoModifier);
        return;
    }

    // Start skips the holder, so the start menu can be opened while a widget has the controller.
    if (m_gamepadTarget && input != PadInput::Start) {
        // Null when the holder does not implement ZGamepadReceiver. Its inputs are still used up
        // below, so they do not move the board behind it.
        ZGamepadReceiver* receiver = m_gamepadReceiver;
        switch (input) {
        case PadInput::Up:
            if (receiver)
                receiver->gamepadUp();
            return;
        case PadInput::Down:
            if (receiver)
                receiver->gamepadDown();
            return;
        case PadInput::Left:
            if (receiver)
                receiver->gamepadLeft();
            return;
        case PadInput::Right:
            if (receiver)
                receiver->gamepadRight();
            return;
        case PadInput::A:
            if (receiver)
                receiver->gamepadA();
            return;
        case PadInput::X:
            if (receiver)
                receiver->gamepadX();
            return;
        case PadInput::Y:
            if (receiver)
                receiver->gamepadY();
            return;
        case PadInput::LB:
            if (receiver)
                receiver->gamepadLB();
            return;
        case PadInput::RB:
            if (receiver)
                receiver->gamepadRB();
            return;
        case PadInput::View:
            // The receiver answers whether it took the press. On false, or without a receiver,
            // View goes on to toggle the side panels.
            if (receiver && receiver->gamepadView())
                return;
            break; // falls through to the window's own View action
        case PadInput::B: {
            // The fields are cleared before close(), because closing can call back into
            // releaseGamepad or destroy the widget. A late releaseGamepad for this widget then
            // finds no match and does nothing.
            QWidget* holder = m_gamepadTarget;
            m_gamepadTarget = nullptr;
            m_gamepadReceiver = nullptr;
            holder->close();
            return;
        }
        case PadInput::LeftClick:
        case PadInput::RightClick:
        case PadInput::Start:
            return;
        }
    }

    // Left and Right step through the dialog's controls as Shift+Tab and Tab, and A answers as
    // Return. B was turned into Escape above; the other inputs go on to the switch below.
    if (modal) {
        switch (input) {
        case PadInput::Left:
            postKeyToModal(Qt::Key_Tab, Qt::ShiftModifier);
            return;
        case PadInput::Right:
            postKeyToModal(Qt::Key_Tab, Qt::NoModifier);
            return;
        case PadInput::A:
            postKeyToModal(Qt::Key_Return, Qt::NoModifier);
            return;
        default:
            break;
        }
    }

    switch (input) {
    case PadInput::Up:
        if (!rightStickHeld)
            m_board->gamepadDpadPressed(Qt::Key_Up);
        break;
    case PadInput::Down:
        if (!rightStickHeld)
            m_board->gamepadDpadPressed(Qt::Key_Down);
        break;
    case PadInput::Left:
        // With the right stick held, Left widens the panel and Right narrows it by 20 pixels: from
        // 320 to 340 or to 300. Up and Down do nothing in that state.
        if (rightStickHeld)
            nudgeNavPanelWidth(+NavNudgePx);
        else
            m_board->gamepadDpadPressed(Qt::Key_Left);
        break;
    case PadInput::Right:
        if (rightStickHeld)
            nudgeNavPanelWidth(-NavNudgePx);
        else
            m_board->gamepadDpadPressed(Qt::Key_Right);
        break;
    case PadInput::A:
        m_board->gamepadActivateFocused();
        break;
    case PadInput::B:
        m_board->gamepadBack();
        break;
    case PadInput::X:
        m_board->gamepadSnapWaypoint();
        break;
    case PadInput::Y:
        m_board->gamepadPlayPause();
        break;
    case PadInput::LB:
        m_board->gamepadPrevNext(-1);
        break;
    case PadInput::RB:
        m_board->gamepadPrevNext(+1);
        break;
    case PadInput::View:
        gamepadToggleSidePanels();
        break;
    case PadInput::Start:
        openStartMenu();
        break;
    case PadInput::LeftClick:
        cycleNavPanelTab();
        break;
    case PadInput::RightClick:
        cycleNavPanelWidth();
        break;
    }
}

void ZWindow::routeLeftStick(float x, float y)
{
    if (!gamepadActive())
        return;
    // The same order as for buttons. A holder without a receiver still keeps the stick from
    // panning the board.
    if (m_startMenu)
        m_startMenu->leftStickMoved(x, y);
    else if (m_gamepadTarget) {
        if (m_gamepadReceiver)
            m_gamepadReceiver->gamepadLeftStick(x, y);
    } else
        m_board->gamepadPan(x, y);
}

void ZWindow::routeRightStick(float x, float y)
{
    // The start menu takes the left stick but not the right one, whose movement is dropped while
    // it is open.
    if (!gamepadActive() || m_startMenu)
        return;
    if (m_gamepadTarget) {
        if (m_gamepadReceiver)
            m_gamepadReceiver->gamepadRightStick(x, y);
    } else {
        m_board->gamepadFinePan(x, y);
    }
}

void ZWindow::routeTrigger(bool left, float value)
{
    if (!gamepadActive() || m_startMenu)
        return;
    if (m_gamepadTarget) {
        if (m_gamepadReceiver) {
            if (left)
                m_gamepadReceiver->gamepadLeftTrigger(value);
            else
                m_gamepadReceiver->gamepadRightTrigger(value);
        }
    } else if (left) {
        // The board takes both triggers in one call, left first, so the side that did not move is
        // passed as zero.
        m_board->gamepadZoom(value, 0.0f);
    } else {
        m_board->gamepadZoom(0.0f, value);
    }
}

void ZWindow::openStartMenu()
{
    if (m_startMenu)
        return;
    qCDebug(lcUI).noquote() << "openStartMenu";
    const bool panelsShown = anySidePanelVisible();
    // Only looked at here; goBack removes the entry when the user asks for it. An empty string
    // tells the menu that there is no earlier environment.
    const QString previous = m_backHistory.isEmpty() ? QString() : m_backHistory.last();
    auto* menu = new ZGamepadStartMenu(m_board->navigationManager(), m_board, panelsShown, previous, this);
    // The menu deletes itself when closed, so its pointer must not be used after that;
    // onStartMenuClosed resets it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setGeometry(0, 0, width(), height());
    menu->raise();
    m_startMenu = menu;
    // Switched off while the menu is open. onStartMenuClosed sets them again from the board's
    // arrow navigation mode at that time, not from a remembered state.
    setDpadShortcutsEnabled(false);
    connect(menu, &ZGamepadStartMenu::closed, this, &ZWindow::onStartMenuClosed);
    connect(menu, &ZGamepadStartMenu::requestOpenEnvironment, this, &ZWindow::openEnvironmentFromMenu);
    connect(menu, &ZGamepadStartMenu::requestGoBack, this, &ZWindow::goBack);
    connect(menu, &ZGamepadStartMenu::requestCloseEnvironment, this, [this] { close(); });
    connect(menu, &ZGamepadStartMenu::requestToggleSidePanels, this, &ZWindow::gamepadToggleSidePanels);
    connect(menu, &ZGamepadStartMenu::requestToggleFullscreen, this, &ZWindow::toggleFullScreen);
    connect(menu, &ZGamepadStartMenu::contextSelected, m_board, &ZEnvironmentView::onNavTabChanged);
    connect(menu, &ZGamepadStartMenu::requestQuit, this, [this] { closeAllWindows(); });
    if (m_board->editMode())
        setBoardEditMode(false);
    // The picture is taken after edit mode is switched off and before show(), so the backdrop
    // holds neither the edit state nor the menu itself.
    menu->setBackdrop(grab());
    menu->show();
    menu->setFocus(Qt::OtherFocusReason);
}

// Clearing the pointer is what hands input back to the holder or the board, since the routing
// functions test it first.
void ZWindow::onStartMenuClosed()
{
    m_startMenu = nullptr;
    m_board->onNavTabChanged(-1);
    setDpadShortcutsEnabled(m_board->arrowNavMode());
}

void ZWindow::dismissStartMenu()
{
    if (!m_startMenu)
        return;
    qCDebug(lcUI).noquote() << "dismissStartMenu";
    // The pointer is left alone here; the menu's closed signal leads to onStartMenuClosed, which
    // clears it.
    m_startMenu->close();
}

void ZWindow::openEnvironmentFromMenu(const QString& path)
{
    // Noted before the open, which replaces the board's file name. Untitled boards have no file to
    // return to, and choosing the file already shown adds no entry.
    if (!m_board->fileName().isEmpty() && !m_board->isUntitled() && m_board->fileName() != path)
        m_backHistory.append(m_board->fileName());
    openEnvironment(path, false);
}

// Takes the newest entry and does not record the environment being left, so repeated use walks
// further back instead of switching between two. After a.env, b.env and c.env, it opens b.env and
// then a.env.
void ZWindow::goBack()
{
    if (m_backHistory.isEmpty())
        return;
    openEnvironment(m_backHistory.takeLast(), false);
}

void ZWindow::cycleNavPanelTab()
{
    auto* panel = m_navDock ? qobject_cast<ZNavPanel*>(m_navDock->widget()) : nullptr;
    if (!panel)
        return;
    // A visible dock moves to the next tab, from 2 round to 0. A hidden one is shown on the Info
    // tab instead of advancing.
    if (m_navDock->isVisible()) {
        panel->setCurrentTab((panel->activeTab() + 1) % NavTabCount);
    } else {
        m_navDock->show();
        panel->setCurrentTab(ZNavPanel::InfoTab);
    }
}

int ZWindow::navPanelPreferredWidth() const
{
    // The navigation panel publishes the width its content wants; -1 without one.
    const QWidget* panel = m_navDock ? m_navDock->widget() : nullptr;
    if (!panel)
        return -1;
    // Read as a property, so the dock's widget need not be of a known type. The -1 lies outside
    // the ranges cycleNavPanelWidth accepts, which then uses its fixed stops.
    const QVariant width = panel->property("preferredContentWidth");
    return width.isValid() ? width.toInt() : -1;
}

// Steps the panel through about 200, 320 and 480 pixels, then collapsed, then 200 again. The
// current width decides the next step, so a panel resized by hand or nudged joins the cycle where
// it stands.
void ZWindow::cycleNavPanelWidth()
{
    if (!m_navDock)
        return;
    const int preferred = navPanelPreferredWidth();
    if (m_navDock->isVisible()) {
        const int w = m_navDock->width();
        if (w >= 400) {
            // Remembers that this cycle did the collapsing, so the next press restarts at the
            // narrow width.
            m_widthCycleCollapsed = true;
            toggleSidePanels();
            return;
        }
        // Below 260 the next stop is 320; from 260 to 399 it is 480.
        const int i = w < 260 ? 1 : 2;
        const int h = NavWidths[i];
        // The wanted width replaces the stop if it lies near it: from 260 up to 400 for the 320
        // stop, and from 400 up to 560 for the 480 stop. These edges match the tests on w, so the
        // chosen width falls in the next band and the following press moves on. A wanted 350 is
        // used at the first step, and the second goes to 480.
        const int low = h - (h - NavWidths[i - 1]) / 2;
        const int high = i == 1 ? h + (NavWidths[2] - h) / 2 : h + 80;
        const int target = preferred >= 1 && preferred >= low && preferred < high ? preferred : h;
        resizeDocks({m_navDock}, {target}, Qt::Horizontal);
        return;
    }
    // The dock was hidden by something other than this cycle, so it comes back without a new
    // width.
    if (!m_widthCycleCollapsed) {
        m_navDock->show();
        return;
    }
    m_widthCycleCollapsed = false;
    m_navDock->show();
    // The wanted width is accepted up to 259, just under the 260 limit above, so the next press
    // goes on to the 320 step.
    resizeDocks({m_navDock}, {preferred >= 140 && preferred <= 259 ? preferred : NavWidths[0]}, Qt::Horizontal);
}

void ZWindow::nudgeNavPanelWidth(int delta)
{
    if (!m_navDock || !m_navDock->isVisible())
        return;
    // The result is held between 160 and 640: 630 widened by 20 stops at 640, and 170 narrowed by
    // 20 stops at 160.
    resizeDocks({m_navDock}, {std::clamp(m_navDock->width() + delta, NavWidthMin, NavWidthMax)}, Qt::Horizontal);
}

void ZWindow::gamepadToggleSidePanels()
{
    // With no side panel showing, only the navigation dock is brought up, whichever panels were
    // open before.
    if (anySidePanelVisible())
        toggleSidePanels();
    else if (m_navDock)
        m_navDock->show();
}
