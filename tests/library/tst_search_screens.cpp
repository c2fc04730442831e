// The search panel on a real display, as a new user meets it: two criteria
// groups, then a grid and a table of results. With ZM_TEST_KEEP naming a
// folder, each state is kept there as a picture for review.
#include "ZPrompt.h"
#include "ZResultTable.h"
#include "ZSearchBuilderWidget.h"
#include "ZSearchExecutor.h"
#include "ZSearchPanel.h"
#include "ZTreeModel.h"
#include "ZTreeView.h"
#include "tst_search_fixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTest>

using namespace ZSearchTest;

namespace {

void keep(QWidget* window, const QString& name)
{
    if (ZTest::keepsScreenshots())
        ZTest::keepScreenshot(window->grab().toImage(), QStringLiteral("search-panel/") + name);
}

// A window of 1400 by 900 with the search panel in its right dock, and an
// executor that runs the panel's searches over a small library.
class SearchScreens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = buildLibrary(repo);
        ZPrompt::setHandler(std::make_unique<ZScriptedPrompt>());
        dock = new QDockWidget(QStringLiteral("Search Results"), &window);
        panel = new ZSearchPanel(dock);
        dock->setWidget(panel);
        window.setCentralWidget(new QWidget);
        window.addDockWidget(Qt::RightDockWidgetArea, dock);
        window.resize(1400, 900);
        executor = std::make_unique<ZSearchExecutor>(repo.get());
        executor->setSearchDock(dock);
        executor->setSearchPanel(panel);
        QObject::connect(
            panel, &ZSearchPanel::searchRequested, executor.get(), [this](const QHash<QString, QVariant>& settings) {
                executor->executeSearch(settings, library.shelfPath, &window, nullptr, QString());
            });
    }
    void TearDown() override { ZPrompt::setHandler(nullptr); }

    // Titles the first criteria group "Dune".
    void titleFirstGroup()
    {
        panel->focusBuilderInput();
        auto* first = panel->builder->groups.first();
        ZTreeModel* model = first->tree->treeModel();
        model->setData(model->index(first->titleRow, 1, QModelIndex()), QStringLiteral("Dune"), Qt::EditRole);
    }
    // Adds a second group with the first group's "+" button.
    void addSecondGroup()
    {
        for (QPushButton* button : panel->builder->groups.first()->container->findChildren<QPushButton*>()) {
            if (button->text() == QLatin1String("+"))
                button->click();
        }
    }

    std::unique_ptr<ZItemRepository> repo;
    Library library;
    QMainWindow window;
    QDockWidget* dock = nullptr;
    ZSearchPanel* panel = nullptr;
    std::unique_ptr<ZSearchExecutor> executor;
};

} // namespace

TEST_F(SearchScreens, ThePanelWithTwoGroupsThenAGridAndATableOfResults)
{
    dock->setMinimumWidth(900);
    window.show();

    titleFirstGroup();
    panel->builder->groups.first()->tree->setFocus();
    addSecondGroup();
    ZSearchBuilderWidget* builder = panel->builder;
    ASSERT_EQ(builder->groups.size(), 2);
    auto* second = builder->groups.at(1);
    second->combinerCombo->setCurrentText(QStringLiteral("OR"));
    second->operatorCombo->setCurrentText(QStringLiteral("Equals"));
    for (int r = 0; r < second->tree->treeModel()->rowCount(QModelIndex()); ++r) {
        const QModelIndex field = second->tree->treeModel()->index(r, 0, QModelIndex());
        if (field.data().toString() == QLatin1String("Keywords")) {
            second->tree->treeModel()->setData(field.siblingAtColumn(1), QStringLiteral("red;green"), Qt::EditRole);
            second->checkBoxes.at(r)->setChecked(true);
        }
    }
    second->checkBoxes.at(second->titleRow)->setChecked(false);
    ZTest::pump();
    keep(&window, QStringLiteral("criteria-two-groups"));

    panel->scopeCheck->setChecked(false);
    builder->displayTreeCheck->setChecked(true);
    panel->searchButton->click();
    ZTest::pump();
    auto* grid = qobject_cast<QScrollArea*>(executor->resultsWindow());
    ASSERT_TRUE(grid);
    EXPECT_EQ(panel->tabs->currentIndex(), 0);
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("Search Results"));
    keep(&window, QStringLiteral("results-grid"));

    panel->focusBuilderInput();
    builder->displayTreeCheck->setChecked(false);
    panel->searchButton->click();
    ZTest::pump();
    auto* table = qobject_cast<QTableView*>(executor->resultsWindow());
    ASSERT_TRUE(table);
    EXPECT_EQ(ZResultTable::rows(table), 5);
    keep(&window, QStringLiteral("results-table"));
}

