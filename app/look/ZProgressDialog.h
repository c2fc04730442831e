#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QShowEvent;

// The program's progress dialog: a narrow dark panel with a message, a thin
// bar and an optional cancel button. It shows itself once an update comes
// after the minimum duration, but not over a modal box of another window the
// user is being asked to answer (a later update shows it once that box has
// gone); it hides itself when a positive maximum is reached, and lets pending
// non-input events run inside setValue (so timers and queued calls may run
// there): on every update while it shows, and a few times a second before it
// does. GUI thread only.
class ZProgressDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ZProgressDialog(QWidget* parent = nullptr);
    ZProgressDialog(const QString& labelText, QWidget* parent);
    ZProgressDialog(
        const QString& labelText, const QString& cancelButtonText, int minimum, int maximum, QWidget* parent);

    void setLabelText(const QString& text);
    void setRange(int minimum, int maximum);
    void setMaximum(int maximum);
    void setValue(int value);
    int value() const;
    void setMinimumDuration(int ms);
    // Takes ownership of button; null removes the current one.
    void setCancelButton(QPushButton* button);
    void setCancelButtonText(const QString& text);
    bool wasCanceled() const { return m_cancelled; }
    // Work that runs in slices from the event loop gives the loop back
    // between slices, where every event runs, input included: its updates
    // then run no events of their own (false). Events held back from input
    // inside an update can wait there until the work ends, so a box the
    // dialog does not block would not answer meanwhile. True by default, for
    // work that keeps the GUI thread until it is done.
    void setUpdatesRunEvents(bool run) { m_updatesRunEvents = run; }

    QString labelText() const;
    int minimum() const;
    int maximum() const;
    QPushButton* cancelButton() const { return m_cancelButton; }

    // Milliseconds on a monotonic clock (tests step it through ZTestHooks);
    // every dialog reads the same one.
    using Clock = std::function<qint64()>;

public slots:
    // Marks the dialog cancelled for good, hides it, then emits canceled().
    void cancel();

signals:
    void canceled();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build(const QString& labelText, const QString& cancelButtonText, int minimum, int maximum);
    void autoShow();
    void beginRunIfFinished();
    void showIfDue();
    bool otherModalAsks() const;
    qint64 elapsed() const;
    static qint64 now();

    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancelButton = nullptr;
    bool m_cancelled = false;
    int m_minimumDuration = 0;
    qint64 m_runStart = 0;
    bool m_autoShown = false;
    bool m_finished = false;
    bool m_updatesRunEvents = true;
    qint64 m_timerStart = -1; // -1: the elapsed timer has not started
    qint64 m_lastTurn = -1; // when setValue last let events run while hidden
    // How often, and for how long at most, an update before the dialog
    // shows lets the events waiting run.
    static constexpr int HiddenTurnMs = 50;
};
