#pragma once

#include "ZGamepadReceiver.h"

#include <QHash>
#include <QPoint>
#include <QSize>
#include <QUrl>
#include <QVariant>
#include <QWidget>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QTimer;
class QToolButton;
class QWebEngineFullScreenRequest;
class QWebEngineView;

// A web page or a single web video floating over its board item, with only
// a close button that fades in while the pointer is over it. Takes controller
// input, turns the wheel into volume steps for videos, follows the page's
// full-screen requests through its host, and restores the zoom and scroll
// at which the item's picture was taken. GUI thread only.
class ZInlineWebWidget : public QWidget, public ZGamepadReceiver
{
    Q_OBJECT

public:
    static constexpr int FadeInMs = 150;
    static constexpr int FadeOutMs = 400;
    static constexpr int HideDelayMs = 3000;

    ZInlineWebWidget(
        const QUrl& url, bool webVideo, const QHash<QString, QVariant>& settings, QWidget* parent = nullptr);

    void beginFadeOut();
    void showToolbar();

    QWebEngineView* view() const { return m_view; }
    QWidget* closeOverlay() const { return m_closeOverlay; }
    QToolButton* closeButton() const { return m_closeButton; }
    QGraphicsOpacityEffect* opacityEffect() const { return m_effect; }
    QPropertyAnimation* fadeIn() const { return m_fadeIn; }
    QPropertyAnimation* fadeOut() const { return m_fadeOut; }
    QTimer* hideTimer() const { return m_hideTimer; }
    bool hostFullScreen() const { return m_hostFullScreen; }

    void gamepadUp() override;
    void gamepadDown() override;
    void gamepadLeft() override;
    void gamepadRight() override;
    void gamepadA() override;
    void gamepadLB() override;
    void gamepadRB() override;
    void gamepadLeftStick(float x, float y) override;
    void gamepadLeftTrigger(float value) override;
    void gamepadRightTrigger(float value) override;

signals:
    void closeRequested();
    void fullScreenRequested(bool on);

public slots:
    void onGeometryUpdated(QPoint pos, QSize size);
    void onFullScreenChanged(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void postKeyToView(QWebEngineView* view, int key);
    void onPageFullScreenRequested(QWebEngineFullScreenRequest request);
    void placeView();
    void zoomBy(double factor);

    QWebEngineView* m_view = nullptr;
    QWidget* m_closeOverlay = nullptr;
    QToolButton* m_closeButton = nullptr;
    QGraphicsOpacityEffect* m_effect = nullptr;
    QPropertyAnimation* m_fadeIn = nullptr;
    QPropertyAnimation* m_fadeOut = nullptr;
    QTimer* m_hideTimer = nullptr;
    bool m_webVideo = false;
    bool m_hostFullScreen = false;
    QPoint m_picturePos;
    QSize m_pictureSize;
};
