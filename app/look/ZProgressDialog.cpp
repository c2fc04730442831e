/*
 * Runs a progress dialog from the caller's own updates, with no timer behind it: setValue and
 * setLabelText decide whether it is due to show, and setMinimumDuration(0) shows it directly. The
 * work is divided into runs. An update that reaches a positive maximum ends a run, and the next
 * one below it starts another with a fresh minimum duration. After cancel() updates neither move
 * the bar nor show the dialog.
 */
#include "ZProgressDialog.h"

#include "ZTestHooks.h"
#include "ZTheme.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Empty until a test sets one; now() then falls back to the real timer. The static is built on
// first use and shared by all dialogs.
ZProgressDialog::Clock& testClock()
{
    static ZProgressDialog::Clock clock;
    return clock;
}

QString dialogStyleSheet()
{
    return QStringLiteral("ZProgressDialog {  background: %1;  border: 1px solid rgba(255,255,255,18);}"
                          "QLabel {  color: #d8d8d8;  font-size: 12px;}"
                          "QProgressBar {  border: none;  border-radius: 4px;  background: rgba(255,255,255,10);}"
                          "QProgressBar::chunk {  border-radius: 4px;  background: qlineargradient(x1:0, y1:0, "
                          "x2:1, y2:0,    stop:0 %2, stop:1 %3);}"
                          "QPushButton {  color: %2;  background: transparent;  border: 1px solid %2;  "
                          "border-radius: 3px;  padding: 3px 12px;  font-size: 11px;}"
                          "QPushButton:hover { background: rgba(32,164,243,25); }")
        .arg(QColor(QStringLiteral("#2D2D2A")).name(), QColor(QStringLiteral("#20A4F3")).name(),
            QColor(QStringLiteral("#59F8E8")).name());
}

} // namespace

ZProgressDialog::ZProgressDialog(QWidget* parent)
    : QDialog(parent)
{
    // A range of 0 to 0 makes QProgressBar show a busy indicator, and a maximum below 1 never
    // counts as finished.
    build(QString(), QString(), 0, 0);
}

ZProgressDialog::ZProgressDialog(const QString& labelText, QWidget* parent)
    : QDialog(parent)
{
    build(labelText, QString(), 0, 0);
}

ZProgressDialog::ZProgressDialog(
    const QString& labelText, const QString& cancelButtonText, int minimum, int maximum, QWidget* parent)
    : QDialog(parent)
{
    build(labelText, cancelButtonText, minimum, maximum);
}

void ZProgressDialog::build(const QString& labelText, const QString& cancelButtonText, int minimum, int maximum)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(QString());
    setFixedWidth(360);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);

    m_label = new QLabel(labelText, this);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(m_label);

    m_bar = new QProgressBar(this);
    m_bar->setFixedHeight(8);
    m_bar->setTextVisible(false);
    m_bar->setRange(minimum, maximum);
    layout->addWidget(m_bar);

    // With no text there is no button, and setCancelButtonText() does nothing until
    // setCancelButton() supplies one.
    if (!cancelButtonText.isEmpty()) {
        auto* row = new QHBoxLayout;
        row->addStretch();
        m_cancelButton = new QPushButton(cancelButtonText, this);
        connect(m_cancelButton, &QPushButton::clicked, this, &ZProgressDialog::cancel);
        row->addWidget(m_cancelButton);
        layout->addLayout(row);
    }

    setStyleSheet(dialogStyleSheet());
    // The minimum duration counts from here unless setMinimumDuration() restarts it.
    m_timerStart = now();
}

qint64 ZProgressDialog::now()
{
    if (const Clock& clock = testClock())
        return clock();
    // Started by the first reading in the process, so a single reading means nothing; only
    // differences between two readings do.
    static QElapsedTimer monotonic;
    if (!monotonic.isValid())
        monotonic.start();
    return monotonic.elapsed();
}

void ZTestHooks::setProgressDialogClock(std::function<qint64()> clock)
{
    testClock() = std::move(clock);
}

qint64 ZProgressDialog::elapsed() const
{
    return m_timerStart < 0 ? 0 : now() - m_timerStart;
}

// Starts the next run at the first update after a finished one. If that update comes at 9000 ms
// and the minimum duration is 2000, the dialog is due from 11000; without the new start the old
// run's time would count and it would pop up at once.
void ZProgressDialog::beginRunIfFinished()
{
    if (!m_finished)
        return;
    m_runStart = elapsed();
    m_autoShown = false;
    m_finished = false;
}

bool ZProgressDialog::otherModalAsks() const
{
    // A modal box of this dialog's own window chain is where the work was
    // asked for: the dialog belongs over it.
    const QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == this || !modal->isVisible())
        return false;
    for (const QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (up == modal)
            return false;
    }
    return true;
}

