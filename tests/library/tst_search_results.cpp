// Result windows: the grid of whole DataTag trees, the table of chosen
// fields, where they are shown, and what double clicks on them do.
#include "ZPictureCache.h"
#include "ZPrompt.h"
#include "ZResultTable.h"
#include "ZSearchExecutor.h"
#include "ZSearchPanel.h"
#include "ZTreeModel.h"
#include "ZTreeView.h"
#include "tst_search_fixture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDockWidget>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QThreadPool>

using namespace ZSearchTest;

namespace {

// Every test in the suite shares one library and its repository, while each test gets its own
// executor and prompt script. Rows, files and pictures that a test writes into the library
// therefore stay there for the tests that run after it, unless the test puts them back.
class SearchResults : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // QSignalSpy stores signal arguments as QVariants, so the shared item pointer has to be a
        // registered metatype before a test spies on executeTarget and reads the item back out of
        // the spy.
        qRegisterMetaType<std::shared_ptr<ZItem>>();
        // The unique_ptr itself lives on the heap because buildLibrary takes it by reference, and
        // deleting it in the suite's teardown closes the repository at a known moment rather than
        // during static destruction.
        repo = new std::unique_ptr<ZItemRepository>;
        library = new Library(buildLibrary(*repo));
    }
    static void TearDownTestSuite()
    {
        delete library;
        delete repo;
    }
    void SetUp() override
    {
        // The raw pointer is taken before the move, since the unique_ptr is empty afterwards. The
        // handler owns the script, so prompt may only be used until TearDown replaces the handler.
        auto scripted = std::make_unique<ZScriptedPrompt>();
        prompt = scripted.get();
        ZPrompt::setHandler(std::move(scripted));
        executor = std::make_unique<ZSearchExecutor>(repo->get());
    }
    void TearDown() override
    {
        // The executor goes first, so the scripted prompt is still installed while it is being
        // destroyed.
        executor.reset();
        ZPrompt::setHandler(nullptr);
    }

    // Criteria of two groups joined by OR: a description containing "paint", or a title equal to
    // "Books". In this library they find four items: colour, colour2, yellow and the search item
    // itself. The flag picks the kind of result window, true for the grid of trees and false for
    // the table. The table then has the item in column 0, the title in column 1 and the
    // description in column 2.
    static QHash<QString, QVariant> paintOrBooks(bool grid)
    {
        QHash<QString, QVariant> settings = settingsOf(
            {Group{{}, "Contains", QStringLiteral("standard"), {{DescriptionUuid, single("paint")}}, {DescriptionUuid}},
                Group{"OR", "Equals", QStringLiteral("standard"), {{TitleUuid, single("Books")}}, {TitleUuid}}});
        settings.insert(QStringLiteral("isSearchDisplayTree"), grid);
        settings.insert(QStringLiteral("searchDisplay"), QStringList{TitleUuid, DescriptionUuid});
        return settings;
    }

    // Returns null when the window is not a scroll area, as with the table, so asserting on the
    // result also checks that the search produced a grid.
    QGridLayout* gridOf(QWidget* window) const
    {
        auto* scroll = qobject_cast<QScrollArea*>(window);
        return scroll ? qobject_cast<QGridLayout*>(scroll->widget()->layout()) : nullptr;
    }
    // A position that holds nothing gives null instead of failing, which lets callers walk down
    // the rows until the first missing one.
    static QWidget* cell(QGridLayout* grid, int row, int column)
    {
        QLayoutItem* item = grid->itemAtPosition(row, column);
        return item ? item->widget() : nullptr;
    }
    // A missing cell or one that is not a label yields a marker text, so a comparison fails with a
    // readable message instead of dereferencing null.
    static QString labelText(QGridLayout* grid, int row, int column)
    {
        auto* label = qobject_cast<QLabel*>(cell(grid, row, column));
        return label ? label->text() : QStringLiteral("<none>");
    }
    // The row of the table whose item is `fileName`; -1 when none.
    static int rowOf(QTableView* table, const QString& fileName) { return ZResultTable::rowOf(table, fileName); }
    // Writes a red PNG straight into the database, past the item classes. The statement must have
    // exactly two placeholders, the picture first and the file name second, because the values are
    // bound by position. The ASSERT leaves only this helper when the query fails; the calling test
    // runs on.
    static void setPicture(const QString& sql, const QString& fileName, const QSize& size)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        QSqlQuery query((*repo)->database());
        query.prepare(sql);
        query.addBindValue(bytes);
        query.addBindValue(fileName);
        ASSERT_TRUE(query.exec());
    }

    static std::unique_ptr<ZItemRepository>* repo;
    static Library* library;
    ZScriptedPrompt* prompt = nullptr;
    std::unique_ptr<ZSearchExecutor> executor;
};

std::unique_ptr<ZItemRepository>* SearchResults::repo = nullptr;
Library* SearchResults::library = nullptr;

} // namespace

