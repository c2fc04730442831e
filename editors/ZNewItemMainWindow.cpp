// The item editor's windows: a new item (from a drop or a template), a
// template being edited, an existing item; the tab switch between the item's
// settings and its DataTags, and how the window first shows.

#include "ZNewItemMainWindow.h"
#include "ZDataRoot.h"
#include "ZDatagTree.h"
#include "ZDisplayScale.h"
#include "ZItem.h"
#include "ZLogging.h"
#include "ZNewItemSettingsWidget.h"
#include "ZPictureDataCopy.h"
#include "ZPictureReader.h"
#include "ZReadableColour.h"
#include "ZRibbonColorPalette.h"
#include "ZRibbonSidebar.h"
#include "ZScreenFit.h"
#include "ZStandardDataTags.h"
#include "ZTheme.h"
#include "ZTreeItem.h"
#include "ZTreeModel.h"
#include "ZTreeView.h"
#include "ZTurns.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>


// Lets the base class place the editor, then moves combo, date and delimited text editors from the
// viewport to the window, where the viewport no longer clips them.
void ZItemEditorDelegate::updateEditorGeometry(
    QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    ZTreeDelegate::updateEditorGeometry(editor, option, index);
    const QVariantHash properties = index.data(ZTreeItem::ValueTypeRole).toHash();
    const QString type = properties.value(QStringLiteral("type")).toString();
    const bool delimited = type == QLatin1String("text")
        && properties.value(QStringLiteral("numlines")).toString() == QLatin1String("delim");
    if (type != QLatin1String("combo") && type != QLatin1String("datetime") && !delimited)
        return;
    auto* view = qobject_cast<QAbstractItemView*>(const_cast<QWidget*>(option.widget));
    if (!view)
        return;
    QWidget* top = view->window();
    // option.rect is in viewport coordinates, so its corner has to be translated for the new
    // parent.
    const QPoint at = view->viewport()->mapTo(top, option.rect.topLeft());
    const QSize size = editor->size();
    editor->setParent(top);
    editor->setGeometry(QRect(at, size));
    // setParent hides a widget, so it must be shown again.
    editor->show();
}

// Creates the folder if needed before returning it; an empty name stands for the data root itself.
QDir ZNewItemMainWindow::dataSubDir(const QString& name)
{
    QDir root(ZM::dataRoot());
    if (name.isEmpty()) {
        root.mkpath(QStringLiteral("."));
        return root;
    }
    root.mkpath(name);
    return QDir(root.filePath(name));
}

ZNewItemMainWindow::ZNewItemMainWindow(QWidget* parent)
    : ZDatatagEditorMainWindow(parent)
{
    finishInit(QString());
}

// The target path is settled before finishInit, which fills the form with it. The picture comes
// after, since its result needs the finished form.
ZNewItemMainWindow::ZNewItemMainWindow(QWidget* parent, const QMimeData* data)
    : ZDatatagEditorMainWindow(parent)
{
    QString targetPath;
    if (data) {
        // The first local file of the dropped addresses; the file-name format
        // where a source offers it. Plain path text names no file.
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                targetPath = url.toLocalFile();
                break;
            }
        }
        const QString fileNameFormat = QStringLiteral("application/x-qt-windows-mime;value=\"FileName\"");
        if (targetPath.isEmpty() && data->hasText() && data->hasFormat(fileNameFormat)) {
            const QUrl url = QUrl::fromUserInput(data->text().trimmed());
            if (url.isLocalFile())
                targetPath = url.toLocalFile();
        }
    }
    finishInit(targetPath);
    if (ZPictureReader::hasPicture(data)) {
        // Dropped picture bytes are outside input: the bounded reader decodes
        // them on the pool, from a copy, as the drop's data goes with its event.
        const std::shared_ptr<const QMimeData> dropped = ZPictureReader::copyPictureData(data);
        // The first function runs on the pool and shares ownership of the copied data, which keeps
        // it alive until the read ends. The second takes the result, and gives way if the window
        // got a picture meanwhile.
        readLater([dropped] { return ZPictureReader::readMimeData(dropped.get()); },
            [this](const ZPictureReader::Result& picture) {
                if (!picture.image.isNull() && itemPixmap.isNull())
                    takePicture(QPixmap::fromImage(picture.image));
            });
    }
}

