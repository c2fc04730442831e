#pragma once

#include "ZGamepadReceiver.h"

#include <QMainWindow>
#include <QString>

#include <functional>

// What the stand-alone document windows (the PDF viewer and the reader) do
// alike: a frameless main window taking controller input, whose window
// state and full screen are kept under its settings name, which zooms in
// and out by the same steps (the triggers zoom smoothly, Y toggles full
// screen) and opens a file dropped on it when it can read it. Each window
// says how it zooms, what it opens and what the other controller buttons
// do in it. GUI thread only.
class ZDocumentWindow : public QMainWindow, public ZGamepadReceiver
{
    Q_OBJECT

public:
    ZDocumentWindow(const QString& settingsName, QWidget* parent = nullptr);

    void restoreWindowState();

    void gamepadUp() override;
    void gamepadDown() override;
    void gamepadLeft() override;
    void gamepadRight() override;
    void gamepadX() override;
    void gamepadY() override;
    void gamepadLB() override;
    void gamepadRB() override;
    void gamepadLeftStick(float x, float y) override;
    void gamepadLeftTrigger(float value) override;
    void gamepadRightTrigger(float value) override;

public slots:
    void zoomIn();
    void zoomOut();
    // Scales the zoom by `factor`, within the window's own bounds.
    virtual void zoomBy(double factor) = 0;
    void toggleFullScreen();

protected:
    // The window's own controller moves; one left unset does nothing.
    struct GamepadMoves
    {
        std::function<void()> up;
        std::function<void()> down;
        std::function<void()> left;
        std::function<void()> right;
        std::function<void()> x;
        std::function<void()> lb;
        std::function<void()> rb;
        std::function<void(float x, float y)> leftStick;
    };
    void setGamepadMoves(GamepadMoves moves) { m_moves = std::move(moves); }

    // Which dropped files the window takes (by path), and opening one.
    void setDroppedFiles(std::function<bool(const QString&)> takes, std::function<void(const QString&)> open);

    // Stores the reading place of the document shown, when the window closes
    // (after its window state).
    virtual void storePosition() = 0;

    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QString m_settingsName;
    GamepadMoves m_moves;
    std::function<bool(const QString&)> m_takesDropped;
    std::function<void(const QString&)> m_openDropped;
};
