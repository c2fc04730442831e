#pragma once

#include <QPoint>
#include <QVideoWidget>

// A plain video surface with the video view's mouse signals; the picture is
// stretched to the widget. Neither media host uses it. GUI thread only.
class ZVideoWidget : public QVideoWidget
{
    Q_OBJECT
public:
    explicit ZVideoWidget(QWidget* parent = nullptr);

signals:
    void mouseActivity();
    void dragStarted(QPoint globalPos);
    void dragMoved(QPoint globalPos);
    void dragEnded();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
};