TEST_F(SearchResults, GridShowsEachHitWithItsPropertiesAndTreeButNotTheSearchItem)
{
    ZItem::getItemFromStore(QStringLiteral("search")); // the board has the search item loaded
    QObject boardFilter;
    QDockWidget dock;
    executor->setSearchDock(&dock);
    executor->setTargetUrlResolver(
        [](ZItem* item) { return QUrl(QStringLiteral("https://x.test/") + item->filename); });
    ZIndexTest::LogRecorder log("zm.env");
    // The last argument names the search item the search was started from. Given "search", that
    // item is dropped from its own hits and the title gets a suffix; given an empty name, as in
    // the panel test, all four hits are listed under the plain title.
    executor->executeSearch(paintOrBooks(true), library->shelfPath, nullptr, &boardFilter, QStringLiteral("search"));
    EXPECT_EQ(log.starting(QStringLiteral("ZSearchExecutor::executeSearch")),
        QStringList{QStringLiteral("ZSearchExecutor::executeSearch ") + library->shelfPath});

    QWidget* window = executor->resultsWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(dock.widget(), window);
    EXPECT_EQ(dock.windowTitle(), QStringLiteral("Search Results (Books)"));
    EXPECT_TRUE(executor->rememberedInGrid());
    QGridLayout* grid = gridOf(window);
    ASSERT_TRUE(grid);
    // Row 0 holds the headers, so hit n sits in row n: its number in column 0, picture in 1, label
    // in 2 and tree in 3.
    EXPECT_EQ(labelText(grid, 0, 1), QStringLiteral("Image"));
    EXPECT_EQ(labelText(grid, 0, 2), QStringLiteral("Label"));
    EXPECT_EQ(labelText(grid, 0, 3), QStringLiteral("Datags"));

    QSet<QString> shown;
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(labelText(grid, n, 0), QString::number(n));
        // The picture and the label carry the same properties, since either can be activated and
        // has to tell which row and item it belongs to.
        for (int column : {1, 2}) {
            QWidget* label = cell(grid, n, column);
            ASSERT_TRUE(label);
            EXPECT_EQ(label->property("row").toInt(), n);
            const QString fileName = label->property("itemFilename").toString();
            shown.insert(fileName);
            EXPECT_EQ(label->property("targetType").toString(), QStringLiteral("file"));
            EXPECT_EQ(label->property("targetUrl").toUrl(), QUrl(QStringLiteral("https://x.test/") + fileName));
            EXPECT_TRUE(label->property("settingsHash").isValid());
        }
        auto* tree = qobject_cast<ZTreeView*>(cell(grid, n, 3));
        ASSERT_TRUE(tree);
        EXPECT_FALSE(tree->treeModel()->structureEditable);
        EXPECT_FALSE(tree->treeModel()->valuesEditable);
        // The item's own values fill its definition's tree.
        const QString text = tree->treeModel()->index(0, 1, QModelIndex()).data(Qt::EditRole).toString();
        EXPECT_EQ(text, labelText(grid, n, 2));
    }
    // Comparing sets leaves the order of the hits open, yet still catches a repeated hit: three
    // rows with one item twice would give only two names.
    EXPECT_EQ(shown, (QSet<QString>{QStringLiteral("colour"), QStringLiteral("colour2"), QStringLiteral("yellow")}));
    EXPECT_EQ(cell(grid, 4, 2), nullptr) << "the search item itself is left out";
}

TEST_F(SearchResults, APanelSearchListsEverythingUnderThePlainTitle)
{
    ZSearchPanel panel;
    QDockWidget dock;
    executor->setSearchPanel(&panel);
    executor->setSearchDock(&dock);
    executor->executeSearch(paintOrBooks(true), library->shelfPath, nullptr, nullptr, QString());
    // A QPointer turns null when its widget is destroyed. A plain pointer would dangle after the
    // next search and could not be checked.
    QPointer<QWidget> first = executor->resultsWindow();
    ASSERT_TRUE(first);
    // With both a panel and a dock set, the window goes into the panel's results page, and the
    // dock still receives the title.
    EXPECT_EQ(first->parentWidget(), panel.resultsPage);
    EXPECT_EQ(dock.windowTitle(), QStringLiteral("Search Results"));
    EXPECT_TRUE(cell(gridOf(first), 4, 2)) << "four hits with the search item";

    executor->executeSearch(paintOrBooks(false), library->shelfPath, nullptr, nullptr, QString());
    // No events are pumped between the search and this check, so the old window must already be
    // gone when executeSearch returns.
    EXPECT_TRUE(first.isNull()) << "the panel deleted the previous window";
    EXPECT_TRUE(qobject_cast<QTableView*>(executor->resultsWindow()));
}

