// The "Search Results" dock holds the search panel: a search started there,
// or asked of the agent, runs on the window's board and shows its hits in the
// panel, and in the dock's edit mode a double click on a hit opens the item
// editor, whose save refreshes the hit's row.
#include "tst_window_fixtures.h"

#include "ZAgentPanel.h"
#include "ZEnvironmentView.h"
#include "ZItemJsonApi.h"
#include "ZItemRepository.h"
#include "ZNewItemMainWindow.h"
#include "ZResultTable.h"
#include "ZSearchBuilderWidget.h"
#include "ZSearchExecutor.h"
#include "ZSearchPanel.h"
#include "ZStandardFields.h"
#include "ZTreeModel.h"
#include "ZTreeView.h"
#include "ZTypedItems.h"
#include "ZUndoCellCommands.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QUndoStack>

using namespace WindowFixture;

namespace {

const QString Title = QLatin1String(ZStandardFields::Title);
const QString Description = QLatin1String(ZStandardFields::Description);
const QString Keywords = QLatin1String(ZStandardFields::Keywords);
const QString Date = QLatin1String(ZStandardFields::Date);
const QString Link = QLatin1String(ZStandardFields::Link);

// An item of the standard definition with a title, a description, keywords,
// a date and a web link, and a picture.
void writeValuedItem(const QString& name, const QString& title, const QString& description)
{
    ZItem item;
    item.filename = name;
    item.targetType = QStringLiteral("none");
    item.datatagFilename = QStringLiteral("standard");
    item.hasLabel = true;
    item.label = title;
    QImage picture(QSize(90, 60), QImage::Format_RGB32);
    picture.fill(Qt::darkYellow);
    item.hasImage = true;
    item.image = picture;
    item.imageChanged = true;
    item.datatagValues.insert(Title, QVariantList{title});
    item.datatagValues.insert(Description, QVariantList{description});
    item.datatagValues.insert(Keywords, QVariantList{QStringLiteral("coast;night")});
    item.datatagValues.insert(Date, QVariantList{QDateTime(QDate(1998, 5, 17), QTime(9, 30))});
    item.datatagValues.insert(
        Link, QVariantList{QVariant(QStringList{QStringLiteral("Page"), QStringLiteral("https://example.org/")})});
    ASSERT_TRUE(item.saveToFile());
}

// Runs the event loop until `done` holds; false after a minute.
bool waitUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// The value of a field's row in a DataTag tree, as its Value column shows it.
QString treeValue(const ZTreeView* tree, const QString& field)
{
    const ZTreeModel* model = tree->treeModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data(Qt::EditRole).toString() == field)
            return model->index(row, 1).data(Qt::DisplayRole).toString();
    }
    return QStringLiteral("<no field %1>").arg(field);
}

// Sets a field's value as the tree's cell editor commits it: one step on the
// tree's undo stack when it has one (the item editor's marks it unsaved).
void setTreeValue(ZTreeView* tree, const QString& field, const QVariant& value)
{
    ZTreeModel* model = tree->treeModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data(Qt::EditRole).toString() != field)
            continue;
        const QModelIndex cell = model->index(row, 1);
        if (tree->undoStack())
            tree->undoStack()->push(new ZUndoSetDataCommand(cell, Qt::EditRole, value, model));
        else
            model->setData(cell, value, Qt::EditRole);
        return;
    }
    ADD_FAILURE() << "no field " << field.toStdString();
}

QStringList tableItems(const QTableView* table)
{
    QStringList names;
    for (int row = 0; row < ZResultTable::rows(table); ++row)
        names.append(ZResultTable::fileName(table, row));
    names.sort();
    return names;
}

