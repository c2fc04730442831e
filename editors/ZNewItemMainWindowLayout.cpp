// The item editor's window as first built: the tabs that replace the DataTag
// editor's centre, the button row, the form's signals and the picture sources.

#include "ZCaptureSources.h"
#include "ZIconUtils.h"
#include "ZItem.h"
#include "ZNewItemMainWindow.h"
#include "ZNewItemSettingsWidget.h"
#include "ZNewItemTargetTypes.h"
#include "ZPictureSources.h"
#include "ZRibbonSidebar.h"
#include "ZSearchBuilderWidget.h"
#include "ZTreeView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ZNewItemTypes;

namespace {

// The box layout, `layout` or one nested in it, that holds `widget` itself.
QBoxLayout* boxHolding(QLayout* layout, QWidget* widget)
{
    // Nested calls pass itemAt(i)->layout(), which is null for an item that holds a widget or a
    // spacer, so null simply ends that branch of the search.
    if (!layout)
        return nullptr;
    auto* box = qobject_cast<QBoxLayout*>(layout);
    // indexOf sees only the box's own items, not those of layouts nested in it. A box returned
    // from here can therefore take an insertWidget at the index it reports for the widget.
    if (box && box->indexOf(widget) >= 0)
        return box;
    for (int i = 0; i < layout->count(); ++i) {
        if (QBoxLayout* found = boxHolding(layout->itemAt(i)->layout(), widget))
            return found;
    }
    return nullptr;
}

} // namespace