namespace {

// Each tick box of a criteria group sits beside its field row: their
// vertical centres differ by at most two pixels.
void expectBoxesBesideRows(const ZSearchBuilderWidget::Group* group, const char* where)
{
    ZTreeView* tree = group->tree;
    const QAbstractItemModel* model = tree->model();
    ASSERT_EQ(group->checkBoxes.size(), model->rowCount());
    for (int r = 0; r < model->rowCount(); ++r) {
        const QRect row = tree->visualRect(model->index(r, 0));
        const int rowCentre = tree->viewport()->mapTo(group->container, row.center()).y();
        QCheckBox* box = group->checkBoxes.at(r);
        const int boxCentre = box->mapTo(group->container, box->rect().center()).y();
        EXPECT_NEAR(boxCentre, rowCentre, 2)
            << where << " row " << r << " " << model->index(r, 0).data().toString().toStdString();
    }
}

} // namespace

// In a dock of the width a window gives it, the criteria's tick boxes line
// up with their rows, and a grid of results shows every value row of each
// result with its Field column.
TEST_F(SearchScreens, ANarrowDockShowsAlignedCriteriaAndWholeResults)
{
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.resizeDocks({dock}, {260}, Qt::Horizontal);

    titleFirstGroup();
    addSecondGroup();
    ZSearchBuilderWidget* builder = panel->builder;
    ZTest::pump();
    ASSERT_EQ(builder->groups.size(), 2);
    builder->groups.at(1)->checkBoxes.at(builder->groups.at(1)->titleRow)->setChecked(false);
    expectBoxesBesideRows(builder->groups.at(0), "first group");
    expectBoxesBesideRows(builder->groups.at(1), "second group");
    keep(&window, QStringLiteral("criteria-narrow-dock"));

    panel->scopeCheck->setChecked(false);
    builder->displayTreeCheck->setChecked(true);
    panel->searchButton->click();
    ZTest::pump();
    auto* grid = qobject_cast<QScrollArea*>(executor->resultsWindow());
    ASSERT_TRUE(grid);
    const QList<ZTreeView*> trees = grid->widget()->findChildren<ZTreeView*>();
    ASSERT_FALSE(trees.isEmpty());
    for (ZTreeView* tree : trees) {
        const QAbstractItemModel* model = tree->model();
        ASSERT_GT(model->rowCount(), 1);
        const QRect last = tree->visualRect(model->index(model->rowCount() - 1, 0));
        EXPECT_LE(last.bottom(), tree->viewport()->height()) << "rows cut";
        EXPECT_FALSE(tree->isColumnHidden(0));
        EXPECT_GT(tree->viewport()->width(), tree->columnWidth(0) + 100) << "no room for values";
        for (int r = 0; r < model->rowCount(); ++r)
            EXPECT_GE(tree->columnWidth(0), tree->sizeHintForIndex(model->index(r, 0)).width()) << "Field column cut";
    }
    keep(&window, QStringLiteral("results-grid-narrow-dock"));
}