// Opens on the DataTag tab with the fields themselves open to change, the reverse of what
// enterValueEntryState sets for items.
ZNewItemMainWindow::ZNewItemMainWindow(const QString& templatePath, QWidget* parent)
    : ZDatatagEditorMainWindow(parent)
    , m_templatePath(templatePath)
{
    isTemplate = true;
    reconfigureUI();
    ZTheme::applyToWindow(this);
    isNewItem = false;
    const QString name = QFileInfo(templatePath).completeBaseName();
    setWindowTitle(QStringLiteral("Editing Template: %1[*]").arg(name));
    okButton->setText(QStringLiteral("Save"));
    // The OK button would otherwise also run the new-item save beside the template's own.
    disconnect(okButton, &QPushButton::clicked, this, &ZNewItemMainWindow::saveItem);
    connect(okButton, &QPushButton::clicked, this, &ZNewItemMainWindow::saveTemplateInPlace);
    saveAsButton->setText(QStringLiteral("Save As..."));
    saveAsButton->show();
    connect(saveAsButton, &QPushButton::clicked, this, &ZNewItemMainWindow::saveTemplateAs);
    saveAsTemplateAction->setVisible(false);
    if (const std::shared_ptr<ZItem> templ = ZItem::getTemplateFromStore(name)) {
        // The template's own picture is read on the pool; a picture held in
        // memory needs no read.
        const bool later = templ->image.isNull() && templ->hasPicture();
        updateFromItem(*templ, later);
        rememberStoredValues(*templ);
        // A copy, so the picture read on the pool and later uses work on the template as it was
        // when opened.
        templateSource = std::make_shared<ZItem>(*templ);
        templateParentRef = templ->templateRef;
        if (later)
            readPictureLater(templateSource, false);
    }
    // A template's field rows are edited like a definition's, not only its values.
    treeview->treeModel()->structureEditable = true;
    treeview->treeModel()->valuesEditable = false;
    tabIndexChanged(1);
    // Comes last, as filling in the form can mark the window modified. showEvent applies the
    // baseline once more after the first show.
    dirtyBaseline = false;
    setWindowModified(false);
}

ZNewItemMainWindow::ZNewItemMainWindow(std::shared_ptr<ZItem> edited, ZGraphicsItem* graphic, QWidget* parent)
    : ZDatatagEditorMainWindow(parent)
    , item(std::move(edited))
    , graphicsItem(graphic)
{
    reconfigureUI();
    ZTheme::applyToWindow(this);
    isNewItem = false;
    if (item) {
        setWindowTitle(item->filename + QStringLiteral("[*]"));
        // The item's own picture is read on the pool from a copy of the
        // record as it is now: the board may change the shared item meanwhile.
        const bool later = item->image.isNull() && item->hasPicture();
        updateFromItem(*item, later);
        rememberStoredValues(*item);
        if (later)
            readPictureLater(std::make_shared<const ZItem>(*item), false);
        // The stored switches are carried over to the form: without a label its preview, text and
        // position controls are disabled too.
        if (!item->hasLabel) {
            settingsWidget->itemDisplayLabel_checkBox->setChecked(false);
            settingsWidget->labelPosition_groupBox->setEnabled(false);
            settingsWidget->itemLabel_label->setEnabled(false);
            settingsWidget->itemLabel_lineEdit->setEnabled(false);
        }
        // An inline environment is left out of this, so its image box stays as updateFromItem set
        // it.
        if (!item->hasImage && !settingsWidget->envInline_radioButton->isChecked()) {
            settingsWidget->itemDisplayImage_checkBox->setChecked(false);
            settingsWidget->itemImage_label->setEnabled(false);
        }
    }
    disconnect(okButton, &QPushButton::clicked, this, &ZNewItemMainWindow::saveItem);
    // updateToItem has more than one overload; qOverload<>() picks the one without arguments.
    connect(okButton, &QPushButton::clicked, this, qOverload<>(&ZNewItemMainWindow::updateToItem));
    saveAsButton->show();
    connect(saveAsButton, &QPushButton::clicked, this, &ZNewItemMainWindow::saveAsItemCopy);
    connect(
        settingsWidget->itemTargetPath_lineEdit, &QLineEdit::textChanged, this, [this] { setWindowModified(true); });
    tabIndexChanged(0);
    enterValueEntryState();
    dirtyBaseline = false;
    setWindowModified(false);
}

