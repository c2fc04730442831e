#include "ZPlaylistViewer.h"

#include "ZEntryDurationReader.h"
#include "ZIconUtils.h"
#include "ZNavEditorFrame.h"
#include "ZNavEditors.h"
#include "ZNavigationManager.h"
#include "ZPlaylistTable.h"
#include "ZPrompt.h"
#include "ZTheme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUuid>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

constexpr int IconSide = 48;
constexpr int DurationColumnWidth = 110;
constexpr int MinSectionSize = 70;
constexpr int MinFirstColumn = 260;
const char* const ColumnsKey = "playlistEditor/itemColumns";

} // namespace

ZPlaylistViewer::ZPlaylistViewer(QHash<QString, ZWaypointStruct> routes_, QHash<QString, ZPlaylistStruct> playlists_,
    QList<QList<QVariant>> boardItems_, QList<std::pair<QString, QString>> inlineEnvironments_,
    QList<QList<QList<QVariant>>> inlineEnvironmentItems_,
    QHash<QString, QHash<QString, ZWaypointStruct>> inlineEnvironmentRoutes_, double viewPercent, QPointF centre,
    ZNavigationManager* manager, QWidget* parent)
    : ZNavEditorFrame(
        QStringLiteral("Playlist Editor"), QStringLiteral("Playlists"), QStringLiteral("playlist"), parent)
    , routes(std::move(routes_))
    , playlists(std::move(playlists_))
    , boardItems(std::move(boardItems_))
    , inlineEnvironments(std::move(inlineEnvironments_))
    , inlineEnvironmentItems(std::move(inlineEnvironmentItems_))
    , inlineEnvironmentRoutes(std::move(inlineEnvironmentRoutes_))
    , openingPercent(viewPercent)
    , openingCentre(centre)
    , navManager(manager)
{
    // Closing the editor releases its player with it.
    setMinimumSize(800, 560);
    resize(960, 640);
    m_durations = new ZEntryDurationReader(&playlists, this);

    layOutFrame(buildRightPanel(), 3);

    fillItemSources(0);
    fillWaypointSources(0);
    if (m_sourceChooser) {
        connect(m_sourceChooser, &QComboBox::currentIndexChanged, this, [this](int index) {
            fillItemSources(index);
            fillWaypointSources(index);
        });
    }

    if (!playlists.isEmpty()) {
        for (auto it = playlists.cbegin(); it != playlists.cend(); ++it)
            listRow(m_nameList, it.key(), it->playlistName);
        m_nameList->sortItems(Qt::AscendingOrder);
        m_nameList->setCurrentRow(0);
        ready = true;
        QTimer::singleShot(0, this, [this] { populateItemTable(); });
    }

    connect(m_durations, &ZEntryDurationReader::durationApplied, this, &ZPlaylistViewer::onDurationApplied);
    connect(m_nameList, &QListWidget::itemSelectionChanged, this, &ZPlaylistViewer::onPlaylistSelectionChanged);
    connect(m_table, &QTableWidget::currentCellChanged, this, [this] { updateFontBar(); });
    connect(this, &ZNavEditorFrame::rowRenamed, this, [this](const QString& id, const QString& name) {
        const auto playlist = playlists.find(id);
        if (playlist != playlists.end())
            playlist->playlistName = name;
    });
    connect(m_waypointSources, &QTreeWidget::entered, this, &ZPlaylistViewer::previewSource);
    connect(m_table, &QTableWidget::entered, this, &ZPlaylistViewer::previewEntry);
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] {
        updateAdvanceBox();
        const QTableWidgetItem* cell = m_table->item(m_table->currentRow(), 0);
        const QList<QVariant> data = cell ? cell->data(Qt::UserRole).toList() : QList<QVariant>();
        m_autoDuration->setEnabled(data.size() > 1 && data.at(1).toBool());
    });
    connect(m_advanceBox, &QCheckBox::toggled, this, &ZPlaylistViewer::onAdvanceToggled);
    connect(m_addName, &QToolButton::clicked, this, [this] {
        ready = true;
        insertPlaylist(QStringLiteral("New Playlist"));
    });
    connect(m_removeName, &QToolButton::clicked, this, &ZPlaylistViewer::removeCurrentPlaylist);
    connect(m_removeEntry, &QToolButton::clicked, this, &ZPlaylistViewer::removeSelectedItems);
    connect(m_moveUp, &QToolButton::clicked, this, [this] { moveSelectedItems(-1); });
    connect(m_moveDown, &QToolButton::clicked, this, [this] { moveSelectedItems(1); });
    connect(m_autoDuration, &QPushButton::clicked, this, &ZPlaylistViewer::setCurrentItemDurationToFileDuration);
    connect(m_addSource, &QToolButton::clicked, this, &ZPlaylistViewer::addCurrentSource);
    connect(m_waypointSources, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) {
        if (m_nameList->currentItem())
            addPlaylistEntries(collectFromTreeRow(row));
    });
    connect(m_itemSources, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* row) {
        if (m_nameList->currentItem() && row)
            addPlaylistEntries({row->data(Qt::UserRole)});
    });
    connect(this, &QDialog::finished, this, &ZPlaylistViewer::saveColumns);

    showFrame([this] {
        if (!columnsRestored)
            m_table->setColumnWidth(0, std::max(m_table->viewport()->width(), MinFirstColumn) - DurationColumnWidth);
    });
}