namespace {

constexpr int BulkHits = 60;

// Saves `BulkHits` items of the standard definition titled "Bulk n", their
// descriptions from one word to a few wrapped lines (short of a tree's
// greatest height, past which it scrolls on its own), indexes the library
// again and returns each item's description by file name.
bool saved(ZItem item)
{
    return item.saveToDir(libraryFolder(QStringLiteral("itm")));
}

QHash<QString, QString> addBulkItems(ZItemRepository& repo)
{
    QHash<QString, QString> descriptions;
    for (int i = 0; i < BulkHits; ++i) {
        const QString filename = QStringLiteral("bulk%1").arg(i, 3, 10, QLatin1Char('0'));
        const QString description = QStringLiteral("word%1 ").arg(i).repeated(1 + i * 7 % 13).trimmed();
        EXPECT_TRUE(saved(titledItem(
            filename, QStringLiteral("Bulk %1").arg(i), QStringLiteral("standard"), {{DescriptionUuid, description}})));
        descriptions.insert(filename, description);
    }
    repo.fullRebuild();
    return descriptions;
}

QHash<QString, QVariant> bulkGrid()
{
    QHash<QString, QVariant> settings
        = settingsOf({Group{{}, "Contains", QStringLiteral("standard"), {{TitleUuid, single("Bulk")}}, {TitleUuid}}});
    settings.insert(QStringLiteral("isSearchDisplayTree"), true);
    return settings;
}

QWidget* cellAt(QScrollArea* grid, int row, int column)
{
    QLayoutItem* item = static_cast<QGridLayout*>(grid->widget()->layout())->itemAtPosition(row, column);
    return item ? item->widget() : nullptr;
}

// The value in the row of the field named `field`; "<none>" without one.
QString treeValue(ZTreeView* tree, const QString& field)
{
    const ZTreeModel* model = tree->treeModel();
    for (int r = 0; r < model->rowCount(QModelIndex()); ++r) {
        if (model->index(r, 0, QModelIndex()).data().toString() == field)
            return model->index(r, 1, QModelIndex()).data(Qt::EditRole).toString();
    }
    return QStringLiteral("<none>");
}

// Checks every hit whose row the grid's viewport shows: its tree is there,
// shown, whole, with the hit's own values. Returns the file names seen.
QSet<QString> checkShownRows(QScrollArea* grid, const QHash<QString, QString>& descriptions)
{
    QSet<QString> seen;
    QWidget* viewport = grid->viewport();
    for (int n = 1; cellAt(grid, n, 2); ++n) {
        QWidget* cell = cellAt(grid, n, 3);
        if (!cell || !QRect(cell->mapTo(viewport, QPoint()), cell->size()).intersects(viewport->rect()))
            continue;
        const QString fileName = cellAt(grid, n, 2)->property("itemFilename").toString();
        auto* tree = qobject_cast<ZTreeView*>(cell);
        if (!tree) {
            ADD_FAILURE() << "row " << n << " (" << fileName.toStdString() << ") is shown without its tree";
            continue;
        }
        EXPECT_TRUE(tree->isVisible()) << fileName.toStdString();
        EXPECT_EQ(treeValue(tree, QStringLiteral("Title")), qobject_cast<QLabel*>(cellAt(grid, n, 2))->text());
        EXPECT_EQ(treeValue(tree, QStringLiteral("Description")), descriptions.value(fileName))
            << fileName.toStdString();
        const QAbstractItemModel* model = tree->model();
        const auto lastBottom
            = [tree, model] { return tree->visualRect(model->index(model->rowCount() - 1, 0)).bottom(); };
        // A tree takes the height of its rows once they are laid out, which
        // on a busy machine comes a few turns of the event loop after the
        // row scrolled into view.
        (void)QTest::qWaitFor([&] { return lastBottom() <= tree->viewport()->height(); }, 10000);
        EXPECT_LE(lastBottom(), tree->viewport()->height()) << fileName.toStdString() << " rows cut";
        seen.insert(fileName);
    }
    return seen;
}

// The window shown with a grid of the bulk items' hits in its dock.
class BulkGrid : public SearchScreens
{
protected:
    void SetUp() override
    {
        SearchScreens::SetUp();
        descriptions = addBulkItems(*repo);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        executor->executeSearch(bulkGrid(), library.shelfPath, &window, nullptr, QString());
        grid = qobject_cast<QScrollArea*>(executor->resultsWindow());
        ASSERT_TRUE(grid);
    }

