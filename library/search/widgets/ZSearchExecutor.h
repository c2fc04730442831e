#pragma once

#include "ZSearchExecutorBase.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class QDockWidget;
class QTableView;
class QWidget;
class ZItem;
class ZItemRepository;
class ZSearchPanel;
struct ZSearchHits;
struct ZSearchRun;

// Runs saved searches and shows their hits as a grid of whole DataTag trees
// or as a table of chosen fields, in the search panel, the search dock or a
// window of its own; turns double clicks on results into signals for the
// board and refreshes the row of an item edited from the results. One per
// board; GUI thread only. The index, dock and panel are not owned. A search
// may run its statement on a worker's own read connection while the window
// goes on answering; the next search, a closed dock, a closed index or the
// executor's end stop it, and its hits are then never shown.
class ZSearchExecutor : public QObject, public ZSearchExecutorBase
{
    Q_OBJECT

public:
    // Resolves an item's target to the URL it opens. The board installs its
    // target executor's; the default substitutes the path variables.
    using TargetUrlResolver = std::function<QUrl(ZItem*)>;

    explicit ZSearchExecutor(ZItemRepository* repository = nullptr, QObject* parent = nullptr);
    ~ZSearchExecutor() override;

    void setTargetUrlResolver(TargetUrlResolver resolver);
    void setSearchDock(QDockWidget* dock);
    void setSearchPanel(ZSearchPanel* panel);
    ZSearchPanel* searchPanel() const;

    // Runs the settings' search and shows the result window. `environment`
    // is the board's environment file, `parent` the parent of message
    // boxes, `eventFilterObject` is installed on the grid's labels, and
    // `searchItemFileName` names the "item search" item that holds the
    // settings (empty for a search from the panel), which is left out.
    void executeSearch(const QHash<QString, QVariant>& settings, const QString& environment, QWidget* parent,
        QObject* eventFilterObject, const QString& searchItemFileName);
    // With it on, executeSearch hands the statement to a worker with a read
    // connection of its own and returns at once; the results show when it is
    // done (searchFinished). Off (the default), it runs on the index's own
    // connection and the results are shown when executeSearch returns. A
    // search falls back to the index's connection when that holds writes it
    // cannot commit yet (a rebuild under way) or the index is in memory.
    void setRunsInBackground(bool on) { m_background = on; }
    // Whether a search handed to the worker has not shown its results yet.
    bool isSearching() const;
    // Stops the search under way, if any: its results are never shown.
    void cancelSearch();
    // Stops the search under way and ends the searches' threads, each
    // closing its read connection on its own thread, so that the index's
    // own connection, closed after, is the file's last and can turn it back
    // to the rollback journal. The next search opens them again.
    void closeReaders();
    // Puts a result window in the panel, else in the dock, else on its own.
    void showResultsInDock(QWidget* window, const QString& title);

    // A double click on a table cell; only column 0 acts.
    void onTableCellDoubleClicked(QTableView* table, int row, int column);
    // The board's edit-mode double click on a grid label.
    void onGridItemActivated(int row, QWidget* widget, const QString& fileName);
    void onSearchWindowClosed();
    // After an item was saved or had a template applied: refreshes the
    // remembered result row when it shows that item.
    void updateSearchWindowItem(ZItem* item);
    // An item's file was renamed: its results open and refresh it under
    // the new name.
    void itemRenamed(const QString& oldName, const QString& newName);

    // While on, a double click on a result opens the item for editing. The
    // board sets it; every search clears it.
    bool editMode = false;

    QWidget* resultsWindow() const { return m_resultsWindow; }
    int rememberedRow() const { return m_rememberedRow; }
    bool rememberedInGrid() const { return m_rememberedInGrid; }

signals:
    void executeTarget(std::shared_ptr<ZItem> item);
    void modifyItemInScene(const QString& fileName, bool createTemporary);
    void zoomToItemInScene(const QString& fileName);
    void requestEditModeToggle();
    // A search handed to the worker has shown its results (or its error).
    void searchFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a search needs besides its hits to show them.
    struct Showing
    {
        PreparedSearch prepared;
        QStringList display;
        QString title;
        QPointer<QWidget> parent;
        QPointer<QObject> eventFilterObject;
        QString searchItemFileName;
        // The index searched: a search whose executor has moved to another
        // meanwhile shows nothing.
        QPointer<ZItemRepository> index;
        bool grid = false;
        // What the worker prepares the search from.
        QHash<QString, QVariant> settings;
        QString environment;
    };
    // False when the search must run on the index's own connection.
    bool startInBackground(
        const Showing& showing, const QHash<QString, QVariant>& settings, const QString& environment);
    // Warns of a search that cannot run; true when it can.
    bool preparedToRun(const PreparedSearch& prepared, QWidget* parent);
    void backgroundDone(const std::shared_ptr<ZSearchRun>& run, const ZSearchHits& hits);
    void showHits(const Showing& showing, const ZSearchHits& hits);
    QWidget* buildGrid(const ZSearchHits& hits, QWidget* parent, QObject* eventFilterObject);
    QWidget* buildTable(const QStringList& display, const ZSearchHits& hits, QWidget* parent);
    void setLabelProperties(QWidget* label, ZItem* item);
    void refreshGridRow(ZItem* item);
    void refreshTableRow(QTableView* table, ZItem* item);

    TargetUrlResolver m_targetUrl;
    QPointer<QDockWidget> m_dock;
    QPointer<ZSearchPanel> m_panel;
    QPointer<QWidget> m_resultsWindow;
    bool m_background = false;
    // The search on the worker, and what shows its hits.
    std::shared_ptr<ZSearchRun> m_run;
    std::unique_ptr<Showing> m_showing;
    QMetaObject::Connection m_runIndexGone;
    int m_rememberedRow = -1;
    bool m_rememberedInGrid = false;
    // Modifiers of the last double click on a result table, read when its
    // doubleClicked signal follows.
    Qt::KeyboardModifiers m_clickModifiers;
};
