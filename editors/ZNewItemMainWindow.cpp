#include "ZNewItemMainWindow.h"

#include "ZCaptureSources.h"
#include "ZDataRoot.h"
#include "ZDatagTree.h"
#include "ZEnvironmentSerializer.h"
#include "ZIconUtils.h"
#include "ZImageSuffix.h"
#include "ZItem.h"
#include "ZLogging.h"
#include "ZNewItemSettingsWidget.h"
#include "ZPathUtils.h"
#include "ZPathVariables.h"
#include "ZPictureReader.h"
#include "ZPictureSources.h"
#include "ZPrompt.h"
#include "ZRibbonSidebar.h"
#include "ZSearchBuilderWidget.h"
#include "ZStandardDataTags.h"
#include "ZTemplateApply.h"
#include "ZTheme.h"
#include "ZTreeItem.h"
#include "ZTreeModel.h"
#include "ZTreeModelMime.h"
#include "ZTreeView.h"
#include "ZWebVideo.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDataStream>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString MediaType = QStringLiteral("media (audio/video)");
const QString EbookType = QStringLiteral("document/e-book");
const QString WebType = QStringLiteral("website/webvideo");
const QString ModelType = QStringLiteral("3d model");
const QString PdfType = QStringLiteral("document/pdf");
const QString SearchType = QStringLiteral("item search");

bool isMediaLike(const QString& type)
{
    return type == MediaType || type == EbookType || type == WebType || type == ModelType;
}

bool isViewerType(const QString& type)
{
    return isMediaLike(type) || type == PdfType;
}

bool isFileGroup(const QString& type)
{
    return type == QLatin1String("file") || type == MediaType || type == EbookType || type == ModelType;
}

QString substituted(const QString& text)
{
    return ZPathVariables::instance()->substitute(text);
}

// A playable media target: a media item, or a web item whose address is a
// direct media file.
bool isPlayableMediaTarget(const QString& type, const QString& target)
{
    if (type == MediaType)
        return true;
    if (type != WebType)
        return false;
    const QString address = substituted(target);
    if (ZWebVideo::isDirectMediaFile(address))
        return true;
    // A single YouTube video plays from a start time; a playlist does not.
    return (address.startsWith(QLatin1String("https://www.youtube.com"))
               || address.startsWith(QLatin1String("https://youtu.be")))
        && !address.contains(QLatin1String("playlist?list="));
}

// The playback position a capture state records, in milliseconds; -1 when none.
qint64 capturedPlaybackMs(const QVariantMap& state)
{
    if (state.contains(QStringLiteral("playbackMs")))
        return state.value(QStringLiteral("playbackMs")).toLongLong();
    if (state.contains(QStringLiteral("youtubeStartSec")))
        return qint64(1000 * state.value(QStringLiteral("youtubeStartSec")).toDouble());
    return -1;
}

// A program: an ".exe", or an executable regular file without a suffix.
bool isProgramTarget(const QFileInfo& file)
{
    const QString suffix = file.suffix().toLower();
    if (suffix == QLatin1String("exe"))
        return true;
    return suffix.isEmpty() && file.isFile() && file.isExecutable();
}

// The path a file-like target names: as written when it exists, else the
// same name in the item data folder, else in the environment folder.
QString resolvedTargetPath(const QString& target)
{
    const QString path = substituted(target);
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const QString name = QFileInfo(path).fileName();
    for (const QString& folder : {QStringLiteral("itm/data"), QStringLiteral("env")}) {
        const QString candidate = ZNewItemMainWindow::dataSubDir(folder).filePath(name);
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return path;
}

bool isMarkdownPath(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("md") || suffix == QLatin1String("markdown");
}

void setLabelColours(QLabel* label, const QColor& background, const QColor& foreground)
{
    QPalette palette = label->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setBrush(group, label->backgroundRole(), QBrush(background));
        palette.setBrush(group, label->foregroundRole(), QBrush(foreground));
    }
    label->setPalette(palette);
}

} // namespace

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
    const QPoint at = view->viewport()->mapTo(top, option.rect.topLeft());
    const QSize size = editor->size();
    editor->setParent(top);
    editor->setGeometry(QRect(at, size));
    editor->show();
}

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
        if (ZPictureReader::hasPicture(data)) {
            // Dropped picture bytes are outside input: the bounded reader decodes them.
            const QImage image = ZPictureReader::readMimeData(data).image;
            if (!image.isNull()) {
                itemPixmap = QPixmap::fromImage(image);
                imageChanged = true;
            }
        }
    }
    finishInit(targetPath);
}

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
    disconnect(okButton, &QPushButton::clicked, this, &ZNewItemMainWindow::saveItem);
    connect(okButton, &QPushButton::clicked, this, &ZNewItemMainWindow::saveTemplateInPlace);
    saveAsButton->setText(QStringLiteral("Save As..."));
    saveAsButton->show();
    connect(saveAsButton, &QPushButton::clicked, this, &ZNewItemMainWindow::saveTemplateAs);
    saveAsTemplateAction->setVisible(false);
    if (const std::shared_ptr<ZItem> templ = ZItem::getTemplateFromStore(name)) {
        updateFromItem(*templ);
        templateParentRef = templ->templateRef;
    }
    // A template's field rows are edited like a definition's, not only its values.
    treeview->treeModel()->structureEditable = true;
    treeview->treeModel()->valuesEditable = false;
    tabIndexChanged(1);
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
        updateFromItem(*item);
        if (!item->hasLabel) {
            settingsWidget->itemDisplayLabel_checkBox->setChecked(false);
            settingsWidget->labelPosition_groupBox->setEnabled(false);
            settingsWidget->itemLabel_label->setEnabled(false);
            settingsWidget->itemLabel_lineEdit->setEnabled(false);
        }
        if (!item->hasImage && !settingsWidget->envInline_radioButton->isChecked()) {
            settingsWidget->itemDisplayImage_checkBox->setChecked(false);
            settingsWidget->itemImage_label->setEnabled(false);
        }
    }
    disconnect(okButton, &QPushButton::clicked, this, &ZNewItemMainWindow::saveItem);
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

