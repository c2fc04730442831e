// The main window's first-use tips, its reaction to settings changed by the
// agent or the preferences window, and its part in controller focus: which
// widget holds the controller and which window the focus chord brings forward.
#include "ZWindow.h"

#include "ZGamepadFocus.h"
#include "ZGamepadReceiver.h"
#include "ZLogging.h"
#include "ZPrompt.h"
#include "ZTheme.h"

#include <QAction>
#include <QSettings>
#include <QSignalBlocker>

namespace {

const char* const EditTipKey = "hideEditTip";
const char* const NavTipKey = "hideNavTip";

ZGamepadFocus::ResumeHook& resumeHook()
{
    static ZGamepadFocus::ResumeHook hook;
    return hook;
}

} // namespace

void ZGamepadFocus::setResumeHook(ResumeHook hook)
{
    resumeHook() = std::move(hook);
}

void ZGamepadFocus::resume()
{
    if (resumeHook())
        resumeHook()();
}

void ZWindow::showTip(const QString& kind)
{
    const auto hidden = [](const char* key) { return QSettings().value(QLatin1String(key), false).toBool(); };
    if (kind == QLatin1String("edit")) {
        if (!hidden(EditTipKey))
            showTipMessageBox(QLatin1String(EditTipKey));
        if (!hidden(NavTipKey))
            showTipMessageBox(QLatin1String(NavTipKey));
    } else if (kind == QLatin1String("nav")) {
        if (!hidden(NavTipKey))
            showTipMessageBox(QLatin1String(NavTipKey));
    }
}

void ZWindow::showTipMessageBox(const QString& key)
{
    const QString text = key == QLatin1String(EditTipKey)
        ? QStringLiteral("Welcome to Zelmor! This is a new Environment so 'edit mode' is currently on (identified by "
                         "the red outline of the window). Press 'Ctrl + e' to toggle edit mode on/off. When off, "
                         "item's can't be added, moved, or edited. Right-click on the background or an item to see "
                         "what actions are available.")
        : QStringLiteral("For smooth navigation, hold ctrl/shift to place a reference point. Move the mouse from the "
                         "reference point to increase speed of panning (control pressed and held) or zooming (shift "
                         "pressed and held). Ctrl + Left Click will zoom into a standard zoom level while Ctrl + "
                         "Right Click will zoom out to standard zoom level. Shift + Double Left Click on an item will "
                         "zoom and center an item to the zoom level it was inserted at.");
    // The box has no parent window: it comes before the window is in use.
    if (ZPrompt::informationWithCheckBox(
            nullptr, QStringLiteral("Zelmor"), text, QStringLiteral("Do Not Show This Again")))
        QSettings().setValue(key, true);
}

void ZWindow::onAgentSettingChanged(const QString& key, const QVariant& value)
{
    if (key == QLatin1String("darkMode")) {
        ZTheme::apply(value.toBool());
        return;
    }
    for (QAction* toggle : {m_loadAllImagesAction, m_preload3dAction, m_smoothTextZoomAction}) {
        if (toggle && key == toggle->objectName()) {
            // Not blocked: the entry's own handler stores the value and, for
            // the smooth text zoom, applies it to every board.
            toggle->setChecked(value.toBool());
            return;
        }
    }
    if (key == QLatin1String("logLevel")) {
        QString level = value.toString();
        if (level.isEmpty())
            level = QStringLiteral("normal");
        ZLogger::setLevel(level);
        if (m_verboseLoggingAction) {
            const QSignalBlocker blocker(m_verboseLoggingAction);
            m_verboseLoggingAction->setChecked(level != QLatin1String("normal"));
        }
        return;
    }
    if (key == QLatin1String("agent/provider") || key.startsWith(QLatin1String("agent/openai/"))
        || key.startsWith(QLatin1String("agent/openrouter/")) || key == QLatin1String("agent/localModelId")
        || key == QLatin1String("agent/model"))
        rebuildAgentLlmClient();
}

void ZWindow::gamepadFocusGrab()
{
    const QPointer<ZWindow>& last = lastActiveSlot();
    if (last && registry().contains(last.data()) && last != this)
        return;
    qCInfo(lcNav).noquote() << "gamepadFocusGrab: summoning" << windowTitle();
    ZGamepadFocus::resume();
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void ZWindow::acquireGamepad(QWidget* widget)
{
    // One watch on the widget that has the controller: a widget that had it
    // before no longer reaches this window when it goes.
    disconnect(m_gamepadTargetGone);
    m_gamepadTarget = widget;
    m_gamepadReceiver = dynamic_cast<ZGamepadReceiver*>(widget);
    if (!widget)
        return;
    m_gamepadTargetGone = connect(widget, &QObject::destroyed, this, [this] {
        m_gamepadTarget = nullptr;
        m_gamepadReceiver = nullptr;
    });
}

void ZWindow::releaseGamepad(QWidget* widget)
{
    if (widget != m_gamepadTarget.data())
        return;
    disconnect(m_gamepadTargetGone);
    m_gamepadTarget = nullptr;
    m_gamepadReceiver = nullptr;
}
