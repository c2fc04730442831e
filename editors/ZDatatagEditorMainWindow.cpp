#include "ZDatatagEditorMainWindow.h"

#include "ZDataRoot.h"
#include "ZIconUtils.h"
#include "ZImageSelectorWidget.h"
#include "ZLogging.h"
#include "ZPrompt.h"
#include "ZRibbonColorPalette.h"
#include "ZRibbonSidebar.h"
#include "ZScreenFit.h"
#include "ZStandardTemplate.h"
#include "ZSwatchFile.h"
#include "ZTheme.h"
#include "ZTreeModel.h"
#include "ZTreeModelMime.h"
#include "ZTreeView.h"
#include "ZValueTypeList.h"
#include "ZValueTypeWidget.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QSplitter>
#include <QToolBar>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

QString dtgFolderPath()
{
    return libraryFolder(QStringLiteral("dtg")).path();
}

// An action's icon and, drawn over its corner, an optional badge.
struct ActionIcon
{
    QAction* action;
    const char* name;
    const char* badge = nullptr;
};

void setIcons(std::initializer_list<ActionIcon> icons)
{
    for (const ActionIcon& icon : icons) {
        const QString name = QString::fromLatin1(icon.name);
        ZIconUtils::registerIcon(icon.action, name);
        if (icon.badge) {
            const QString badge = QString::fromLatin1(icon.badge);
            icon.action->setProperty("iconBadge", badge);
            icon.action->setIcon(ZIconUtils::compositeIcon(name, badge));
        }
    }
}

void setShortcuts(std::initializer_list<std::pair<QAction*, QKeySequence::StandardKey>> keys)
{
    for (const auto& [action, key] : keys)
        action->setShortcuts(key);
}

} // namespace

ZDatatagEditorMainWindow::ZDatatagEditorMainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setupUi(this);
    ZTheme::applyFromSettings();
    ZTheme::applyToWindow(this);
    imageSelectorWidget->hide();
    librarianEditorMode_checkBox->hide();

    // The left column: the decoration sidebar.
    auto* column = new QVBoxLayout(colorDecoration_widget);
    column->setContentsMargins(0, 0, 0, 0);
    ribbonSidebar = new ZRibbonSidebar(colorDecoration_widget);
    column->addWidget(ribbonSidebar);
    colorDecoration_widget->setMinimumWidth(0);
    colorDecoration_widget->setFixedWidth(220);
    connect(ribbonSidebar, &ZRibbonSidebar::changeImage, this, &ZDatatagEditorMainWindow::changeDecoration);
    connect(ribbonSidebar, &ZRibbonSidebar::clearImage, this, &ZDatatagEditorMainWindow::clearDecoration);
    connect(ribbonSidebar, &ZRibbonSidebar::changeImageSize, this, &ZDatatagEditorMainWindow::changeDecorationSize);
    connect(ribbonSidebar, &ZRibbonSidebar::imageWidthSpinboxChanged, this,
        &ZDatatagEditorMainWindow::updateProposedDecorationWidth);
    connect(ribbonSidebar, &ZRibbonSidebar::imageHeightSpinboxChanged, this,
        &ZDatatagEditorMainWindow::updateProposedDecorationHeight);
    connect(ribbonSidebar, &ZRibbonSidebar::resetSize, this, &ZDatatagEditorMainWindow::resetDecorationSize);

    // The two hide-formatting boxes move together and switch the sidebar.
    QCheckBox* listBox = valueTypeWidget->trainingModeList_checkBox;
    connect(trainingModeTree_checkBox, &QCheckBox::toggled, this, [this, listBox](bool on) {
        ribbonSidebar->updateImageStatus(on);
        listBox->setChecked(on);
        treeview->setTrainingMode(on);
    });
    connect(listBox, &QCheckBox::toggled, this, [this](bool on) {
        ribbonSidebar->updateImageStatus(on);
        trainingModeTree_checkBox->setChecked(on);
    });

    const QList<QWidget*> replacedByRibbon{valueTypeWidget->moveUp_pushButton, valueTypeWidget->moveDown_pushButton,
        valueTypeWidget->moveIn_pushButton, valueTypeWidget->moveOut_pushButton,
        valueTypeWidget->trainingModeList_checkBox};
    for (QWidget* widget : replacedByRibbon)
        widget->hide();
    valueTypeWidget->treeView = treeview;

    setWindowTitle(tr("Untitled") + QStringLiteral("[*]"));
    treeview->header()->show();

    setupSelectionModelConnections();
    connect(treeview->undoStack(), &QUndoStack::indexChanged, this, &ZDatatagEditorMainWindow::checkTreeModified);
    connect(treeview->treeModel(), &ZTreeModel::fileError, this, [this] { m_treeFileError = true; });

    setupFileActions();
    setupEditActions();
    setupTextActions();
    setupRibbon();

    valueList()->installEventFilter(this);
    treeview->installEventFilter(this);
    treeview->viewport()->installEventFilter(this);
    treeview->proxyModel()->sort(-1);

    valueTypeWidget->setMinimumWidth(0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(valueTypeWidget);
    splitter->insertWidget(1, scroll);
    splitter->setCollapsible(1, true);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);

    connectTextActions(treeview);
    connectEditActions(treeview);
    connectRowActions(treeview);
    connectFileActions();

    updateControlsConfig(treeview->selectionModel()->currentIndex());
    loadSwatches();

    const QDir dtg = libraryFolder(QStringLiteral("dtg"));
    const QString standard = dtg.filePath(QLatin1String(ZStandardTemplate::DefinitionFile));
    if (!QFile::exists(standard))
        generateStandardTemplate(dtg);
    if (openIntoTree(standard, false)) {
        updateTreeModified();
        showTitleFromTree();
        treeview->untitled = false;
        saveAsHierarchy_checkBox->setChecked(false);
    }
    connect(ZTheme::notifier(), &ZThemeNotifier::themeChanged, this, &ZDatatagEditorMainWindow::refreshBadgedIcons);
}