void ZProgressDialog::showIfDue()
{
    // m_autoShown allows one automatic show per run, so a dialog hidden midway is not brought back
    // by the next update. A modal box that holds the show back leaves the flag unset, which lets a
    // later update try again.
    if (!isVisible() && !m_autoShown && elapsed() - m_runStart >= m_minimumDuration && !otherModalAsks()) {
        m_autoShown = true;
        show();
    }
}

void ZProgressDialog::autoShow()
{
    if (m_cancelled)
        return;
    // Without the test for at least 1, a busy bar at 0 of 0 would count as finished. A full bar
    // only marks the run here; hiding is left to setValue().
    if (m_bar->maximum() >= 1 && m_bar->value() >= m_bar->maximum()) {
        m_finished = true;
        return;
    }
    beginRunIfFinished();
    showIfDue();
}

void ZProgressDialog::setLabelText(const QString& text)
{
    m_label->setText(text);
    autoShow();
}

QString ZProgressDialog::labelText() const
{
    return m_label->text();
}

void ZProgressDialog::setRange(int minimum, int maximum)
{
    // Touches the bar alone: whether the run is finished is judged again at the next update.
    m_bar->setRange(minimum, maximum);
}

void ZProgressDialog::setMaximum(int maximum)
{
    m_bar->setMaximum(maximum);
}

int ZProgressDialog::minimum() const
{
    return m_bar->minimum();
}

int ZProgressDialog::maximum() const
{
    return m_bar->maximum();
}

int ZProgressDialog::value() const
{
    return m_bar->value();
}

void ZProgressDialog::setValue(int value)
{
    if (m_cancelled)
        return;
    m_bar->setValue(value);
    bool hideAfterwards = false;
    // Compares the argument, not the bar's value, because QProgressBar ignores a value outside its
    // range: 12 of 10 still ends the run.
    if (m_bar->maximum() >= 1 && value >= m_bar->maximum()) {
        m_finished = true;
        // Noted now but acted on after the events below, so that the full bar can be painted
        // before the dialog goes.
        hideAfterwards = isVisible();
    } else {
        beginRunIfFinished();
        showIfDue();
    }
    // Callers usually keep the GUI thread busy between updates. Once shown,
    // the dialog paints here; before it shows, the window behind it paints
    // and answers the window manager here too, a few times a second, so
    // that the minimum duration is no time the program looks hung. Input
    // waits either way: it would act on what the work is changing.
    if (!m_updatesRunEvents) {
        // The loop runs everything between the slices of the work.
    } else if (isVisible()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    } else if (!m_finished && (m_lastTurn < 0 || now() - m_lastTurn >= HiddenTurnMs)) {
        // Stamped before the events run, so that a setValue() called from one of them does not
        // start another round straight away. After a turn at 1000 ms, a hidden update at 1030
        // skips and one at 1050 runs events again.
        m_lastTurn = now();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, HiddenTurnMs);
    }
    if (hideAfterwards)
        hide();
}

void ZProgressDialog::setMinimumDuration(int ms)
{
    m_minimumDuration = ms;
    // The clock restarts at zero, so the run's start must go back to zero with it.
    m_timerStart = now();
    m_runStart = 0;
    m_autoShown = false;
    m_finished = false;
    // Zero means at once: this show waits for no update and does not ask otherModalAsks().
    if (ms == 0 && !isVisible())
        show();
}

void ZProgressDialog::setCancelButton(QPushButton* button)
{
    // Setting the same button again must stop here, or the code below would delete the button it
    // is about to install.
    if (button == m_cancelButton)
        return;
    if (m_cancelButton) {
        m_cancelButton->hide();
        // Deleted later because this may be called from the button's own click, while it is still
        // handling the event.
        m_cancelButton->deleteLater();
        m_cancelButton = nullptr;
    }
    if (!button)
        return;
    m_cancelButton = button;
    connect(button, &QPushButton::clicked, this, &ZProgressDialog::cancel);
    // The layout makes the dialog the button's parent, which is how ownership passes. It goes at
    // the foot of the column, not into the right-aligned row of build().
    layout()->addWidget(button);
}

void ZProgressDialog::setCancelButtonText(const QString& text)
{
    if (m_cancelButton)
        m_cancelButton->setText(text);
}

void ZProgressDialog::cancel()
{
    // Set before the signal, so that slots see wasCanceled() as true and updates they make are
    // ignored.
    m_cancelled = true;
    hide();
    emit canceled();
}

void ZProgressDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ZTheme::applyToWindow(this);
}