ZNewItemMainWindow::~ZNewItemMainWindow() = default;

// Shared set-up of both new-item constructors. The window ends on the settings tab, with values
// editable and marked modified, since nothing has been saved yet.
void ZNewItemMainWindow::finishInit(const QString& targetPath)
{
    graphicsItem = nullptr;
    item.reset();
    reconfigureUI();
    ZTheme::applyToWindow(this);
    isNewItem = true;
    hasCustomBadge = false;

    QLabel* preview = settingsWidget->itemLabel_label;
    preview->setText(QStringLiteral("Untitled"));
    QFont font = preview->font();
    font.setPointSize(12);
    preview->setFont(font);
    settingsWidget->itemImage_label->setPixmap(itemPixmap);
    if (!targetPath.isEmpty())
        settingsWidget->itemTargetPath_lineEdit->setText(targetPath);
    if (!itemPixmap.isNull()) {
        targetComboUpdate(settingsWidget->itemTargetType_comboBox->currentText());
        updatePreviewPixmap();
    }

    // The label's background is made fully transparent in all three colour groups, so what lies
    // behind the label shows through whether or not it is enabled.
    QPalette palette = preview->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QColor clear = palette.color(group, preview->backgroundRole());
        clear.setAlpha(0);
        palette.setColor(group, preview->backgroundRole(), clear);
    }
    preview->setPalette(palette);

    // The standard definition and its lists come back from the compiled-in
    // copies when missing; an existing file is never replaced.
    const QDir dtg = dataSubDir(QStringLiteral("dtg"));
    const QString standard = dtg.filePath(QStringLiteral("standard.dtg"));
    ZStandardDataTags::installMissing(dtg);
    // Follows installMissing, so that a standard.dtg that was missing has been put back before it
    // is opened.
    treeview->open(standard, false);
    {
        // The definition has just been opened; with signals blocked, naming it in the box does not
        // set off another load.
        const QSignalBlocker block(datatagCombo);
        datatagCombo->setCurrentText(QStringLiteral("standard"));
    }

    ZTreeModel* model = treeview->treeModel();
    // Only the first field called Date or Relevant Date gets the current time; the loop stops
    // there.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex field = model->index(row, 0);
        const QString name = field.data(Qt::EditRole).toString();
        if (name == QLatin1String("Date") || name == QLatin1String("Relevant Date")) {
            model->setData(model->index(row, 1), QDateTime::currentDateTime(), Qt::EditRole);
            break;
        }
    }

    treeview->untitled = false;
    // A new item has no file yet: the window is named for what it makes,
    // not for the definition its fields come from.
    setWindowTitle(QStringLiteral("New Item[*]"));
    tabIndexChanged(0);
    enterValueEntryState();
    dirtyBaseline = true;
    setWindowModified(true);
}

// For items the definition's rows are fixed and their values can be typed.
void ZNewItemMainWindow::enterValueEntryState()
{
    treeview->treeModel()->structureEditable = false;
    treeview->treeModel()->valuesEditable = true;
}

void ZNewItemMainWindow::takeReadPicture(QFutureWatcher<ZPictureReader::Result>* read)
{
    // Lets just the current read through. One that was dropped or replaced no longer matches, and
    // neither does one that finishPictureRead has already taken when its finished signal arrives.
    if (m_pictureRead != read)
        return;
    m_pictureRead = nullptr;
    // Moved out and cleared before the call, because the function may itself start or drop a read;
    // clearing afterwards would wipe the new one.
    const auto take = std::move(m_takeRead);
    m_takeRead = nullptr;
    if (take)
        take(read->result());
}