TEST_F(SearchResults, WithoutPanelOrDockTheResultsGetAWindowOfTheirOwn)
{
    executor->executeSearch(paintOrBooks(false), library->shelfPath, nullptr, nullptr, QString());
    QPointer<QWidget> window = executor->resultsWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Search Results"));
    window->close();
    // Closing a window with WA_DeleteOnClose only posts its deletion. No event loop runs here to
    // carry that out, so the deferred delete is delivered by hand; without this the pointer would
    // still be set below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    // The executor has to notice that the user closed the window, or it would hand out a dangling
    // pointer.
    EXPECT_EQ(executor->resultsWindow(), nullptr);
}

TEST_F(SearchResults, TableHeadersComeFromTheIndexOrStayUuids)
{
    const QString unknown = QStringLiteral("ffffffff-0000-4000-8000-00000000dead");
    QHash<QString, QVariant> settings = paintOrBooks(false);
    // The unknown id is put between two known ones, which shows that it keeps its place and does
    // not shift the columns after it. Three fields and the leading item column make four.
    settings.insert(QStringLiteral("searchDisplay"), QStringList{DescriptionUuid, unknown, TitleUuid});
    QDockWidget dock;
    executor->setSearchDock(&dock);
    executor->executeSearch(settings, library->shelfPath, nullptr, nullptr, QStringLiteral("search"));
    auto* table = qobject_cast<QTableView*>(executor->resultsWindow());
    ASSERT_TRUE(table);
    ASSERT_EQ(ZResultTable::columns(table), 4);
    QStringList headers;
    for (int c = 0; c < 4; ++c)
        headers.append(ZResultTable::header(table, c));
    EXPECT_EQ(headers,
        (QStringList{QStringLiteral("Item"), QStringLiteral("Description"), unknown, QStringLiteral("Title")}));
    EXPECT_FALSE(table->horizontalHeader()->stretchLastSection());
    EXPECT_EQ(table->property("searchDisplay").toStringList(), (QStringList{DescriptionUuid, unknown, TitleUuid}));
    ASSERT_EQ(ZResultTable::rows(table), 3);
    const int yellow = rowOf(table, QStringLiteral("yellow"));
    ASSERT_GE(yellow, 0);
    EXPECT_EQ(ZResultTable::text(table, yellow, 0), QStringLiteral("Yellow"));
    EXPECT_EQ(ZResultTable::text(table, yellow, 1), QStringLiteral("Paint"));
    // An item without a value for a field has no cell there at all, which is different from a cell
    // with empty text. The loop below leaves out column 2 for that reason.
    EXPECT_FALSE(ZResultTable::hasCell(table, yellow, 2));
    EXPECT_EQ(ZResultTable::text(table, yellow, 3), QStringLiteral("Yellow"));
    for (int c : {0, 1, 3}) {
        EXPECT_TRUE(ZResultTable::hasCell(table, yellow, c));
        EXPECT_FALSE(ZResultTable::cell(table, yellow, c).flags() & Qt::ItemIsEditable);
    }
    EXPECT_TRUE(table->isSortingEnabled());
}

// The hits come in the index's order; a click on a column's title sorts
// them by its texts, rows without a value last, each row's cells with it.
TEST_F(SearchResults, TableRowsSortByAnyColumnAndKeepTheirCells)
{
    QHash<QString, QVariant> settings = paintOrBooks(false);
    settings.insert(QStringLiteral("searchDisplay"), QStringList{DescriptionUuid, TitleUuid});
    executor->executeSearch(settings, library->shelfPath, nullptr, nullptr, QStringLiteral("search"));
    auto* table = qobject_cast<QTableView*>(executor->resultsWindow());
    ASSERT_TRUE(table);
    ASSERT_EQ(ZResultTable::rows(table), 3);
    // A sort section of -1 means that no column is sorted, so the rows still stand in the order
    // the index returned them.
    EXPECT_EQ(table->horizontalHeader()->sortIndicatorSection(), -1) << "not sorted until asked";
    // What each hit shows, by its file.
    QHash<QString, QStringList> cells;
    // The snapshot is taken before the first sort and keyed by file name, because row numbers stop
    // identifying an item once the rows move. The marker text keeps a missing cell apart from an
    // empty one.
    for (int row = 0; row < 3; ++row) {
        QStringList texts;
        for (int column = 0; column < 3; ++column)
            texts.append(ZResultTable::hasCell(table, row, column) ? ZResultTable::text(table, row, column)
                                                                     : QStringLiteral("<none>"));
        cells.insert(ZResultTable::fileName(table, row), texts);
    }
    for (const int column : {0, 1, 2}) {
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            // The trace number names the failing pass: Qt's ascending order is 0 and descending is
            // 1, so 21 means column 2 sorted downwards.
            SCOPED_TRACE(column * 10 + int(order));
            table->sortByColumn(column, order);
            QStringList valued;
            bool emptySeen = false;
            for (int row = 0; row < 3; ++row) {
                const QString name = ZResultTable::fileName(table, row);
                for (int c = 0; c < 3; ++c) {
                    // Each cell is compared with the snapshot of the item now in this row, so a
                    // sort that moved only the sorted column's texts would fail here.
                    EXPECT_EQ(ZResultTable::hasCell(table, row, c) ? ZResultTable::text(table, row, c)
                                                                    : QStringLiteral("<none>"),
                        cells.value(name).value(c));
                }
                // Rows without a value must come last in both directions, so descending is not
                // simply ascending reversed. Once such a row has been seen, a later row with a
                // value fails: the sequence "a", none, "b" is reported at "b".
                if (!ZResultTable::hasCell(table, row, column)) {
                    emptySeen = true;
                    continue;
                }
                EXPECT_FALSE(emptySeen) << "a row without a value sorts last";
                valued.append(ZResultTable::text(table, row, column));
            }
            // The expected order is computed from the shown texts themselves, so the test does not
            // depend on what the library's items are called. Equal texts cannot cause a false
            // failure, since only the strings are compared and not their rows.
            QStringList sorted = valued;
            std::stable_sort(sorted.begin(), sorted.end(), [order](const QString& a, const QString& b) {
                return order == Qt::AscendingOrder ? a.compare(b) < 0 : a.compare(b) > 0;
            });
            EXPECT_EQ(valued, sorted);
        }
    }
}

