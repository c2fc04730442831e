/*
 * Draws the player's control bar, keeps its widgets fitted to the width at hand and builds its
 * settings menu. User actions leave as signals, and the host reports the resulting state back
 * through the setters, which update the display without echoing a request. Each resize, change of
 * live mode or first arrival of tracks runs updateVisibility(), which starts from the full row and
 * hides widgets until it fits. A volume slider hidden that way can pop out while the pointer is on
 * the mute button. The menu is built anew at each opening from the stored labels, active indices
 * and speed.
 */
#include "ZPlayerControls.h"

#include "ZIconUtils.h"
#include "ZSeekBar.h"
#include "ZViewerCommons.h"
#include "ZViewerControls.h"

#include <QActionGroup>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr int ButtonSize = 42;
constexpr int IconSize = 26;
// Grace time for the pointer to travel from the mute button to the popped slider before it folds
// away.
constexpr int UnpopMs = 400;
// Extra width in pixels asked for beyond the layout's minimum, so the seek bar keeps some length
// to aim at.
constexpr int RowAllowance = 100;
// Volume change per wheel event, in percent points.
constexpr int WheelStep = 10;
// Behind the bar, so white text and icons read on any picture: black at
// this alpha over pure white leaves a grey white text beats by about 7:1.
constexpr int BackdropAlpha = 166;

const QString& accent()
{
    static const QString colour = QStringLiteral("#20A4F3");
    return colour;
}

struct SpeedEntry
{
    const char* label;
    double rate;
};

// The rates are multiples of a quarter and exact as doubles, so comparing them with == is
// reliable.
constexpr SpeedEntry Speeds[] = {{"0.25\u00d7", 0.25}, {"0.5\u00d7", 0.5}, {"0.75\u00d7", 0.75}, {"1\u00d7", 1.0},
    {"1.25\u00d7", 1.25}, {"1.5\u00d7", 1.5}, {"1.75\u00d7", 1.75}, {"2\u00d7", 2.0}};

QString speedLabel(double rate)
{
    for (const SpeedEntry& entry : Speeds) {
        if (entry.rate == rate)
            return QString::fromUtf8(entry.label);
    }
    // A rate outside the table is labelled as normal speed.
    return QStringLiteral("1\u00d7");
}

QString menuStyleSheet()
{
    return QStringLiteral("QMenu { background: %1; color: white; border: 1px solid %2;  padding: 4px; }"
                          "QMenu::item { padding: 6px 24px 6px 12px; }"
                          "QMenu::item:selected { background: %2; }"
                          "QMenu::item:disabled { color: rgba(255,255,255,0.45); }"
                          "QMenu::indicator { width: 10px; height: 10px; margin-left: 4px; }"
                          "QMenu::indicator:checked { background: %2; border-radius: 5px; }"
                          "QMenu::right-arrow { width: 8px; height: 8px; }"
                          "QMenu::separator { height: 1px; background: rgba(255,255,255,0.15);  margin: 4px 8px; }")
        .arg(QStringLiteral("#0A2239"), accent());
}

} // namespace