void ZNewItemMainWindow::finishPictureRead()
{
    // A save made before the picture came: the item is saved with it, as
    // when it had come already.
    if (QFutureWatcher<ZPictureReader::Result>* read = m_pictureRead) {
        // Blocks until the pool is done and takes the result at once, as the watcher's signal
        // would need the event loop first.
        read->waitForFinished();
        takeReadPicture(read);
    }
}

// Forgets the read without cancelling it. The pool finishes its work, and the watcher still
// deletes itself through the connection made in readLater.
void ZNewItemMainWindow::dropPictureRead()
{
    m_pictureRead = nullptr;
    m_takeRead = nullptr;
    m_envPictureTarget.clear();
}

// Holds one read at a time: a new one takes the place of the one before, whose result
// takeReadPicture then ignores. The read function runs on the pool and must not touch the window;
// the take function runs in the window's thread.
void ZNewItemMainWindow::readLater(
    std::function<ZPictureReader::Result()> read, std::function<void(const ZPictureReader::Result&)> take)
{
    auto* watcher = new QFutureWatcher<ZPictureReader::Result>(this);
    m_pictureRead = watcher;
    m_takeRead = std::move(take);
    m_envPictureTarget.clear();
    // Connected before the future is set, so that a read that ends at once is not missed. The
    // watcher is deleted here even when its result is no longer wanted.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        takeReadPicture(watcher);
    });
    watcher->setFuture(ZTurns::onPool<ZPictureReader::Result>(std::move(read)));
}

void ZNewItemMainWindow::readPictureLater(std::shared_ptr<const ZItem> source, bool inherited)
{
    // The template in use at the start, compared with the one in use when the picture arrives.
    const QString name = templateRef;
    readLater(
        [source = std::move(source), inherited] {
            ZPictureReader::Result read;
            // Inherited asks for the effective image, which may come from the template's parent;
            // otherwise the item's own picture is read.
            read.image = inherited ? source->effectiveImage() : source->picture();
            return read;
        },
        [this, name](const ZPictureReader::Result& read) {
            // Not when the window was given a picture or another template meanwhile.
            if (read.image.isNull() || !itemPixmap.isNull() || templateRef != name)
                return;
            // The pool delivers a QImage, and the pixmap is made here in the window's thread.
            // Neither imageChanged nor the modified mark is set, as a stored picture being loaded
            // is no edit.
            itemPixmap = QPixmap::fromImage(read.image);
            updatePreviewPixmap();
            if (currentTab() == 0)
                updateSidebarImageStatus();
        });
}

// Starts encoding as soon as a picture is set, so a later save often finds it done. The key
// remembered here ties the result to this very pixmap.
void ZNewItemMainWindow::encodePictureLater()
{
    m_encodedPixmapKey = itemPixmap.cacheKey();
    if (itemPixmap.isNull()) {
        // An empty future is not valid, which encodedPicture tests before it asks for a result.
        m_pictureEncode = QFuture<ZItem::EncodedPicture>();
        return;
    }
    // QPixmap belongs to the window's thread, so the pool gets a QImage, and the long edge is read
    // here as well.
    const QImage picture = itemPixmap.toImage();
    const int longEdge = defaultItemLongEdge();
    m_pictureEncode
        = ZTurns::onPool<ZItem::EncodedPicture>([picture, longEdge] { return ZItem::encodePicture(picture, longEdge); });
}

// Waits for the encoding if it is still running. It is started anew when none exists, when the
// pixmap has changed since, or when the default long edge is no longer the one used.
ZItem::EncodedPicture ZNewItemMainWindow::encodedPicture()
{
    if (itemPixmap.isNull())
        return {};
    // The order matters: result() may be asked only of a valid future, and the cheap key
    // comparison comes before the one that can wait.
    if (!m_pictureEncode.isValid() || m_encodedPixmapKey != itemPixmap.cacheKey()
        || m_pictureEncode.result().longEdge != defaultItemLongEdge())
        encodePictureLater();
    return m_pictureEncode.result();
}