    QHash<QString, QString> descriptions;
    QScrollArea* grid = nullptr;
};

} // namespace

// More hits than the dock holds: the grid jumped to its end at once shows
// the hits there whole and holds them still while it settles; then,
// scrolled from the top to the end a page at a time, it shows every hit's
// tree with that hit's own values.
TEST_F(BulkGrid, ScrolledToItsEndItShowsEveryHitsFields)
{
    EXPECT_FALSE(cellAt(grid, BulkHits + 1, 2)) << "one row per hit";
    QScrollBar* bar = grid->verticalScrollBar();
    ASSERT_TRUE(QTest::qWaitFor([this, bar] { return bar->maximum() > grid->viewport()->height(); }))
        << "the hits fill more than the dock";
    bar->setValue(bar->maximum());
    EXPECT_FALSE(checkShownRows(grid, descriptions).isEmpty());
    // While the rows above are made, the row at the top of the view stays
    // where it is on screen.
    int top = 1;
    while (cellAt(grid, top, 3)->mapTo(grid->viewport(), QPoint(0, cellAt(grid, top, 3)->height())).y() <= 0)
        ++top;
    QWidget* topLabel = cellAt(grid, top, 2);
    const int topY = topLabel->mapTo(grid->viewport(), QPoint()).y();

    ASSERT_TRUE(QTest::qWaitFor([this] { return grid->widget()->findChildren<ZTreeView*>().size() == BulkHits; }));
    ZTest::pump();
    EXPECT_EQ(topLabel->mapTo(grid->viewport(), QPoint()).y(), topY) << "row " << top;
    bar->setValue(0);
    ZTest::pump();
    keep(&window, QStringLiteral("bulk-grid-top"));
    QSet<QString> seen;
    for (int page = 0; page <= BulkHits; ++page) {
        seen += checkShownRows(grid, descriptions);
        if (bar->value() == bar->maximum())
            break;
        bar->setValue(bar->value() + bar->pageStep());
        ZTest::pump();
    }
    EXPECT_EQ(seen.size(), BulkHits);
    EXPECT_TRUE(seen.contains(cellAt(grid, BulkHits, 2)->property("itemFilename").toString()));
    keep(&window, QStringLiteral("bulk-grid-end"));
}

// An item saved from a hit far down the grid, before its row was ever
// shown, shows its new values once the grid is scrolled to it.
TEST_F(BulkGrid, AHitSavedBeforeItsRowIsShownShowsItsNewValues)
{
    QWidget* label = cellAt(grid, BulkHits, 2);
    ASSERT_TRUE(label);
    const QString fileName = label->property("itemFilename").toString();
    executor->onGridItemActivated(BulkHits, label, fileName);
    ZItem edited(fileName);
    edited.label = QStringLiteral("Bulk edited");
    edited.datatagValues.insert(TitleUuid, QVariantList{edited.label});
    edited.datatagValues.insert(DescriptionUuid, QVariantList{QStringLiteral("A new description")});
    executor->updateSearchWindowItem(&edited);

    QHash<QString, QString> expected = descriptions;
    expected.insert(fileName, QStringLiteral("A new description"));
    QScrollBar* bar = grid->verticalScrollBar();
    for (int round = 0; round < 3; ++round) {
        bar->setValue(bar->maximum());
        ZTest::pump();
    }
    EXPECT_TRUE(checkShownRows(grid, expected).contains(fileName));
    EXPECT_EQ(qobject_cast<QLabel*>(label)->text(), QStringLiteral("Bulk edited"));
}