ZPlayerControls::ZPlayerControls(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(false);
    // Leaves the background to paintEvent(), which lays a half-transparent black over what is
    // behind the bar.
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("ZPlayerControls { background: transparent; }"));
    setFocusPolicy(Qt::NoFocus);

    m_playButton = makeButton(QStringLiteral("play"), tr("Play / Pause (Space)"));
    m_muteButton = makeButton(QStringLiteral("volume_up"), tr("Mute (M)"));
    m_fullscreenButton = makeButton(QStringLiteral("fullscreen"), tr("Fullscreen (F)"));
    m_closeButton = makeButton(QStringLiteral("close"), tr("Close"));
    m_settingsButton = makeButton(QStringLiteral("settings"), tr("Settings"));
    // Replaces the flat style that makeButton() has just set.
    m_closeButton->setStyleSheet(viewerCloseButtonStyleSheet());

    const QString timeStyle
        = QStringLiteral("color: white; font: 11px 'Segoe UI', sans-serif; background: transparent;");
    m_timeLabel = new QLabel(QStringLiteral("0:00"), this);
    m_timeLabel->setStyleSheet(timeStyle);
    m_timeLabel->setAlignment(Qt::AlignCenter);
    m_timeLabel->setMinimumWidth(46);
    m_remainingLabel = new QLabel(QStringLiteral("-0:00 / 0:00"), this);
    m_remainingLabel->setStyleSheet(timeStyle);
    m_remainingLabel->setAlignment(Qt::AlignCenter);
    m_remainingLabel->setMinimumWidth(100);
    m_liveLabel = new QLabel(QStringLiteral("\u25cf LIVE"), this);
    m_liveLabel->setStyleSheet(QStringLiteral(
        "color: #ff3b30; font: bold 11px 'Segoe UI', sans-serif; background: transparent; letter-spacing: 1px;"));
    m_liveLabel->setAlignment(Qt::AlignCenter);
    m_liveLabel->hide();

    m_seekBar = new ZSeekBar(this);
    m_seekBar->setFocusPolicy(Qt::NoFocus);
    m_volumeSlider = new QSlider(Qt::Horizontal, this);
    m_volumeSlider->setRange(0, 100);
    m_volumeSlider->setValue(100);
    m_volumeSlider->setFocusPolicy(Qt::NoFocus);
    m_volumeSlider->setFixedSize(80, ButtonSize);
    m_volumeSlider->setStyleSheet(
        QStringLiteral("QSlider { background: transparent; }"
                       "QSlider::groove:horizontal { background: rgba(255,255,255,0.25);  height: 4px; border-radius: "
                       "2px; margin: 0 2px; }"
                       "QSlider::sub-page:horizontal { background: %1; height: 4px;  border-radius: 2px; margin: 0 "
                       "2px; }"
                       "QSlider::handle:horizontal { background: white; width: 12px; height: 12px;  margin: -4px 0; "
                       "border-radius: 6px; }")
            .arg(accent()));
    // eventFilter() needs the slider's wheel, press and hover events and the mute button's hover
    // events.
    m_volumeSlider->installEventFilter(this);
    m_muteButton->installEventFilter(this);

    m_layout = new QHBoxLayout(this);
    // Keeps the layout from forcing its own minimum size on the bar. A narrow bar is handled by
    // updateVisibility(), which hides widgets instead.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
    m_layout->setContentsMargins(12, 8, 12, 8);
    m_layout->setSpacing(4);
    m_layout->addWidget(m_playButton);
    addGap(8);
    m_layout->addWidget(m_timeLabel);
    // The seek bar and the live label both stretch, but live mode shows one and hides the other,
    // so the visible one gets the spare width.
    m_layout->addWidget(m_seekBar, 1);
    m_layout->addWidget(m_liveLabel, 1);
    m_layout->addWidget(m_remainingLabel);
    addGap(8);
    m_layout->addWidget(m_muteButton);
    m_layout->addWidget(m_volumeSlider);
    addGap(8);
    m_layout->addWidget(m_settingsButton);
    addGap(4);
    m_layout->addWidget(m_fullscreenButton);
    m_layout->addWidget(m_closeButton);

    m_unpopTimer = new QTimer(this);
    m_unpopTimer->setSingleShot(true);
    m_unpopTimer->setInterval(UnpopMs);
    connect(m_unpopTimer, &QTimer::timeout, this, [this] { setVolumePopped(false); });

    // The buttons change nothing here themselves. The icons follow when the host calls
    // setPlaying(), setMuted() or setFullscreen().
    connect(m_playButton, &QPushButton::clicked, this, &ZPlayerControls::playPauseRequested);
    connect(m_muteButton, &QPushButton::clicked, this, &ZPlayerControls::muteToggled);
    connect(m_fullscreenButton, &QPushButton::clicked, this, &ZPlayerControls::fullscreenToggled);
    connect(m_closeButton, &QPushButton::clicked, this, &ZPlayerControls::closeRequested);
    connect(m_settingsButton, &QPushButton::clicked, this, &ZPlayerControls::showSettingsMenu);
    connect(m_volumeSlider, &QSlider::valueChanged, this, &ZPlayerControls::onVolumeSliderMoved);
    connect(m_seekBar, &ZSeekBar::seekRequested, this, &ZPlayerControls::seekRequested);
    connect(m_seekBar, &ZSeekBar::hoverEnded, this, &ZPlayerControls::seekHoverEnded);
    // The seek bar reports x in its own coordinates; listeners get a point in the bar's.
    connect(m_seekBar, &ZSeekBar::hovered, this,
        [this](int x, qint64 ms) { emit seekHovered(m_seekBar->mapTo(this, QPoint(x, 0)), ms); });
}