ZDatatagEditorMainWindow::~ZDatatagEditorMainWindow()
{
    disconnect(treeview->undoStack(), nullptr, this, nullptr);
    treeview->undoStack()->clear();
    disconnect(treeview->selectionModel(), nullptr, this, nullptr);
    disconnect(valueTypeWidget, nullptr, this, nullptr);
    disconnect(valueList()->selectionModel(), nullptr, this, nullptr);
    disconnect(valueTypeWidget->trainingModeList_checkBox, nullptr, this, nullptr);
    disconnect(trainingModeTree_checkBox, nullptr, this, nullptr);
}

ZValueTypeList* ZDatatagEditorMainWindow::valueList() const
{
    return valueTypeWidget->valueStr_listView;
}

void ZDatatagEditorMainWindow::generateStandardTemplate(const QDir& dir)
{
    ZStandardTemplate::write(dir, ZStandardTemplate::Variant::Generated);
}

QString ZDatatagEditorMainWindow::swatchFilePath()
{
    return libraryFolder(QStringLiteral("dtg")).filePath(QStringLiteral(".c-c"));
}

void ZDatatagEditorMainWindow::setupFileActions()
{
    setShortcuts({{newAction, QKeySequence::New}, {openAction, QKeySequence::Open}, {saveAction, QKeySequence::Save},
        {save_AsAction, QKeySequence::SaveAs}, {exitAction, QKeySequence::Quit}});
    // Move Out keeps Ctrl+Shift+O: one key must not name two actions.
    appendAction->setShortcut(QKeySequence());
    appendAction->setToolTip(tr("Open & Append"));
    setIcons({{newAction, "add_box"}, {openAction, "folder_open"}, {appendAction, "folder_open", "add_circle"},
        {saveAction, "save"}, {save_AsAction, "save_as"}, {exitAction, "close"}});
    saveAction->setEnabled(false);
    connect(exitAction, &QAction::triggered, this, &QWidget::close);
}