namespace {

// More hits than a grid makes rows for at once, each with a tree of many
// rows: together taller than a layout adds up (QLAYOUTSIZE_MAX pixels).
constexpr int LargeHits = 1500;
constexpr int TallFields = 15;

QString tallField(int field)
{
    return QStringLiteral("c3000000-0000-4000-8000-%1").arg(field, 12, 10, QLatin1Char('0'));
}

// Saves `LargeHits` items of a definition of `TallFields` text fields,
// titled "Large n", the last with a picture, and indexes the library again.
void addLargeItems(ZItemRepository& repo)
{
    QList<ZIndexTest::Field> fields{ZIndexTest::Field(TitleUuid, QStringLiteral("Title"))};
    for (int f = 1; f < TallFields; ++f)
        fields.append(ZIndexTest::Field(tallField(f), QStringLiteral("Field %1").arg(f)));
    ZIndexTest::writeDefinition(QStringLiteral("tall.dtg"), fields);
    QList<std::pair<QString, QString>> values;
    for (int f = 1; f < TallFields; ++f)
        values.append({tallField(f), QStringLiteral("value %1").arg(f)});
    // The last hit's picture comes from the index when its row is made.
    QImage picture(60, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (int i = 0; i < LargeHits; ++i) {
        ASSERT_TRUE(saved(
            titledItem(QStringLiteral("large%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("Large %1").arg(i),
                QStringLiteral("tall"), values, i == LargeHits - 1 ? picture : QImage())));
    }
    repo.fullRebuild();
}

// The window shown with a grid of the large library's hits in its dock.
class LargeGrid : public SearchScreens
{
protected:
    void SetUp() override
    {
        SearchScreens::SetUp();
        addLargeItems(*repo);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QHash<QString, QVariant> settings
            = settingsOf({Group{{}, "Contains", QStringLiteral("tall"), {{TitleUuid, single("Large")}}, {TitleUuid}}});
        settings.insert(QStringLiteral("isSearchDisplayTree"), true);
        executor->executeSearch(settings, library.shelfPath, &window, nullptr, QString());
        grid = qobject_cast<QScrollArea*>(executor->resultsWindow());
        ASSERT_TRUE(grid);
    }

    QGridLayout* layout() const { return static_cast<QGridLayout*>(grid->widget()->layout()); }

    // The trees and stand-ins of the hits' rows that the viewport shows.
    QList<QWidget*> shownCells() const
    {
        QList<QWidget*> shown;
        for (int n = 1; n <= LargeHits; ++n) {
            QWidget* cell = cellAt(grid, n, 3);
            if (cell
                && QRect(cell->mapTo(grid->viewport(), QPoint()), cell->size()).intersects(grid->viewport()->rect()))
                shown.append(cell);
        }
        return shown;
    }

    QScrollArea* grid = nullptr;
};

// A tree in view shows every one of its rows: no scroll bar of its own, the
// last row inside its viewport.
void expectWholeTree(ZTreeView* tree, const QString& where)
{
    ASSERT_TRUE(tree) << where.toStdString() << ": a row in view without its tree";
    const QAbstractItemModel* model = tree->model();
    ASSERT_EQ(model->rowCount(), TallFields);
    EXPECT_FALSE(tree->verticalScrollBar()->isVisible()) << where.toStdString();
    const QRect last = tree->visualRect(model->index(model->rowCount() - 1, 0));
    EXPECT_TRUE(last.isValid() && last.bottom() <= tree->viewport()->height())
        << where.toStdString() << ": rows cut at " << tree->viewport()->height();
}

} // namespace

// A grid taller than a layout can add up still gives each hit's tree the
// room of all its rows, at the top, in the middle and at the end; the
// stand-ins of hits not made yet hold the room their trees take.
TEST_F(LargeGrid, EveryTreeShowsAllItsRowsAndItsStandInHeldItsRoom)
{
    QScrollBar* bar = grid->verticalScrollBar();
    ZTest::pump();
    auto* first = qobject_cast<ZTreeView*>(cellAt(grid, 1, 3));
    ASSERT_TRUE(first);
    ASSERT_GT(qint64(LargeHits) * first->minimumHeight(), QLAYOUTSIZE_MAX) << "the hits' trees fit in a layout";
    int treeHeight = 0;
    for (const int at : {0, bar->maximum() / 2, bar->maximum()}) {
        bar->setValue(at);
        ZTest::pump();
        const QList<QWidget*> shown = shownCells();
        ASSERT_FALSE(shown.isEmpty()) << "at " << at;
        for (qsizetype i = 1; i < shown.size(); ++i)
            EXPECT_LT(shown.at(i - 1)->geometry().bottom(), shown.at(i)->y())
                << "the next row covers a tree, at " << at;
        for (QWidget* cell : shown) {
            auto* tree = qobject_cast<ZTreeView*>(cell);
            expectWholeTree(tree, QStringLiteral("at %1").arg(at));
            if (!tree)
                continue;
            if (!treeHeight)
                treeHeight = tree->height();
            EXPECT_EQ(tree->height(), treeHeight) << "at " << at;
        }
    }
    // Stand-ins hold what a tree takes, so a row keeps its place when its
    // tree is made.
    int standIns = 0;
    for (int n = 1; n <= LargeHits; ++n) {
        QWidget* cell = cellAt(grid, n, 3);
        ASSERT_TRUE(cell) << "row " << n;
        if (qobject_cast<ZTreeView*>(cell))
            continue;
        ++standIns;
        EXPECT_EQ(cell->height(), treeHeight) << "the stand-in of row " << n;
    }
    EXPECT_GT(standIns, 0);
    keep(&window, QStringLiteral("large-grid-end"));
}

// A grid of more hits than it makes at once makes neither the trees nor
// the pictures and labels of the rows past those up front; a row scrolled
// to is made whole then, for its own hit.
TEST_F(LargeGrid, RowsPastTheFirstHundredsAreMadeWhenSeen)
{
    EXPECT_EQ(layout()->rowCount(), LargeHits + 2) << "a row for each hit, with the titles and the stretch";
    EXPECT_LT(grid->widget()->findChildren<ZTreeView*>().size(), 20) << "trees for the first screen only";
    int labels = 0;
    for (const QLabel* label : grid->widget()->findChildren<QLabel*>())
        labels += label->property("row").isValid() ? 1 : 0;
    EXPECT_LE(labels, 2 * 500) << "pictures and labels for the first rows only";
    EXPECT_FALSE(cellAt(grid, LargeHits, 2));

    QScrollBar* bar = grid->verticalScrollBar();
    ZTest::pump();
    bar->setValue(bar->maximum());
    ZTest::pump();
    QWidget* label = cellAt(grid, LargeHits, 2);
    ASSERT_TRUE(label) << "the last row is made once seen";
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(qobject_cast<QLabel*>(label)->text(), QStringLiteral("Large %1").arg(LargeHits - 1));
    EXPECT_EQ(label->property("itemFilename").toString(),
        QStringLiteral("large%1").arg(LargeHits - 1, 4, 10, QLatin1Char('0')));
    auto* picture = qobject_cast<QLabel*>(cellAt(grid, LargeHits, 1));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixmap().size(), QSize(150, 75)) << "the picture the index keeps";
    auto* tree = qobject_cast<ZTreeView*>(cellAt(grid, LargeHits, 3));
    ASSERT_TRUE(tree);
    EXPECT_EQ(treeValue(tree, QStringLiteral("Title")), QStringLiteral("Large %1").arg(LargeHits - 1));
    EXPECT_EQ(treeValue(tree, QStringLiteral("Field 14")), QStringLiteral("value 14"));
    EXPECT_LT(grid->widget()->findChildren<ZTreeView*>().size(), 600) << "rows between were not all made";
}

namespace {

// Enough hits that a table made whole at once would hold every picture.
constexpr int ManyHits = 5000;

// Item n's picture: a shade of its own (up to a few hits sharing one).
QColor shadeOf(int n)
{
    return QColor((n % 16) * 16, (n / 16 % 16) * 16, (n / 256 % 16) * 16);
}

// The window shown with a table of `ManyHits` hits in its dock, each hit
// with a picture of its shade.
class ManyTable : public SearchScreens
{
protected:
    void SetUp() override
    {
        SearchScreens::SetUp();
        for (int i = 0; i < ManyHits; ++i) {
            QImage picture(24, 24, QImage::Format_RGB32);
            picture.fill(shadeOf(i));
            ASSERT_TRUE(saved(titledItem(QStringLiteral("many%1").arg(i, 4, 10, QLatin1Char('0')),
                QStringLiteral("Many %1").arg(i), QStringLiteral("standard"),
                {{DescriptionUuid, QStringLiteral("words ").repeated(1 + i % 9).trimmed()}}, picture)));
        }
        repo->fullRebuild();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QHash<QString, QVariant> settings = settingsOf(
            {Group{{}, "Contains", QStringLiteral("standard"), {{TitleUuid, single("Many")}}, {TitleUuid}}});
        settings.insert(QStringLiteral("searchDisplay"), QStringList{TitleUuid, DescriptionUuid});
        executor->executeSearch(settings, library.shelfPath, &window, nullptr, QString());
        table = qobject_cast<QTableView*>(executor->resultsWindow());
        ASSERT_TRUE(table);
    }