ZPlaylistViewer::~ZPlaylistViewer() = default;

QWidget* ZPlaylistViewer::buildRightPanel()
{
    auto* panel = new QWidget(this);
    m_table = new ZPlaylistTable(0, 2, panel);
    m_table->setIconSize(QSize(IconSide, IconSide));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Item / Waypoint"), QStringLiteral("Duration")});
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    header->setMinimumSectionSize(MinSectionSize);
    header->resizeSection(1, DurationColumnWidth);
    columnsRestored = header->restoreState(QSettings().value(QLatin1String(ColumnsKey)).toByteArray());
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->verticalHeader()->setMaximumSectionSize(
        std::max(IconSide, 3 * QFontMetrics(m_table->font()).lineSpacing()) + 8);
    m_table->setAlternatingRowColors(true);
    m_table->viewport()->setMouseTracking(true);
    m_table->viewport()->installEventFilter(this);
    m_table->moveHandler = [this](const QList<int>& rows, int target) { moveRowsTo(rows, target); };

    m_removeEntry = smallButton(
        QStringLiteral("remove_circle"), QStringLiteral("\u2212"), QStringLiteral("Remove from playlist"));
    m_moveUp = smallButton(QStringLiteral("arrow_upward"), QStringLiteral("\u2191"), QStringLiteral("Move up"));
    m_moveDown = smallButton(QStringLiteral("arrow_downward"), QStringLiteral("\u2193"), QStringLiteral("Move down"));
    m_autoDuration = new QPushButton(QStringLiteral("Auto Duration"), panel);
    m_autoDuration->setToolTip(QStringLiteral("Read duration from media file"));
    m_autoDuration->setEnabled(false);
    m_advanceBox = new QCheckBox(QStringLiteral("Next when finished"), panel);
    m_advanceBox->setToolTip(
        QStringLiteral("Move to the next item when this one finishes instead of after its duration:\nwhen its Zelmor "
                       "viewer closes (the media player closes itself at the end)\nor the program it starts exits. "
                       "If it opens in another app Zelmor cannot\nfollow, the duration is used."));
    m_advanceBox->setEnabled(false);
    auto* entryButtons = new QHBoxLayout;
    entryButtons->setSpacing(2);
    entryButtons->addWidget(m_removeEntry);
    entryButtons->addWidget(m_moveUp);
    entryButtons->addWidget(m_moveDown);
    entryButtons->addStretch();
    entryButtons->addWidget(m_autoDuration);
    entryButtons->addSpacing(8);
    entryButtons->addWidget(m_advanceBox);

    // The sources of new entries.
    m_waypointSources = new QTreeWidget(panel);
    m_waypointSources->setColumnCount(1);
    m_waypointSources->setHeaderHidden(true);
    m_waypointSources->setAlternatingRowColors(true);
    m_waypointSources->viewport()->setMouseTracking(true);
    m_waypointSources->viewport()->installEventFilter(this);
    m_itemSources = new QListWidget(panel);
    m_itemSources->setIconSize(QSize(IconSide, IconSide));
    m_itemSources->setAlternatingRowColors(true);
    auto* addRow = new QHBoxLayout;
    auto* orLabel = new QLabel(QStringLiteral("Double-click or:"), panel);
    m_addSource = smallButton(
        QStringLiteral("add"), QStringLiteral("Add"), QStringLiteral("Add selected waypoint or item to playlist"));
    addRow->addWidget(orLabel);
    addRow->addWidget(m_addSource);
    addRow->addStretch();
    m_sourceTabs = new QTabWidget(panel);
    m_sourceTabs->addTab(m_waypointSources, QStringLiteral("Waypoints"));
    m_sourceTabs->addTab(m_itemSources, QStringLiteral("Items"));
    m_sourceTabs->setMaximumHeight(200);
    QWidget* sourceRow = nullptr;
    if (!inlineEnvironments.isEmpty()) {
        sourceRow = new QWidget(panel);
        auto* row = new QHBoxLayout(sourceRow);
        row->setContentsMargins(0, 0, 0, 0);
        m_sourceChooser = new QComboBox(sourceRow);
        m_sourceChooser->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        m_sourceChooser->setMaximumWidth(220);
        m_sourceChooser->addItem(QStringLiteral("All Environments"));
        m_sourceChooser->addItem(QStringLiteral("Current Environment"));
        for (const auto& [reference, label] : std::as_const(inlineEnvironments))
            m_sourceChooser->addItem(label);
        row->addWidget(new QLabel(QStringLiteral("Source:"), sourceRow));
        row->addWidget(m_sourceChooser);
        row->addStretch();
    }

    m_styleBar = new ZNavStyleBar(tr("item"), panel);
    connectStyleBar();

    QVBoxLayout* layout = layOutEntries(panel, QStringLiteral("Playlist Items"), m_table, m_styleBar, entryButtons);
    layout->addSpacing(4);
    layout->addWidget(heading(QStringLiteral("Library"), panel));
    if (sourceRow)
        layout->addWidget(sourceRow);
    layout->addWidget(m_sourceTabs);
    layout->addLayout(addRow);
    return panel;
}

