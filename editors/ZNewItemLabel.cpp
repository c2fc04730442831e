// The item editor's label formatting and picture decoration: on the "Item
// Settings" tab the ribbon's text controls and colours format the item's
// label and the decoration sidebar acts on the item's picture; on the other
// tabs the DataTag editor's own behaviour holds.

#include "ZDisplayScale.h"
#include "ZNewItemMainWindow.h"
#include "ZNewItemSettingsWidget.h"
#include "ZRibbonColorPalette.h"
#include "ZRibbonSidebar.h"
#include "ZTreeView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabWidget>

namespace {

// Covers Qt's horizontal flags: left 0x1, right 0x2, centre 0x4, justify 0x8 and absolute 0x10.
constexpr int HorizontalMask = 0x1f;
// Covers Qt's vertical flags: top 0x20, bottom 0x40, centre 0x80 and baseline 0x100.
constexpr int VerticalMask = 0x1e0;

// Binds or unbinds one ribbon signal to one label slot; bindings are unique.
template <class Sender, class Signal, class Slot>
void bind(bool on, Sender* sender, Signal signal, ZNewItemMainWindow* target, Slot slot)
{
    // The settings tab can be entered twice in a row; without the unique flag a second binding
    // would run the slot twice for one click.
    if (on)
        QObject::connect(sender, signal, target, slot, Qt::UniqueConnection);
    else
        QObject::disconnect(sender, signal, target, slot);
}

} // namespace

// Scales a size so that its longer side equals the default long edge. With an edge of 200, 400 x
// 100 gives 200 x 50 and 100 x 400 gives 50 x 200. The short side is kept at 1 or more: 10000 x 10
// would otherwise round down to 0.
QSize ZNewItemMainWindow::pictureFit(QSize picture)
{
    const int edge = std::max(1, defaultItemLongEdge());
    const int w = picture.width();
    const int h = picture.height();
    // An empty size has no ratio to keep and would divide by zero below, so it gets a square.
    if (w <= 0 || h <= 0)
        return {edge, edge};
    // 64-bit products: a huge picture must not overflow on its way to the edge.
    if (w < h)
        return {int(std::max<qint64>(1, qint64(edge) * w / h)), edge};
    return {edge, int(std::max<qint64>(1, qint64(edge) * h / w))};
}

// Without a picture a fixed 200 x 200 stands in, whatever the default long edge is.
QSize ZNewItemMainWindow::placementPreviewSize() const
{
    return itemPixmap.isNull() ? QSize(200, 200) : pictureFit(itemPixmap.size());
}

// Counts as the settings tab while there is no tab widget yet.
int ZNewItemMainWindow::currentTab() const
{
    return tabWidget ? tabWidget->currentIndex() : 0;
}

// The ribbon's controls are shared with the DataTag tree, so tabIndexChanged unbinds one side
// before it binds the other. The signals used here, triggered and textActivated, come from the
// user's action and not from setChecked or setEditText, so showing the label's state does not
// write it back.
void ZNewItemMainWindow::bindLabelActions(bool on)
{
    bind(on, boldAction, &QAction::triggered, this, &ZNewItemMainWindow::setFontBold);
    bind(on, italicAction, &QAction::triggered, this, &ZNewItemMainWindow::setFontItalic);
    bind(on, underlineAction, &QAction::triggered, this, &ZNewItemMainWindow::setFontUnderline);
    bind(on, leftAction, &QAction::triggered, this, &ZNewItemMainWindow::setAlignLeft);
    bind(on, hCenterAction, &QAction::triggered, this, &ZNewItemMainWindow::setAlignHCenter);
    bind(on, rightAction, &QAction::triggered, this, &ZNewItemMainWindow::setAlignRight);
    bind(on, justifyAction, &QAction::triggered, this, &ZNewItemMainWindow::setAlignJustify);
    bind(on, topAction, &QAction::triggered, this, &ZNewItemMainWindow::setAlignTop);
    bind(on, vCenterAction, &QAction::triggered, this, &ZNewItemMainWindow::setAlignVCenter);
    bind(on, bottomAction, &QAction::triggered, this, &ZNewItemMainWindow::setAlignBottom);
    bind(on, fontSize_comboBox, &QComboBox::textActivated, this, &ZNewItemMainWindow::setFontSize);
    bind(on, fontFamily_comboBox, &QComboBox::textActivated, this, &ZNewItemMainWindow::setFontFamily);
}