TEST_F(SearchResults, TablePicturesFitIn150AndColumnsStartAtMost400Wide)
{
    // Pictures and texts as another writer could have left them.
    setPicture(QStringLiteral("UPDATE items SET image=? WHERE filename=?"), QStringLiteral("colour"), QSize(300, 100));
    setPicture(QStringLiteral("UPDATE items SET image=? WHERE filename=?"), QStringLiteral("colour2"), QSize(120, 40));
    // This picture belongs to one field of the item and not to the item itself, so it shows up in
    // the description's column, number 2, where it is measured below.
    setPicture(QStringLiteral("UPDATE item_datags SET decoration=? WHERE datag_key=(SELECT datag_key FROM "
                              "datag_fields WHERE uid='a1000000-0000-4000-8000-000000000004') AND item_key=(SELECT "
                              "item_key FROM items WHERE filename=?)"),
        QStringLiteral("yellow"), QSize(100, 300));
    // The 300 letters make the text far wider than the 400 pixel limit, and keeping "Paint" in
    // front leaves the item matching the search.
    QSqlQuery((*repo)->database())
        .exec(
            QStringLiteral("UPDATE item_datags SET value='Paint %1' WHERE value='Paint' AND item_key=(SELECT item_key "
                           "FROM items WHERE filename='colour')")
                .arg(QString(300, QLatin1Char('W'))));

    QDockWidget dock;
    executor->setSearchDock(&dock);
    executor->executeSearch(paintOrBooks(false), library->shelfPath, nullptr, nullptr, QStringLiteral("search"));
    auto* table = qobject_cast<QTableView*>(executor->resultsWindow());
    ASSERT_TRUE(table);
    const auto pictureSize = [table](int row, int column) {
        return ZResultTable::picture(table, row, column).size();
    };
    // Pictures shrink to fit 150 by 150 with their proportions kept, and are never enlarged:
    // 300x100 is halved to 150x50, 120x40 already fits and stays as it is, and 100x300 becomes
    // 50x150.
    EXPECT_EQ(pictureSize(rowOf(table, QStringLiteral("colour")), 0), QSize(150, 50));
    EXPECT_EQ(pictureSize(rowOf(table, QStringLiteral("colour2")), 0), QSize(120, 40));
    EXPECT_EQ(pictureSize(rowOf(table, QStringLiteral("yellow")), 2), QSize(50, 150));
    EXPECT_EQ(table->iconSize(), QSize(150, 150));
    EXPECT_EQ(table->columnWidth(2), 400) << "the long description's column";
    EXPECT_LT(table->columnWidth(1), 400);
}

