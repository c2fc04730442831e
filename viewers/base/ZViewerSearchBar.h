#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QString>

class QHBoxLayout;
class QWidget;

// The dark find bar of a document viewer window: "Find:", the search field,
// "▲ Prev" and "▼ Next", then what the window adds, a stretch and the
// window's close button. The widgets are children of `bar`, itself a child of
// the parent given to build. GUI thread only.
struct ZViewerSearchBar
{
    QWidget* bar = nullptr;
    QHBoxLayout* layout = nullptr;
    QLineEdit* field = nullptr;
    QPushButton* previous = nullptr;
    QPushButton* next = nullptr;

    static ZViewerSearchBar build(QWidget* parent, const QString& placeholder);

    // Typed text, Return and the two buttons to the window's search slots.
    template <class Window>
    void connectTo(Window* window, void (Window::*changed)(const QString&), void (Window::*forward)(),
        void (Window::*backward)()) const
    {
        QObject::connect(field, &QLineEdit::textChanged, window, changed);
        QObject::connect(field, &QLineEdit::returnPressed, window, forward);
        QObject::connect(previous, &QPushButton::clicked, window, backward);
        QObject::connect(next, &QPushButton::clicked, window, forward);
    }

    // Adds a stretch and the close button, fitted to the bar, and hides the bar.
    void finish(QPushButton* close) const;
};