    std::pair<int, int> shownRows() const
    {
        const int last = table->rowAt(table->viewport()->height() - 1);
        return {table->rowAt(0), last < 0 ? ZResultTable::rows(table) - 1 : last};
    }
    // Waits until every row in view shows its picture; then checks each is
    // its own item's, and returns how many rows hold a picture at all.
    int expectShownPicturesAreTheirItems()
    {
        const auto pictured
            = [this](int row) { return !ZResultTable::picture(table, row, 0).isNull(); };
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const auto [first, last] = shownRows();
            for (int row = first; row <= last; ++row) {
                if (!pictured(row))
                    return false;
            }
            return true;
        })) << "rows in view without their pictures";
        const auto [first, last] = shownRows();
        for (int row = first; row <= last; ++row) {
            const QString label = ZResultTable::text(table, row, 0);
            const int n = label.section(QLatin1Char(' '), 1).toInt();
            EXPECT_EQ(ZResultTable::fileName(table, row), QStringLiteral("many%1").arg(n, 4, 10, QLatin1Char('0')));
            const QColor shown = ZResultTable::picture(table, row, 0).toImage().pixelColor(5, 5);
            const QColor wanted = shadeOf(n);
            EXPECT_LE(std::abs(shown.red() - wanted.red()) + std::abs(shown.green() - wanted.green())
                    + std::abs(shown.blue() - wanted.blue()),
                12)
                << "row " << row << " shows another item's picture";
            EXPECT_EQ(ZResultTable::text(table, row, 1), label);
        }
        int held = 0;
        for (int row = 0; row < ZResultTable::rows(table); ++row)
            held += pictured(row) ? 1 : 0;
        return held;
    }

    QTableView* table = nullptr;
};

} // namespace