TEST_F(SearchResults, TableDoubleClicksOpenRevealOrEditTheItem)
{
    QDockWidget dock;
    executor->setSearchDock(&dock);
    executor->executeSearch(paintOrBooks(false), library->shelfPath, nullptr, nullptr, QString());
    auto* table = qobject_cast<QTableView*>(executor->resultsWindow());
    ASSERT_TRUE(table);
    // The table needs a real size and a finished layout before cell rectangles mean anything, so
    // the dock is shown and the events are pumped before the clicks are aimed.
    dock.resize(900, 600);
    dock.show();
    ZTest::pump();
    QSignalSpy open(executor.get(), &ZSearchExecutor::executeTarget);
    QSignalSpy reveal(executor.get(), &ZSearchExecutor::zoomToItemInScene);
    QSignalSpy edit(executor.get(), &ZSearchExecutor::modifyItemInScene);
    const int yellow = rowOf(table, QStringLiteral("yellow"));
    // Aims at the middle of the cell. For a cell that does not exist, the height is taken from the
    // row's item cell and the horizontal position is moved 2 pixels inside the wanted column.
    const auto doubleClick = [table](int row, int column, Qt::KeyboardModifiers modifiers) {
        const bool has = ZResultTable::hasCell(table, row, column);
        const QRect rect = table->visualRect(ZResultTable::cell(table, row, has ? column : 0));
        QPoint at = rect.center();
        if (!has)
            at.setX(table->columnViewportPosition(column) + 2);
        // A press, a release and the double click, as the window system
        // delivers them to the viewport.
        const QPointF global = table->viewport()->mapToGlobal(QPointF(at));
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                 QEvent::MouseButtonRelease}) {
            // For a release the button is named as the cause but is no longer among the buttons
            // held, as Qt reports it for real input.
            const bool down = type != QEvent::MouseButtonRelease;
            QMouseEvent event(
                type, QPointF(at), global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, modifiers);
            QApplication::sendEvent(table->viewport(), &event);
        }
    };

    doubleClick(yellow, 1, Qt::NoModifier);
    EXPECT_EQ(open.size() + reveal.size() + edit.size(), 0) << "only the item column acts";

    // The same click on the item column leads to three signals: with Shift it reveals the item in
    // the scene, without a modifier it opens it, and in edit mode it asks for the item to be
    // modified.
    doubleClick(yellow, 0, Qt::ShiftModifier);
    ASSERT_EQ(reveal.size(), 1);
    EXPECT_EQ(reveal.at(0).at(0).toString(), QStringLiteral("yellow"));

    doubleClick(yellow, 0, Qt::NoModifier);
    ASSERT_EQ(open.size(), 1);
    const auto item = open.at(0).at(0).value<std::shared_ptr<ZItem>>();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->filename, QStringLiteral("yellow"));

    executor->editMode = true;
    doubleClick(yellow, 0, Qt::NoModifier);
    ASSERT_EQ(edit.size(), 1);
    EXPECT_EQ(edit.at(0).at(0).toString(), QStringLiteral("yellow"));
    EXPECT_TRUE(edit.at(0).at(1).toBool());
    // The edited row is remembered so that saving the item can refresh it. updateSearchWindowItem
    // depends on this and ignores items other than the one being edited.
    EXPECT_EQ(executor->rememberedRow(), yellow);

    // Saving another item changes nothing; saving this one refreshes its row.
    ZItem other(QStringLiteral("colour"));
    other.label = QStringLiteral("Renamed elsewhere");
    // This item has a row in the table as well, but it was not the one opened for editing, so its
    // old label has to stay.
    executor->updateSearchWindowItem(&other);
    EXPECT_EQ(ZResultTable::text(table, rowOf(table, QStringLiteral("colour")), 0), QStringLiteral("Colours"));
    ZItem edited(QStringLiteral("yellow"));
    edited.label = QStringLiteral("Mellow Yellow");
    // Only the label and the description are set. The title is not among the saved values, and its
    // cell is expected to keep showing "Yellow".
    edited.datatagValues.insert(DescriptionUuid, QVariantList{QStringLiteral("<b>Fresh</b> paint")});
    executor->updateSearchWindowItem(&edited);
    // The new label may sort the row elsewhere; its cells moved with it.
    const int moved = rowOf(table, QStringLiteral("yellow"));
    ASSERT_GE(moved, 0);
    EXPECT_EQ(ZResultTable::text(table, moved, 0), QStringLiteral("Mellow Yellow"));
    EXPECT_EQ(ZResultTable::text(table, moved, 1), QStringLiteral("Yellow"));
    EXPECT_EQ(ZResultTable::text(table, moved, 2), QStringLiteral("Fresh paint")) << "rich text shown as plain text";

    // A new search replaces the rows, so a remembered row number would point at some other item;
    // the executor goes back to -1.
    executor->executeSearch(paintOrBooks(false), library->shelfPath, nullptr, nullptr, QString());
    EXPECT_FALSE(executor->editMode) << "every search ends edit mode";
    EXPECT_EQ(executor->rememberedRow(), -1);
}