void ZNewItemMainWindow::loadFromTemplate(const QString& path)
{
    QFile file(path);
    // Opened just to see that the file can be read; the content comes from the template store
    // under the file's base name.
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcDtag).noquote() << "loadFromTemplate: cannot open" << path;
        return;
    }
    file.close();
    const QString name = QFileInfo(path).completeBaseName();
    const std::shared_ptr<ZItem> templ = ZItem::getTemplateFromStore(name);
    if (!templ)
        return;
    updateFromItem(*templ, true);
    // Set before the read starts, because readPictureLater remembers templateRef and drops the
    // picture if it has changed by then.
    templateRef = name;
    // The template's picture, its own or inherited, is read on the pool.
    readPictureLater(templ, true);
    treeview->treeModel()->insertItemData(templ->effectiveDatatagValues());
    setWindowTitle(QStringLiteral("New Item from Template: %1[*]").arg(name));
    dirtyBaseline = false;
    setWindowModified(false);
}

// The value is kept as well as shown, since showEvent sets the modified mark from it after the
// first show.
void ZNewItemMainWindow::setDirtyBaseline(bool dirty)
{
    dirtyBaseline = dirty;
    setWindowModified(dirty);
}

// Returns the preferred size, enlarged where the form needs more. Without the settings page it
// comes back unchanged.
QSize ZNewItemMainWindow::sizeShowingForm(const QSize& preferred) const
{
    QSize size = preferred;
    auto* page = findChild<QScrollArea*>(QStringLiteral("itemSettingsPage"));
    if (page && settingsWidget) {
        // What the window holds around the form's view stays the same size
        // as the window grows, so the form's own need sets the window's.
        const QSize around = this->size() - page->maximumViewportSize();
        QSize need = settingsWidget->minimumSizeHint().expandedTo(settingsWidget->minimumSize());
        const int narrowest = need.width();
        // The form may use all the width the window will have. With 900 preferred, 40 around it
        // and a need of 600, it gets 860.
        need.setWidth(std::max(need.width(), preferred.width() - around.width()));
        const QLayout* form = settingsWidget->layout();
        // Wrapped rows get shorter as the form gets wider, so the height is asked after the width
        // is settled.
        if (form && form->hasHeightForWidth())
            need.setHeight(std::max(need.height(), form->totalHeightForWidth(need.width())));
        // Where the screen cannot hold the whole form, the window is capped
        // and the form scrolls: its scroll bar takes width the form keeps
        // beside it, or a second, sideways scroll bar appears.
        const QRect area = ZScreenFit::availableArea(this);
        // The title bar and borders lie outside the window's own size: a frame of 830 around a
        // content of 800 leaves 30.
        const int frameHeight = std::max(0, frameGeometry().height() - geometry().height());
        if (!area.isEmpty() && need.height() + around.height() > area.height() - frameHeight
            && page->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
            const int bar = page->verticalScrollBar()->sizeHint().width();
            // Measured from the narrowest width: with 600 and a bar of 17 the form needs 617, so a
            // width of 860 already has room.
            need.setWidth(std::max(need.width(), narrowest + bar));
        }
        size = size.expandedTo(need + around);
    }
    return size;
}

void ZNewItemMainWindow::showCentredAt(const QSize& preferred)
{
    // Shown first because the frame, the screen and the space around the form are known only for a
    // window on screen.
    show();
    const QRect first = geometry();
    const QSize size = sizeShowingForm(preferred);
    // Centred on where it first showed, then moved (and shrunk) into the
    // screen's free area: a tall form must not push the title bar off it.
    const QPoint topLeft = first.center() - QPoint(size.width() / 2, size.height() / 2);
    setGeometry(QRect(topLeft, size));
    ZScreenFit::keepOnScreen(this);
    watchFormGrowth();
}

void ZNewItemMainWindow::watchFormGrowth()
{
    // The filter is installed once, however many times the window is shown this way.
    if (!settingsWidget || formGrowthWatched)
        return;
    formGrowthWatched = true;
    // The form asks for a new layout whenever rows appear or go (a target
    // type shows its own rows): the window grows with it (eventFilter).
    settingsWidget->installEventFilter(this);
}