// A table of thousands of hits has a row for each at once, but reads the
// pictures and sizes the rows only of those in view and near it; scrolled
// far down it shows those rows' own pictures, lets go of the ones it left,
// and a hit there is selected and opened as at the top.
TEST_F(ManyTable, PicturesAndHeightsFollowTheRowsInView)
{
    ASSERT_EQ(ZResultTable::rows(table), ManyHits);
    ZTest::pump();
    const int atTop = expectShownPicturesAreTheirItems();
    const auto [first, last] = shownRows();
    const int screen = last - first + 1;
    EXPECT_LT(screen, 100);
    EXPECT_LE(atTop, 200) << "pictures held for rows out of view";
    EXPECT_LE(table->property("resultPicturesRead").toInt(), 200);
    EXPECT_GE(table->property("resultRowsSized").toInt(), screen);
    EXPECT_LE(table->property("resultRowsSized").toInt(), 4 * screen + 40);
    EXPECT_GT(table->rowHeight(first), 24) << "a row in view is as tall as its picture";

    // Down the table a screen at a time, then to the end.
    QScrollBar* bar = table->verticalScrollBar();
    for (int step = 0; step < 12; ++step) {
        bar->setValue(bar->value() + table->viewport()->height());
        ZTest::pump();
    }
    bar->setValue(bar->maximum());
    ZTest::pump();
    const int atEnd = expectShownPicturesAreTheirItems();
    EXPECT_LE(atEnd, 400) << "the pictures left behind were kept";
    EXPECT_LT(table->property("resultPicturesRead").toInt(), 1200);

    EXPECT_EQ(shownRows().second, ManyHits - 1) << "the view stays at the end while its rows are sized";
    EXPECT_EQ(bar->value(), bar->maximum());

    const int row = shownRows().second;
    const QModelIndex cell = ZResultTable::cell(table, row, 0);
    const QString fileName = ZResultTable::fileName(table, row);
    QSignalSpy reveal(executor.get(), &ZSearchExecutor::zoomToItemInScene);
    QSignalSpy edit(executor.get(), &ZSearchExecutor::modifyItemInScene);
    const QPoint at = table->visualRect(cell).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(table->currentIndex().row(), row);
    const QModelIndexList selected = table->selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first(), cell);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::ShiftModifier, at);
    ASSERT_EQ(reveal.size(), 1);
    EXPECT_EQ(reveal.at(0).at(0).toString(), fileName);
    executor->editMode = true;
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(edit.size(), 1);
    EXPECT_EQ(edit.at(0).at(0).toString(), fileName);
    EXPECT_EQ(executor->rememberedRow(), row);
}