class WindowSearch : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The library's standard definition and its lists, as the item editor restores them.
        const QDir dtg = libraryFolder(QStringLiteral("dtg"));
        for (const QString& name : {QStringLiteral("standard.dtg"), QStringLiteral("standard_collection_role.dtl"),
                 QStringLiteral("standard_flagged.dtl")}) {
            QFile::remove(dtg.filePath(name));
            ASSERT_TRUE(QFile::copy(QStringLiteral(":/dtg/") + name, dtg.filePath(name)));
            QFile::setPermissions(dtg.filePath(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }

    // What the message boxes said, for failure messages.
    QString questionTexts() const
    {
        QStringList texts;
        for (const ZPrompt::Message& message : prompt->asked)
            texts.append(message.title + QStringLiteral(": ") + message.text);
        return texts.join(QLatin1Char('\n'));
    }

    // A board placing the lighthouse only; the harbour light and the shell
    // are in the library, off the board.
    ZWindow* openCoast()
    {
        writeValuedItem(QStringLiteral("lighthouse"), QStringLiteral("Lighthouse"), QStringLiteral("A tall tower."));
        writeValuedItem(QStringLiteral("harbour"), QStringLiteral("Harbour Light"), QStringLiteral("Lighthouse pier."));
        writeValuedItem(QStringLiteral("shell"), QStringLiteral("Shell"), QStringLiteral("Found on the beach."));
        ZWindow* window = windowFor(writeEnv(envPath(QStringLiteral("coast.env")), {QStringLiteral("lighthouse")}));
        window->board()->itemIndex()->fullRebuild();
        flushDeletes();
        return window;
    }

    static ZSearchPanel* panelOf(ZWindow* window)
    {
        auto* dock = window->findChild<QDockWidget*>(QStringLiteral("searchDock"));
        return dock ? qobject_cast<ZSearchPanel*>(dock->widget()) : nullptr;
    }

    // The window shown with its search panel ready to compose a search over
    // the whole library (not only this board); null without a panel.
    static ZSearchPanel* libraryWidePanel(ZWindow* window)
    {
        window->show();
        ZSearchPanel* panel = panelOf(window);
        if (panel) {
            panel->focusBuilderInput();
            panel->scopeCheck->setChecked(false);
        }
        return panel;
    }

    // Presses Search and waits until the board's search has shown its
    // results: the statement runs on a worker.
    static void search(ZSearchPanel* panel)
    {
        panel->searchButton->click();
        QElapsedTimer clock;
        clock.start();
        while (panel->isSearching() && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(panel->isSearching());
        flushDeletes();
    }

    // Composes "title contains `text`" in the panel and presses Search.
    static void searchTitles(ZSearchPanel* panel, const QString& text, bool wholeTrees)
    {
        panel->focusBuilderInput();
        ZSearchBuilderWidget::Group* group = panel->builder->groups.value(0);
        ASSERT_TRUE(group);
        setTreeValue(group->tree, QStringLiteral("Title"), text);
        panel->builder->displayTreeCheck->setChecked(wholeTrees);
        search(panel);
    }

    static QList<ZNewItemMainWindow*> editors(ZWindow* window) { return window->findChildren<ZNewItemMainWindow*>(); }

    // Control+E typed in the results, as the user switches the dock to edit mode.
    static void typeDockEditMode(ZWindow* window, QWidget* results)
    {
        window->activateWindow();
        results->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(results, Qt::Key_E, Qt::ControlModifier);
        pump();
    }
};

} // namespace

TEST_F(WindowSearch, TheSearchDockHoldsThePanelAndShowsItsResults)
{
    ZWindow* window = newWindow();
    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("searchDock"));
    ASSERT_TRUE(dock);
    auto* panel = qobject_cast<ZSearchPanel*>(dock->widget());
    ASSERT_TRUE(panel);
    EXPECT_FALSE(dock->isVisible());

    panel->focusBuilderInput();
    panel->scopeCheck->setChecked(false);
    search(panel);
    ASSERT_TRUE(window->board()->itemIndex());
    EXPECT_TRUE(questionTitles().isEmpty()) << questionTexts().toStdString();
    EXPECT_TRUE(panel->resultsPage->findChild<QTableView*>()) << "the default results are a table";
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("Search Results"));
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(panel->tabs->currentIndex(), 0);

    // Limited to an environment never saved, the search is refused once
    // the worker has prepared it.
    panel->focusBuilderInput();
    panel->scopeCheck->setChecked(true);
    panel->searchButton->click();
    ASSERT_TRUE(waitUntil([this] { return !questionTitles().isEmpty(); }));
    EXPECT_EQ(questionTitles(), QStringList{QStringLiteral("Search Error")});
    EXPECT_TRUE(panel->searchingLabel->isHidden());
}