void ZNewItemMainWindow::reconfigureUI()
{
    setObjectName(QStringLiteral("ZNewItemMainWindow"));
    setWindowFlag(Qt::Window);
    badgeSourceTarget.clear();

    ribbonSidebar->setGroupTitle(QStringLiteral("Item Image"));
    ribbonSidebar->setSizeControlsVisible(false);
    ribbonSidebar->setKeepInMemoryVisible(true);

    menubar->hide();
    if (splitter->count() > 1)
        splitter->widget(1)->hide();
    if (fileGroup)
        fileGroup->hide();
    statusbar->setSizeGripEnabled(false);

    saveAsTemplateAction = new QAction(QStringLiteral("Save as Template"), this);
    ZIconUtils::registerIcon(saveAsTemplateAction, QStringLiteral("save_as"));
    saveAsTemplateAction->setToolTip(QStringLiteral("Save this item as a reusable template"));
    connect(saveAsTemplateAction, &QAction::triggered, this, &ZNewItemMainWindow::saveAsTemplate);

    if (homeLayout) {
        auto* group = new QWidget;
        auto* column = new QVBoxLayout(group);
        column->setSpacing(4);
        auto* grid = new QGridLayout;
        grid->setSpacing(3);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->addWidget(ZIconUtils::actionBtn(saveAsTemplateAction, 34), 0, 0);
        column->addLayout(grid);
        auto* caption = new QLabel(QStringLiteral("File"));
        caption->setAlignment(Qt::AlignCenter);
        QFont small = caption->font();
        small.setPointSize(9);
        caption->setFont(small);
        column->addWidget(caption);
        auto* line = new QFrame;
        line->setFrameShape(QFrame::VLine);
        line->setFixedWidth(1);
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(10);
        rowLayout->addWidget(group);
        rowLayout->addWidget(line);
        homeLayout->insertWidget(0, row);
    }

    datatagCombo = new QComboBox;
    datatagCombo->setObjectName(QStringLiteral("datatagCombo"));
    {
        const QSignalBlocker block(datatagCombo);
        const QFileInfoList files
            = dataSubDir(QStringLiteral("dtg")).entryInfoList({QStringLiteral("*.dtg")}, QDir::Files, QDir::Unsorted);
        for (const QFileInfo& file : files)
            datatagCombo->addItem(file.completeBaseName());
    }
    connect(datatagCombo, &QComboBox::currentTextChanged, this, &ZNewItemMainWindow::datagToolBar_textChanged);
    if (optionsGroup) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        row->addWidget(new QLabel(QStringLiteral("Data Tag:")));
        row->addWidget(datatagCombo);
        if (auto* box = qobject_cast<QBoxLayout*>(optionsGroup->layout()))
            box->insertLayout(0, row);
        else if (auto* grid = qobject_cast<QGridLayout*>(optionsGroup->layout()))
            grid->addLayout(row, grid->rowCount(), 0, 1, -1);
        optionsGroup->hide();
    }
    saveAsHierarchy_checkBox->hide();

    setWindowModality(Qt::WindowModal);

    // The tabs replace the base's central layout.
    delete centralwidget->layout();
    tabWidget = new QTabWidget;
    tabWidget->setObjectName(QStringLiteral("itemTabs"));
    tabWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    settingsWidget = new ZNewItemSettingsWidget;
    // The form scrolls, so the window fits screens of any height.
    auto* settingsPage = new QScrollArea;
    settingsPage->setObjectName(QStringLiteral("itemSettingsPage"));
    settingsPage->setFrameShape(QFrame::NoFrame);
    settingsPage->setWidgetResizable(true);
    settingsPage->setWidget(settingsWidget);
    tabWidget->addTab(settingsPage, QStringLiteral("Item Settings"));
    auto* tagsPage = new QWidget;
    auto* tagsLayout = new QVBoxLayout(tagsPage);
    tagsLayout->setContentsMargins(0, 0, 0, 0);
    tagsLayout->setSpacing(0);
    tagsLayout->addWidget(splitter);
    tabWidget->addTab(tagsPage, QStringLiteral("Data Tags"));
    searchBuilder = new ZSearchBuilderWidget(this);
    tabWidget->addTab(searchBuilder->criteriaPage, QStringLiteral("Search Criteria"));
    tabWidget->addTab(searchBuilder->displayPage, QStringLiteral("Search Display Data"));
    tabWidget->setTabVisible(2, false);
    tabWidget->setTabVisible(3, false);
    auto* across = new QHBoxLayout;
    across->setContentsMargins(0, 0, 0, 0);
    across->setSpacing(0);
    across->addWidget(colorDecoration_widget);
    across->addWidget(tabWidget);
    auto* down = new QVBoxLayout(centralwidget);
    down->setContentsMargins(0, 0, 0, 0);
    down->setSpacing(0);
    down->addLayout(across, 1);

    connect(searchBuilder, &ZSearchBuilderWidget::changed, this, [this] { setWindowModified(true); });
    connect(settingsWidget->searchLimit_checkBox, &QCheckBox::stateChanged, this, [this] { setWindowModified(true); });

    // "Save as..." stands beside the box: the box shows every button it
    // lays out again, which would undo hiding it.
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(9, 6, 9, 9);
    saveAsButton = new QPushButton(QStringLiteral("Save as..."));
    saveAsButton->setObjectName(QStringLiteral("saveAsButton"));
    saveAsButton->hide();
    auto* buttons = new QDialogButtonBox;
    okButton = buttons->addButton(QDialogButtonBox::Ok);
    QPushButton* cancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    buttonRow->addWidget(saveAsButton);
    buttonRow->addWidget(buttons, 1);
    down->addLayout(buttonRow);
    connect(cancelButton, &QPushButton::clicked, this, &ZNewItemMainWindow::canceled);
    connect(okButton, &QPushButton::clicked, this, &ZNewItemMainWindow::saveItem);

    settingsWidget->grabFavIcon_pushButton->hide();
    connect(settingsWidget->grabFavIcon_pushButton, &QPushButton::clicked, this, &ZNewItemMainWindow::grabFavIcon);
    settingsWidget->generateImage_pushButton->hide();

    QLabel* preview = settingsWidget->itemLabel_label;
    preview->setAutoFillBackground(true);
    preview->setFont(QFont(QStringLiteral("Inter"), 12));

    tabIndexChanged(0);
    connect(tabWidget, &QTabWidget::currentChanged, this, &ZNewItemMainWindow::tabIndexChanged);

    connect(settingsWidget->itemTargetType_comboBox, &QComboBox::currentTextChanged, this,
        &ZNewItemMainWindow::targetComboUpdate);
    connect(settingsWidget->openWithZelmor_radioButton, &QRadioButton::toggled, this, [this](bool on) {
        const QString type = settingsWidget->itemTargetType_comboBox->currentText().toLower();
        if (type == WebType)
            updateWebsiteIcon();
        else
            updateFileTypeIcon();
        if (isViewerType(type)) {
            settingsWidget->alwaysOpenAtThisView_checkBox->setVisible(on);
            if (on)
                settingsWidget->alwaysOpenAtThisView_checkBox->setEnabled(!thumbState.isEmpty());
        }
    });

    // The picture preview scrolls when larger than its place.
    if (QWidget* holder = settingsWidget->itemImage_label->parentWidget()) {
        if (auto* box = qobject_cast<QBoxLayout*>(holder->layout())) {
            const int at = box->indexOf(settingsWidget->itemImage_label);
            if (at >= 0) {
                auto* scroll = new QScrollArea;
                scroll->setWidgetResizable(true);
                scroll->setFrameShape(QFrame::NoFrame);
                box->insertWidget(at, scroll);
                scroll->setWidget(settingsWidget->itemImage_label);
            }
        }
    }

    for (QRadioButton* button : {settingsWidget->labelPositionAbove_radioButton,
             settingsWidget->labelPositionBelow_radioButton, settingsWidget->labelPositionLeft_radioButton,
             settingsWidget->labelPositionRight_radioButton, settingsWidget->none_radioButton,
             settingsWidget->fullscreen_radioButton, settingsWidget->minimized_radioButton})
        connect(button, &QRadioButton::toggled, this, [this] { setWindowModified(true); });

    connect(settingsWidget->generateImage_pushButton, &QPushButton::clicked, this, &ZNewItemMainWindow::generateImage);
    connect(
        settingsWidget->searchImage_pushButton, &QPushButton::clicked, this, &ZNewItemMainWindow::searchImageOnline);

    // What the user typed into a document or clip control, remembered while
    // the control is enabled so that a captured view can give it back.
    connect(settingsWidget->pdf_pageNum_spinBox, &QSpinBox::valueChanged, this, [this](int value) {
        if (settingsWidget->pdf_pageNum_spinBox->isEnabled())
            savedPageNum = value;
    });
    connect(settingsWidget->namedDest_radioButton, &QRadioButton::toggled, this, [this](bool on) {
        if (settingsWidget->namedDest_radioButton->isEnabled())
            savedIsNamedDest = on;
    });
    connect(settingsWidget->pdf_namedDest_lineEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (settingsWidget->pdf_namedDest_lineEdit->isEnabled())
            savedNamedDest = text;
    });
    connect(settingsWidget->startTime_timeEdit, &QTimeEdit::timeChanged, this, [this](QTime time) {
        if (settingsWidget->startTime_timeEdit->isEnabled())
            savedMediaStart = time;
    });

    targetComboUpdate(settingsWidget->itemTargetType_comboBox->currentText());
    connect(settingsWidget->route_comboBox, &QComboBox::currentIndexChanged, this,
        &ZNewItemMainWindow::updateWaypointComboBox);

    connect(ribbonSidebar, &ZRibbonSidebar::resetSize, this, [this] {
        if (tabWidget->currentIndex() != 0)
            return;
        ribbonSidebar->updateImageStatus(false, itemPixmap.size());
        changeDecorationSize(itemPixmap.width(), itemPixmap.height(), ribbonSidebar->aspectRatioMode());
    });

    const ZPictureSources::Table& sources = ZPictureSources::table();
    faviconFetcher = sources.favicons ? sources.favicons(this) : nullptr;
    thumbnailGenerator = sources.thumbnails ? sources.thumbnails(this) : nullptr;
    frameGrabber = sources.mediaFrames ? sources.mediaFrames(this) : nullptr;
    if (faviconFetcher) {
        connect(faviconFetcher, &ZFaviconSource::fetched, this, [this](const QPixmap& icon) {
            typeBadgePixmap = icon;
            hasCustomBadge = true;
            badgeSourceTarget = settingsWidget->itemTargetPath_lineEdit->text();
            setWindowModified(true);
            redrawTypeIcon();
        });
        connect(faviconFetcher, &ZFaviconSource::failed, this,
            [this](const QString& message) { statusbar->showMessage(message, 6000); });
    }

    treeview->setItemDelegate(new ZItemEditorDelegate(treeview, treeview->undoStack()));

    connect(settingsWidget->alwaysOpenAtThisView_checkBox, &QCheckBox::toggled, this,
        &ZNewItemMainWindow::onOpenAtThisViewToggled);
    setUpPictureExchange();
}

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
    treeview->open(standard, false);
    {
        const QSignalBlocker block(datatagCombo);
        datatagCombo->setCurrentText(QStringLiteral("standard"));
    }

    ZTreeModel* model = treeview->treeModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex field = model->index(row, 0);
        const QString name = field.data(Qt::EditRole).toString();
        if (name == QLatin1String("Date") || name == QLatin1String("Relevant Date")) {
            model->setData(model->index(row, 1), QDateTime::currentDateTime(), Qt::EditRole);
            break;
        }
    }

    treeview->untitled = false;
    tabIndexChanged(0);
    enterValueEntryState();
    dirtyBaseline = true;
    setWindowModified(true);
}

