#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class ZSearchBuilderWidget;

// The content of the "Search Results" dock: the last result window, and on
// request the criteria builder with a scope box and a Search button. It runs
// no search itself: Search emits the settings for the board to run. GUI
// thread only; every widget is a child of the panel.
class ZSearchPanel : public QWidget
{
    Q_OBJECT

public:
    explicit ZSearchPanel(QWidget* parent = nullptr);

    void setBuilderVisible(bool visible);
    bool isBuilderVisible() const { return builderVisible; }
    // Shows the builder and opens the value to look for for editing.
    void focusBuilderInput();
    // Replaces (and deletes) the shown result window; the panel takes it.
    // The Results tab comes forward unless the user picked a tab while the
    // search ran.
    void setResultsWidget(QWidget* window);
    // A search is under way: the Results tab comes forward and a line under
    // the tabs says so until its results are shown or it is stopped
    // (endSearch). A tab the user picks meanwhile stays.
    void beginSearch();
    void endSearch();
    bool isSearching() const { return searching; }
    // Loads criteria into the builder; the scope box follows
    // "searchLimitScope" only when the settings hold it.
    void loadCriteria(const QHash<QString, QVariant>& settings);
    // Where the index's background fill of its text indexes stands: `done`
    // of `total` value rows are in them. A line under the tabs says so
    // while the fill is under way and goes when done reaches total.
    void showTextIndexFill(int done, int total);

    ZSearchBuilderWidget* builder = nullptr;
    QTabWidget* tabs = nullptr;
    QWidget* resultsPage = nullptr;
    QWidget* bottomBar = nullptr;
    QCheckBox* scopeCheck = nullptr;
    QPushButton* searchButton = nullptr;
    QLabel* fillLabel = nullptr;
    QLabel* searchingLabel = nullptr;
    int criteriaTab = -1;
    int displayTab = -1;

public slots:
    void emitSearch();

signals:
    void searchRequested(const QHash<QString, QVariant>& settings);

private:
    // Brings `tab` forward as the panel's own choice, not the user's.
    void showTab(int tab);

    bool builderVisible = false;
    bool searching = false;
    bool userPickedTab = false;
    bool switchingTab = false;
};
