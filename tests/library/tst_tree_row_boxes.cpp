// Widgets kept beside a tree's rows: each beside its own row through the
// changes that move rows, one placement for a burst of them, and none seen
// out of line when the tree paints before the placement's turn.
#include "ZTreeRowBoxes.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

#include <functional>
#include <memory>

namespace {

constexpr int TopRows = 30;

// A tree of TopRows rows (the first with two children) under a sorting
// proxy, a column beside it with a full-height box and a small centred one
// a row, all on screen.
struct Fixture
{
    QWidget host;
    QStandardItemModel model;
    QSortFilterProxyModel proxy;
    QTreeView* tree = nullptr;
    QWidget* column = nullptr;
    std::unique_ptr<ZTreeRowBoxes> boxes;
    QList<QStandardItem*> items; // the first TopRows of them until one is removed
    QList<QPersistentModelIndex> indexes; // one an item
    QList<QCheckBox*> wide;
    QList<QCheckBox*> small;

    Fixture()
    {
        model.setColumnCount(2);
        for (int r = 0; r < TopRows; ++r) {
            auto* item = new QStandardItem(QStringLiteral("Row %1").arg(r));
            model.appendRow({item, new QStandardItem(QStringLiteral("value"))});
            items.append(item);
        }
        for (const QString& name : {QStringLiteral("Child A"), QStringLiteral("Child B")}) {
            auto* child = new QStandardItem(name);
            items.first()->appendRow(child);
            items.append(child);
        }
        proxy.setSourceModel(&model);
        auto* layout = new QHBoxLayout(&host);
        column = new QWidget;
        column->setFixedWidth(60);
        tree = new QTreeView;
        tree->setModel(&proxy);
        layout->addWidget(column);
        layout->addWidget(tree, 1);
        boxes = std::make_unique<ZTreeRowBoxes>(tree, column, QList<ZTreeRowBoxes::Slot>{{}, {30, QSize(12, 12)}});
        QList<ZTreeRowBoxes::Row> rows;
        for (QStandardItem* item : std::as_const(items)) {
            wide.append(new QCheckBox(column));
            small.append(new QCheckBox(column));
            indexes.append(QPersistentModelIndex(item->index()));
            rows.append({indexes.last(), {wide.last(), small.last()}});
        }
        boxes->setRows(rows);
        host.resize(400, 300);
        host.show();
    }

    QRect rowRect(int n) const { return tree->visualRect(proxy.mapFromSource(indexes.at(n))); }

    // Box n beside its row (its middle in the row's height, the small one
    // centred on it), or hidden where the row's middle is out of sight.
    bool inLine(int n, std::string* why = nullptr) const
    {
        const QRect row = rowRect(n);
        const int middle = (row.top() + row.bottom()) / 2;
        const bool inSight = row.height() > 0 && middle >= 0 && middle < tree->viewport()->height();
        const auto fail = [&](const char* what) {
            if (why)
                *why = "row " + std::to_string(n) + ": " + what;
            return false;
        };
        if (wide.at(n)->isVisible() != inSight || small.at(n)->isVisible() != inSight)
            return fail(inSight ? "hidden in sight" : "shown out of sight");
        if (!inSight)
            return true;
        const auto inViewport
            = [&](QWidget* box, QPoint at) { return tree->viewport()->mapFromGlobal(box->mapToGlobal(at)).y(); };
        if (inViewport(wide.at(n), QPoint(0, 0)) != row.top() || wide.at(n)->height() != row.height()
            || wide.at(n)->width() != column->width())
            return fail("wide box not over its row");
        if (std::abs(inViewport(small.at(n), small.at(n)->rect().center()) - middle) > 1
            || small.at(n)->geometry().left() != 30 || small.at(n)->size() != QSize(12, 12))
            return fail("small box not centred on its row");
        return true;
    }

    bool allInLine(std::string* why = nullptr) const
    {
        for (int n = 0; n < items.size(); ++n) {
            if (!inLine(n, why))
                return false;
        }
        return true;
    }
};

TEST(TreeRowBoxes, EachBoxFollowsItsRowThroughWhatMovesRows)
{
    struct Case
    {
        const char* name;
        std::function<void(Fixture&)> change;
    };
    const Case cases[] = {
        {"opened", [](Fixture& f) { f.tree->expand(f.proxy.mapFromSource(f.items.first()->index())); }},
        {"opened then folded",
            [](Fixture& f) {
                f.tree->expand(f.proxy.mapFromSource(f.items.first()->index()));
                QTest::qWaitFor([&] { return f.allInLine(); });
                f.tree->collapse(f.proxy.mapFromSource(f.items.first()->index()));
            }},
        {"scrolled", [](Fixture& f) { f.tree->verticalScrollBar()->setValue(5); }},
        {"a taller row", [](Fixture& f) { f.items.at(1)->setText(QStringLiteral("one\ntwo\nthree\nfour")); }},
        {"a row inserted above",
            [](Fixture& f) { f.model.insertRow(0, new QStandardItem(QStringLiteral("new first"))); }},
        {"a row removed, its boxes hidden",
            [](Fixture& f) {
                f.model.removeRow(3);
                EXPECT_FALSE(f.indexes.at(3).isValid());
            }},
        {"sorted backwards", [](Fixture& f) { f.tree->sortByColumn(0, Qt::DescendingOrder); }},
        {"a taller tree", [](Fixture& f) { f.host.resize(400, 500); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.host));
        std::string why;
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.allInLine(); })) << (f.allInLine(&why), why);
        // The last row's place and how much of the tree is in sight.
        const auto layout = [&] { return std::pair(f.rowRect(TopRows - 1), f.tree->viewport()->height()); };
        const auto before = layout();
        c.change(f);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.allInLine(); })) << (f.allInLine(&why), why);
        if (std::string(c.name) != "opened then folded")
            EXPECT_NE(layout(), before) << "the change moves rows";
    }
}

TEST(TreeRowBoxes, ABurstOfChangesIsPlacedOnce)
{
    Fixture f;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.host));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.allInLine(); }));
    QSignalSpy placed(f.boxes.get(), &ZTreeRowBoxes::placed);
    f.tree->expand(f.proxy.mapFromSource(f.items.first()->index()));
    f.items.at(2)->setText(QStringLiteral("one\ntwo"));
    f.tree->verticalScrollBar()->setValue(2);
    f.tree->header()->resizeSection(0, 120);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !placed.isEmpty(); }));
    // Whatever the placement itself changed settles too.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(placed.size(), 1);
    std::string why;
    EXPECT_TRUE(f.allInLine(&why)) << why;
}

TEST(TreeRowBoxes, APaintBeforeThePlacementsTurnPlacesFirst)
{
    Fixture f;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.host));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.allInLine(); }));
    f.tree->expand(f.proxy.mapFromSource(f.items.first()->index()));
    ASSERT_FALSE(f.allInLine()) << "nothing placed before the loop turns";
    // The tree paints its moved rows before any queued work runs.
    f.tree->viewport()->repaint();
    std::string why;
    EXPECT_TRUE(f.allInLine(&why)) << why;
}

} // namespace