TEST_F(WindowSearch, ASavedSearchOnTheBoardShowsItsResultsInTheDock)
{
    ZWindow* window = newWindow();
    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("searchDock"));
    auto* panel = qobject_cast<ZSearchPanel*>(dock->widget());
    ASSERT_TRUE(panel);
    // The criteria the panel itself would save, run as an "item search" item would.
    QSignalSpy asked(panel, &ZSearchPanel::searchRequested);
    panel->focusBuilderInput();
    panel->scopeCheck->setChecked(false);
    search(panel);
    ASSERT_EQ(asked.count(), 1);
    const auto settings = asked[0].at(0).value<QHash<QString, QVariant>>();
    dock->hide();
    delete panel->resultsPage->findChild<QTableView*>();
    ASSERT_FALSE(panel->resultsPage->findChild<QTableView*>());

    emit window->board()->itemSearchRequested(settings, QStringLiteral("saved-search"));
    QElapsedTimer clock;
    clock.start();
    while (panel->isSearching() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    flushDeletes();
    EXPECT_TRUE(questionTitles().isEmpty()) << questionTexts().toStdString();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(panel->resultsPage->findChild<QTableView*>());
}

// A title search composed in the dock lists the matching items of the
// library, placed on the board or not, and nothing else.
TEST_F(WindowSearch, ASearchComposedInTheDockListsTheMatchingItems)
{
    ZWindow* window = openCoast();
    ZSearchPanel* panel = panelOf(window);
    ASSERT_TRUE(panel);
    panel->focusBuilderInput();
    panel->scopeCheck->setChecked(false);
    searchTitles(panel, QStringLiteral("light"), false);
    EXPECT_TRUE(questionTitles().isEmpty()) << questionTexts().toStdString();
    auto* table = panel->resultsPage->findChild<QTableView*>();
    ASSERT_TRUE(table);
    EXPECT_EQ(tableItems(table), (QStringList{"harbour", "lighthouse"}));

    // Limited to this environment, only the placed one.
    panel->scopeCheck->setChecked(true);
    searchTitles(panel, QStringLiteral("light"), false);
    table = panel->resultsPage->findChild<QTableView*>();
    ASSERT_TRUE(table);
    EXPECT_EQ(tableItems(table), QStringList{"lighthouse"});
}

// Control+E in the results puts the board and the dock in edit mode; a
// double click on a hit then opens the item editor instead of the target,
// for an item off the board too, and the editor's save refreshes that row.
TEST_F(WindowSearch, InEditModeADoubleClickedHitOpensTheEditorAndItsSaveRefreshesTheRow)
{
    ZWindow* window = openCoast();
    ZSearchPanel* panel = libraryWidePanel(window);
    ASSERT_TRUE(panel);
    searchTitles(panel, QStringLiteral("Shell"), true);
    auto* grid = panel->resultsPage->findChild<QScrollArea*>();
    ASSERT_TRUE(grid);
    QLabel* label = nullptr;
    for (QLabel* candidate : grid->findChildren<QLabel*>()) {
        if (candidate->property("itemFilename").toString() == QLatin1String("shell") && !candidate->text().isEmpty())
            label = candidate;
    }
    ASSERT_TRUE(label);
    const int row = label->property("row").toInt();
    ASSERT_EQ(row, 1);

    typeDockEditMode(window, grid);
    EXPECT_TRUE(window->board()->editMode());
    EXPECT_TRUE(window->board()->searchExecutor()->editMode);
    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("searchDock"));
    EXPECT_TRUE(dock->styleSheet().contains(QStringLiteral("border-color: red"))) << dock->styleSheet().toStdString();

    QTest::mouseDClick(label, Qt::LeftButton);
    pump();
    ASSERT_EQ(editors(window).size(), 1);
    ZNewItemMainWindow* editor = editors(window).first();
    EXPECT_EQ(editor->editedItem()->filename, QStringLiteral("shell"));
    EXPECT_EQ(window->board()->findSceneItem(QStringLiteral("shell")), nullptr) << "the board does not show it";

    setTreeValue(editor->treeview, QStringLiteral("Description"), QStringLiteral("Washed up after the storm."));
    const QPointer<ZNewItemMainWindow> shown = editor;
    editor->okButton->click(); // "Save Changes?" answered Yes
    flushDeletes();
    EXPECT_EQ(questionTitles(), QStringList{QStringLiteral("Save Changes?")}) << questionTexts().toStdString();
    EXPECT_TRUE(!shown || !shown->isVisible());

    auto* layout = qobject_cast<QGridLayout*>(label->parentWidget()->layout());
    ASSERT_TRUE(layout);
    auto* tree = qobject_cast<ZTreeView*>(layout->itemAtPosition(row, 3)->widget());
    ASSERT_TRUE(tree);
    EXPECT_EQ(treeValue(tree, QStringLiteral("Description")), QStringLiteral("Washed up after the storm."));
    EXPECT_EQ(treeValue(tree, QStringLiteral("Title")), QStringLiteral("Shell"));

    // Saved from the results, the shell is still not part of this environment.
    panel->scopeCheck->setChecked(true);
    searchTitles(panel, QStringLiteral("Shell"), false);
    auto* table = panel->resultsPage->findChild<QTableView*>();
    ASSERT_TRUE(table);
    EXPECT_EQ(ZResultTable::rows(table), 0);
}

