/*
 * Offers a grid of colour swatches and two buttons that hold the current text and background
 * colours. Clicking a button makes it the active target and announces its colour; a swatch click
 * then recolours the active button and emits the matching change signal. The colour list and the
 * swatch list run in parallel by index, which is how editing and resetting a swatch find the entry
 * to change. The two display setters only repaint, and editing or resetting a swatch changes the
 * grid without emitting a colour change.
 */
#include "ZRibbonColorPalette.h"

#include "ZPrompt.h"
#include "ZTheme.h"

#include <QAction>
#include <QGridLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The look the swatches and the colour buttons share: drawn entirely by
// paintEvent, never taking keyboard focus.
void applyFlatLook(QPushButton* button, const QSize& size)
{
    button->setFixedSize(size);
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    // A click leaves the keyboard focus where it was, for example in a text field.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAttribute(Qt::WA_Hover);
    button->setAutoFillBackground(false);
    button->setStyleSheet(QStringLiteral("QPushButton { border:none; background:transparent; padding:0; }"));
}

const QColor checkerDark(0xc8, 0xc8, 0xc8);

} // namespace

ColorSwatch::ColorSwatch(QColor colour, int size, QWidget* parent)
    : QPushButton(parent)
    , m_color(colour)
    , m_size(size)
{
    applyFlatLook(this, QSize(size, size));
}

void ColorSwatch::setColor(const QColor& colour)
{
    m_color = colour;
    update();
}

void ColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int s = m_size;
    // Translucent colours get a checkerboard of 4-pixel cells behind them: the cell at (0, 0) is
    // white, (4, 0) grey and (4, 4) white again.
    if (m_color.alpha() < 255) {
        for (int y = 0; y < s; y += 4) {
            for (int x = 0; x < s; x += 4)
                p.fillRect(x, y, 4, 4, ((x / 4 + y / 4) % 2 == 0) ? QColor(Qt::white) : checkerDark);
        }
    }
    QPen pen(ZTheme::isDark() ? QColor(0x50, 0x50, 0x50) : QColor(0xb4, 0xb4, 0xb4));
    pen.setWidthF(1.5);
    p.setPen(pen);
    p.setBrush(m_color);
    // The inset of 2 leaves room for the 1.5-pixel outline: a swatch of size 26 gets a circle 22
    // pixels wide.
    p.drawEllipse(QRect(2, 2, s - 4, s - 4));
}

void ColorSwatch::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // The colour goes out on press, not on release, so the first press of a double-click has
        // already applied it before the edit request follows.
        emit clickedColor(m_color);
        QPushButton::mousePressEvent(event);
        return;
    }
    if (event->button() == Qt::RightButton) {
        QMenu menu(this);
        QAction* reset = menu.addAction(tr("Reset to Default"));
        // exec() blocks until the menu closes and returns null when it is dismissed, so nothing is
        // reset then.
        if (menu.exec(event->globalPosition().toPoint()) == reset)
            emit resetRequested();
        return;
    }
    QPushButton::mousePressEvent(event);
}

void ColorSwatch::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // The base handler would call mousePressEvent() and emit clickedColor a second time, so a
        // left double-click ends here.
        emit doubleClickRequested();
        return;
    }
    QPushButton::mouseDoubleClickEvent(event);
}

FontColorButton::FontColorButton(const QString& caption, QColor colour, QWidget* parent)
    : QPushButton(parent)
    , m_caption(caption)
    , m_color(colour)
{
    applyFlatLook(this, QSize(32, 32));
}

void FontColorButton::setColor(const QColor& colour)
{
    m_color = colour;
    update();
}

void FontColorButton::setActive(bool active)
{
    m_active = active;
    update();
}

void FontColorButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = ZTheme::isDark();
    const int w = width();
    const int h = height();
    if (m_active)
        p.fillRect(rect(), dark ? QColor(0x2a, 0x3a, 0x4a) : QColor(0xd6, 0xe4, 0xf0));

    QFont captionFont = font();
    captionFont.setPointSize(13);
    captionFont.setWeight(QFont::Bold);
    p.setFont(captionFont);
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(QRect(0, 0, w, 22), Qt::AlignCenter, m_caption);

    const QRect bar(4, 24, w - 8, 5);
    // On a 32-pixel button the bar spans x 4 to 27, which gives eight stripes of 3 pixels; qMin
    // cuts the last stripe when the width is no multiple of 3.
    if (m_color.alpha() < 255) {
        // A see-through colour shows as stripes only: the bar stays readable.
        for (int x = bar.left(), i = 0; x <= bar.right(); x += 3, ++i)
            p.fillRect(QRect(x, bar.top(), qMin(3, bar.right() - x + 1), bar.height()),
                i % 2 == 0 ? QColor(Qt::white) : checkerDark);
    } else {
        p.fillRect(bar, m_color);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(dark ? QColor(0x50, 0x50, 0x50) : QColor(0xa0, 0xa0, 0xa0), 1));
    p.drawRect(bar);
    if (m_active) {
        p.setPen(QPen(QColor(0x1a, 0x73, 0xe8), 2));
        // Inset by one pixel so that the 2-pixel frame is not cut off at the widget's edge.
        p.drawRect(QRect(1, 1, w - 2, h - 2));
    }
}

void FontColorButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit clickedActive(m_color);
    QPushButton::mousePressEvent(event);
}

ZRibbonColorPalette::ZRibbonColorPalette(QWidget* parent)
    : QWidget(parent)
{
    // Both lists and the grid layout must exist before rebuildGrid() runs, since it pads from the
    // defaults and adds to the layout.
    defaultColors = defaultPalette();
    customColors = defaultColors;
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    fgButton = new FontColorButton(QStringLiteral("A"), Qt::black, this);
    fgButton->setToolTip(tr("Text Color"));
    fgButton->setActive(true);
    // Alpha 0 stands for no background, so the bar starts out striped.
    bgButton = new FontColorButton(QStringLiteral("ab"), QColor(0, 0, 0, 0), this);
    bgButton->setToolTip(tr("Background Color"));
    grid = new QGridLayout(this);
    grid->setSpacing(3);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSizeConstraint(QLayout::SetMinimumSize);
    rebuildGrid();
    connect(fgButton, &FontColorButton::clickedActive, this, &ZRibbonColorPalette::onFgClicked);
    connect(bgButton, &FontColorButton::clickedActive, this, &ZRibbonColorPalette::onBgClicked);
}

QList<QColor> ZRibbonColorPalette::defaultPalette()
{
    // QColor built from a plain RGB number ignores the alpha byte, so these entries are all
    // opaque.
    return {QColor(Qt::black), QColor(0x333333), QColor(0x666666), QColor(0x999999), QColor(0xcccccc),
        QColor(Qt::white), QColor(0x1a73e8), QColor(0xe84335), QColor(0x34a853), QColor(0xfbbc04), QColor(0xff6700),
        QColor(0x9c27b0), QColor(0x009688), QColor(0x795548), QColor(0x607d8b), QColor(0xf50057), QColor(0x42a5f5),
        QColor(0xce93d8)};
}

void ZRibbonColorPalette::setCustomColors(const QList<QColor>& colours)
{
    // Any length is accepted: rebuildGrid() pads or trims the list to the number of cells.
    customColors = colours;
    rebuildGrid();
}

QColor ZRibbonColorPalette::foregroundColor() const
{
    return fgButton->color();
}

QColor ZRibbonColorPalette::backgroundColor() const
{
    return bgButton->color();
}

void ZRibbonColorPalette::setForegroundColorDisplay(const QColor& colour)
{
    // Emits nothing, so a caller can show a colour here without triggering a change in return.
    fgButton->setColor(colour);
}

void ZRibbonColorPalette::setBackgroundColorDisplay(const QColor& colour)
{
    bgButton->setColor(colour);
}

