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
class QTableWidget;
class QWidget;
class ZItem;
class ZItemRepository;
class ZSearchPanel;

// Runs saved searches and shows their hits as a grid of whole DataTag trees
// or as a table of chosen fields, in the search panel, the search dock or a
// window of its own; turns double clicks on results into signals for the
// board and refreshes the row of an item edited from the results. One per
// board; GUI thread only. The index, dock and panel are not owned.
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
    // Puts a result window in the panel, else in the dock, else on its own.
    void showResultsInDock(QWidget* window, const QString& title);
    // Widens a docked results dock to `resultsWidth`, up to half its window.
    void widenDockTo(int resultsWidth);

    // A double click on a table cell; only column 0 acts.
    void onTableCellDoubleClicked(QTableWidget* table, int row, int column);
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildGrid(
        const PreparedSearch& prepared, QWidget* parent, QObject* eventFilterObject, const QString& searchItemFileName);
    QWidget* buildTable(
        const PreparedSearch& prepared, const QStringList& display, QWidget* parent, const QString& searchItemFileName);
    void setLabelProperties(QWidget* label, ZItem* item);
    void refreshGridRow(ZItem* item);
    void refreshTableRow(QTableWidget* table, ZItem* item);

    TargetUrlResolver m_targetUrl;
    QPointer<QDockWidget> m_dock;
    QPointer<ZSearchPanel> m_panel;
    QPointer<QWidget> m_resultsWindow;
    int m_rememberedRow = -1;
    bool m_rememberedInGrid = false;
    // Modifiers of the last double click on a result table, read when its
    // cellDoubleClicked signal follows.
    Qt::KeyboardModifiers m_clickModifiers;
};
