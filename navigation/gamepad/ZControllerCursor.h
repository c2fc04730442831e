#pragma once

#include <QObject>
#include <QPoint>

#include <functional>

class QTimer;

// Hides the mouse pointer while the controller drives the program and brings
// it back as soon as the real mouse is used: a spontaneous press or wheel, a
// move away from where it was hidden, or a position change seen by a 100 ms
// check. One blank override cursor at most is pushed, and popped on restore.
// GUI thread only.
class ZControllerCursor : public QObject
{
    Q_OBJECT

public:
    // The process-wide object, created when missing as a child of the application object.
    static ZControllerCursor* instance();

    explicit ZControllerCursor(QObject* parent = nullptr);
    ~ZControllerCursor() override;

    // Only the first call after a restore has an effect.
    void hide();
    void show();
    bool isHidden() const { return hidden; }
    // Where the pointer position is read (QCursor::pos() by default); must be callable.
    void setPosSource(std::function<QPoint()> source);
    // The 100 ms check while hidden.
    void checkMoved();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restore();

    bool hidden = false;
    QPoint hiddenAt;
    std::function<QPoint()> posSource;
    QTimer* checkTimer;
};