void ZNewItemMainWindow::enterValueEntryState()
{
    treeview->treeModel()->structureEditable = false;
    treeview->treeModel()->valuesEditable = true;
}

void ZNewItemMainWindow::loadFromTemplate(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcDtag).noquote() << "loadFromTemplate: cannot open" << path;
        return;
    }
    file.close();
    const QString name = QFileInfo(path).completeBaseName();
    const std::shared_ptr<ZItem> templ = ZItem::getTemplateFromStore(name);
    if (!templ)
        return;
    updateFromItem(*templ);
    templateRef = name;
    const QImage picture = templ->effectiveImage();
    if (!picture.isNull()) {
        itemPixmap = QPixmap::fromImage(picture);
        updatePreviewPixmap();
    }
    treeview->treeModel()->insertItemData(templ->effectiveDatatagValues());
    setWindowTitle(QStringLiteral("New Item from Template: %1[*]").arg(name));
    dirtyBaseline = false;
    setWindowModified(false);
}

void ZNewItemMainWindow::setDirtyBaseline(bool dirty)
{
    dirtyBaseline = dirty;
    setWindowModified(dirty);
}

void ZNewItemMainWindow::showEvent(QShowEvent* event)
{
    ZDatatagEditorMainWindow::showEvent(event);
    if (!firstShown) {
        firstShown = true;
        QTimer::singleShot(0, this, [this] { setWindowModified(dirtyBaseline); });
    }
    setCursor(Qt::ArrowCursor);
    // The preview's size is known once shown: the picture is fitted to it again.
    if (!itemPixmap.isNull())
        redrawTypeIcon();
}