void ZNewItemMainWindow::connectTextActions()
{
    updateSidebarImageStatus();
    bindLabelActions(true);
}

void ZNewItemMainWindow::disconnectTextActions()
{
    bindLabelActions(false);
}

// Reports what the preview label shows; the first argument is true when it shows nothing.
void ZNewItemMainWindow::updateSidebarImageStatus()
{
    const QPixmap shown = settingsWidget->itemImage_label->pixmap();
    if (shown.isNull()) {
        ribbonSidebar->updateImageStatus(true, QSize());
        return;
    }
    // The size on the board counts only with a graphics item and a valid size; otherwise the size
    // the picture would be placed at is reported.
    QSize size = graphicDisplaySize;
    if (!graphicsItem || !size.isValid())
        size = placementPreviewSize();
    ribbonSidebar->updateImageStatus(false, size);
}

// Carries the label's font, colours and alignment over to the ribbon, the opposite way to the
// setters below. tabIndexChanged calls it on entering the settings tab, as the controls may still
// show the tree's formatting.
void ZNewItemMainWindow::updateItemLabelActions()
{
    QLabel* label = settingsWidget->itemLabel_label;
    const QFont font = label->font();
    // Medium is 500 and stays unchecked; DemiBold at 600 and Bold at 700 show as bold.
    boldAction->setChecked(font.weight() > 500);
    italicAction->setChecked(font.style() != QFont::StyleNormal);
    underlineAction->setChecked(font.underline());
    // A family missing from the list gives index -1, which selects no entry instead of a wrong
    // one.
    fontFamily_comboBox->setCurrentIndex(
        fontFamily_comboBox->findText(font.family(), Qt::MatchExactly | Qt::MatchCaseSensitive));
    // Drops a zero decimal: 12 points is written "12.0" and shown as "12", while "10.5" stays
    // whole.
    static const QRegularExpression sizePattern(QStringLiteral("(\\d+)(\\.[1-9])?"));
    fontSize_comboBox->setEditText(sizePattern.match(QString::number(font.pointSizeF(), 'f', 1)).captured(0));
    if (colorPalette) {
        const QPalette palette = label->palette();
        colorPalette->setForegroundColorDisplay(palette.brush(label->foregroundRole()).color());
        colorPalette->setBackgroundColorDisplay(palette.brush(label->backgroundRole()).color());
    }
    // The mask takes the vertical flags out, since the label holds both in one value and no case
    // would match the sum. With no known flag the buttons stay as they are.
    switch (int(label->alignment()) & HorizontalMask) {
    case Qt::AlignLeft:
        leftAction->setChecked(true);
        break;
    case Qt::AlignRight:
        rightAction->setChecked(true);
        break;
    case Qt::AlignHCenter:
        hCenterAction->setChecked(true);
        break;
    case Qt::AlignJustify:
        justifyAction->setChecked(true);
        break;
    default:
        break;
    }
    switch (int(label->alignment()) & VerticalMask) {
    case Qt::AlignTop:
        topAction->setChecked(true);
        break;
    case Qt::AlignBottom:
        bottomAction->setChecked(true);
        break;
    case Qt::AlignVCenter:
        vCenterAction->setChecked(true);
        break;
    default:
        break;
    }
    updateSidebarImageStatus();
}

// Every font setter goes through here: the label's font is copied, changed and set back, as QLabel
// hands it out read-only. The window is marked modified even if the change left the font as it
// was.
void ZNewItemMainWindow::changeLabelFont(const std::function<void(QFont&)>& change)
{
    QFont font = settingsWidget->itemLabel_label->font();
    change(font);
    settingsWidget->itemLabel_label->setFont(font);
    setWindowModified(true);
}

