#pragma once

#include "ZGamepadReceiver.h"

#include <QMainWindow>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QUrl>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSizeGrip;
class QWebEngineFullScreenRequest;
class QWebEngineView;
class ZFadeWidget;
class ZWebControlsBar;
class ZWebOverlay;
class ZWebSpinner;

// The program's stand-alone, frameless window for web targets. Page mode: an
// ordinary page under an auto-hiding toolbar. Video mode (a single video of
// the video site): the embedded player fills the window, with only a fading
// close button; keys, wheel and controller drive the player. Each mode keeps
// its own geometry and full-screen state ("zweb", "zwebvideo"). In capture
// mode the first close grabs the frame on screen and reports it with the
// playback second. GUI thread only.
class ZWebWindow : public QMainWindow, public ZGamepadReceiver
{
    Q_OBJECT

public:
    explicit ZWebWindow(QWidget* parent = nullptr);

    void loadUrl(const QUrl& url, bool fullScreen, bool startMinimized);
    void prewarm();
    void setCaptureMode(bool on);
    void setToolbarHidden(bool hidden);
    void revealToolbar();
    void showToolbar();
    void focusAddressBar();
    bool inOwnFullScreen() const;
    void setWindowFullScreen(bool on);

    bool inVideoMode() const { return m_videoMode; }
    bool toolbarHidden() const { return m_toolbarHidden; }
    QString stateName() const { return m_stateName; }
    QWebEngineView* view() const { return m_view; }
    ZWebControlsBar* toolbar() const { return m_toolbar; }
    QLineEdit* addressBar() const { return m_addressBar; }
    ZFadeWidget* closeOverlay() const { return m_closeOverlay; }
    ZWebSpinner* spinner() const { return m_spinner; }
    QWidget* cover() const { return m_cover; }
    // The text over the cover when the page could not be loaded; hidden
    // while a load goes on or after one that succeeded.
    QLabel* loadError() const { return m_loadError; }

    void gamepadUp() override;
    void gamepadDown() override;
    void gamepadLeft() override;
    void gamepadRight() override;
    void gamepadA() override;
    void gamepadY() override;
    void gamepadLB() override;
    void gamepadRB() override;
    void gamepadX() override;
    bool gamepadView() override;
    void gamepadLeftStick(float x, float y) override;
    void gamepadLeftTrigger(float value) override;
    void gamepadRightTrigger(float value) override;

signals:
    void frameCaptured(QPixmap frame, qint64 seconds);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void setupToolbar();
    QPushButton* makeToolbarButton(const QString& icon, const QString& tooltip, QWidget* parent);
    void runPlayerScript(QWebEngineView* view, const QString& script);
    void sendKeyToView(QWebEngineView* view, int key, const QString& text);
    void onFullScreenRequested(QWebEngineFullScreenRequest request);
    void activateFocusedElement();
    void zoomBy(double factor);
    void watch(QObject* object);

    QWebEngineView* m_view = nullptr;
    ZWebOverlay* m_overlay = nullptr;
    ZWebControlsBar* m_toolbar = nullptr;
    QLineEdit* m_addressBar = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_forward = nullptr;
    QPushButton* m_reload = nullptr;
    QFrame* m_separator = nullptr;
    ZFadeWidget* m_closeOverlay = nullptr;
    QPushButton* m_closeButton = nullptr;
    ZWebSpinner* m_spinner = nullptr;
    QWidget* m_cover = nullptr;
    QLabel* m_loadError = nullptr;
    int m_escapesForPage = 0; // Escapes the controller sent, which go to the page
    QSizeGrip* m_sizeGrip = nullptr;
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressPos;
    QPoint m_windowStart;
    bool m_videoMode = false;
    QString m_stateName;
    bool m_heldByPage = false;
    bool m_toolbarHidden = false;
    bool m_captureMode = false;
    bool m_captured = false;
    quint64 m_loadCount = 0;
};