void ZNewItemMainWindow::canceled()
{
    setWindowModified(false);
    treeview->treeModel()->removeAllRows();
    close();
    deleteLater();
}

void ZNewItemMainWindow::tabIndexChanged(int index)
{
    if (!tabWidget || (index != 0 && index != 1))
        return;
    const QList<QAction*> fileActions{newAction, openAction, appendAction, saveAction, save_AsAction};
    if (index == 0) {
        ribbonSidebar->setSizeControlsVisible(false);
        ribbonSidebar->setKeepInMemoryVisible(true);
        statusbar->clearMessage();
        enableAllActions(true);
        for (QAction* action : fileActions)
            action->setEnabled(false);
        saveAsTemplateAction->setEnabled(true);
        if (optionsGroup)
            optionsGroup->hide();
        for (QMenu* menu : {menuEdit, menuActions})
            for (QAction* action : menu->actions())
                action->setEnabled(false);
        disconnectTextActions(treeview);
        disconnectEditActions(treeview);
        disconnectRowActions(treeview);
        connectTextActions();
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
        disconnectTextActions();
        connectTextActions(treeview);
        connectEditActions(treeview);
        connectRowActions(treeview);
        updateActions();
    }
}

void ZNewItemMainWindow::openDefinition(const QString& name)
{
    treeview->selectionModel()->clear();
    treeview->treeModel()->removeAllRows();
    treeview->open(dataSubDir(QStringLiteral("dtg")).filePath(name + QStringLiteral(".dtg")), false);
}

void ZNewItemMainWindow::updateFromItem(const ZItem& source)
{
    const QHash<QString, QVariant>& settings = source.settings;
    const QString type = source.targetType.toLower();
    ZNewItemSettingsWidget* form = settingsWidget;

    templateRef = source.templateRef;
    form->itemTargetPath_lineEdit->setText(
        ZPathUtils::resolveStoredPath(source.target, settings.value(QStringLiteral("isMount")).toBool()));
    form->linkOnly_checkBox->setChecked(settings.value(QStringLiteral("isLink")).toBool());

    form->itemLabel_label->setText(source.label);
    form->itemLabel_label->setFont(source.labelFont);
    setLabelColours(form->itemLabel_label, source.labelBackground, source.labelForeground);
    form->itemLabel_label->setAlignment(source.labelAlignment);
    form->itemLabel_lineEdit->setText(source.label);

    const QImage picture = source.picture();
    itemPixmap = picture.isNull() ? QPixmap() : QPixmap::fromImage(picture);
    imageChanged = false;
    ribbonSidebar->setKeepInMemory(settings.value(QStringLiteral("keepImageInMemory"), false).toBool());

    if (type == QLatin1String("file")) {
        form->inputParameters_plainTextEdit->setPlainText(settings.value(QStringLiteral("inputParameters")).toString());
        if (QFileInfo(source.target).suffix().toLower() == QLatin1String("env"))
            loadEnvironmentControls(source.target, settings);
    }

    if (!itemPixmap.isNull())
        updatePreviewPixmap();

    ribbonSidebar->setAspectRatioMode(source.lockAspectRatio);

    QComboBox* typeCombo = form->itemTargetType_comboBox;
    const int typeBefore = typeCombo->currentIndex();
    typeCombo->setCurrentIndex(typeCombo->findData(source.targetType, Qt::DisplayRole, Qt::MatchFixedString));
    // The same entry sends no change; the type rules must still see the new target.
    if (typeCombo->currentIndex() == typeBefore)
        targetComboUpdate(typeCombo->currentText());
    // An environment shown inline needs a picture to stand on: its background, or the placeholder.
    if (type == QLatin1String("file") && itemPixmap.isNull()
        && QFileInfo(source.target).suffix().toLower() == QLatin1String("env")
        && settings.value(QStringLiteral("envDisplayMode")).toString() == QLatin1String("inline"))
        autoFillEnvImage();

    const bool openWithZelmor = settings.value(QStringLiteral("openWithZelmor")).toBool();
    if (isMediaLike(type)) {
        form->openWithZelmor_radioButton->setChecked(openWithZelmor);
        form->openWithDefault_radioButton->setChecked(!openWithZelmor);
    }
    if (type == MediaType || type == WebType) {
        if (settings.value(QStringLiteral("fullscreen")).toBool())
            form->fullscreen_radioButton->setChecked(true);
        if (settings.value(QStringLiteral("minimized")).toBool())
            form->minimized_radioButton->setChecked(true);
    }
    if (isPlayableMediaTarget(type, source.target)) {
        const QTime start = settings.value(QStringLiteral("mediaStart")).toTime();
        const QTime stop = settings.value(QStringLiteral("mediaStop")).toTime();
        form->startTime_timeEdit->setTime(start.isValid() ? start : QTime(0, 0));
        form->stopTime_timeEdit->setTime(stop.isValid() ? stop : QTime(0, 0));
    } else if (type == SearchType) {
        form->searchLimit_checkBox->setChecked(settings.value(QStringLiteral("searchLimitScope")).toBool());
        searchBuilder->loadFromSettingsHash(settings);
    } else if (type == EbookType) {
        form->pageNum_radioButton->setChecked(settings.value(QStringLiteral("isPageNum")).toBool());
        form->pdf_pageNum_spinBox->setValue(settings.value(QStringLiteral("pageNum")).toInt());
        form->namedDest_radioButton->setChecked(settings.value(QStringLiteral("isNamedDest")).toBool());
        form->pdf_namedDest_lineEdit->setText(settings.value(QStringLiteral("namedDest")).toString());
    }
    if (isMediaLike(type)) {
        form->openWithZelmor_radioButton->setChecked(openWithZelmor);
        form->openWithDefault_radioButton->setChecked(!openWithZelmor);
        form->playInline_checkBox->setChecked(settings.value(QStringLiteral("playInline")).toBool());
        form->playInline_checkBox->setEnabled(openWithZelmor);
    }
    if (isViewerType(type)) {
        thumbState = settings.value(QStringLiteral("thumbState")).toMap();
        const QTime start = settings.value(QStringLiteral("mediaStart")).toTime();
        if (thumbState.isEmpty() && type == MediaType && openWithZelmor && start.isValid() && start > QTime(0, 0))
            thumbState.insert(QStringLiteral("playbackMs"), qint64(QTime(0, 0).msecsTo(start)));
        if (!thumbState.isEmpty()) {
            QCheckBox* view = form->alwaysOpenAtThisView_checkBox;
            view->show();
            view->setEnabled(true);
            view->setChecked(settings.value(QStringLiteral("useThumbPosition")).toBool());
        }
    }
    form->syncStreamState();

    QRadioButton* positions[] = {form->labelPositionAbove_radioButton, form->labelPositionBelow_radioButton,
        form->labelPositionLeft_radioButton, form->labelPositionRight_radioButton};
    if (source.labelPosition >= 0 && source.labelPosition < 4) {
        positions[source.labelPosition]->setChecked(true);
    } else {
        for (QRadioButton* button : positions) {
            button->setAutoExclusive(false);
            button->setChecked(false);
            button->setAutoExclusive(true);
        }
    }
    form->itemDisplayLabel_checkBox->setChecked(source.hasLabel);
    form->itemDisplayImage_checkBox->setChecked(source.hasImage);
    if (form->envInline_radioButton->isChecked()) {
        form->itemDisplayImage_checkBox->setChecked(true);
        form->itemDisplayImage_checkBox->setEnabled(false);
    }
    updateItemLabelActions();

    treeview->selectionModel()->clear();
    treeview->treeModel()->removeAllRows();
    if (!source.datatagFilename.isEmpty()) {
        treeview->open(
            dataSubDir(QStringLiteral("dtg")).filePath(source.datatagFilename + QStringLiteral(".dtg")), false);
        const QSignalBlocker block(datatagCombo);
        datatagCombo->setCurrentText(source.datatagFilename);
    }
    treeview->treeModel()->insertItemData(source.datatagValues);
    treeview->untitled = false;

    const QImage customIcon = settings.value(QStringLiteral("customIcon")).value<QImage>();
    hasCustomBadge = !customIcon.isNull();
    if (hasCustomBadge) {
        typeBadgePixmap = QPixmap::fromImage(customIcon);
        badgeSourceTarget = form->itemTargetPath_lineEdit->text();
        redrawTypeIcon();
        return;
    }
    if (type == WebType)
        updateWebsiteIcon();
    else
        updateFileTypeIcon();
}