QPushButton* ZPlayerControls::makeButton(const QString& icon, const QString& tip)
{
    auto* button = new QPushButton(this);
    button->setFlat(true);
    button->setFixedSize(ButtonSize, ButtonSize);
    button->setIcon(ZIconUtils::loadSvgIcon(icon, Qt::white));
    button->setIconSize(QSize(IconSize, IconSize));
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(flatButtonStyleSheet());
    // Without focus a clicked button does not swallow the next Space key, which a focused push
    // button would take as a click.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Adds a gap that can shrink to 0 and come back. The item is changed in place when it shrinks, so
// its full width is kept in a second list at the same index. The layout must exist before the
// first call.
void ZPlayerControls::addGap(int width)
{
    auto* gap = new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_layout->addSpacerItem(gap);
    m_gaps.append(gap);
    m_gapWidths.append(width);
}

// Whole seconds, rounded down, with hours appearing from one hour on: 65000 gives "1:05" and
// 3725000 gives "1:02:05".
QString ZPlayerControls::formatTime(qint64 ms)
{
    const qint64 s = ms / 1000;
    if (ms < 3'600'000)
        return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

void ZPlayerControls::setPlaying(bool playing)
{
    m_playButton->setIcon(
        ZIconUtils::loadSvgIcon(playing ? QStringLiteral("pause") : QStringLiteral("play"), Qt::white));
}

void ZPlayerControls::setDuration(qint64 ms)
{
    m_duration = ms;
    m_seekBar->setDuration(ms);
    // Shows the full length as remaining until the next setPosition() works out the rest.
    m_remainingLabel->setText(QLatin1Char('-') + formatTime(ms) + QStringLiteral(" / ") + formatTime(ms));
}

void ZPlayerControls::setPosition(qint64 ms)
{
    m_seekBar->setPosition(ms);
    m_timeLabel->setText(formatTime(ms));
    // Uses the duration from setDuration(). A position beyond it, or a duration still at 0, shows
    // "-0:00" rather than a negative time.
    m_remainingLabel->setText(QLatin1Char('-') + formatTime(std::max<qint64>(0, m_duration - ms))
        + QStringLiteral(" / ") + formatTime(m_duration));
}

void ZPlayerControls::setVolume(float v)
{
    // Without the blocker, showing the host's volume would emit valueChanged and send it straight
    // back as a new request.
    const QSignalBlocker blocker(m_volumeSlider);
    // Rounded because a float product can fall just below a whole number, and cutting it off would
    // lose a step.
    m_volumeSlider->setValue(int(std::lround(v * 100)));
}

void ZPlayerControls::setMuted(bool muted)
{
    m_muteButton->setIcon(
        ZIconUtils::loadSvgIcon(muted ? QStringLiteral("volume_off") : QStringLiteral("volume_up"), Qt::white));
}

void ZPlayerControls::setFullscreen(bool fs)
{
    m_fullscreenButton->setIcon(
        ZIconUtils::loadSvgIcon(fs ? QStringLiteral("fullscreen_exit") : QStringLiteral("fullscreen"), Qt::white));
}

void ZPlayerControls::setLiveMode(bool live)
{
    m_liveMode = live;
    updateVisibility();
}

void ZPlayerControls::onVolumeSliderMoved(int value)
{
    emit volumeChangeRequested(float(value) / 100.0f);
}

// Shared by the wheel, clicks on the slider and adjustVolume(). The slider's own signal is blocked
// so that one request goes out instead of two. It goes out even when the value stays the same: 105
// is cut to 100 and emits 1.0 again.
void ZPlayerControls::setSliderValueAndEmit(int value)
{
    value = std::clamp(value, 0, 100);
    {
        const QSignalBlocker blocker(m_volumeSlider);
        m_volumeSlider->setValue(value);
    }
    emit volumeChangeRequested(float(value) / 100.0f);
}

void ZPlayerControls::adjustVolume(int delta)
{
    // The slider's value is the starting point, so steps add up correctly only while setVolume()
    // keeps it current.
    setSliderValueAndEmit(m_volumeSlider->value() + delta);
}

void ZPlayerControls::setTracks(const QList<QString>& audioLabels, int activeAudio,
    const QList<QString>& subtitleLabels, int activeSubtitle, bool hasVideo)
{
    // Read before the labels are replaced. The row depends on whether there are tracks, not on how
    // many, so other updates need no new layout.
    const bool hadTracks = hasAnyTrack();
    m_audioLabels = audioLabels;
    m_subtitleLabels = subtitleLabels;
    m_activeAudio = activeAudio;
    m_activeSubtitle = activeSubtitle;
    m_hasVideo = hasVideo;
    if (hadTracks != hasAnyTrack())
        updateVisibility();
}

void ZPlayerControls::setReduceLoudSounds(bool on)
{
    // Kept for the next settings menu; no signal goes out, unlike a toggle in the menu itself.
    m_reduceLoudSounds = on;
}

void ZPlayerControls::setClipRange(qint64 startMs, qint64 endMs)
{
    m_seekBar->setClipRange(startMs, endMs);
}

bool ZPlayerControls::hasAnyTrack() const
{
    return !m_audioLabels.isEmpty() || !m_subtitleLabels.isEmpty();
}

void ZPlayerControls::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, BackdropAlpha));
}