TEST_F(SearchResults, AnActivatedGridRowIsRefreshedAfterItsItemIsSaved)
{
    QDockWidget dock;
    executor->setSearchDock(&dock);
    executor->executeSearch(paintOrBooks(true), library->shelfPath, nullptr, nullptr, QStringLiteral("search"));
    QGridLayout* grid = gridOf(executor->resultsWindow());
    ASSERT_TRUE(grid);
    // The order of the hits is not fixed, so the row is looked up by file name. The loop also
    // stops at the first missing row, and the assertion after it then reports that the item was
    // not found.
    int row = 1;
    while (cell(grid, row, 2) && cell(grid, row, 2)->property("itemFilename").toString() != QLatin1String("yellow"))
        ++row;
    QWidget* label = cell(grid, row, 2);
    ASSERT_TRUE(label);
    QSignalSpy edit(executor.get(), &ZSearchExecutor::modifyItemInScene);
    // The slot is called directly, without a mouse event. It asks for the item to be modified
    // although edit mode was not switched on here, and it marks this row as the one to refresh.
    executor->onGridItemActivated(row, label, QStringLiteral("yellow"));
    ASSERT_EQ(edit.size(), 1);
    EXPECT_TRUE(edit.at(0).at(1).toBool());

    ZItem other(QStringLiteral("colour"));
    other.label = QStringLiteral("Not this one");
    executor->updateSearchWindowItem(&other);
    EXPECT_EQ(labelText(grid, row, 2), QStringLiteral("Yellow"));

    ZItem edited(QStringLiteral("yellow"));
    edited.label = QStringLiteral("Mellow Yellow");
    QImage picture(400, 200, QImage::Format_RGB32);
    picture.fill(Qt::yellow);
    edited.image = picture;
    edited.datatagValues.insert(TitleUuid, QVariantList{QStringLiteral("Mellow Yellow")});
    executor->updateSearchWindowItem(&edited);
    EXPECT_EQ(labelText(grid, row, 2), QStringLiteral("Mellow Yellow"));
    // The item already holds its picture in memory, so the label shows it as soon as the call
    // returns, scaled from 400x200 to 150x75.
    EXPECT_EQ(qobject_cast<QLabel*>(cell(grid, row, 1))->pixmap().size(), QSize(150, 75));
    auto* tree = qobject_cast<ZTreeView*>(cell(grid, row, 3));
    EXPECT_EQ(
        tree->treeModel()->index(0, 1, QModelIndex()).data(Qt::EditRole).toString(), QStringLiteral("Mellow Yellow"));
    // The label pointer fetched before the refresh is used again, so the refresh must update the
    // widget in place and keep its row number.
    EXPECT_EQ(label->property("row").toInt(), row);

    // Closing makes the executor forget the row being edited. The grid is still there to be read,
    // and the update that follows must leave it unchanged.
    executor->onSearchWindowClosed();
    edited.label = QStringLiteral("After close");
    executor->updateSearchWindowItem(&edited);
    EXPECT_EQ(labelText(grid, row, 2), QStringLiteral("Mellow Yellow"));
}

// The saved item's picture is decoded on the pool: the row keeps its old
// picture until then, and a row showing another item by then is left alone.
TEST_F(SearchResults, ARefreshedGridRowTakesTheSavedPictureReadOnThePool)
{
    {
        // The picture is saved into the item's own file so that later loads find one that still
        // has to be decoded. The block releases its reference to the item before the store is
        // emptied further down.
        const std::shared_ptr<ZItem> yellow = ZItem::getItemFromStore(QStringLiteral("yellow"));
        ASSERT_TRUE(yellow);
        QImage picture(400, 200, QImage::Format_RGB32);
        picture.fill(Qt::yellow);
        yellow->image = picture;
        yellow->hasImage = true;
        yellow->imageChanged = true;
        ASSERT_TRUE(yellow->saveToFile());
    }
    QDockWidget dock;
    executor->setSearchDock(&dock);
    executor->executeSearch(paintOrBooks(true), library->shelfPath, nullptr, nullptr, QStringLiteral("search"));
    QGridLayout* grid = gridOf(executor->resultsWindow());
    ASSERT_TRUE(grid);
    int row = 1;
    while (cell(grid, row, 2) && cell(grid, row, 2)->property("itemFilename").toString() != QLatin1String("yellow"))
        ++row;
    QWidget* label = cell(grid, row, 2);
    ASSERT_TRUE(label);
    executor->onGridItemActivated(row, label, QStringLiteral("yellow"));
    auto* picture = qobject_cast<QLabel*>(cell(grid, row, 1));
    ASSERT_TRUE(picture);
    // First the pool finishes its work, then the pump delivers the results to this thread. In this
    // order, no picture from the search itself can arrive after the label has been blanked below.
    QThreadPool::globalInstance()->waitForDone();
    ZTest::pump();

    // Drops the item from the store and empties the picture cache before loading it again, so its
    // picture has to be decoded anew. With either still filled, the refresh could show it at once
    // and the waiting would prove nothing.
    const auto saved = [] {
        ZItem::removeItemFromStore(QStringLiteral("yellow"));
        ZPictureCache::instance().clear();
        return ZItem::getItemFromStore(QStringLiteral("yellow"));
    };
    std::shared_ptr<ZItem> edited = saved();
    ASSERT_TRUE(edited);
    // With the label blank, a non-null pixmap can only mean that the refreshed picture has
    // arrived.
    picture->setPixmap(QPixmap());
    const int decodesHere = ZPictureCache::decodesOnThisThread();
    executor->updateSearchWindowItem(edited.get());
    EXPECT_TRUE(picture->pixmap().isNull()) << "the picture came before it was read";
    // Waiting runs the event loop, which the result needs to get from the pool to the label; it
    // gives up after ten seconds. The decode counter belongs to the calling thread, so an
    // unchanged count shows that the work was done elsewhere.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picture->pixmap().isNull(); }, 10000));
    EXPECT_EQ(ZPictureCache::decodesOnThisThread(), decodesHere) << "a picture was decoded on the window's thread";
    const QImage shown = picture->pixmap().toImage();
    EXPECT_EQ(shown.size(), QSize(150, 75));
    EXPECT_EQ(shown.pixelColor(75, 37), QColor(Qt::yellow));

    // The row shows another item when the picture comes: it keeps its own.
    edited = saved();
    picture->setPixmap(QPixmap());
    executor->updateSearchWindowItem(edited.get());
    // The name changes after the refresh was started but before its result is delivered. The row's
    // item therefore has to be checked on delivery, and not only when the work is queued.
    label->setProperty("itemFilename", QStringLiteral("colour"));
    QThreadPool::globalInstance()->waitForDone();
    ZTest::pump();
    EXPECT_TRUE(picture->pixmap().isNull());
    label->setProperty("itemFilename", QStringLiteral("yellow"));

    // The row's picture gone before the picture comes: nothing is reached.
    edited = saved();
    executor->updateSearchWindowItem(edited.get());
    // The result now arrives for a label that no longer exists. The check is that delivering it
    // does not touch the deleted widget, so no expectation follows the pump.
    delete picture;
    QThreadPool::globalInstance()->waitForDone();
    ZTest::pump();
}