// Gathers many layout requests into one. The zero timer waits until control returns to the event
// loop, when the rows have been changed.
void ZNewItemMainWindow::scheduleFormGrowth()
{
    if (formGrowthPending)
        return;
    formGrowthPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before growing, so a layout request caused by the growth itself can be scheduled
        // again.
        formGrowthPending = false;
        growToShowForm();
    });
}

void ZNewItemMainWindow::growToShowForm()
{
    // A maximized or full-screen window has its size from the screen, and a hidden one is sized
    // when shown.
    if (!isVisible() || isMaximized() || isFullScreen())
        return;
    // Taking the larger of both sizes means the window does not shrink when rows go away.
    const QSize wanted = sizeShowingForm(size()).expandedTo(size());
    if (wanted == size())
        return;
    // Grown about its centre, then kept inside the free area.
    const QRect now = geometry();
    QRect grown(QPoint(), wanted);
    grown.moveCenter(now.center());
    setGeometry(grown);
    ZScreenFit::keepOnScreen(this);
}

void ZNewItemMainWindow::showEvent(QShowEvent* event)
{
    ZDatatagEditorMainWindow::showEvent(event);
    if (!firstShown) {
        firstShown = true;
        // Runs after the events of the first show, so changes made while the form settles do not
        // count as edits.
        QTimer::singleShot(0, this, [this] { setWindowModified(dirtyBaseline); });
    }
    setCursor(Qt::ArrowCursor);
    // The preview's size is known once shown: the picture is fitted to it again.
    if (!itemPixmap.isNull())
        redrawTypeIcon();
}

void ZNewItemMainWindow::canceled()
{
    // Cleared before close(), so whatever looks at the mark on closing finds nothing unsaved.
    setWindowModified(false);
    treeview->treeModel()->removeAllRows();
    close();
    // Deferred to the event loop, as the window is still running this method.
    deleteLater();
}

// Hands the shared ribbon, menus and sidebar to the tab at index 0 or 1; any other index changes
// nothing. The constructors call it directly, so it must also hold when the tab has not really
// changed.
void ZNewItemMainWindow::tabIndexChanged(int index)
{
    if (!tabWidget || (index != 0 && index != 1))
        return;
    const QList<QAction*> fileActions{newAction, openAction, appendAction, saveAction, save_AsAction};
    if (index == 0) {
        ribbonSidebar->setSizeControlsVisible(false);
        ribbonSidebar->setKeepInMemoryVisible(true);
        statusbar->clearMessage();
        // Enables everything first; the steps below then switch off what does not fit the item's
        // settings, so the order cannot be turned round.
        enableAllActions(true);
        for (QAction* action : fileActions)
            action->setEnabled(false);
        saveAsTemplateAction->setEnabled(true);
        if (optionsGroup)
            optionsGroup->hide();
        for (QMenu* menu : {menuEdit, menuActions})
            for (QAction* action : menu->actions())
                action->setEnabled(false);
        // The tree lets go of the controls before the label takes them, or one click on Bold would
        // format both.
        disconnectTextActions(treeview);
        disconnectEditActions(treeview);
        disconnectRowActions(treeview);
        connectTextActions();
        // Shows the label's own formatting on the ribbon, along with its picture's size in the
        // sidebar.
        updateItemLabelActions();
    } else {
        ribbonSidebar->setSizeControlsVisible(true);
        ribbonSidebar->setKeepInMemoryVisible(false);
        if (optionsGroup)
            optionsGroup->show();
        enableAllActions(true);
        for (QAction* action : fileActions)
            action->setEnabled(true);
        saveAsTemplateAction->setEnabled(false);
        for (QMenu* menu : {menuEdit, menuActions})
            for (QAction* action : menu->actions())
                action->setEnabled(true);
        ribbonSidebar->updateImageStatus(false, QSize());
        // The same handover the other way: the label lets go before the tree is bound.
        disconnectTextActions();
        connectTextActions(treeview);
        connectEditActions(treeview);
        connectRowActions(treeview);
        updateActions();
    }
}

