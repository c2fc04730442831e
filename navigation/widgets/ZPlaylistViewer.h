#pragma once

#include "ZNavEditorFrame.h"
#include "ZNavStyleBar.h"
#include "ZNavigationStructs.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QTime>
#include <QVariant>

#include <utility>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;
class QTableWidgetItem;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class ZEntryDurationReader;
class ZNavigationManager;
class ZPlaylistTable;

// "Playlist Editor": creates, renames and removes the playlists of one
// board and fills them with items and waypoints from the board and its
// inline environments. Edits a working copy; "Save" hands it back once
// through the manager's navEditCommitted ("Edit Playlists"), "Cancel"
// hands back nothing. Shows itself application-modal from its constructor
// and deletes itself (with its duration player) when it closes. The
// manager is not owned and must outlive the dialog. GUI thread only.
class ZPlaylistViewer : public ZNavEditorFrame
{
    Q_OBJECT

public:
    ZPlaylistViewer(QHash<QString, ZWaypointStruct> routes, QHash<QString, ZPlaylistStruct> playlists,
        QList<QList<QVariant>> boardItems, QList<std::pair<QString, QString>> inlineEnvironments,
        QList<QList<QList<QVariant>>> inlineEnvironmentItems,
        QHash<QString, QHash<QString, ZWaypointStruct>> inlineEnvironmentRoutes, double viewPercent, QPointF centre,
        ZNavigationManager* manager, QWidget* parent);
    ~ZPlaylistViewer() override;

    QString currentPlaylistID() const;
    void insertPlaylist(const QString& baseName);
    bool eventFilter(QObject* watched, QEvent* event) override;

    // ---- Entry table
    void populateItemTable();
    void rebuildItemTable(const QList<QString>& selectIds, const QString& currentId);
    QString entryLabel(const ZPlaylistStruct& playlist, const QString& id, bool* isMedia) const;
    bool entryWaypoint(const ZPlaylistStruct& playlist, const QString& id, std::pair<double, QPointF>* view) const;
    void moveSelectedItems(int direction);
    void moveRowsTo(const QList<int>& rows, int target);
    void removeSelectedItems();
    void updateFontBar();
    void repaintRows(const QList<QString>& ids);
    QString rowItemID(int row) const;
    QString currentItemID() const;
    QList<int> selectedRowList() const;
    QList<QString> styleTargetIDs() const;
    static ZNavStyleBar::Styles stylesOf(ZPlaylistStruct& playlist);
    QString inlineEnvLabel(const QString& reference) const;

    // ---- Entry timing
    void addTimeEdit(int row, const QString& playlistId, const QString& entryId, const QTime& duration);
    void syncTimeEdit(int row);
    void updateAdvanceBox();
    void setCurrentItemDurationToFileDuration();
    void requestFileDuration(const QString& playlistId, const QString& entryId);

    // ---- Sources
    void fillWaypointSources(int index);
    void fillItemSources(int index);
    void addPlaylistEntries(const QList<QVariant>& sources);

    // The working copy and the widgets, for tests and screenshots.
    const QHash<QString, ZPlaylistStruct>& workingPlaylists() const { return playlists; }
    QListWidget* playlistList() const { return m_nameList; }
    ZPlaylistTable* entryTable() const { return m_table; }
    QTreeWidget* waypointSources() const { return m_waypointSources; }
    QListWidget* itemSources() const { return m_itemSources; }
    QComboBox* sourceChooser() const { return m_sourceChooser; }
    QTabWidget* sourceTabs() const { return m_sourceTabs; }
    ZNavStyleBar* styleBar() const { return m_styleBar; }
    QPushButton* autoDurationButton() const { return m_autoDuration; }
    QCheckBox* advanceBox() const { return m_advanceBox; }
    QToolButton* addPlaylistButton() const { return m_addName; }
    QToolButton* removeEntryButton() const { return m_removeEntry; }
    QToolButton* moveUpButton() const { return m_moveUp; }
    QToolButton* moveDownButton() const { return m_moveDown; }
    ZEntryDurationReader* durationReader() const { return m_durations; }

private:
    QWidget* buildRightPanel();
    void connectStyleBar();
    void onPlaylistSelectionChanged();
    void removeCurrentPlaylist();
    void commit() override;
    void onAdvanceToggled(bool on);
    void onDurationApplied(const QString& playlistId, const QString& entryId, QTime duration);
    void previewEntry(const QModelIndex& index);
    void previewSource(const QModelIndex& index);
    void addRoutes(const QHash<QString, ZWaypointStruct>& routes, const QString& reference, const QString& label);
    void addItems(const QList<QList<QVariant>>& rows, const QString& reference, const QString& label);
    QList<QVariant> collectFromTreeRow(const QTreeWidgetItem* row) const;
    void addCurrentSource();
    void applyEntryStyle(QTableWidgetItem* cell, const QString& id, ZPlaylistStruct& playlist) const;
    void jumpBack();
    void saveColumns();
    // The icon of the item in `filename`: at once when its picture needs no
    // decode or was read already, else none, the picture being read on the
    // pool with the others asked in the same turn and set on the rows then.
    QIcon pictureOf(const QString& filename);
    void readAskedPictures();
    void picturesRead(const QHash<QString, QImage>& read);

    QHash<QString, ZWaypointStruct> routes;
    QHash<QString, ZPlaylistStruct> playlists;
    ZNavStyleBar* m_styleBar = nullptr;
    ZPlaylistTable* m_table = nullptr;
    QTreeWidget* m_waypointSources = nullptr;
    QListWidget* m_itemSources = nullptr;
    QComboBox* m_sourceChooser = nullptr;
    QTabWidget* m_sourceTabs = nullptr;
    QPushButton* m_autoDuration = nullptr;
    QCheckBox* m_advanceBox = nullptr;
    QToolButton* m_removeEntry = nullptr;
    QToolButton* m_moveUp = nullptr;
    QToolButton* m_moveDown = nullptr;
    QToolButton* m_addSource = nullptr;
    QList<QList<QVariant>> boardItems;
    QList<std::pair<QString, QString>> inlineEnvironments;
    QList<QList<QList<QVariant>>> inlineEnvironmentItems;
    QHash<QString, QHash<QString, ZWaypointStruct>> inlineEnvironmentRoutes;
    QHash<QString, QIcon> m_pictures;
    QSet<QString> m_picturesAsked;
    QStringList m_pictureQueue;
    bool ready = false;
    bool columnsRestored = false;
    double openingPercent;
    QPointF openingCentre;
    ZEntryDurationReader* m_durations = nullptr;
    ZNavigationManager* navManager;
};

// Opens the editor for what the manager collected (the editor-launch factory).
void openPlaylistEditor(const struct ZPlaylistEditorRequest& request);