// Builds on the widgets of the base window (ribbonSidebar, splitter, homeLayout, centralwidget),
// so these must exist before the call. It is meant to run once: a second run would create the
// tabs, buttons and connections again. Several slots are first called by hand and only then left
// to their signals, because the controls already hold a value by the time they are connected.
void ZNewItemMainWindow::reconfigureUI()
{
    setObjectName(QStringLiteral("ZNewItemMainWindow"));
    // Keeps this a window of its own even when it has a parent widget.
    setWindowFlag(Qt::Window);
    badgeSourceTarget.clear();

    ribbonSidebar->setGroupTitle(QStringLiteral("Item Image"));
    ribbonSidebar->setSizeControlsVisible(false);
    ribbonSidebar->setKeepInMemoryVisible(true);

    menubar->hide();
    // widget(1) is null when the splitter has a single pane, hence the count test.
    if (splitter->count() > 1)
        splitter->widget(1)->hide();
    if (fileGroup)
        fileGroup->hide();
    statusbar->setSizeGripEnabled(false);

    saveAsTemplateAction = new QAction(QStringLiteral("Save as Template"), this);
    ZIconUtils::registerIcon(saveAsTemplateAction, QStringLiteral("save_as"));
    saveAsTemplateAction->setToolTip(QStringLiteral("Save this item as a reusable template"));
    connect(saveAsTemplateAction, &QAction::triggered, this, &ZNewItemMainWindow::saveAsTemplate);

    // Without a home layout the action still exists, only without its button. With one, the new
    // group goes to index 0, ahead of everything already in the row.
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
        // Only the last suffix is cut, so "house.old.dtg" is listed as "house.old". updateFromItem
        // relies on this: it adds ".dtg" to the stored name to find the file and selects the same
        // name in this list.
        const QFileInfoList files
            = dataSubDir(QStringLiteral("dtg")).entryInfoList({QStringLiteral("*.dtg")}, QDir::Files, QDir::Unsorted);
        for (const QFileInfo& file : files)
            datatagCombo->addItem(file.completeBaseName());
    }
    // Connected after the filling, since the first entry added to an empty combo box becomes
    // current and would otherwise call the slot while the window is half built.
    connect(datatagCombo, &QComboBox::currentTextChanged, this, &ZNewItemMainWindow::datagToolBar_textChanged);
    if (optionsGroup) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        row->addWidget(new QLabel(QStringLiteral("Data Tag:")));
        row->addWidget(datatagCombo);
        // A box takes the row at its top. A grid takes it below its last row, where the column
        // span of -1 stretches it to the right edge.
        if (auto* box = qobject_cast<QBoxLayout*>(optionsGroup->layout()))
            box->insertLayout(0, row);
        else if (auto* grid = qobject_cast<QGridLayout*>(optionsGroup->layout()))
            grid->addLayout(row, grid->rowCount(), 0, 1, -1);
        // The combo box goes out of sight with its group but still holds the name of the current
        // data tag, which updateFromItem keeps up to date.
        optionsGroup->hide();
    }
    saveAsHierarchy_checkBox->hide();

    setWindowModality(Qt::WindowModal);

    // The tabs replace the base's central layout.
    delete centralwidget->layout();
    // Deleting a layout does not delete the widgets it arranged. The splitter and the colour
    // decoration live on and are placed again below.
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
    // Adding the splitter here also moves it from the central widget to this page, so the tree is
    // shown and hidden with its tab.
    tagsLayout->addWidget(splitter);
    // The item editor hides the definition controls of its base; the fields
    // and their value types are defined in a DataTag editor window of their own.
    auto* definitionRow = new QHBoxLayout;
    definitionRow->setContentsMargins(6, 6, 6, 6);
    definitionRow->addStretch(1);
    auto* definitionsButton = new QPushButton(QStringLiteral("Data Tag Editor…"));
    definitionsButton->setObjectName(QStringLiteral("openDatatagEditorButton"));
    definitionsButton->setToolTip(QStringLiteral("Define the fields and value types the items offer"));
    definitionRow->addWidget(definitionsButton);
    tagsLayout->addLayout(definitionRow);
    connect(definitionsButton, &QPushButton::clicked, this, &ZNewItemMainWindow::openDatatagEditor);
    tabWidget->addTab(tagsPage, QStringLiteral("Data Tags"));
    searchBuilder = new ZSearchBuilderWidget(this);
    tabWidget->addTab(searchBuilder->criteriaPage, QStringLiteral("Search Criteria"));
    tabWidget->addTab(searchBuilder->displayPage, QStringLiteral("Search Display Data"));
    // Tabs are addressed by position: 0 settings, 1 data tags, 2 search criteria, 3 search
    // display. A tab inserted before these shifts the numbers used here and in the tests for tab
    // 0. The search pages are hidden rather than removed, so their positions stay valid.
    tabWidget->setTabVisible(2, false);
    tabWidget->setTabVisible(3, false);
    auto* across = new QHBoxLayout;
    across->setContentsMargins(0, 0, 0, 0);
    across->setSpacing(0);
    across->addWidget(colorDecoration_widget);
    across->addWidget(tabWidget);
    // A widget accepts only one layout, so this takes effect only because the base's layout was
    // deleted first.
    auto* down = new QVBoxLayout(centralwidget);
    down->setContentsMargins(0, 0, 0, 0);
    down->setSpacing(0);
    // The stretch of 1 gives all spare height to the tabs, and the button row keeps its natural
    // height.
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
    // The box takes the remaining width, which leaves "Save as..." at the left edge when it is
    // shown.
    buttonRow->addWidget(buttons, 1);
    down->addLayout(buttonRow);
    connect(cancelButton, &QPushButton::clicked, this, &ZNewItemMainWindow::canceled);
    connect(okButton, &QPushButton::clicked, this, &ZNewItemMainWindow::saveItem);

    settingsWidget->grabFavIcon_pushButton->hide();
    connect(settingsWidget->grabFavIcon_pushButton, &QPushButton::clicked, this, &ZNewItemMainWindow::grabFavIcon);
    settingsWidget->generateImage_pushButton->hide();

    QLabel* preview = settingsWidget->itemLabel_label;
    // A label does not paint the background of its palette by default. Without this the background
    // brush that setLabelColours stores would stay invisible.
    preview->setAutoFillBackground(true);
    preview->setFont(QFont(QStringLiteral("Inter"), 12));

    // The first tab added became current before the connection below existed, so the slot is
    // called once by hand for tab 0.
    tabIndexChanged(0);
    connect(tabWidget, &QTabWidget::currentChanged, this, &ZNewItemMainWindow::tabIndexChanged);

    connect(settingsWidget->itemTargetType_comboBox, &QComboBox::currentTextChanged, this,
        &ZNewItemMainWindow::targetComboUpdate);
    // Runs for switching on and for switching off, also when updateFromItem sets the button. The
    // badge is refreshed for either state, as it is for a new target.
    connect(settingsWidget->openWithZelmor_radioButton, &QRadioButton::toggled, this, [this](bool on) {
        const QString type = settingsWidget->itemTargetType_comboBox->currentText().toLower();
        if (type == WebType)
            updateWebsiteIcon();
        else
            updateFileTypeIcon();
        // The view box is offered only while the target opens with the viewer, and can be used
        // only if a captured view is there. With an empty thumbState it is shown but greyed.
        if (isViewerType(type)) {
            settingsWidget->alwaysOpenAtThisView_checkBox->setVisible(on);
            if (on)
                settingsWidget->alwaysOpenAtThisView_checkBox->setEnabled(!thumbState.isEmpty());
        }
    });

    // The label preview lies on a ground of the board's colour once the
    // board tells it (setBoardGround): the label reads there as it will on
    // the board.
    if (QWidget* holder = settingsWidget->itemLabel_label->parentWidget()) {
        if (QBoxLayout* box = boxHolding(holder->layout(), settingsWidget->itemLabel_label)) {
            // The ground takes the label's index before the label leaves the box. With the label
            // at 2, the ground is inserted at 2 and pushes the label to 3; adding the label to the
            // inner layout then removes it from the box, and the ground remains at 2.
            const int at = box->indexOf(settingsWidget->itemLabel_label);
            if (at >= 0) {
                labelGround = new QWidget;
                labelGround->setObjectName(QStringLiteral("labelGround"));
                auto* inside = new QVBoxLayout(labelGround);
                inside->setContentsMargins(0, 0, 0, 0);
                box->insertWidget(at, labelGround);
                inside->addWidget(settingsWidget->itemLabel_label);
            }
        }
    }

    // The picture preview scrolls when larger than its place.
    if (QWidget* holder = settingsWidget->itemImage_label->parentWidget()) {
        // Only the holder's own layout is looked at here, without the nested search used for the
        // text label. If it is no box, or does not hold the picture label directly, the label
        // stays where it is.
        if (auto* box = qobject_cast<QBoxLayout*>(holder->layout())) {
            const int at = box->indexOf(settingsWidget->itemImage_label);
            if (at >= 0) {
                auto* scroll = new QScrollArea;
                scroll->setWidgetResizable(true);
                scroll->setFrameShape(QFrame::NoFrame);
                box->insertWidget(at, scroll);
                // setWidget makes the label a child of the scroll area, which also takes it out of
                // the box. The index therefore had to be read and used before this.
                scroll->setWidget(settingsWidget->itemImage_label);
            }
        }
    }

    // toggled is also sent when code changes a button, so filling the form from an item can mark
    // the window as modified too.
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
        // isEnabled is false as well when a parent widget is disabled. A value that code writes
        // into a switched-off control thus leaves the remembered one alone; the three handlers
        // below follow the same rule.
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

    // The combo box may already show an entry that sent no signal after the connection, so the
    // type rules are applied once for what it shows now.
    targetComboUpdate(settingsWidget->itemTargetType_comboBox->currentText());
    // Clearing the route list reports index -1, which empties the waypoint list as well.
    connect(settingsWidget->route_comboBox, &QComboBox::currentIndexChanged, this,
        &ZNewItemMainWindow::updateWaypointComboBox);

    // Acts only while the settings tab is in front. There the size goes back to that of itemPixmap
    // itself, not to that of the scaled preview.
    connect(ribbonSidebar, &ZRibbonSidebar::resetSize, this, [this] {
        if (tabWidget->currentIndex() != 0)
            return;
        ribbonSidebar->updateImageStatus(false, itemPixmap.size());
        changeDecorationSize(itemPixmap.width(), itemPixmap.height(), ribbonSidebar->aspectRatioMode());
    });

    // Each entry of the table may be empty, and its member is then null. Code that uses one of the
    // three sources has to test it first, as is done for the favicon signals below.
    const ZPictureSources::Table& sources = ZPictureSources::table();
    faviconFetcher = sources.favicons ? sources.favicons(this) : nullptr;
    thumbnailGenerator = sources.thumbnails ? sources.thumbnails(this) : nullptr;
    frameGrabber = sources.mediaFrames ? sources.mediaFrames(this) : nullptr;
    if (faviconFetcher) {
        // The icon counts as a custom badge, and the target text at its arrival is noted as the
        // target it belongs to. redrawTypeIcon draws nothing while the item has no picture, but
        // the badge is kept for a later redraw.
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