// Empties the tree before loading, so values typed so far are lost unless the caller has taken
// them out first.
void ZNewItemMainWindow::openDefinition(const QString& name)
{
    treeview->selectionModel()->clear();
    treeview->treeModel()->removeAllRows();
    treeview->open(dataSubDir(QStringLiteral("dtg")).filePath(name + QStringLiteral(".dtg")), false);
}

// Shows the label on the board's colour. An invalid colour changes nothing, and the window is not
// marked modified.
void ZNewItemMainWindow::setBoardGround(const QColor& ground, bool defaultLabel)
{
    if (!ground.isValid() || !settingsWidget)
        return;
    if (labelGround) {
        QPalette palette = labelGround->palette();
        palette.setColor(QPalette::Window, ground);
        labelGround->setPalette(palette);
        // Without this a plain widget does not paint its Window colour.
        labelGround->setAutoFillBackground(true);
    }
    // The text colour is adapted to the ground just for a default label; a label with its own
    // colours keeps them.
    if (defaultLabel) {
        QLabel* preview = settingsWidget->itemLabel_label;
        QPalette palette = preview->palette();
        palette.setBrush(QPalette::All, preview->foregroundRole(), QBrush(ZReadableColour::textOn(ground)));
        preview->setPalette(palette);
        colorPalette->setForegroundColorDisplay(ZReadableColour::textOn(ground));
    }
}

void ZNewItemMainWindow::openDatatagEditor()
{
    ZDatatagEditorMainWindow* editor = ZDatatagEditorMainWindow::openWindow(this);
    const QString current = datatagCombo ? datatagCombo->currentText() : QString();
    const QString path = dataSubDir(QStringLiteral("dtg")).filePath(current + QStringLiteral(".dtg"));
    // Taken before the editor can save, so refreshDefinitions can tell from the file's time
    // whether this definition was written.
    const QDateTime before = QFileInfo(path).lastModified();
    // With this window as the context, the connection goes with it if it closes before the editor.
    // The values are captured by copy because they are used long after this method returns.
    connect(editor, &QObject::destroyed, this,
        [this, current, path, before] { refreshDefinitions(current, path, before); });
}

void ZNewItemMainWindow::refreshDefinitions(const QString& current, const QString& path, const QDateTime& before)
{
    if (!datatagCombo)
        return;
    {
        // Clearing and refilling the box changes its text several times; blocked, none of that
        // loads a definition.
        const QSignalBlocker block(datatagCombo);
        // Remembered before the list is cleared, as the user may have picked another definition
        // while the editor was open.
        const QString shown = datatagCombo->currentText();
        datatagCombo->clear();
        const QFileInfoList files
            = dataSubDir(QStringLiteral("dtg")).entryInfoList({QStringLiteral("*.dtg")}, QDir::Files, QDir::Name);
        for (const QFileInfo& file : files)
            datatagCombo->addItem(file.completeBaseName());
        datatagCombo->setCurrentText(shown);
    }
    // The definition in use was saved anew: its fields come back as saved,
    // keeping the values typed so far.
    if (datatagCombo->currentText() == current && QFileInfo(path).lastModified() != before)
        datagToolBar_textChanged(current);
}

// Carries values across definitions by field name. A value typed under one definition stays in
// carriedValues even if the next lacks the field, and returns when a definition with it is chosen
// again.
void ZNewItemMainWindow::datagToolBar_textChanged(const QString& currentText)
{
    const QHash<QString, QVariant> current = ZDatagTree::extractValues(treeview->treeModel());
    // insert() replaces an earlier entry, so the newest value of a field wins while fields not in
    // the present definition keep theirs.
    for (auto it = current.cbegin(); it != current.cend(); ++it)
        carriedValues.insert(it.key(), it.value());
    // Must follow the extraction above, since it removes the rows the values are read from.
    openDefinition(currentText);
    treeview->treeModel()->insertItemData(carriedValues);
}
