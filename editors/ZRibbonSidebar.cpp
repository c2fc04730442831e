/*
 * Builds the panel's widgets in the constructor and turns what the user does with them into
 * signals, leaving the decisions to the host. State comes back through the setters and
 * updateImageStatus, which change the spin boxes under the updating flag so that these writes are
 * not announced as user edits. Loading is the one longer path: a file dialog, a background read
 * that is waited for, then either a warning or changeImage. The width and height boxes are linked
 * only when the host supplies a ratio, because the panel does not know the picture's proportions.
 */
#include "ZRibbonSidebar.h"

#include "ZIconUtils.h"
#include "ZPictureReader.h"
#include "ZPrompt.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QPointer>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Keeps the icon name on the button as the "iconName" property, because a QIcon does not tell
// which name it was loaded from. The button has no parent until a layout adopts it.
QPushButton* iconTextButton(const QString& text, const QString& icon)
{
    auto* button = new QPushButton(ZIconUtils::loadSvgIcon(icon), text);
    button->setProperty("iconName", icon);
    return button;
}

// The range also limits what code writes: QSpinBox clamps setValue, so a picture 12000 pixels wide
// shows as 9999 and a computed 0 becomes 1.
QSpinBox* sizeBox(const QString& tip)
{
    auto* box = new QSpinBox;
    box->setRange(1, 9999);
    box->setValue(150);
    box->setToolTip(tip);
    return box;
}

} // namespace

ZRibbonSidebar::ZRibbonSidebar(QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(8);
    groupBox = new QGroupBox(tr("Decoration Image"));
    auto* groupLayout = new QVBoxLayout(groupBox);
    groupLayout->setSpacing(6);

    auto* fileRow = new QHBoxLayout;
    loadButton = iconTextButton(tr("Load Image..."), QStringLiteral("folder_open"));
    clearButton = iconTextButton(tr("Clear"), QStringLiteral("close"));
    fileRow->addWidget(loadButton);
    fileRow->addWidget(clearButton);
    groupLayout->addLayout(fileRow);

    // The size rows and both size buttons share one container, so setSizeControlsVisible hides
    // them with a single call and the layout closes the gap.
    sizeControls = new QWidget;
    auto* sizeLayout = new QVBoxLayout(sizeControls);
    sizeLayout->setContentsMargins(0, 0, 0, 0);
    sizeLayout->setSpacing(6);
    auto* whRow = new QHBoxLayout;
    widthSpinBox = sizeBox(tr("Display width — how wide the decoration appears."));
    heightSpinBox = sizeBox(tr("Display height — how tall the decoration appears."));
    whRow->addWidget(new QLabel(tr("W:")));
    whRow->addWidget(widthSpinBox);
    whRow->addWidget(new QLabel(tr("H:")));
    whRow->addWidget(heightSpinBox);
    sizeLayout->addLayout(whRow);
    auto* lockRow = new QHBoxLayout;
    lockRatio = new QCheckBox(tr("Lock Ratio"));
    lockRatio->setChecked(true);
    lockRow->addWidget(lockRatio);
    lockRow->addStretch();
    sizeLayout->addLayout(lockRow);
    resetButton = new QPushButton(tr("Reset to Original"));
    resetButton->setToolTip(tr("Reset to the original image dimensions."));
    applyButton = new QPushButton(tr("Set Display Size"));
    applyButton->setToolTip(tr("Apply the W/H values as the display size."));
    sizeLayout->addWidget(resetButton);
    sizeLayout->addWidget(applyButton);
    groupLayout->addWidget(sizeControls);

    keepInMemoryBox = new QCheckBox(tr("Keep full image in memory"));
    keepInMemoryBox->setToolTip(
        tr("Loads the full-resolution image at startup and holds it in memory for the entire session.\n"
           "Use for large images you zoom into frequently where any load delay is unacceptable.\n"
           "Leave off for most items — the image is still fully accessible when zoomed in,\n"
           "it just loads from disk on demand."));
    // Hidden until the host asks for it through setKeepInMemoryVisible. The check state can be
    // read and set while the box is hidden.
    keepInMemoryBox->hide();
    groupLayout->addWidget(keepInMemoryBox);

    outer->addWidget(groupBox);
    outer->addStretch();

    // Connected after the starting values are in place, so construction emits nothing.
    connect(loadButton, &QPushButton::clicked, this, &ZRibbonSidebar::onLoadClicked);
    connect(clearButton, &QPushButton::clicked, this, &ZRibbonSidebar::onClearClicked);
    connect(resetButton, &QPushButton::clicked, this, &ZRibbonSidebar::onResetClicked);
    connect(applyButton, &QPushButton::clicked, this, &ZRibbonSidebar::onApplyClicked);
    connect(widthSpinBox, &QSpinBox::valueChanged, this, &ZRibbonSidebar::onWidthChanged);
    connect(heightSpinBox, &QSpinBox::valueChanged, this, &ZRibbonSidebar::onHeightChanged);
    // Forwarded signal to signal without the updating guard, so a setKeepInMemory call that
    // changes the state is announced just like a click.
    connect(keepInMemoryBox, &QCheckBox::toggled, this, &ZRibbonSidebar::keepInMemoryChanged);
}