// A table whose longest value is far down its hits: the columns fit what
// its first screen shows, not a value nobody has seen, the dock keeps its
// width, and the table starts at its Item column.
TEST_F(SearchScreens, ANewTableFitsItsFirstScreenAndStartsAtItsItemColumn)
{
    constexpr int Hits = 400;
    for (int i = 0; i < Hits; ++i) {
        // In the index's order the last item is the last row.
        const QString number = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        const QString description
            = i == Hits - 1 ? QStringLiteral("far ").repeated(150).trimmed() : QStringLiteral("near");
        ASSERT_TRUE(saved(titledItem(QStringLiteral("row") + number, QStringLiteral("Row ") + number,
            QStringLiteral("standard"), {{DescriptionUuid, description}})));
    }
    repo->fullRebuild();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ZTest::pump();
    const int before = dock->width();
    QHash<QString, QVariant> settings = settingsOf(
        {Group{{}, "Contains", QStringLiteral("standard"), {{TitleUuid, single("Row")}}, {TitleUuid}}});
    settings.insert(QStringLiteral("searchDisplay"), QStringList{TitleUuid, DescriptionUuid});
    executor->executeSearch(settings, library.shelfPath, &window, nullptr, QString());
    auto* table = qobject_cast<QTableView*>(executor->resultsWindow());
    ASSERT_TRUE(table);
    ZTest::pump();
    ASSERT_EQ(ZResultTable::rows(table), Hits);
    const int far = ZResultTable::rowOf(table, QStringLiteral("row0399"));
    ASSERT_GT(far, table->rowAt(table->viewport()->height() - 1)) << "the long value is out of view";
    EXPECT_LT(table->columnWidth(2), 200) << "the Description column fits the values in view";
    const int wanted = table->horizontalHeader()->length() + table->verticalHeader()->width()
        + table->verticalScrollBar()->sizeHint().width() + 2 * table->frameWidth() + 24;
    EXPECT_LE(dock->width(), std::max(before, wanted) + 2) << "widened past what its columns ask";
    EXPECT_EQ(dock->width(), before) << "the dock keeps the width it had";
    EXPECT_EQ(table->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(table->columnViewportPosition(0), 0) << "the Item column starts at the left";
}