// A refreshed table row whose item shows its template's picture: the
// picture is decoded on the pool, the row keeps its old one until then, the
// later of two refreshes wins and a table gone by then is not reached.
TEST_F(SearchResults, ARefreshedTableRowTakesItsInheritedPictureFromThePool)
{
    ZItem tint;
    tint.filename = QStringLiteral("Tint");
    QImage magenta(400, 200, QImage::Format_RGB32);
    magenta.fill(Qt::magenta);
    tint.image = magenta;
    tint.hasImage = true;
    tint.imageChanged = true;
    ASSERT_TRUE(tint.saveToDir(ZItem::templateDir()));
    // Both the template store and the picture cache are emptied, so the template is read from the
    // file just written and its picture is not already decoded.
    ZItem::clearTemplateStore();
    ZPictureCache::instance().clear();

    QDockWidget dock;
    executor->setSearchDock(&dock);
    executor->executeSearch(paintOrBooks(false), library->shelfPath, nullptr, nullptr, QStringLiteral("search"));
    auto* table = qobject_cast<QTableView*>(executor->resultsWindow());
    ASSERT_TRUE(table);
    executor->editMode = true;
    // Opening the row in edit mode makes it the one that updateSearchWindowItem refreshes; without
    // this step the updates below would be ignored.
    executor->onTableCellDoubleClicked(table, rowOf(table, QStringLiteral("colour")), 0);
    QThreadPool::globalInstance()->waitForDone();
    ZTest::pump();
    const auto rowPicture = [table] { return ZResultTable::picture(table, rowOf(table, QStringLiteral("colour")), 0); };
    // Checks the size and the centre pixel, with some tolerance on each colour channel. 400x200
    // fits into 150 as 150x75, a size that also tells this picture from the square green one used
    // later.
    const auto isMagenta = [](const QPixmap& shown) {
        const QColor centre = shown.toImage().pixelColor(shown.width() / 2, shown.height() / 2);
        return shown.size() == QSize(150, 75) && centre.red() > 230 && centre.green() < 25 && centre.blue() > 230;
    };
    // The row must not look like the template's picture yet, or the wait below would succeed
    // without a refresh.
    ASSERT_FALSE(isMagenta(rowPicture()));
    // The saved item holds no picture of its own: it shows the template's.
    ZItem inheriting;
    inheriting.filename = QStringLiteral("colour");
    inheriting.label = QStringLiteral("Colours");
    inheriting.hasLabel = true;
    inheriting.templateRef = QStringLiteral("Tint");

    const int decodesHere = ZPictureCache::decodesOnThisThread();
    executor->updateSearchWindowItem(&inheriting);
    EXPECT_FALSE(isMagenta(rowPicture())) << "the picture came before it was read";
    EXPECT_EQ(ZResultTable::text(table, rowOf(table, QStringLiteral("colour")), 0), QStringLiteral("Colours"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return isMagenta(rowPicture()); }, 10000));
    EXPECT_EQ(ZPictureCache::decodesOnThisThread(), decodesHere) << "a picture was decoded on the window's thread";

    // Two refreshes: the second's picture stays, whichever is made first.
    ZPictureCache::instance().clear();
    // The second refresh brings its own picture and no template. The cleared cache forces the
    // first one to decode again, so its magenta result may be ready after the green one and still
    // must not replace it.
    ZItem held = inheriting;
    held.templateRef.clear();
    QImage green(300, 300, QImage::Format_RGB32);
    green.fill(Qt::green);
    held.image = green;
    executor->updateSearchWindowItem(&inheriting);
    executor->updateSearchWindowItem(&held);
    QThreadPool::globalInstance()->waitForDone();
    ZTest::pump();
    const QPixmap last = rowPicture();
    // The size alone tells the two apart: green 300x300 becomes 150x150, while a late magenta
    // picture would leave 150x75.
    EXPECT_EQ(last.size(), QSize(150, 150));
    const QColor centre = last.toImage().pixelColor(75, 75);
    EXPECT_TRUE(centre.green() > 230 && centre.red() < 25 && centre.blue() < 25) << centre.name().toStdString();

    // The table gone before the picture comes: nothing is reached.
    executor->updateSearchWindowItem(&inheriting);
    delete table;
    QThreadPool::globalInstance()->waitForDone();
    ZTest::pump();
    // The template was added to the shared library by this test, so its file and its loaded copy
    // are removed again for the tests that follow.
    QFile::remove(ZItem::templateDir().filePath(QStringLiteral("Tint.itm")));
    ZItem::clearTemplateStore();
}