void ZRibbonSidebar::setGroupTitle(const QString& title)
{
    groupBox->setTitle(title);
}

void ZRibbonSidebar::setSizeControlsVisible(bool visible)
{
    sizeControls->setVisible(visible);
}

void ZRibbonSidebar::setKeepInMemoryVisible(bool visible)
{
    keepInMemoryBox->setVisible(visible);
}

bool ZRibbonSidebar::keepInMemory() const
{
    return keepInMemoryBox->isChecked();
}

void ZRibbonSidebar::setKeepInMemory(bool keep)
{
    keepInMemoryBox->setChecked(keep);
}

bool ZRibbonSidebar::aspectRatioMode() const
{
    return lockRatio->isChecked();
}

void ZRibbonSidebar::setAspectRatioMode(bool locked)
{
    lockRatio->setChecked(locked);
}

// With the lock on, a width of 300 and a ratio of 1.5 give a height of lround(300 / 1.5) = 200. A
// ratio of 0 or less means it is unknown and leaves the height alone, which also avoids dividing
// by zero.
void ZRibbonSidebar::setWidthSpinbox(int width, double ratio)
{
    // setValue emits valueChanged before it returns, so the flag has to span both writes;
    // otherwise the linked box would report its new value as a user edit.
    updating = true;
    widthSpinBox->setValue(width);
    if (ratio > 0 && lockRatio->isChecked())
        heightSpinBox->setValue(int(std::lround(width / ratio)));
    updating = false;
}

// The mirror of setWidthSpinbox, multiplying instead: a height of 200 at ratio 1.5 gives a width
// of 300.
void ZRibbonSidebar::setHeightSpinbox(int height, double ratio)
{
    updating = true;
    heightSpinBox->setValue(height);
    if (ratio > 0 && lockRatio->isChecked())
        widthSpinBox->setValue(int(std::lround(ratio * height)));
    updating = false;
}

// The load button stays enabled in either state, since it is the way out of having no image. The
// default QSize is invalid (-1 by -1), so a call without a size changes the enabled state and
// keeps the numbers. Both sizes are written as given, whatever the ratio lock says.
void ZRibbonSidebar::updateImageStatus(bool disable, QSize imageSize)
{
    for (QWidget* w :
        {static_cast<QWidget*>(widthSpinBox), static_cast<QWidget*>(heightSpinBox), static_cast<QWidget*>(lockRatio),
            static_cast<QWidget*>(applyButton), static_cast<QWidget*>(resetButton), static_cast<QWidget*>(clearButton)})
        w->setEnabled(!disable);
    if (!disable && imageSize.width() > 0 && imageSize.height() > 0) {
        updating = true;
        widthSpinBox->setValue(imageSize.width());
        heightSpinBox->setValue(imageSize.height());
        updating = false;
    }
}

void ZRibbonSidebar::onLoadClicked()
{
    const QString path = ZPrompt::openFileName(this, tr("Select Image"),
        QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
        tr("Image Files (*.png *.jpg *.jpeg *.bmp *.gif *.svg)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    // A large picture is decoded on the pool; the row it is for stays the
    // current one, since clicks and keys wait until it comes.
    const QPointer<ZRibbonSidebar> self(this);
    const ZPictureReader::Result picture
        = ZPictureReader::readWaiting([path] { return ZPictureReader::readFile(path); });
    // The panel can be destroyed during the wait, so no member may be touched before this check.
    // The reading lambda captures the path by value and does not use the panel.
    if (!self)
        return;
    if (picture.image.isNull()) {
        ZPrompt::warning(this, tr("Image Load Failed"),
            tr("Could not load the image:\n%1\n\nReason: %2\n\nThe file may be corrupt or truncated — for "
               "example, an incomplete PNG missing its end-of-file marker. Try re-exporting it.")
                .arg(path, picture.error));
        return;
    }
    // The pool delivers a QImage; the conversion to QPixmap happens here because pixmaps belong to
    // the GUI thread.
    emit changeImage(QPixmap::fromImage(picture.image));
}

void ZRibbonSidebar::onClearClicked()
{
    emit clearImage();
}

void ZRibbonSidebar::onApplyClicked()
{
    emit changeImageSize(widthSpinBox->value(), heightSpinBox->value(), lockRatio->isChecked());
}

void ZRibbonSidebar::onResetClicked()
{
    emit resetSize();
}

// Passes on user edits alone. The host can answer with setWidthSpinbox: after the user enters 300,
// that call fills in the linked height silently, so the two boxes do not trigger each other in a
// loop.
void ZRibbonSidebar::onWidthChanged(int value)
{
    if (!updating)
        emit imageWidthSpinboxChanged(value);
}

void ZRibbonSidebar::onHeightChanged(int value)
{
    if (!updating)
        emit imageHeightSpinboxChanged(value);
}