// keptMask names the other axis, whose flags survive. From left and top (0x21), setAlignRight
// keeps 0x21 & 0x1e0 = 0x20 and adds 0x2, giving 0x22: right and top.
void ZNewItemMainWindow::changeLabelAlignment(int flag, int keptMask)
{
    const int kept = int(settingsWidget->itemLabel_label->alignment()) & keptMask;
    settingsWidget->itemLabel_label->setAlignment(Qt::Alignment(kept | flag));
    setWindowModified(true);
}

void ZNewItemMainWindow::setFontBold(bool on)
{
    // Switching off goes to Normal, not back to whatever weight the font had before.
    changeLabelFont([on](QFont& font) { font.setWeight(on ? QFont::Bold : QFont::Normal); });
}

void ZNewItemMainWindow::setFontItalic(bool on)
{
    changeLabelFont([on](QFont& font) { font.setStyle(on ? QFont::StyleItalic : QFont::StyleNormal); });
}

void ZNewItemMainWindow::setFontUnderline(bool on)
{
    changeLabelFont([on](QFont& font) { font.setUnderline(on); });
}

void ZNewItemMainWindow::setFontSize(const QString& text)
{
    bool ok = false;
    // Text that is not a number clears ok, and the font then keeps its size.
    const double size = text.toDouble(&ok);
    changeLabelFont([ok, size](QFont& font) {
        if (ok && size > 0)
            font.setPointSizeF(size);
    });
}

void ZNewItemMainWindow::setFontFamily(const QString& text)
{
    // Capturing by reference holds because changeLabelFont runs the function before it returns.
    changeLabelFont([&text](QFont& font) { font.setFamily(text); });
}

void ZNewItemMainWindow::setAlignLeft()
{
    changeLabelAlignment(Qt::AlignLeft, VerticalMask);
}

void ZNewItemMainWindow::setAlignHCenter()
{
    changeLabelAlignment(Qt::AlignHCenter, VerticalMask);
}

void ZNewItemMainWindow::setAlignRight()
{
    changeLabelAlignment(Qt::AlignRight, VerticalMask);
}

void ZNewItemMainWindow::setAlignJustify()
{
    changeLabelAlignment(Qt::AlignJustify, VerticalMask);
}

void ZNewItemMainWindow::setAlignTop()
{
    changeLabelAlignment(Qt::AlignTop, HorizontalMask);
}

void ZNewItemMainWindow::setAlignVCenter()
{
    changeLabelAlignment(Qt::AlignVCenter, HorizontalMask);
}

void ZNewItemMainWindow::setAlignBottom()
{
    changeLabelAlignment(Qt::AlignBottom, HorizontalMask);
}

void ZNewItemMainWindow::foregroundColorChange(const QColor& colour)
{
    if (currentTab() == 0) {
        QLabel* label = settingsWidget->itemLabel_label;
        QPalette palette = label->palette();
        // Set for all colour groups, so the label keeps the colour when it is disabled or the
        // window is inactive. The role is asked of the label because it can be changed.
        palette.setBrush(QPalette::All, label->foregroundRole(), QBrush(colour));
        label->setPalette(palette);
    } else {
        ZDatatagEditorMainWindow::foregroundColorChange(colour);
    }
    setWindowModified(true);
}

void ZNewItemMainWindow::backgroundColorChange(const QColor& colour)
{
    if (currentTab() == 0) {
        QLabel* label = settingsWidget->itemLabel_label;
        QPalette palette = label->palette();
        // Replaces the background of alpha 0 that finishInit gives a new item's label.
        palette.setBrush(QPalette::All, label->backgroundRole(), QBrush(colour));
        label->setPalette(palette);
    } else {
        ZDatatagEditorMainWindow::backgroundColorChange(colour);
    }
    setWindowModified(true);
}

void ZNewItemMainWindow::changeDecoration(const QPixmap& picture)
{
    if (currentTab() != 0) {
        ZDatatagEditorMainWindow::changeDecoration(picture);
        setWindowModified(true);
        return;
    }
    setItemPicture(picture);
}