void ZRibbonColorPalette::applyColor(QColor colour)
{
    // Takes the same path as a swatch click, so the colour goes to whichever button is active.
    onSwatchClicked(colour);
}

void ZRibbonColorPalette::emitForActive()
{
    // Sends the active button's present colour again without altering it.
    if (m_backgroundActive)
        emit backgroundColorChange(bgButton->color());
    else
        emit foregroundColorChange(fgButton->color());
}

void ZRibbonColorPalette::rebuildGrid()
{
    for (ColorSwatch* swatch : std::as_const(swatches)) {
        grid->removeWidget(swatch);
        swatch->hide();
        // Deletion waits for the event loop, because a swatch may still be inside one of its own
        // handlers; hiding it first keeps it from showing until then.
        swatch->deleteLater();
    }
    swatches.clear();
    const int count = Columns * Rows;
    // A list of three colours keeps them and takes the defaults from index 3 on, then white once
    // the defaults run out.
    while (customColors.size() < count) {
        const int i = int(customColors.size());
        customColors.append(i < defaultColors.size() ? defaultColors.at(i) : QColor(Qt::white));
    }
    while (customColors.size() > count)
        customColors.removeLast();
    for (int i = 0; i < count; ++i) {
        auto* swatch = new ColorSwatch(customColors.at(i), 26, this);
        swatch->setToolTip(tr("Click to apply, double-click to change, right-click to reset"));
        connect(swatch, &ColorSwatch::clickedColor, this, &ZRibbonColorPalette::onSwatchClicked);
        // The lambda passes the swatch itself, and its index is looked up only when the signal
        // arrives.
        connect(swatch, &ColorSwatch::doubleClickRequested, this, [this, swatch] { editSwatch(swatch); });
        connect(swatch, &ColorSwatch::resetRequested, this, [this, swatch] { resetSwatch(swatch); });
        // Cells fill row by row, and the append below keeps each swatch at the index of its
        // colour.
        grid->addWidget(swatch, i / Columns, i % Columns);
        swatches.append(swatch);
    }
}

void ZRibbonColorPalette::onSwatchClicked(QColor colour)
{
    if (m_backgroundActive) {
        bgButton->setColor(colour);
        emit backgroundColorChange(colour);
    } else {
        fgButton->setColor(colour);
        emit foregroundColorChange(colour);
    }
}

void ZRibbonColorPalette::onFgClicked(QColor)
{
    m_backgroundActive = false;
    fgButton->setActive(true);
    bgButton->setActive(false);
    // Choosing the target also emits its colour, so one click on the button applies that colour
    // again.
    emit foregroundColorChange(fgButton->color());
}

void ZRibbonColorPalette::onBgClicked(QColor)
{
    m_backgroundActive = true;
    bgButton->setActive(true);
    fgButton->setActive(false);
    emit backgroundColorChange(bgButton->color());
}

void ZRibbonColorPalette::editSwatch(ColorSwatch* swatch)
{
    const int i = int(swatches.indexOf(swatch));
    // A swatch already dropped by a rebuild has index -1 and is ignored.
    if (i < 0 || i >= customColors.size())
        return;
    // The dialog starts from the present colour including its alpha; without a choice the swatch
    // stays as it is.
    const auto chosen = ZPrompt::colorArgb(this, tr("Change Color"), customColors.at(i).rgba(), true);
    if (!chosen)
        return;
    // fromRgba() keeps the chosen alpha, which the plain QRgb constructor would drop.
    const QColor colour = QColor::fromRgba(*chosen);
    customColors[i] = colour;
    swatch->setColor(colour);
}

void ZRibbonColorPalette::resetSwatch(ColorSwatch* swatch)
{
    const int i = int(swatches.indexOf(swatch));
    // An index beyond the default list has no colour to return to, so such a swatch keeps its own.
    if (i < 0 || i >= customColors.size() || i >= defaultColors.size())
        return;
    customColors[i] = defaultColors.at(i);
    swatch->setColor(defaultColors.at(i));
}
