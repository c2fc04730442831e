#pragma once

#include "ZNavEditorFrame.h"
#include "ZNavStyleBar.h"
#include "ZNavigationStructs.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>

class QKeyEvent;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;
class ZNavigationManager;

// Shows a waypoint's label style on its list row.
void styleListItem(QListWidgetItem* row, const QString& waypointId, ZNavStyleBar::Styles styles);

// "Waypoint Editor": edits all routes of one board and the waypoints of
// each, with the views they show and their label styles. Edits a working
// copy; "Save" hands it back once through the manager's navEditCommitted
// ("Edit Waypoints"), "Cancel" hands back nothing. Shows itself
// application-modal from its constructor and deletes itself when it
// closes. The manager is not owned and must outlive the dialog. GUI
// thread only.
class ZWaypointViewer : public ZNavEditorFrame
{
    Q_OBJECT

public:
    ZWaypointViewer(QHash<QString, ZWaypointStruct> routes, double viewPercent, QPointF centre,
        ZNavigationManager* manager, QWidget* parent);
    ~ZWaypointViewer() override;

    QString currentRouteID() const;
    static QString itemID(const QListWidgetItem* row) { return rowId(row); }
    QList<QString> selectedWaypointIDs() const;
    void populateWaypoints(const QString& routeID);
    void rebuildWaypoints(const QList<QString>& selectIDs, const QString& currentID);
    void repaintWaypoints(const QList<QString>& ids);
    void updateFontBar();
    void updateButtonStates();
    void insertRoute(QString name);
    void removeRoute();
    void insertWaypoint(QString name);
    void removeSelectedWaypoints();
    void moveSelectedWaypoints(int delta);
    void syncWaypointOrder();
    static ZNavStyleBar::Styles stylesOf(ZWaypointStruct& route);
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The working copy and the widgets, for tests and screenshots.
    const QHash<QString, ZWaypointStruct>& workingRoutes() const { return routes; }
    QListWidget* routeList() const { return m_nameList; }
    QListWidget* waypointList() const { return m_waypointList; }
    ZNavStyleBar* styleBar() const { return m_styleBar; }
    QPushButton* setToViewButton() const { return m_setToView; }
    QToolButton* addRouteButton() const { return m_addName; }
    QToolButton* addWaypointButton() const { return m_addWaypoint; }
    QToolButton* removeWaypointButton() const { return m_removeWaypoint; }
    QToolButton* waypointUpButton() const { return m_waypointUp; }
    QToolButton* waypointDownButton() const { return m_waypointDown; }

private:
    void connectStyleBar();
    void onRouteSelectionChanged();
    void onWaypointRenamed(QListWidgetItem* row);
    void setToView();
    void preview(const QModelIndex& index);
    void commit() override;

    QHash<QString, ZWaypointStruct> routes;
    ZNavStyleBar* m_styleBar = nullptr;
    QListWidget* m_waypointList = nullptr;
    QPushButton* m_setToView = nullptr;
    QToolButton* m_addWaypoint = nullptr;
    QToolButton* m_removeWaypoint = nullptr;
    QToolButton* m_waypointUp = nullptr;
    QToolButton* m_waypointDown = nullptr;
    bool ready = false;
    double openingPercent;
    QPointF openingCentre;
    ZNavigationManager* navManager;
};

// Opens the editor for what the manager collected (the editor-launch factory).
void openWaypointEditor(const struct ZWaypointEditorRequest& request);