// The same in a table of hits: the edited row's cells follow the save.
TEST_F(WindowSearch, InEditModeADoubleClickedTableRowOpensTheEditorAndItsSaveRefreshesTheRow)
{
    ZWindow* window = openCoast();
    ZSearchPanel* panel = libraryWidePanel(window);
    ASSERT_TRUE(panel);
    searchTitles(panel, QStringLiteral("light"), false);
    auto* table = panel->resultsPage->findChild<QTableView*>();
    ASSERT_TRUE(table);
    ASSERT_EQ(ZResultTable::rows(table), 2);
    typeDockEditMode(window, table);
    ASSERT_TRUE(window->board()->searchExecutor()->editMode);

    const int row = ZResultTable::rowOf(table, QStringLiteral("lighthouse"));
    ASSERT_GE(row, 0);
    const QRect cell = table->visualRect(ZResultTable::cell(table, row, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    pump();
    ASSERT_EQ(editors(window).size(), 1);
    ZNewItemMainWindow* editor = editors(window).first();
    EXPECT_EQ(editor->editedItem()->filename, QStringLiteral("lighthouse"));
    EXPECT_EQ(editor->graphic(), window->board()->findSceneItem(QStringLiteral("lighthouse")));

    setTreeValue(editor->treeview, QStringLiteral("Description"), QStringLiteral("Painted white."));
    editor->okButton->click();
    flushDeletes();
    EXPECT_EQ(questionTitles(), QStringList{QStringLiteral("Save Changes?")}) << questionTexts().toStdString();
    int column = 0;
    const QStringList display = table->property("searchDisplay").toStringList();
    column = int(display.indexOf(Description)) + 1;
    ASSERT_GT(column, 0);
    EXPECT_EQ(ZResultTable::fileName(table, row), QStringLiteral("lighthouse"));
    EXPECT_EQ(ZResultTable::text(table, row, column), QStringLiteral("Painted white."));
}

// An item written by another writer, edited from its row of a table of
// hits: a field the row showed empty shows its new value, and after a new
// title renames the item everywhere the row shows the title and opens the
// renamed item.
TEST_F(WindowSearch, AnEditedRowShowsTheSavedValuesAndOpensTheRenamedItem)
{
    const QString written = TypedItems::writeWithPyQt6(
        libraryFolder(QStringLiteral("itm")).absolutePath(), {QStringLiteral("typed"), QStringLiteral("typed_other")});
    ASSERT_TRUE(written.isEmpty()) << written.toStdString();
    // The other writer gives the item a description; without it the row
    // shows that field empty.
    ASSERT_TRUE(ZItemJsonApi::patchItem(
        QStringLiteral("typed"), {{"datatagValues", QJsonObject{{Description, QJsonValue::Null}}}}));
    ZWindow* window = windowFor(writeEnv(envPath(QStringLiteral("shelf.env")), {QStringLiteral("typed")}));
    window->board()->itemIndex()->fullRebuild();
    flushDeletes();
    ZSearchPanel* panel = libraryWidePanel(window);
    ASSERT_TRUE(panel);
    searchTitles(panel, QStringLiteral("Typed"), false);
    auto* table = panel->resultsPage->findChild<QTableView*>();
    ASSERT_TRUE(table);
    ASSERT_EQ(tableItems(table), (QStringList{QStringLiteral("typed"), QStringLiteral("typed_other")}));
    const QStringList display = table->property("searchDisplay").toStringList();
    const int titleColumn = int(display.indexOf(Title)) + 1;
    const int descriptionColumn = int(display.indexOf(Description)) + 1;
    ASSERT_GT(titleColumn, 0);
    ASSERT_GT(descriptionColumn, 0);
    typeDockEditMode(window, table);
    ASSERT_TRUE(window->board()->searchExecutor()->editMode);

    const auto rowOf = [&](const QString& name) { return ZResultTable::rowOf(table, name); };
    const auto cellText = [&](int row, int column) { return ZResultTable::text(table, row, column); };
    // Double-clicks the row's first cell; the editor that opened.
    const auto openRow = [&](int row) -> ZNewItemMainWindow* {
        const QList<ZNewItemMainWindow*> before = editors(window);
        const QRect cell = table->visualRect(ZResultTable::cell(table, row, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        pump();
        QList<ZNewItemMainWindow*> opened;
        for (ZNewItemMainWindow* editor : editors(window)) {
            if (!before.contains(editor) && editor->isVisible())
                opened.append(editor);
        }
        if (opened.size() != 1)
            return nullptr;
        ZNewItemMainWindow* editor = opened.first();
        // The web target's page is not archived here.
        QObject::disconnect(editor, &ZNewItemMainWindow::webArchiveRequested, nullptr, nullptr);
        return editor;
    };

    int row = rowOf(QStringLiteral("typed"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(cellText(row, descriptionColumn), QString()) << "the item has no description";
    ZNewItemMainWindow* editor = openRow(row);
    ASSERT_TRUE(editor);
    setTreeValue(editor->treeview, QStringLiteral("Description"), QStringLiteral("Painted white."));
    editor->okButton->click();
    flushDeletes();
    EXPECT_EQ(cellText(row, descriptionColumn), QStringLiteral("Painted white.")) << questionTexts().toStdString();
    EXPECT_EQ(cellText(row, titleColumn), QStringLiteral("Typed title"));

    editor = openRow(row);
    ASSERT_TRUE(editor);
    const std::shared_ptr<ZItem> edited = editor->editedItem();
    setTreeValue(editor->treeview, QStringLiteral("Title"), QStringLiteral("Beacon"));
    prompt->choiceAnswers = {0};
    editor->okButton->click();
    flushDeletes();
    ASSERT_EQ(prompt->choiceRequests.size(), 1) << questionTexts().toStdString();
    EXPECT_EQ(prompt->choiceRequests.first().buttons.value(0), QStringLiteral("Rename Everywhere"));
    const QString renamed = edited->filename;
    ASSERT_NE(renamed, QStringLiteral("typed"));
    ASSERT_TRUE(QFileInfo::exists(libraryFolder(QStringLiteral("itm")).filePath(renamed + QStringLiteral(".itm"))));
    row = rowOf(renamed);
    ASSERT_GE(row, 0) << "the row follows the rename";
    EXPECT_EQ(cellText(row, titleColumn), QStringLiteral("Beacon"));
    EXPECT_EQ(cellText(row, descriptionColumn), QStringLiteral("Painted white."));

    editor = openRow(row);
    ASSERT_TRUE(editor) << "the row opens the renamed item";
    EXPECT_EQ(editor->editedItem()->filename, renamed);
    EXPECT_EQ(editor->editedItem()->datatagValues.value(Title).toList().value(0).toString(), QStringLiteral("Beacon"));
    editor->close();
    flushDeletes();
}

// "find …" typed in the agent dock, with the rules only, fills the Search
// Results dock with the items that match, as the agent's answer says.
// While the index fills its text indexes in the background, the search
// dock says how far the fill is, a search meanwhile finds what it finds
// afterwards, and the line goes once the fill is done.
TEST_F(WindowSearch, TheDockCountsTheTextIndexFillUntilItIsDone)
{
    // Items written by another writer: enough value rows for more than one
    // step of the fill.
    QStringList names;
    for (int i = 0; i < 150; ++i)
        names.append(QStringLiteral("filled%1").arg(i, 3, 10, QLatin1Char('0')));
    const QString written = TypedItems::writeWithPyQt6(libraryFolder(QStringLiteral("itm")).absolutePath(), names,
        {{QStringLiteral("filled149"), QStringLiteral("Lantern at the end")}});
    ASSERT_TRUE(written.isEmpty()) << written.toStdString();
    ZWindow* window = windowFor(writeEnv(envPath(QStringLiteral("lanterns.env")), {QStringLiteral("filled000")}));
    ZItemRepository* index = window->board()->itemIndex();
    ASSERT_TRUE(index);
    index->fullRebuild();
    flushDeletes();
    ZSearchPanel* panel = libraryWidePanel(window);
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->fillLabel->isVisibleTo(panel)) << "no fill, no line";
    ASSERT_TRUE(waitUntil([index] { return !index->isPassActive(); }));

    // The text indexes emptied and the fill started over, as after a
    // rebuild; one small step of the fill a transaction, on its thread.
    ZItemRepository::setSliceBudgetMs(0);
    ZItemRepository::setFillWindowMs(0);
    const auto restoreBudget = qScopeGuard([] {
        ZItemRepository::setSliceBudgetMs(ZItemRepository::DefaultSliceBudgetMs);
        ZItemRepository::setFillWindowMs(ZItemRepository::DefaultFillWindowMs);
    });
    QSignalSpy progress(index, &ZItemRepository::valueTextFillProgress);
    index->restartValueTextFill();
    ASSERT_TRUE(index->startReconcile());
    ASSERT_TRUE(waitUntil([&progress] { return !progress.isEmpty(); }));
    // More than one report may have come by now: the first is what a
    // restarted fill tells first, the last is what the dock shows.
    const int firstDone = progress.first().at(0).toInt();
    const int done = progress.last().at(0).toInt();
    const int total = progress.last().at(1).toInt();
    ASSERT_LT(done, total);
    EXPECT_TRUE(panel->fillLabel->isVisibleTo(panel));
    const QLocale locale;
    EXPECT_TRUE(panel->fillLabel->text().contains(
        QStringLiteral("%1 of %2").arg(locale.toString(done), locale.toString(total))))
        << panel->fillLabel->text().toStdString();
    ASSERT_TRUE(index->valueTextFillPending());
    searchTitles(panel, QStringLiteral("lantern"), false);
    auto* table = panel->resultsPage->findChild<QTableView*>();
    ASSERT_TRUE(table);
    EXPECT_EQ(tableItems(table), QStringList{QStringLiteral("filled149")});

    // A rebuild while the fill is half way starts it over, and its count
    // with it.
    bool rebuilt = false;
    const QMetaObject::Connection once
        = QObject::connect(index, &ZItemRepository::passFinished, [&rebuilt] { rebuilt = true; });
    ASSERT_TRUE(index->startFullRebuild());
    for (int turn = 0; turn < 1000 && !rebuilt; ++turn)
        QCoreApplication::processEvents();
    QObject::disconnect(once);
    ASSERT_TRUE(rebuilt);
    progress.clear();
    ASSERT_TRUE(waitUntil([&progress] { return !progress.isEmpty(); }));
    EXPECT_EQ(progress.first().at(0).toInt(), firstDone) << "counted from the fill's new start";
    EXPECT_EQ(progress.first().at(1).toInt(), total);

    EXPECT_TRUE(waitUntil([index, panel] {
        return !index->valueTextFillPending() && !panel->fillLabel->isVisibleTo(panel);
    })) << "the line goes with the fill";
    searchTitles(panel, QStringLiteral("lantern"), false);
    table = panel->resultsPage->findChild<QTableView*>();
    ASSERT_TRUE(table);
    EXPECT_EQ(tableItems(table), QStringList{QStringLiteral("filled149")});
}

TEST_F(WindowSearch, AnAgentFindRequestFillsTheSearchResultsDock)
{
    QSettings().setValue(QStringLiteral("agent/provider"), QStringLiteral("rules"));
    const struct
    {
        const char* typed;
        QStringList found;
    } cases[] = {
        {"find lighthouse", {"lighthouse"}},
        {"find light everywhere", {"harbour", "lighthouse"}},
    };
    ZWindow* window = openCoast();
    ZAgentPanel* agent = window->agentPanel();
    ASSERT_TRUE(agent);
    ZSearchPanel* panel = panelOf(window);
    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("searchDock"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        dock->hide();
        QPointer<QTableView> before = panel->resultsPage->findChild<QTableView*>();
        agent->input->setPlainText(QString::fromUtf8(c.typed));
        agent->sendButton->click();
        ASSERT_TRUE(waitUntil([&] {
            auto* table = panel->resultsPage->findChild<QTableView*>();
            return table && table != before && !agent->executing;
        }));
        EXPECT_TRUE(dock->isVisible());
        EXPECT_EQ(tableItems(panel->resultsPage->findChild<QTableView*>()), c.found);
        EXPECT_TRUE(agent->transcript->toPlainText().contains(QStringLiteral("are in the Search Results panel.")));
        EXPECT_TRUE(questionTitles().isEmpty()) << questionTexts().toStdString();
    }
}

// The dock keeps the width the user gave it when results far wider than it
// arrive, as a table and as a grid of trees, and again on a later search:
// what does not fit scrolls inside the dock.
TEST_F(WindowSearch, TheDockKeepsTheWidthTheUserGaveItWhenWideResultsArrive)
{
    const QString wide = QStringLiteral("Lighthouse on the far headland ").repeated(6).trimmed();
    writeValuedItem(QStringLiteral("far"), wide, QStringLiteral("beyond ").repeated(40).trimmed());
    writeValuedItem(QStringLiteral("near"), QStringLiteral("Lighthouse"), QStringLiteral("A tall tower."));
    ZWindow* window = windowFor(writeEnv(envPath(QStringLiteral("headland.env")), {QStringLiteral("near")}));
    window->board()->itemIndex()->fullRebuild();
    flushDeletes();
    ZSearchPanel* panel = libraryWidePanel(window);
    ASSERT_TRUE(panel);
    // Room for the dock to grow: half the window is wider than the dock.
    window->resize(1280, 800);
    auto* dock = window->findChild<QDockWidget*>(QStringLiteral("searchDock"));
    dock->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    pump();
    constexpr int Given = 450;
    window->resizeDocks({dock}, {Given}, Qt::Horizontal);
    pump();
    const int given = dock->width();
    ASSERT_LE(std::abs(given - Given), 2) << given;
    ASSERT_GT(window->width() / 2, given + 100) << window->width();

    for (const bool wholeTrees : {false, true, false}) {
        searchTitles(panel, QStringLiteral("Lighthouse"), wholeTrees);
        pump();
        EXPECT_TRUE(questionTitles().isEmpty()) << questionTexts().toStdString();
        QWidget* results = panel->resultsPage->findChild<QTableView*>();
        if (!results)
            results = panel->resultsPage->findChild<QScrollArea*>();
        ASSERT_TRUE(results) << wholeTrees;
        if (auto* table = qobject_cast<QTableView*>(results))
            ASSERT_GT(table->horizontalHeader()->length(), 2 * Given) << "the results are wider than the dock";
        EXPECT_EQ(dock->width(), given) << (wholeTrees ? "grid" : "table");
        EXPECT_LE(results->width(), given) << (wholeTrees ? "grid" : "table");
    }
}

// A second start opens the dock as wide as the user left it, with its
// criteria's field names in sight: the tree does not start scrolled sideways.
TEST_F(WindowSearch, ASecondStartOpensTheDockAtItsWidthWithTheFieldNamesInSight)
{
    constexpr int Given = 420;
    int given = 0;
    {
        ZWindow* first = newWindow();
        first->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
        first->toggleFindSearch();
        pump();
        auto* dock = first->findChild<QDockWidget*>(QStringLiteral("searchDock"));
        ASSERT_TRUE(dock->isVisible());
        first->resizeDocks({dock}, {Given}, Qt::Horizontal);
        pump();
        given = dock->width();
        ASSERT_LE(std::abs(given - Given), 2) << given;
        first->saveWindowSettings();
        first->setWindowModified(false);
        delete first;
        flushDeletes();
    }
    ZWindow* second = newWindow();
    second->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second));
    pump();
    second->toggleFindSearch();
    pump();
    auto* dock = second->findChild<QDockWidget*>(QStringLiteral("searchDock"));
    ASSERT_TRUE(dock->isVisible());
    EXPECT_EQ(dock->width(), given);
    ZSearchPanel* panel = panelOf(second);
    ASSERT_TRUE(panel);
    ZTreeView* tree = panel->builder->groups.value(0)->tree;
    ASSERT_TRUE(tree->isVisible());
    EXPECT_EQ(tree->horizontalScrollBar()->value(), 0);
    const QHeaderView* header = tree->header();
    EXPECT_GE(header->sectionViewportPosition(0), 0);
    EXPECT_LT(header->sectionViewportPosition(0) + header->sectionSize(0), tree->viewport()->width())
        << "the Field column ends inside the viewport";
    EXPECT_GT(header->sectionSize(1), 0);
    EXPECT_LE(header->sectionViewportPosition(1) + header->sectionSize(1), tree->viewport()->width() + 1);
}