void ZPlayerControls::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateVisibility();
}

void ZPlayerControls::wheelEvent(QWheelEvent* event)
{
    adjustVolume(event->angleDelta().y() > 0 ? WheelStep : -WheelStep);
    // Accepted so the same turn of the wheel does not go on to the parent widget.
    event->accept();
}

bool ZPlayerControls::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_volumeSlider) {
        switch (event->type()) {
        case QEvent::Wheel:
            adjustVolume(static_cast<QWheelEvent*>(event)->angleDelta().y() > 0 ? WheelStep : -WheelStep);
            // Stops the slider from adding its own wheel step on top.
            return true;
        case QEvent::MouseButtonPress: {
            auto* press = static_cast<QMouseEvent*>(event);
            // Jumps to the clicked spot instead of moving by a page: x = 20 on the 80 pixel slider
            // gives 25. The press then goes on to the slider, so a drag can start from there.
            if (press->button() == Qt::LeftButton)
                setSliderValueAndEmit(QStyle::sliderValueFromPosition(
                    0, 100, qRound(press->position().x()), m_volumeSlider->width(), false));
            break;
        }
        case QEvent::Enter:
            // The pointer has reached the slider in time, so it stays out.
            m_unpopTimer->stop();
            break;
        case QEvent::Leave:
            if (m_volumePopped)
                m_unpopTimer->start();
            break;
        default:
            break;
        }
    } else if (watched == m_muteButton) {
        if (event->type() == QEvent::Enter) {
            // Pops out just when the slider was dropped for lack of room; a slider already in the
            // row stays where it is.
            if (m_volumeSlider->isHidden())
                setVolumePopped(true);
            // Coming back to the button during the grace time cancels the pending fold.
            m_unpopTimer->stop();
        } else if (event->type() == QEvent::Leave && m_volumePopped) {
            m_unpopTimer->start();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ZPlayerControls::moveSlider(bool beforeMute)
{
    // Removed before the mute button is looked up. A slider sitting in front of that button would
    // otherwise shift the index found for it.
    m_layout->removeWidget(m_volumeSlider);
    const int mute = m_layout->indexOf(m_muteButton);
    m_layout->insertWidget(beforeMute ? mute : mute + 1, m_volumeSlider);
}

void ZPlayerControls::setVolumePopped(bool on)
{
    if (on == m_volumePopped)
        return;
    m_volumePopped = on;
    // The slider sits left of the mute button while popped and right of it otherwise. It is moved
    // before the row is measured again.
    moveSlider(on);
    updateVisibility();
}

// Tells whether the widgets now shown fit the bar's width. With the allowance, a layout minimum of
// 420 needs 520 pixels, unless the seek bar is hidden or live mode is on.
bool ZPlayerControls::fits(bool allowance)
{
    // Drops cached sizes, since the callers hide widgets and shrink gaps just before asking.
    m_layout->invalidate();
    int needed = m_layout->minimumSize().width();
    if (allowance && !m_seekBar->isHidden() && !m_liveMode)
        needed += RowAllowance;
    return needed <= width();
}

void ZPlayerControls::updateVisibility()
{
    // Showing, hiding and new margins can resize the bar and lead back here through resizeEvent();
    // the flag cuts that loop.
    if (m_relayout)
        return;
    m_relayout = true;
    if (m_volumePopped) {
        fitPopped();
        m_relayout = false;
        return;
    }
    // Each pass starts from the full row, so widgets hidden in a narrow bar return when it widens.
    m_layout->setContentsMargins(12, 8, 12, 8);
    for (int i = 0; i < m_gaps.size(); ++i)
        m_gaps[i]->changeSize(m_gapWidths[i], 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_seekBar->setVisible(!m_liveMode);
    m_timeLabel->setVisible(!m_liveMode);
    m_remainingLabel->setVisible(!m_liveMode);
    m_liveLabel->setVisible(m_liveMode);
    m_settingsButton->setVisible(!m_liveMode || hasAnyTrack());
    m_volumeSlider->setVisible(true);
    m_muteButton->setVisible(true);
    m_fullscreenButton->setVisible(true);

    // Gives up room in stages: first the gaps, then widgets in order of need, then the seek bar's
    // allowance, and last the side margins. Each stage stops as soon as the row fits.
    if (!fits(true)) {
        for (QSpacerItem* gap : std::as_const(m_gaps))
            gap->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        // With tracks to choose from, the settings button is the way to them and goes last in this
        // round; without tracks it goes first.
        const QList<QWidget*> order = hasAnyTrack()
            ? QList<QWidget*>{m_remainingLabel, m_volumeSlider, m_timeLabel, m_fullscreenButton, m_settingsButton}
            : QList<QWidget*>{m_settingsButton, m_remainingLabel, m_volumeSlider, m_timeLabel, m_fullscreenButton};
        for (QWidget* widget : order) {
            if (fits(true))
                break;
            widget->hide();
        }
        // These are worth keeping even when cramped, so the check now leaves the allowance out.
        // The play and close buttons are in neither list and stay visible.
        for (QWidget* widget : {static_cast<QWidget*>(m_muteButton), static_cast<QWidget*>(m_seekBar),
                 static_cast<QWidget*>(m_liveLabel)}) {
            if (fits(false))
                break;
            widget->hide();
        }
        // Narrower side margins win back the last 16 pixels.
        if (!fits(false))
            m_layout->setContentsMargins(4, 8, 4, 8);
    }
    m_relayout = false;
}

// Makes room for the popped slider by dropping the times and then the seek bar or live label,
// while the slider and mute button stay. Gaps, margins and the other buttons are left as the last
// full pass set them. Folding the slider runs that pass again and restores the rest.
void ZPlayerControls::fitPopped()
{
    m_volumeSlider->setVisible(true);
    m_muteButton->setVisible(true);
    m_seekBar->setVisible(!m_liveMode);
    m_timeLabel->setVisible(!m_liveMode);
    m_remainingLabel->setVisible(!m_liveMode);
    m_liveLabel->setVisible(m_liveMode);
    for (QWidget* widget : {static_cast<QWidget*>(m_remainingLabel), static_cast<QWidget*>(m_timeLabel),
             static_cast<QWidget*>(m_seekBar), static_cast<QWidget*>(m_liveLabel)}) {
        if (fits(false))
            break;
        widget->hide();
    }
}

// Gives the screen position of a point in `w`, or in the bar when `w` is null. Inside a graphics
// scene, mapToGlobal() would miss the view's scrolling and scaling, so the way goes through the
// proxy, the scene and the view.
QPoint ZPlayerControls::screenPos(QWidget* w, const QPoint& p) const
{
    const QPoint inBar = w ? w->mapTo(this, p) : p;
    // The proxy belongs to the widget that was put into the scene, which may be the bar itself or
    // one of its ancestors.
    for (const QWidget* holder = this; holder; holder = holder->parentWidget()) {
        QGraphicsProxyWidget* proxy = holder->graphicsProxyWidget();
        if (!proxy)
            continue;
        // Without a view there is no place on screen to work out, so the plain mapping below has
        // to do.
        if (!proxy->scene() || proxy->scene()->views().isEmpty())
            break;
        QGraphicsView* view = proxy->scene()->views().constFirst();
        const QPointF inHolder = holder == this ? QPointF(inBar) : QPointF(mapTo(holder, inBar));
        const QPoint inView = view->mapFromScene(proxy->mapToScene(inHolder));
        // mapFromScene() answers in viewport coordinates, so the viewport rather than the view
        // maps them on.
        return view->viewport()->mapToGlobal(inView);
    }
    return mapToGlobal(inBar);
}

QMenu* ZPlayerControls::makeSettingsMenu()
{
    // Has no parent, so the caller owns it and must delete it.
    auto* menu = new QMenu;
    menu->setStyleSheet(menuStyleSheet());
    const auto addSpeeds = [this](QMenu* target) {
        // An action group is exclusive by default, which keeps one speed checked. It is a child of
        // its menu and goes with it.
        auto* group = new QActionGroup(target);
        for (const SpeedEntry& entry : Speeds) {
            QAction* action = target->addAction(QString::fromUtf8(entry.label));
            action->setCheckable(true);
            action->setChecked(entry.rate == m_speed);
            group->addAction(action);
            const double rate = entry.rate;
            connect(action, &QAction::triggered, this, [this, rate] {
                m_speed = rate;
                emit speedChanged(rate);
            });
        }
    };
    // With neither tracks nor video the speeds are the whole menu, so they are listed directly
    // instead of in a submenu.
    if (!hasAnyTrack() && !m_hasVideo) {
        addSpeeds(menu);
        return menu;
    }

    if (!m_subtitleLabels.isEmpty()) {
        // An active index beyond the list leaves the value blank instead of reading past the end.
        const QString current = m_activeSubtitle < 0     ? tr("Off")
            : m_activeSubtitle < m_subtitleLabels.size() ? m_subtitleLabels.at(m_activeSubtitle)
                                                         : QString();
        // QMenu sets the text after a tab in its right-hand column, so the current choice shows
        // beside the title.
        QMenu* sub = menu->addMenu(tr("Subtitles") + QLatin1Char('\t') + current);
        auto* group = new QActionGroup(sub);
        // Starts at -1 for the "Off" entry, which emits -1, the index
        // ZMediaTracks::selectSubtitle() takes as off.
        for (int i = -1; i < m_subtitleLabels.size(); ++i) {
            QAction* action = sub->addAction(i < 0 ? tr("Off") : m_subtitleLabels.at(i));
            action->setCheckable(true);
            action->setChecked(i == m_activeSubtitle || (i < 0 && m_activeSubtitle < 0));
            group->addAction(action);
            connect(action, &QAction::triggered, this, [this, i] { emit subtitleTrackSelected(i); });
        }
    } else if (m_hasVideo) {
        // A video without subtitles keeps a greyed line, so the menu says there are none.
        menu->addAction(tr("Subtitles") + QLatin1Char('\t') + tr("None"))->setEnabled(false);
    }

    if (!m_audioLabels.isEmpty()) {
        // Collects what the title shows: a track "English" with the reduction on reads "English ·
        // Reduced".
        QStringList parts;
        if (m_activeAudio >= 0 && m_activeAudio < m_audioLabels.size())
            parts.append(m_audioLabels.at(m_activeAudio));
        if (m_reduceLoudSounds)
            parts.append(tr("Reduced"));
        QMenu* audio = menu->addMenu(tr("Audio") + QLatin1Char('\t') + parts.join(QStringLiteral(" \u00b7 ")));
        QAction* reduce
            = audio->addAction(m_speed == 1.0 ? tr("Reduce loud sounds") : tr("Reduce loud sounds (at 1\u00d7 only)"));
        reduce->setCheckable(true);
        // Set before the signal is connected, so showing the current state does not count as a
        // toggle by the user.
        reduce->setChecked(m_reduceLoudSounds);
        connect(reduce, &QAction::toggled, this, [this](bool on) {
            m_reduceLoudSounds = on;
            emit reduceLoudSoundsToggled(on);
        });
        audio->addSeparator();
        // The reduction switch stays out of this group; inside it, picking a track would uncheck
        // it.
        auto* group = new QActionGroup(audio);
        for (int i = 0; i < m_audioLabels.size(); ++i) {
            QAction* action = audio->addAction(m_audioLabels.at(i));
            action->setCheckable(true);
            action->setChecked(i == m_activeAudio);
            group->addAction(action);
            connect(action, &QAction::triggered, this, [this, i] { emit audioTrackSelected(i); });
        }
    } else if (m_hasVideo) {
        menu->addAction(tr("Audio") + QLatin1Char('\t') + tr("None"))->setEnabled(false);
    }

    // A live stream gets no speed menu.
    if (!m_liveMode)
        addSpeeds(menu->addMenu(tr("Speed") + QLatin1Char('\t') + speedLabel(m_speed)));
    return menu;
}

void ZPlayerControls::showSettingsMenu()
{
    QMenu* menu = makeSettingsMenu();
    const QSize size = menu->sizeHint();
    // Places the menu above the button with their right edges in line: for a 42 pixel button and a
    // menu of 200 by 150, the offset is (-158, -150). exec() returns once the menu has closed,
    // which is why it can be deleted right after.
    menu->exec(screenPos(m_settingsButton, QPoint(m_settingsButton->width() - size.width(), -size.height())));
    delete menu;
}