void ZNewItemMainWindow::loadEnvironmentControls(const QString& target, const QHash<QString, QVariant>& settings)
{
    ZNewItemSettingsWidget* form = settingsWidget;
    form->route_comboBox->clear();
    form->waypoint_comboBox->clear();

    const QString inEnv = dataSubDir(QStringLiteral("env")).filePath(QFileInfo(target).fileName());
    QFile file(QFileInfo::exists(inEnv) ? inEnv : target);
    envRoutes.clear();
    if (file.open(QIODevice::ReadOnly)) {
        QDataStream stream(&file);
        if (const auto header = ZEnvironmentSerializer::readHeader(stream))
            envRoutes = header->routes;
    }

    // Routes without waypoints lead nowhere; the rest by name, in one fixed order.
    QStringList keys;
    for (auto it = envRoutes.cbegin(); it != envRoutes.cend(); ++it)
        if (!it.value().waypointOrder.isEmpty())
            keys.append(it.key());
    std::sort(keys.begin(), keys.end(), [this](const QString& a, const QString& b) {
        const int byName = QString::compare(envRoutes.value(a).routeName, envRoutes.value(b).routeName);
        return byName != 0 ? byName < 0 : a < b;
    });
    const QString wantedRoute = settings.value(QStringLiteral("route")).toString();
    for (const QString& key : std::as_const(keys))
        form->route_comboBox->addItem(envRoutes.value(key).routeName, key);
    const int routeAt = form->route_comboBox->findData(wantedRoute);
    if (routeAt >= 0)
        form->route_comboBox->setCurrentIndex(routeAt);
    updateWaypointComboBox(form->route_comboBox->currentIndex());
    const QString routeKey = form->route_comboBox->currentData().toString();
    form->waypoint_comboBox->setCurrentIndex(
        envRoutes.value(routeKey).waypointOrder.indexOf(settings.value(QStringLiteral("waypoint")).toString()));

    const bool inlineMode = settings.value(QStringLiteral("envDisplayMode")).toString() == QLatin1String("inline");
    form->envInline_radioButton->setChecked(inlineMode);
    form->envOpenWindow_radioButton->setChecked(!inlineMode);
    form->envInlineThumbnailNote->setVisible(inlineMode);
    form->envDisplay_block->show();
    form->generateImage_pushButton->setText(
        inlineMode ? QStringLiteral("Update Preview") : QStringLiteral("Generate Image From Source"));
}

void ZNewItemMainWindow::updateWaypointComboBox(int index)
{
    QComboBox* waypoints = settingsWidget->waypoint_comboBox;
    waypoints->clear();
    if (index < 0)
        return;
    const ZWaypointStruct route = envRoutes.value(settingsWidget->route_comboBox->itemData(index).toString());
    for (const QString& id : route.waypointOrder)
        waypoints->addItem(route.waypointNames.value(id, id), id);
}