QString ZPlaylistViewer::currentPlaylistID() const
{
    return currentRowId();
}

void ZPlaylistViewer::insertPlaylist(const QString& baseName)
{
    insertRow(baseName, ready, [this](const QString& id, const QString& name) { playlists[id].playlistName = name; });
}

void ZPlaylistViewer::removeCurrentPlaylist()
{
    if (!removeCurrentRow(QStringLiteral("Remove this playlist?"), [this](const QString& id) { playlists.remove(id); }))
        return;
    m_table->clearContents();
    m_table->setRowCount(0);
}

void ZPlaylistViewer::onPlaylistSelectionChanged()
{
    m_table->clearContents();
    m_table->setRowCount(0);
    m_styleBar->setEnabled(false);
    if (!m_nameList->currentItem())
        return;
    ready = false;
    populateItemTable();
    ready = true;
}

void ZPlaylistViewer::commit()
{
    // The routes as they stand now: a route change made meanwhile (by a tool
    // or an undo) is not turned back by a playlist edit.
    const QHash<QString, ZWaypointStruct> current = navManager ? navManager->waypoints() : routes;
    if (navManager)
        emit navManager->navEditCommitted(current, playlists, tr("Edit Playlists"));
    accept();
}

void ZPlaylistViewer::saveColumns()
{
    QSettings().setValue(QLatin1String(ColumnsKey), m_table->horizontalHeader()->saveState());
}

void ZPlaylistViewer::jumpBack()
{
    if (navManager)
        emit navManager->requestJumpToWaypoint(openingCentre, openingPercent);
}

bool ZPlaylistViewer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Leave && (watched == m_table->viewport() || watched == m_waypointSources->viewport()))
        jumpBack();
    if (event->type() == QEvent::Wheel) {
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            bool focused = widget->hasFocus();
            if (widget == m_table->viewport())
                focused = m_table->hasFocus();
            else if (widget == m_waypointSources->viewport())
                focused = m_waypointSources->hasFocus();
            if (!focused) {
                // The wheel goes on to the enclosing widgets instead.
                event->ignore();
                return true;
            }
        }
    }
    return ZNavEditorFrame::eventFilter(watched, event);
}

void openPlaylistEditor(const ZPlaylistEditorRequest& request)
{
    new ZPlaylistViewer(request.routes, request.playlists, request.boardRows, request.inlineEnvironments,
        request.inlineEnvironmentRows, request.inlineEnvironmentRoutes, request.viewPercent, request.centre,
        request.manager, request.parent);
}
