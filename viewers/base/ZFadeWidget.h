#pragma once

#include <QWidget>

class QGraphicsOpacityEffect;
class QTimer;

// A container for a viewer's floating controls that fades out 3 s after the
// last activity and back in on activity or when the pointer is over it or
// one of its children. Never hidden with hide(): at opacity 0 it keeps
// taking the pointer. GUI thread only.
//
// The opacity effect is there only while the widget is not fully opaque: a
// widget with an effect counts as see-through, so every repaint of a child
// (a new address in a toolbar, say) would also paint all that lies beneath
// the widget and upload that whole area again.
class ZFadeWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int HideDelayMs = 3000;
    static constexpr int FadeStepMs = 16;
    static constexpr double FadeInStep = 0.12;
    static constexpr double FadeOutStep = 0.06;

    explicit ZFadeWidget(QWidget* parent = nullptr);

    // The host's report of user activity.
    void reveal();

    double opacity() const;
    QTimer* hideTimer() const { return m_hideTimer; }
    QTimer* fadeTimer() const { return m_fadeTimer; }

signals:
    // A fade-out reached opacity 0.
    void fullyHidden();

public slots:
    void onHideTimerExpired();
    void onFadeStep();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void activity();
    void pointerLeft();
    void setOpacity(double value);

    QGraphicsOpacityEffect* m_effect = nullptr;
    double m_opacity = 1.0;
    QTimer* m_hideTimer;
    QTimer* m_fadeTimer;
    double m_target = 1.0;
};