void ZNewItemMainWindow::targetComboUpdate(const QString& newString)
{
    const QString type = newString.toLower();
    ZNewItemSettingsWidget* form = settingsWidget;
    disconnect(form->itemTargetPath_lineEdit, &QLineEdit::textChanged, this, &ZNewItemMainWindow::updateFileTypeIcon);
    disconnect(form->itemTargetPath_lineEdit, &QLineEdit::textChanged, this, &ZNewItemMainWindow::updateWebsiteIcon);
    disconnect(ribbonSidebar, &ZRibbonSidebar::changeImage, this, &ZNewItemMainWindow::redrawTypeIcon);
    disconnect(ribbonSidebar, &ZRibbonSidebar::changeImageSize, this, &ZNewItemMainWindow::redrawTypeIcon);

    thumbState.clear();
    QCheckBox* view = form->alwaysOpenAtThisView_checkBox;
    view->setChecked(false);
    view->setEnabled(false);
    view->setVisible(isViewerType(type) && form->openWithZelmor_radioButton->isChecked());

    for (QWidget* widget :
        {static_cast<QWidget*>(form->grabFavIcon_pushButton), static_cast<QWidget*>(form->generateImage_pushButton),
            form->waypoint_block, form->envDisplay_block, static_cast<QWidget*>(form->linkOnly_checkBox),
            form->inputParameters_row, static_cast<QWidget*>(form->searchLimit_checkBox)})
        widget->hide();
    tabWidget->setTabVisible(2, false);
    tabWidget->setTabVisible(3, false);
    setWindowModified(true);

    const bool hasPicture = !itemPixmap.isNull();
    auto redrawOnPictureChange = [this, hasPicture] {
        if (!hasPicture)
            return;
        connect(ribbonSidebar, &ZRibbonSidebar::changeImage, this, &ZNewItemMainWindow::redrawTypeIcon,
            Qt::UniqueConnection);
        connect(ribbonSidebar, &ZRibbonSidebar::changeImageSize, this, &ZNewItemMainWindow::redrawTypeIcon,
            Qt::UniqueConnection);
    };

    if (type == SearchType) {
        tabWidget->setTabVisible(2, true);
        tabWidget->setTabVisible(3, true);
        form->searchLimit_checkBox->show();
        typeBadgePixmap = ZIconUtils::zelmorTypeIcon(SearchType, QString());
        redrawTypeIcon();
    } else if (type == QLatin1String("none")) {
        if (hasPicture) {
            const QSize shown = form->itemImage_label->pixmap().size();
            form->itemImage_label->setPixmap(shown.isEmpty()
                    ? itemPixmap
                    : itemPixmap.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
    } else if (type == WebType) {
        form->generateImage_pushButton->show();
        form->grabFavIcon_pushButton->setVisible(hasPicture);
        connect(form->itemTargetPath_lineEdit, &QLineEdit::textChanged, this, &ZNewItemMainWindow::updateWebsiteIcon,
            Qt::UniqueConnection);
        redrawOnPictureChange();
        updateWebsiteIcon();
    } else if (isFileGroup(type)) {
        form->linkOnly_checkBox->show();
        const QString path = resolvedTargetPath(form->itemTargetPath_lineEdit->text());
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (type == QLatin1String("file") && suffix == QLatin1String("exe"))
            form->inputParameters_row->show();
        const bool canMakePicture = type == MediaType || type == ModelType || suffix == QLatin1String("env")
            || suffix == QLatin1String("pdf") || suffix == QLatin1String("epub") || suffix == QLatin1String("mobi")
            || (type == EbookType && isMarkdownPath(path)) || isImageSuffix(suffix);
        if (canMakePicture) {
            form->generateImage_pushButton->show();
            form->waypoint_block->setVisible(suffix == QLatin1String("env"));
            form->envDisplay_block->setVisible(suffix == QLatin1String("env"));
        }
        connect(form->itemTargetPath_lineEdit, &QLineEdit::textChanged, this, &ZNewItemMainWindow::updateFileTypeIcon,
            Qt::UniqueConnection);
        redrawOnPictureChange();
        updateFileTypeIcon();
    }
}

void ZNewItemMainWindow::datagToolBar_textChanged(const QString& currentText)
{
    const QHash<QString, QVariant> current = ZDatagTree::extractValues(treeview->treeModel());
    for (auto it = current.cbegin(); it != current.cend(); ++it)
        carriedValues.insert(it.key(), it.value());
    openDefinition(currentText);
    treeview->treeModel()->insertItemData(carriedValues);
}

void ZNewItemMainWindow::grabFavIcon()
{
    if (!faviconFetcher)
        return;
    faviconFetcher->fetch(QUrl::fromUserInput(substituted(settingsWidget->itemTargetPath_lineEdit->text())));
}

void ZNewItemMainWindow::updateFileTypeIcon()
{
    ZNewItemSettingsWidget* form = settingsWidget;
    const QString type = form->itemTargetType_comboBox->currentText().toLower();
    const QString path = resolvedTargetPath(form->itemTargetPath_lineEdit->text());
    // Only a typed target adapts the form; a picture change just redraws the badge.
    if (sender() == form->itemTargetPath_lineEdit)
        adaptFormToTarget(type, path);
    if (hasCustomBadge && badgeSourceTarget == form->itemTargetPath_lineEdit->text()) {
        redrawTypeIcon();
        return;
    }
    hasCustomBadge = false;
    typeBadgePixmap
        = ZIconUtils::targetTypeIcon(type, QFileInfo(path), form->openWithZelmor_radioButton->isChecked(), QImage());
    // Without a desktop icon for the file the program's own tile marks the type.
    if (typeBadgePixmap.isNull())
        typeBadgePixmap = ZIconUtils::zelmorTypeIcon(type, QFileInfo(path).suffix().toLower());
    redrawTypeIcon();
}

void ZNewItemMainWindow::adaptFormToTarget(const QString& type, const QString& path)
{
    ZNewItemSettingsWidget* form = settingsWidget;
    const QFileInfo file(path);
    const QString suffix = file.suffix().toLower();
    const bool document = suffix == QLatin1String("pdf") || suffix == QLatin1String("epub")
        || suffix == QLatin1String("mobi") || isMarkdownPath(path);
    const bool image = isImageSuffix(suffix);
    const bool env = suffix == QLatin1String("env");
    form->inputParameters_row->hide();
    if (isProgramTarget(file)) {
        form->linkOnly_checkBox->setChecked(true);
        form->inputParameters_row->show();
    } else if (document || image || type == MediaType || env) {
        if ((image && type == QLatin1String("file")) || (document && type == EbookType) || type == MediaType)
            form->generateImage_pushButton->show();
        if (env) {
            form->generateImage_pushButton->show();
            loadEnvironmentControls(path, {});
            form->waypoint_block->show();
            form->envDisplay_block->show();
            if (itemPixmap.isNull())
                autoFillEnvImage();
        } else {
            form->waypoint_block->hide();
            form->envDisplay_block->hide();
        }
    } else {
        form->generateImage_pushButton->setVisible(type == ModelType);
        form->waypoint_block->hide();
        form->envDisplay_block->hide();
    }
}

QPixmap ZNewItemMainWindow::envPlaceholderPixmap() const
{
    QPixmap canvas(512, 384);
    canvas.fill(QColor(60, 70, 80));
    const QPixmap tile = ZIconUtils::zelmorTypeIcon(QStringLiteral("file"), QStringLiteral("env"));
    if (tile.isNull())
        return canvas;
    const QPixmap scaled = tile.scaled(QSize(160, 160), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap((512 - scaled.width()) / 2, (384 - scaled.height()) / 2, scaled);
    return canvas;
}

void ZNewItemMainWindow::autoFillEnvImage()
{
    const QString target = substituted(settingsWidget->itemTargetPath_lineEdit->text());
    const QString inEnv = dataSubDir(QStringLiteral("env")).filePath(QFileInfo(target).fileName());
    const QString path = QFileInfo::exists(target) ? target : inEnv;
    QFile file(path);
    if (target.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    QPixmap picture;
    QDataStream stream(&file);
    if (const auto header = ZEnvironmentSerializer::readHeader(stream)) {
        const QString background = QFileInfo(header->bgFilename).fileName();
        if (!background.isEmpty() && ZPathUtils::isSafeFileName(background)) {
            picture = QPixmap::fromImage(
                ZPictureReader::readFile(dataSubDir(QStringLiteral("env")).filePath(background)).image);
        }
    }
    if (picture.isNull())
        picture = envPlaceholderPixmap();
    itemPixmap = picture;
    imageChanged = true;
    updatePreviewPixmap();
    targetComboUpdate(settingsWidget->itemTargetType_comboBox->currentText());
    updateSidebarImageStatus();
    setWindowModified(true);
}

void ZNewItemMainWindow::refreshDocControls()
{
    ZNewItemSettingsWidget* form = settingsWidget;
    if (!form->pdf_row->isVisible())
        return;
    const bool captured = form->alwaysOpenAtThisView_checkBox->isChecked() && !thumbState.isEmpty();
    // Disabled before they change: the user's own values are recorded only
    // from enabled controls, so a captured page never replaces them.
    const QList<QWidget*> controls{static_cast<QWidget*>(form->pageNum_radioButton),
        static_cast<QWidget*>(form->namedDest_radioButton), static_cast<QWidget*>(form->pdf_pageNum_spinBox),
        static_cast<QWidget*>(form->pdf_namedDest_lineEdit)};
    for (QWidget* control : controls)
        control->setEnabled(false);
    if (captured) {
        const int page = thumbState.contains(QStringLiteral("spineIndex"))
            ? thumbState.value(QStringLiteral("spineIndex")).toInt()
            : thumbState.value(QStringLiteral("page"), 1).toInt();
        form->pageNum_radioButton->setChecked(true);
        form->pdf_pageNum_spinBox->show();
        form->pdf_pageNum_spinBox->setValue(page);
        form->pdf_namedDest_lineEdit->hide();
    } else {
        if (savedIsNamedDest)
            form->namedDest_radioButton->setChecked(true);
        else
            form->pageNum_radioButton->setChecked(true);
        form->pdf_namedDest_lineEdit->setVisible(savedIsNamedDest);
        form->pdf_pageNum_spinBox->setVisible(!savedIsNamedDest);
        if (savedIsNamedDest)
            form->pdf_namedDest_lineEdit->setText(savedNamedDest);
        else
            form->pdf_pageNum_spinBox->setValue(savedPageNum);
    }
    if (!captured) {
        for (QWidget* control : controls)
            control->setEnabled(true);
    }
}

void ZNewItemMainWindow::updateWebsiteIcon()
{
    settingsWidget->generateImage_pushButton->show();
    if (hasCustomBadge && badgeSourceTarget == settingsWidget->itemTargetPath_lineEdit->text()) {
        redrawTypeIcon();
        return;
    }
    hasCustomBadge = false;
    typeBadgePixmap = ZIconUtils::targetTypeIcon(
        WebType, QFileInfo(), settingsWidget->openWithZelmor_radioButton->isChecked(), QImage());
    if (typeBadgePixmap.isNull())
        typeBadgePixmap = ZIconUtils::zelmorTypeIcon(WebType, QString());
    redrawTypeIcon();
}

void ZNewItemMainWindow::redrawTypeIcon()
{
    if (itemPixmap.isNull())
        return;
    QPixmap shown = scaledPreview();
    if (shown.isNull() || shown.width() <= 0 || shown.height() <= 0)
        return;
    if (!typeBadgePixmap.isNull()) {
        QPainter painter(&shown);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(0, 0, typeBadgePixmap.scaled(QSize(48, 48), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    settingsWidget->itemImage_label->setPixmap(shown);
}

void ZNewItemMainWindow::onOpenAtThisViewToggled(bool on)
{
    ZNewItemSettingsWidget* form = settingsWidget;
    if (form->media_block->isVisible()) {
        if (on) {
            form->startTime_timeEdit->setEnabled(false);
            const qint64 ms = capturedPlaybackMs(thumbState);
            if (ms >= 0)
                form->startTime_timeEdit->setTime(QTime(0, 0).addMSecs(int(std::min<qint64>(ms, 86399999))));
        } else {
            form->startTime_timeEdit->setEnabled(true);
            form->startTime_timeEdit->setTime(savedMediaStart);
        }
    }
    refreshDocControls();
    setWindowModified(true);
}

QPixmap ZNewItemMainWindow::scaledPreview() const
{
    QSize target = pictureFit(itemPixmap.size());
    const QSize room = settingsWidget->itemImage_label->size();
    if (room.width() < target.width() || room.height() < target.height())
        target = target.scaled(room, Qt::KeepAspectRatio);
    if (target.isEmpty())
        return {};
    return itemPixmap.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void ZNewItemMainWindow::updatePreviewPixmap()
{
    if (itemPixmap.isNull())
        return;
    settingsWidget->itemImage_label->setPixmap(scaledPreview());
}

bool ZNewItemMainWindow::populateItemFromUI(ZItem* record)
{
    ZNewItemSettingsWidget* form = settingsWidget;
    QHash<QString, QVariant>& settings = record->settings;
    record->target = form->itemTargetPath_lineEdit->text();
    const QString type = form->itemTargetType_comboBox->currentText().toLower();
    record->targetType = type;

    if (type == QLatin1String("file") && QFileInfo(record->target).suffix().toLower() == QLatin1String("env")) {
        const QString routeName = form->route_comboBox->currentText();
        QStringList keys = envRoutes.keys();
        std::sort(keys.begin(), keys.end());
        for (const QString& key : std::as_const(keys)) {
            const ZWaypointStruct& route = envRoutes[key];
            if (route.routeName != routeName)
                continue;
            settings.insert(QStringLiteral("route"), key);
            const int at = form->waypoint_comboBox->currentIndex();
            settings.insert(QStringLiteral("waypoint"),
                at >= 0 && at < route.waypointOrder.size() ? route.waypointOrder.at(at) : QString());
            break;
        }
        settings.insert(QStringLiteral("envDisplayMode"),
            form->envInline_radioButton->isChecked() ? QStringLiteral("inline") : QStringLiteral("window"));
    }

    if (type == WebType && hasCustomBadge)
        settings.insert(QStringLiteral("customIcon"), typeBadgePixmap.toImage());
    else
        settings.remove(QStringLiteral("customIcon"));

    settings.insert(QStringLiteral("isPDF"), false);
    if (type == EbookType) {
        settings.insert(QStringLiteral("isPDF"), true);
        settings.insert(QStringLiteral("isPageNum"), !savedIsNamedDest);
        settings.insert(QStringLiteral("pageNum"), savedPageNum);
        settings.insert(QStringLiteral("isNamedDest"), savedIsNamedDest);
        settings.insert(QStringLiteral("namedDest"), savedNamedDest);
    } else if (isPlayableMediaTarget(type, record->target)) {
        settings.insert(QStringLiteral("fullscreen"), form->fullscreen_radioButton->isChecked());
        settings.insert(QStringLiteral("minimized"), form->minimized_radioButton->isChecked());
        const qint64 captured = thumbState.value(QStringLiteral("playbackMs"), -1).toLongLong();
        const QTime start = form->alwaysOpenAtThisView_checkBox->isChecked() && captured >= 0
            ? QTime(0, 0).addMSecs(int(captured))
            : savedMediaStart;
        settings.insert(QStringLiteral("mediaStart"), start);
        settings.insert(QStringLiteral("mediaStop"), form->stopTime_timeEdit->time());
    } else if (type == WebType) {
        settings.insert(QStringLiteral("fullscreen"), form->fullscreen_radioButton->isChecked());
        settings.insert(QStringLiteral("minimized"), form->minimized_radioButton->isChecked());
    } else if (type == SearchType) {
        const QHash<QString, QVariant> criteria = searchBuilder->toSettingsHash();
        for (auto it = criteria.cbegin(); it != criteria.cend(); ++it)
            settings.insert(it.key(), it.value());
        settings.insert(QStringLiteral("searchLimitScope"), form->searchLimit_checkBox->isChecked());
    }
    if (isMediaLike(type)) {
        settings.insert(QStringLiteral("openWithZelmor"), form->openWithZelmor_radioButton->isChecked());
        settings.insert(QStringLiteral("playInline"), form->playInline_checkBox->isChecked());
    }
    if (!thumbState.isEmpty() && isViewerType(type)) {
        settings.insert(QStringLiteral("thumbState"), thumbState);
        settings.insert(QStringLiteral("useThumbPosition"), form->alwaysOpenAtThisView_checkBox->isChecked());
    }
    settings.insert(QStringLiteral("isLink"), form->linkOnly_checkBox->isChecked());

    const QRadioButton* positions[] = {form->labelPositionAbove_radioButton, form->labelPositionBelow_radioButton,
        form->labelPositionLeft_radioButton, form->labelPositionRight_radioButton};
    for (int at = 0; at < 4; ++at) {
        if (positions[at]->isChecked()) {
            record->labelPosition = at;
            break;
        }
    }
    record->label = form->itemLabel_label->text();
    record->hasImage = form->itemDisplayImage_checkBox->isChecked() && !itemPixmap.isNull();
    record->hasLabel = form->itemDisplayLabel_checkBox->isChecked() && !record->label.isEmpty();
    if (!isTemplate && !record->hasLabel && !record->hasImage) {
        ZPrompt::warning(
            this, QStringLiteral("Item Save Error"), QStringLiteral("Both Item Label and Image Can't Be Blank."));
        return false;
    }

    QLabel* preview = form->itemLabel_label;
    record->labelFont = preview->font();
    record->labelAlignment = preview->alignment();
    record->labelBackground = preview->palette().brush(preview->backgroundRole()).color();
    record->labelForeground = preview->palette().brush(preview->foregroundRole()).color();
    record->lockAspectRatio = ribbonSidebar->aspectRatioMode();
    record->imageChanged = imageChanged;
    record->image = itemPixmap.isNull() ? QImage() : itemPixmap.toImage();
    if (itemPixmap.isNull())
        settings.remove(QStringLiteral("keepImageInMemory"));
    else
        settings.insert(QStringLiteral("keepImageInMemory"), ribbonSidebar->keepInMemory());

    record->datatagFilename
        = treeview->fileName.isEmpty() ? QString() : QFileInfo(treeview->fileName).completeBaseName();
    record->datatagValues = ZDatagTree::extractValues(treeview->treeModel());
    if (!record->datatagFilename.isEmpty()) {
        const QString definition
            = dataSubDir(QStringLiteral("dtg")).absoluteFilePath(record->datatagFilename + QStringLiteral(".dtg"));
        QHash<QString, QVariant> defaults = definitionDefaults(definition);
        // A default value is still worth storing where the template chain
        // gives that field another value: dropping it would inherit that one.
        if (!templateRef.isEmpty()) {
            const std::shared_ptr<ZItem> templ = ZItem::getTemplateFromStore(templateRef);
            const QHash<QString, QVariant> inherited
                = templ ? templ->effectiveDatatagValues() : QHash<QString, QVariant>();
            for (auto it = inherited.cbegin(); it != inherited.cend(); ++it) {
                if (defaults.contains(it.key())
                    && !ZTemplateApply::matchesDefault(it.value(), defaults.value(it.key())))
                    defaults.remove(it.key());
            }
        }
        record->datatagValues = ZTemplateApply::stripDefaultValues(record->datatagValues, defaults);
    }
    record->templateRef = templateRef;
    return true;
}

QHash<QString, QVariant> ZNewItemMainWindow::definitionDefaults(const QString& path)
{
    // Reading a definition builds a whole field tree; a save reuses the
    // defaults while the file on disk is the one they were read from.
    const QFileInfo file(path);
    const QDateTime stamp = file.lastModified();
    if (path != defaultsPath || stamp != defaultsStamp || file.size() != defaultsSize) {
        defaults = ZDatagTree::dtgDefaultValues(path);
        defaultsPath = path;
        defaultsStamp = stamp;
        defaultsSize = file.size();
    }
    return defaults;
}