void ZNewItemMainWindow::setItemPicture(const QPixmap& picture)
{
    // Unless a 3D capture is being applied, the view state stored with the previous picture is
    // dropped along with its checkbox.
    if (!applying3dCapture) {
        thumbState.clear();
        settingsWidget->alwaysOpenAtThisView_checkBox->setChecked(false);
        settingsWidget->alwaysOpenAtThisView_checkBox->hide();
    }
    // A read still running was meant for the earlier picture; forgotten here, its result is
    // ignored when it arrives.
    dropPictureRead();
    // Has to be noted before the assignment, which makes itemPixmap non-null.
    const bool first = itemPixmap.isNull();
    itemPixmap = picture;
    imageChanged = true;
    // Reads itemPixmap and remembers its key, so it must follow the assignment.
    encodePictureLater();
    updatePreviewPixmap();
    const QString type = settingsWidget->itemTargetType_comboBox->currentText();
    // The first picture needs the whole target update; for a later one the icon of the target type
    // is enough.
    if (first)
        targetComboUpdate(type);
    else if (type.toLower() == QLatin1String("website/webvideo"))
        updateWebsiteIcon();
    else
        updateFileTypeIcon();
    ribbonSidebar->updateImageStatus(false, picture.size());
    setWindowModified(true);
}

void ZNewItemMainWindow::clearDecoration()
{
    const int tab = currentTab();
    if (tab == 0) {
        // A late result would otherwise bring a picture back, since the reader accepts it while
        // itemPixmap is null.
        dropPictureRead();
        settingsWidget->itemImage_label->setPixmap(QPixmap());
        itemPixmap = QPixmap();
        imageChanged = true;
        targetComboUpdate(settingsWidget->itemTargetType_comboBox->currentText());
    } else if (tab == 1) {
        ZDatatagEditorMainWindow::clearDecoration();
    }
    setWindowModified(true);
}

void ZNewItemMainWindow::changeDecorationSize(int width, int height, bool keepRatio)
{
    if (currentTab() != 0) {
        ZDatatagEditorMainWindow::changeDecorationSize(width, height, keepRatio);
        setWindowModified(true);
        return;
    }
    // Scaled from itemPixmap and not from the pixmap shown, so repeated resizing does not add up
    // losses. 400 x 200 asked into 100 x 100 with the ratio kept gives 100 x 50.
    if (!itemPixmap.isNull() && width > 0 && height > 0)
        settingsWidget->itemImage_label->setPixmap(itemPixmap.scaled(
            width, height, keepRatio ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // The label's pixmap has just been replaced, so the icon for these types is updated after it.
    const QString type = settingsWidget->itemTargetType_comboBox->currentText().toLower();
    if (type == QLatin1String("file") || type == QLatin1String("document/e-book"))
        updateFileTypeIcon();
    else if (type == QLatin1String("website/webvideo"))
        updateWebsiteIcon();
    setWindowModified(true);
}

void ZNewItemMainWindow::updateProposedDecorationWidth(int width)
{
    if (currentTab() != 0) {
        ZDatatagEditorMainWindow::updateProposedDecorationWidth(width);
        return;
    }
    // The ratio is width over height, 2.0 for 300 x 150; 0.0 stands for no picture and avoids
    // dividing by zero.
    const QPixmap shown = settingsWidget->itemImage_label->pixmap();
    ribbonSidebar->setWidthSpinbox(width, shown.height() > 0 ? double(shown.width()) / shown.height() : 0.0);
}

void ZNewItemMainWindow::updateProposedDecorationHeight(int height)
{
    if (currentTab() != 0) {
        ZDatatagEditorMainWindow::updateProposedDecorationHeight(height);
        return;
    }
    const QPixmap shown = settingsWidget->itemImage_label->pixmap();
    // Passes width over height here too, not its inverse.
    ribbonSidebar->setHeightSpinbox(height, shown.height() > 0 ? double(shown.width()) / shown.height() : 0.0);
}