void ZDatatagEditorMainWindow::setupEditActions()
{
    cutAction->setText(tr("Cu&t Row"));
    copyAction->setObjectName(QStringLiteral("copyRowAction"));
    copyAction->setText(tr("Copy &Row"));
    copyItemAction = new QAction(tr("&Copy Item"), this);
    copyItemAction->setObjectName(QStringLiteral("copyItemAction"));
    copyItemAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+C")));
    setShortcuts(
        {{cutAction, QKeySequence::Cut}, {copyAction, QKeySequence::Copy}, {pasteAction, QKeySequence::Paste}});
    setIcons({{treeview->undoAction, "undo"}, {treeview->redoAction, "redo"}, {cutAction, "content_cut"},
        {copyAction, "content_copy", "arrow_forward"}, {copyItemAction, "content_copy", "add_box"},
        {pasteAction, "content_paste"}});
    menuEdit->addAction(treeview->undoAction);
    menuEdit->addAction(treeview->redoAction);
    menuEdit->addSeparator();
    menuEdit->addActions({cutAction, copyAction, copyItemAction, pasteAction});
    editToolbar->setWindowTitle(tr("Edit Actions"));
    editToolbar->addAction(treeview->undoAction);
    editToolbar->addAction(treeview->redoAction);
    editToolbar->hide();
    setIcons({{insertRowAction, "add_box"}, {insertChildAction, "add_circle"}, {removeRowAction, "delete"},
        {moveRowUpAction, "arrow_upward"}, {moveRowDownAction, "arrow_downward"}, {moveRowInAction, "arrow_forward"},
        {moveRowOutAction, "arrow_back"}});
}

void ZDatatagEditorMainWindow::setupTextActions()
{
    setShortcuts({{boldAction, QKeySequence::Bold}, {italicAction, QKeySequence::Italic},
        {underlineAction, QKeySequence::Underline}});
    setIcons({{boldAction, "format_bold"}, {italicAction, "format_italic"}, {underlineAction, "format_underlined"},
        {leftAction, "format_align_left"}, {hCenterAction, "format_align_center"}, {rightAction, "format_align_right"},
        {justifyAction, "format_align_justify"}, {topAction, "vertical_align_top"},
        {vCenterAction, "vertical_align_center"}, {bottomAction, "vertical_align_bottom"}});
    auto* horizontal = new QActionGroup(this);
    for (QAction* a : {leftAction, hCenterAction, rightAction, justifyAction})
        horizontal->addAction(a);
    auto* vertical = new QActionGroup(this);
    for (QAction* a : {topAction, vCenterAction, bottomAction})
        vertical->addAction(a);

    fontFamily_comboBox = new QFontComboBox(this);
    fontFamily_comboBox->setMinimumWidth(140);
    fontFamily_comboBox->setMaximumWidth(160);
    fontFamily_comboBox->setMaximumHeight(28);
    fontSize_comboBox = new QComboBox(this);
    fontSize_comboBox->setEditable(true);
    fontSize_comboBox->setFixedWidth(60);
    fontSize_comboBox->setMaximumHeight(28);
    for (int size : QFontDatabase::standardSizes())
        fontSize_comboBox->addItem(QString::number(size));
    auto* validator = new QDoubleValidator(0, 500, 1, fontSize_comboBox);
    validator->setNotation(QDoubleValidator::StandardNotation);
    fontSize_comboBox->setValidator(validator);
}

void ZDatatagEditorMainWindow::refreshBadgedIcons()
{
    for (QAction* a : {appendAction, copyAction, copyItemAction})
        a->setIcon(ZIconUtils::compositeIcon(a->property("iconName").toString(), a->property("iconBadge").toString()));
    if (themeComboBox) {
        const QSignalBlocker block(themeComboBox);
        themeComboBox->setCurrentIndex(int(ZTheme::mode()));
    }
}

void ZDatatagEditorMainWindow::connectFileActions()
{
    connect(newAction, &QAction::triggered, this, [this] { newFile(QStringLiteral("new")); });
    connect(openAction, &QAction::triggered, this, &ZDatatagEditorMainWindow::openTree, Qt::UniqueConnection);
    connect(appendAction, &QAction::triggered, this, &ZDatatagEditorMainWindow::openAppendTree, Qt::UniqueConnection);
    connect(saveAction, &QAction::triggered, this, &ZDatatagEditorMainWindow::saveTree, Qt::UniqueConnection);
    connect(save_AsAction, &QAction::triggered, this, &ZDatatagEditorMainWindow::saveAsTree, Qt::UniqueConnection);
}

// ---- files ------------------------------------------------------------------

bool ZDatatagEditorMainWindow::openIntoTree(const QString& path, bool append)
{
    m_treeFileError = false;
    const bool opened = treeview->open(path, append);
    return opened && !m_treeFileError;
}

void ZDatatagEditorMainWindow::showTitleFromTree()
{
    setWindowTitle(QFileInfo(treeview->fileName).completeBaseName() + QStringLiteral("[*]"));
}

