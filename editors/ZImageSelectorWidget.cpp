/*
 * Builds a panel for choosing a picture and its size, and reports what the user does through
 * signals; it keeps neither the picture nor its ratio. The file button and the clear button do not
 * act themselves: they write to a hidden line edit, whose textChanged handler reads the text as a
 * command or a path, loads the file and emits the result. Edits in the size boxes go out as
 * signals, and the owner answers with the ratio through the two spin box setters. Sizes written by
 * the panel's own methods are set with signals blocked, so they are not reported as user edits.
 */
#include "ZImageSelectorWidget.h"

#include "ZIconUtils.h"
#include "ZPictureReader.h"
#include "ZPrompt.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The object name is functional, not decoration: connectSlotsByName finds the sender of each
// on_<name>_<signal> slot by it.
template <class T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QHBoxLayout* row(const char* name)
{
    auto* layout = new QHBoxLayout;
    layout->setObjectName(QLatin1String(name));
    return layout;
}

// The width is only a preferred size, since the item expands sideways; the layout it is added to
// owns it.
QSpacerItem* spacer(int w)
{
    return new QSpacerItem(w, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace

ZImageSelectorWidget::ZImageSelectorWidget(QWidget* parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ZImageSelectorWidget"));
    setWindowTitle(tr("Form"));
    resize(234, 238);

    image_groupBox = named(new QGroupBox(tr("Image Settings"), this), "image_groupBox");
    // The group box and its holder have fixed geometry and no outer layout, so their contents do
    // not grow with the panel.
    image_groupBox->setGeometry(0, 0, 231, 231);
    auto* holder = named(new QWidget(image_groupBox), "verticalLayoutWidget_6");
    holder->setGeometry(10, 20, 210, 181);
    auto* rows = new QVBoxLayout(holder);
    rows->setObjectName(QStringLiteral("imageSize_verticalLayout"));
    rows->setSpacing(0);
    rows->setContentsMargins(0, 0, 0, 0);

    auto* row1 = row("horizontalLayout");
    changeImage_lineEdit = named(new QLineEdit(holder), "changeImage_lineEdit");
    changeImage_pushButton = named(new QPushButton(holder), "changeImage_pushButton");
    changeImage_pushButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    clearDecoration_pushButton = named(new QPushButton(holder), "clearDecoration_pushButton");
    clearDecoration_pushButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row1->addWidget(changeImage_lineEdit);
    row1->addItem(spacer(40));
    row1->addWidget(changeImage_pushButton);
    row1->addWidget(clearDecoration_pushButton);
    row1->addItem(spacer(40));
    rows->addLayout(row1);

    auto* row2 = row("imageWidth_horizontalLayout");
    imageWidth_label = named(new QLabel(tr("Width (pixels)"), holder), "imageWidth_label");
    imageWidth_label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    imageWidth_spinBox = named(new QSpinBox(holder), "imageWidth_spinBox");
    // Zero has to stay in the range, because showSize(0, 0) is how the panel shows that there is
    // no picture.
    imageWidth_spinBox->setRange(0, 1080);
    row2->addWidget(imageWidth_label);
    row2->addWidget(imageWidth_spinBox);
    rows->addLayout(row2);

    auto* row3 = row("imageHeight_horizontalLayout");
    imageHeight_label = named(new QLabel(tr("Height"), holder), "imageHeight_label");
    imageHeight_label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    imageHeight_spinBox = named(new QSpinBox(holder), "imageHeight_spinBox");
    imageHeight_spinBox->setRange(0, 1080);
    row3->addWidget(imageHeight_label);
    row3->addWidget(imageHeight_spinBox);
    rows->addLayout(row3);

    auto* row4 = row("horizontalLayout_2");
    aspectRatio_checkBox = named(new QCheckBox(tr("Keep Aspect Ratio"), holder), "aspectRatio_checkBox");
    aspectRatio_checkBox->setChecked(true);
    rotate_pushButton = named(new QPushButton(tr("Rotate 90"), holder), "rotate_pushButton");
    row4->addWidget(aspectRatio_checkBox);
    row4->addWidget(rotate_pushButton);
    rows->addLayout(row4);

    auto* row5 = row("applySize_horizontalLayout");
    resetSize_pushButton = named(new QPushButton(tr("Reset Size"), holder), "resetSize_pushButton");
    applySize_pushButton = named(new QPushButton(tr("Apply Size"), holder), "applySize_pushButton");
    for (QPushButton* b : {resetSize_pushButton, applySize_pushButton}) {
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        b->setLayoutDirection(Qt::LeftToRight);
    }
    row5->addItem(spacer(20));
    row5->addWidget(resetSize_pushButton);
    row5->addItem(spacer(20));
    row5->addWidget(applySize_pushButton);
    rows->addLayout(row5);

    // Must follow the creation of all the named children, as it only looks at those that exist
    // now. Renaming a widget's object name or its slot alone breaks the connection without a
    // compile error.
    QMetaObject::connectSlotsByName(this);

    changeImage_pushButton->setIcon(ZIconUtils::loadSvgIcon(QStringLiteral("folder_open")));
    clearDecoration_pushButton->setIcon(ZIconUtils::loadSvgIcon(QStringLiteral("close")));
    // Hidden, but still the channel through which pictures are chosen and cleared: setText emits
    // textChanged whether or not the field is visible.
    changeImage_lineEdit->hide();
    rotate_pushButton->hide();
}

// Takes the new width and adjusts the height box to it. The ratio is width over height, so 300 at
// 1.5 gives 200. A ratio of zero or less means no usable proportion, and the check also prevents a
// division by zero.
void ZImageSelectorWidget::setWidthSpinbox(int width, double ratio)
{
    if (!aspectRatio_checkBox->isChecked() || ratio <= 0)
        return;
    // Without the block the rounded value could travel back and alter the box being edited: width
    // 100 at 1.5 gives height 67, and 67 turned back into a width gives 101.
    const QSignalBlocker block(imageHeight_spinBox);
    imageHeight_spinBox->setValue(int(std::lround(width / ratio)));
}

void ZImageSelectorWidget::setHeightSpinbox(int height, double ratio)
{
    if (!aspectRatio_checkBox->isChecked() || ratio <= 0)
        return;
    const QSignalBlocker block(imageWidth_spinBox);
    imageWidth_spinBox->setValue(int(std::lround(ratio * height)));
}

// A size with a negative side, such as a default QSize of -1 by -1, changes only the enabled state
// and leaves the numbers alone; 0 by 0 is shown. The choose, clear and reset buttons are not
// touched.
void ZImageSelectorWidget::updateImageStatus(bool disable, QSize imageSize)
{
    for (QWidget* w : {static_cast<QWidget*>(imageHeight_spinBox), static_cast<QWidget*>(imageWidth_spinBox),
             static_cast<QWidget*>(aspectRatio_checkBox), static_cast<QWidget*>(applySize_pushButton),
             static_cast<QWidget*>(rotate_pushButton)})
        w->setEnabled(!disable);
    if (imageSize.width() >= 0 && imageSize.height() >= 0)
        showSize(imageSize.width(), imageSize.height());
}

void ZImageSelectorWidget::showSize(int width, int height)
{
    // Both boxes are blocked before either is written, so no listener sees a new height paired
    // with the old width.
    const QSignalBlocker blockHeight(imageHeight_spinBox);
    const QSignalBlocker blockWidth(imageWidth_spinBox);
    imageHeight_spinBox->setValue(height);
    imageWidth_spinBox->setValue(width);
}

void ZImageSelectorWidget::on_changeImage_pushButton_clicked()
{
    const QString path = ZPrompt::openFileName(this, tr("Open Image"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        tr("Image Files (*.png *.jpg *.jpeg *.gif *.bmp *.tif *.tiff *.webp)"));
    if (path.isEmpty())
        return;
    // The same file again must still count as a change.
    if (changeImage_lineEdit->text() == path)
        changeImage_lineEdit->setText(QString());
    // The loading happens inside this call, through the textChanged handler. When the same path
    // was blanked just before, that blanking has already gone through the handler and emitted
    // clearImage.
    changeImage_lineEdit->setText(path);
}

// Empty text or one blank clears, the word "clear" sends a null pixmap, and anything else is taken
// as a file path.
void ZImageSelectorWidget::on_changeImage_lineEdit_textChanged(const QString& text)
{
    if (text.isEmpty() || text == QLatin1String(" ")) {
        emit clearImage();
        showSize(0, 0);
        return;
    }
    if (text == QLatin1String("clear")) {
        // Unlike the blank case this goes out as changeImage, so its receivers must accept a null
        // pixmap.
        emit changeImage(QPixmap());
        showSize(0, 0);
        return;
    }
    // Decoded on the pool; the row it is for stays the current one, since
    // clicks and keys wait until it comes.
    const QPointer<ZImageSelectorWidget> self(this);
    // The text is captured by value, so the reader has its own copy whatever happens to the line
    // edit during the wait. The panel may be destroyed in that time, hence the check of self
    // before any member is used.
    const ZPictureReader::Result picture
        = ZPictureReader::readWaiting([text] { return ZPictureReader::readFile(text); });
    if (!self)
        return;
    // On failure nothing is emitted and the boxes keep their numbers, though the path stays in the
    // line edit.
    if (picture.image.isNull()) {
        ZPrompt::information(nullptr, QString(), tr("The Image Could Not Be Loaded (Invalid Filename/Format)"));
        return;
    }
    // The reader delivers a QImage, which can be made off the GUI thread; the QPixmap is created
    // only here, after the wait.
    const QPixmap pixmap = QPixmap::fromImage(picture.image);
    emit changeImage(pixmap);
    // Coming after the signal, this leaves the picture's own size in the boxes even if a receiver
    // changed them.
    showSize(pixmap.width(), pixmap.height());
}

// After a path the first click writes empty text, the second a blank, the third empty text again;
// each reaches the handler's clearing branch.
void ZImageSelectorWidget::on_clearDecoration_pushButton_clicked()
{
    // Alternating between empty and one blank makes every click a change.
    changeImage_lineEdit->setText(changeImage_lineEdit->text().isEmpty() ? QStringLiteral(" ") : QString());
}

// Only the number is sent, since the ratio is not known here; a listener that knows it can call
// setWidthSpinbox to bring the height into line.
void ZImageSelectorWidget::on_imageWidth_spinBox_valueChanged(int value)
{
    emit imageWidthSpinboxChanged(value);
}

void ZImageSelectorWidget::on_imageHeight_spinBox_valueChanged(int value)
{
    emit imageHeightSpinboxChanged(value);
}

void ZImageSelectorWidget::on_applySize_pushButton_clicked()
{
    // Width, height and the ratio choice leave together, so the receiver need not read the
    // widgets.
    emit changeImageSize(imageWidth_spinBox->value(), imageHeight_spinBox->value(), aspectRatio_checkBox->isChecked());
}

void ZImageSelectorWidget::on_rotate_pushButton_clicked()
{
    emit rotateImage();
}

void ZImageSelectorWidget::on_resetSize_pushButton_clicked()
{
    // The original size is not stored here, so the boxes change only when the owner sends new
    // numbers back.
    emit resetSize();
}