TEST_F(SearchResults, CriteriaThatCannotRunAreReportedAndNothingIsShown)
{
    QHash<QString, QVariant> scoped = paintOrBooks(false);
    scoped.insert(QStringLiteral("searchLimitScope"), true);
    // The search is limited to an environment whose path the index does not know, so it is refused
    // with a warning before a window is made.
    executor->executeSearch(scoped, QStringLiteral("/somewhere/Untitled.env"), nullptr, nullptr, QString());
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked[0].kind, ZPrompt::Kind::Warning);
    EXPECT_EQ(prompt->asked[0].title, QStringLiteral("Search Error"));
    EXPECT_EQ(prompt->asked[0].text,
        QStringLiteral("Cannot search on an environment that isn't saved. Save the environment and try again. If the "
                       "environment is saved, the database may need a refresh."));

    QHash<QString, QVariant> damaged = paintOrBooks(false);
    // Without the stored criteria there is nothing to run, which is reported under a different
    // title. The prompt keeps adding to its list, so each step checks the next index.
    damaged.remove(QStringLiteral("searchData"));
    executor->executeSearch(damaged, library->shelfPath, nullptr, nullptr, QString());
    ASSERT_EQ(prompt->asked.size(), 2);
    EXPECT_EQ(prompt->asked[1].title, QStringLiteral("Search Criteria Damaged"));
    EXPECT_EQ(prompt->asked[1].text,
        QStringLiteral("This search item's stored criteria are damaged and cannot be run.\n\nOpen the item in the "
                       "editor (Ctrl+E, then double-click it) and re-save its criteria on the Search Criteria tab."));
    EXPECT_EQ(executor->resultsWindow(), nullptr);

    // An unknown comparison gets further than the two cases above: the query fails, the error is
    // reported, and an empty result window still opens.
    const auto bad
        = settingsOf({Group{{}, "Resembles", QStringLiteral("standard"), {{TitleUuid, single("x")}}, {TitleUuid}}});
    executor->executeSearch(bad, library->shelfPath, nullptr, nullptr, QString());
    ASSERT_EQ(prompt->asked.size(), 3);
    EXPECT_EQ(prompt->asked[2].title, QStringLiteral("Database Error"));
    QPointer<QWidget> empty = executor->resultsWindow();
    ASSERT_TRUE(empty) << "shown without rows";
    // With neither panel nor dock, the window belongs to no parent that would delete it, so the
    // test does so itself.
    delete empty.data();
}

TEST_F(SearchResults, AHitWhoseItemFileIsGoneIsStillShownFromTheIndex)
{
    const QString path = ZIndexTest::itemPath(QStringLiteral("colour"));
    ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".away")));
    // The item may still be loaded from an earlier test. Taking it out of the store forces a read
    // from the file, which is now missing.
    ZItem::removeItemFromStore(QStringLiteral("colour"));
    QDockWidget dock;
    executor->setSearchDock(&dock);
    executor->executeSearch(paintOrBooks(true), library->shelfPath, nullptr, nullptr, QStringLiteral("search"));
    // The file is put back right after the search and before the assertions, so a failing check
    // cannot leave the shared library without it.
    QFile::rename(path + QStringLiteral(".away"), path);

    QGridLayout* grid = gridOf(executor->resultsWindow());
    ASSERT_TRUE(grid);
    QStringList labels;
    for (int n = 1; cell(grid, n, 2); ++n)
        labels.append(labelText(grid, n, 2));
    // Sorting the labels makes the comparison independent of the order in which the index returned
    // the hits.
    labels.sort();
    EXPECT_EQ(
        labels, (QStringList{QStringLiteral("Colours"), QStringLiteral("Colours Two"), QStringLiteral("Yellow")}));
    ASSERT_EQ(prompt->asked.size(), 1) << "the item loader reports it once";
    EXPECT_EQ(prompt->asked[0].title, QStringLiteral("Item load error"));
}