ZDatatagEditorMainWindow* ZDatatagEditorMainWindow::openWindow(const QWidget* near)
{
    auto* window = new ZDatatagEditorMainWindow(nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    ZScreenFit::centreOn(window, near);
    window->show();
    ZScreenFit::keepOnScreen(window);
    window->raise();
    window->activateWindow();
    return window;
}

void ZDatatagEditorMainWindow::newFile(const QString& filename)
{
    // A window of its own, freed when it closes.
    auto* window = new ZDatatagEditorMainWindow(nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (filename != QLatin1String("new") && window->openIntoTree(filename, false)) {
        window->updateTreeModified();
        window->showTitleFromTree();
        window->treeview->untitled = false;
    }
    window->setGeometry(geometry().translated(50, 50));
    window->show();
    ZScreenFit::keepOnScreen(window);
}

void ZDatatagEditorMainWindow::openTree()
{
    trainingModeTree_checkBox->setChecked(false);
    if (isWindowModified() && !saveTreeChanges())
        return;
    const QString path
        = ZPrompt::openFileName(this, tr("Open File"), dtgFolderPath(), tr("Data Tag Files (*.dtg *.dtgh)"));
    if (path.isEmpty() || !openIntoTree(path, false))
        return;
    updateTreeModified();
    showTitleFromTree();
    treeview->untitled = false;
    saveAsHierarchy_checkBox->setChecked(QFileInfo(treeview->fileName).suffix().toLower() == QLatin1String("dtgh"));
}

void ZDatatagEditorMainWindow::openAppendTree()
{
    trainingModeTree_checkBox->setChecked(false);
    const QString path
        = ZPrompt::openFileName(this, tr("Open File"), dtgFolderPath(), tr("Data Tag Files (*.dtg *.dtgh)"));
    if (path.isEmpty())
        return;
    if (!openIntoTree(path, true))
        ZPrompt::critical(this, tr("Could Not Open File"),
            tr("Failed to open \"%1\".\n\nThe file may be missing or corrupt.").arg(QFileInfo(path).fileName()));
}

bool ZDatatagEditorMainWindow::saveTreeAs(bool isHierarchy)
{
    if (!treeview->saveAs(isHierarchy))
        return false;
    updateTreeModified();
    showTitleFromTree();
    treeview->untitled = false;
    return true;
}

bool ZDatatagEditorMainWindow::saveTree()
{
    trainingModeTree_checkBox->setChecked(false);
    const bool isHierarchy = saveAsHierarchy_checkBox->isChecked();
    if (treeview->untitled)
        return saveTreeAs(isHierarchy);
    // Files are read back by their suffix: a format that disagrees with it
    // is saved under a name that matches, or the file would not reopen.
    const bool suffixIsHierarchy = QFileInfo(treeview->fileName).suffix().toLower() == QLatin1String("dtgh");
    if (suffixIsHierarchy != isHierarchy)
        return saveTreeAs(isHierarchy);
    if (!treeview->save(isHierarchy)) {
        ZPrompt::critical(this, tr("Could Not Save File"),
            tr("Failed to save \"%1\".\n\nCheck that the file is not read-only and that the disk has space.")
                .arg(QFileInfo(treeview->fileName).fileName()));
        return false;
    }
    updateTreeModified();
    return true;
}

bool ZDatatagEditorMainWindow::saveAsTree()
{
    trainingModeTree_checkBox->setChecked(false);
    return saveTreeAs(saveAsHierarchy_checkBox->isChecked());
}

bool ZDatatagEditorMainWindow::saveTreeChanges()
{
    const ZPrompt::Button answer = ZPrompt::question(this, tr("Save Changes?"), tr("Do You Want to Save Changes?"),
        ZPrompt::Yes | ZPrompt::No | ZPrompt::Cancel, ZPrompt::Yes);
    if (answer == ZPrompt::Yes)
        return saveTree();
    return answer == ZPrompt::No;
}

void ZDatatagEditorMainWindow::checkTreeModified(int idx)
{
    if (idx == treeview->savedIndex) {
        saveAction->setEnabled(false);
        setWindowModified(false);
    } else if (!isWindowModified()) {
        setWindowModified(true);
        saveAction->setEnabled(true);
    }
    const QScopedValueRollback<bool> following(m_followingChange, true);
    updateControlsConfig(treeview->selectionModel()->currentIndex());
}

void ZDatatagEditorMainWindow::updateTreeModified()
{
    saveAction->setEnabled(false);
    setWindowModified(false);
}

void ZDatatagEditorMainWindow::closeEvent(QCloseEvent* event)
{
    if (!isWindowModified()) {
        event->accept();
    } else if (saveTreeChanges()) {
        treeview->undoStack()->clear();
        event->accept();
    } else {
        event->ignore();
    }
    saveSwatches();
}

void ZDatatagEditorMainWindow::keyPressEvent(QKeyEvent* event)
{
    // As every viewer window: full screen is left first, then the window closes.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && isWindow()) {
        if (isFullScreen())
            showNormal();
        else
            close();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void ZDatatagEditorMainWindow::loadSwatches()
{
    if (!colorPalette)
        return;
    QFile file(swatchFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    QString error;
    const auto colours = ZSwatchFile::read(&file, &error);
    if (!colours) {
        qCWarning(lcDtag).noquote() << "loadSwatches: ignored" << file.fileName() << "-" << error;
        return;
    }
    colorPalette->setCustomColors(*colours);
    m_swatchesOnDisk = colorPalette->customColors;
}

void ZDatatagEditorMainWindow::saveSwatches()
{
    if (!colorPalette)
        return;
    if (m_swatchesOnDisk && *m_swatchesOnDisk == colorPalette->customColors && QFile::exists(swatchFilePath()))
        return;
    QString error;
    if (!ZSwatchFile::write(swatchFilePath(), colorPalette->customColors, &error)) {
        qCWarning(lcDtag).noquote() << "saveSwatches: could not open" << QStringLiteral("\"%1\"").arg(swatchFilePath())
                                    << QStringLiteral("\"%1\"").arg(error);
        return;
    }
    m_swatchesOnDisk = colorPalette->customColors;
}

// ---- decoration and colours ---------------------------------------------------

template <typename Act> void ZDatatagEditorMainWindow::onTextView(Act&& act)
{
    if (textActionsOnList == 1)
        act(*valueList());
    else
        act(*treeview);
}

void ZDatatagEditorMainWindow::changeDecoration(const QPixmap& pixmap)
{
    onTextView([&](auto& view) { view.setDecoration(pixmap); });
}

void ZDatatagEditorMainWindow::clearDecoration()
{
    // A hidden value list leaves the tree's picture to clear.
    if (textActionsOnList == 1 && valueTypeWidget->isVisible())
        valueList()->setDecoration(QPixmap());
    else
        treeview->setDecoration(QPixmap());
}

void ZDatatagEditorMainWindow::changeDecorationSize(int width, int height, bool aspectRatio)
{
    onTextView([&](auto& view) { view.setDecorationSize(width, height, aspectRatio); });
}

double ZDatatagEditorMainWindow::textViewDecorationRatio()
{
    double ratio = 0.0;
    onTextView([&](auto& view) { ratio = view.decorationRatio(view.currentIndex()); });
    return ratio;
}

void ZDatatagEditorMainWindow::updateProposedDecorationWidth(int width)
{
    ribbonSidebar->setWidthSpinbox(width, textViewDecorationRatio());
}

void ZDatatagEditorMainWindow::updateProposedDecorationHeight(int height)
{
    ribbonSidebar->setHeightSpinbox(height, textViewDecorationRatio());
}

void ZDatatagEditorMainWindow::foregroundColorChange(const QColor& foregroundColor)
{
    onTextView([&](auto& view) { view.setForegroundColor(foregroundColor); });
}

void ZDatatagEditorMainWindow::backgroundColorChange(const QColor& backgroundColor)
{
    onTextView([&](auto& view) { view.setBackgroundColor(backgroundColor); });
}

void ZDatatagEditorMainWindow::clearColors()
{
    if (editActionsOnList == 1)
        valueList()->clearColors();
}

void ZDatatagEditorMainWindow::resetDecorationSize()
{
    if (!ribbonSidebar || textActionsOnList != 0)
        return;
    const QModelIndex current = treeview->currentIndex();
    if (!current.isValid())
        return;
    const QSize size = treeview->rawDecorationSize(current);
    if (size.width() > 0 && size.height() > 0) {
        ribbonSidebar->updateImageStatus(false, size);
        changeDecorationSize(size.width(), size.height(), ribbonSidebar->aspectRatioMode());
    }
}
