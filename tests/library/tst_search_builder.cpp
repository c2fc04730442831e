// The criteria builder and the search panel, driven as a user drives them:
// combos, pop-up clicks, buttons, typed values.
#include "ZPrompt.h"
#include "ZSearchBuilderWidget.h"
#include "ZSearchExecutorBase.h"
#include "ZSearchPanel.h"
#include "ZTreeItem.h"
#include "ZTreeModel.h"
#include "ZTreeView.h"
#include "tst_search_fixture.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ZSearchTest;

namespace {

// One library and one repository serve the whole suite, while each test constructs its own widget.
// That sharing works because the tests read the library and edit widget state without writing
// definitions or items. A test that changes files here would change what later tests see.
class SearchBuilder : public ::testing::Test
{
protected:
    // Runs once, before the first test. The definitions have to be on disk before a builder is
    // constructed, because the first test expects their names in dtgNames.
    static void SetUpTestSuite()
    {
        // The holder is on the heap so that its lifetime runs between the two suite hooks and not
        // until static destruction at exit. It has to exist before buildLibrary() gets the
        // unique_ptr inside it.
        repo = new std::unique_ptr<ZItemRepository>;
        library = new Library(buildLibrary(*repo));
        using ZIndexTest::Field;
        // A definition with rows below a top-level row, and two of many
        // plain rows, for the check column.
        ZIndexTest::writeDefinition(QStringLiteral("nested.dtg"),
            {Field(QStringLiteral("c1000000-0000-4000-8000-000000000001"), QStringLiteral("Parent"),
                 QStringLiteral("text"), QStringLiteral("single"),
                 {QStringLiteral("Child A"), QStringLiteral("Child B")}),
                Field(QStringLiteral("c1000000-0000-4000-8000-000000000002"), QStringLiteral("Other"))});
        // Five rows keep the tree's minimum height a plain sum of its parts; forty push it to the
        // upper bound.
        for (int count : {5, 40}) {
            QList<Field> fields;
            // The ids differ by definition and by row: count 5 and i 3 give
            // "d5-0000-4000-8000-000000000003" with the name "Row 3". Distinct ids matter because
            // a tick is stored under its field's id.
            for (int i = 0; i < count; ++i)
                fields.append(Field(QStringLiteral("d%1-0000-4000-8000-%2").arg(count).arg(i, 12, 10, QLatin1Char('0')),
                    QStringLiteral("Row %1").arg(i)));
            ZIndexTest::writeDefinition(QStringLiteral("rows%1.dtg").arg(count), fields);
        }
    }
    // Deletes in reverse order of creation, so the library object goes while the repository still
    // exists.
    static void TearDownTestSuite()
    {
        delete library;
        delete repo;
    }
    // Installs a fresh handler for each test before any widget is made, so no prompt state passes
    // from one test to the next.
    void SetUp() override
    {
        // Ownership moves into ZPrompt on the next line. The test keeps no pointer to the handler,
        // so it can't queue answers or read back questions.
        auto scripted = std::make_unique<ZScriptedPrompt>();
        ZPrompt::setHandler(std::move(scripted));
    }
    void TearDown() override { ZPrompt::setHandler(nullptr); }

    // Gives the rows from top to bottom, so comparing the result with a list checks order as well
    // as content.
    static QStringList texts(const QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out.append(list->item(i)->text());
        return out;
    }
    // Null when no row has exactly this text, which lets the tests use the result as a presence
    // check. With duplicates the first match wins.
    static QListWidgetItem* find(QListWidget* list, const QString& text)
    {
        const auto found = list->findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Looks through all descendants and takes the first match. Every group has its own "+" and
    // "-", so pass one group's container and not the whole builder. The callers dereference the
    // result at once, so a renamed button ends in a null pointer and not in a failed expectation.
    static QPushButton* button(QWidget* container, const QString& text)
    {
        for (QPushButton* b : container->findChildren<QPushButton*>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }
    // A click on a pop-up row, as the mouse gives it.
    static void clickPopupRow(QComboBox* combo, int row)
    {
        // The pop-up has to be shown before this is called, since the click position comes from
        // the view's laid-out rows.
        QAbstractItemView* view = combo->view();
        // visualRect() answers in viewport coordinates, which is why the events below go to the
        // viewport and not to the view itself.
        const QPoint at = view->visualRect(combo->model()->index(row, 0)).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The buttons argument is the state after the event: left is down after the press and
            // nothing is down after the release.
            QMouseEvent event(type, QPointF(at), view->viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            // sendEvent() delivers before it returns, so a caller can check the effect of the
            // click on its next line.
            QApplication::sendEvent(view->viewport(), &event);
        }
    }
    // Writes the value column of a top-level row straight into the source model, without opening
    // an editor. The row counts in the source model, not in the view's proxy. A failed assertion
    // leaves only this helper; the calling test runs on.
    static void typeValue(ZSearchBuilderWidget::Group* group, int row, const QString& text)
    {
        ZTreeModel* model = group->tree->treeModel();
        ASSERT_TRUE(model->setData(model->index(row, 1, QModelIndex()), text, Qt::EditRole));
    }
    // Compares the name column of top-level rows and does not descend into children. Returns -1
    // when nothing matches, so check the result before using it as an index.
    static int rowNamed(ZSearchBuilderWidget::Group* group, const QString& name)
    {
        ZTreeModel* model = group->tree->treeModel();
        for (int r = 0; r < model->rowCount(QModelIndex()); ++r) {
            if (model->index(r, 0, QModelIndex()).data().toString() == name)
                return r;
        }
        return -1;
    }

    static std::unique_ptr<ZItemRepository>* repo;
    static Library* library;
};

std::unique_ptr<ZItemRepository>* SearchBuilder::repo = nullptr;
Library* SearchBuilder::library = nullptr;

} // namespace

TEST_F(SearchBuilder, ANewBuilderHasOneStandardGroupWithTitleTickedAndTheDefaultColumns)
{
    ZSearchBuilderWidget builder;
    EXPECT_TRUE(builder.isHidden());
    // The names are sorted as text and not by number, so rows40 comes before rows5 because "4"
    // sorts before "5".
    EXPECT_EQ(builder.dtgNames,
        (QStringList{QStringLiteral("films"), QStringLiteral("nested"), QStringLiteral("rows40"),
            QStringLiteral("rows5"), QStringLiteral("standard")}));
    ASSERT_EQ(builder.groups.size(), 1);
    const auto* group = builder.groups.first();
    // There is no earlier group to combine with, so the first group has no combiner combo at all,
    // and its stored combiner is the empty string checked at the end.
    EXPECT_EQ(group->combinerCombo, nullptr);
    EXPECT_EQ(group->operatorCombo->currentText(), QStringLiteral("Contains"));
    EXPECT_EQ(group->datatagCombo->currentText(), QStringLiteral("standard"));
    // Has to hold before the loop: with titleRow at -1 the loop would expect every box to be clear
    // and would pass without a Title row.
    ASSERT_GE(group->titleRow, 0);
    for (int i = 0; i < group->checkBoxes.size(); ++i)
        EXPECT_EQ(group->checkBoxes.at(i)->isChecked(), i == group->titleRow) << i;
    EXPECT_EQ(texts(builder.displayList),
        (QStringList{QStringLiteral("Title"), QStringLiteral("Description"), QStringLiteral("Keywords")}));
    EXPECT_TRUE(find(builder.availableList, QStringLiteral("Rating")));
    // With every type ticked the summary reads "All" and the stored list is empty. An empty list
    // therefore stands for no filter, not for no types.
    EXPECT_EQ(builder.targetTypeCombo->lineEdit()->text(), QStringLiteral("All"));
    EXPECT_TRUE(builder.targetTypeCombo->lineEdit()->isReadOnly());
    const QHash<QString, QVariant> settings = builder.toSettingsHash();
    EXPECT_TRUE(settings.value(QStringLiteral("searchTargetTypes")).toStringList().isEmpty());
    EXPECT_TRUE(settings.value(QStringLiteral("searchTemplateRefs")).toStringList().isEmpty());
    // The scope is not the builder's to store. The panel adds searchLimitScope from its own check
    // box when it emits a search.
    EXPECT_FALSE(settings.contains(QStringLiteral("searchLimitScope")));
    // Each criteria entry is a list in a fixed order: combiner, operator, definition name.
    EXPECT_EQ(settings.value(QStringLiteral("searchCriteria")).toList().first().toList(),
        (QVariantList{QString(), QStringLiteral("Contains"), QStringLiteral("standard")}));
}

TEST_F(SearchBuilder, PopUpClicksToggleOneRowKeepThePopUpOpenAndUpdateTheSummary)
{
    ZSearchBuilderWidget builder;
    // The builder itself stays hidden, so its page is moved into a visible host for the pop-ups to
    // open. The layout makes host the page's parent, and host, declared later, is destroyed before
    // the builder and takes the page with it.
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    layout->addWidget(builder.criteriaPage);
    host.show();
    QSignalSpy changed(&builder, &ZSearchBuilderWidget::changed);

    builder.targetTypeCombo->showPopup();
    ASSERT_TRUE(builder.targetTypeCombo->view()->isVisible());
    // All six rows start ticked, so these four clicks untick rows 0, 2, 3 and 5. Rows 1 and 4
    // remain, which gives "2/6" and the two stored names below.
    for (int row : {0, 2, 3, 5})
        clickPopupRow(builder.targetTypeCombo, row);
    EXPECT_TRUE(builder.targetTypeCombo->view()->isVisible()) << "the pop-up stays open";
    // One signal per click. A press and a release that both toggled the row would raise this count
    // and leave the ticks unchanged.
    EXPECT_EQ(changed.size(), 4);
    EXPECT_EQ(builder.targetTypeCombo->lineEdit()->text(), QStringLiteral("2/6"));
    EXPECT_EQ(builder.toSettingsHash().value(QStringLiteral("searchTargetTypes")).toStringList(),
        (QStringList{QStringLiteral("website/webvideo"), QStringLiteral("item search")}));
    builder.targetTypeCombo->hidePopup();

    // Unticking the rest leaves none checked, which is no filter either.
    builder.targetTypeCombo->showPopup();
    // Rows 1 and 4 are the two still ticked from before, so the summary reaches "0/6" while the
    // stored list becomes as empty as it is for "All".
    clickPopupRow(builder.targetTypeCombo, 1);
    clickPopupRow(builder.targetTypeCombo, 4);
    EXPECT_EQ(builder.targetTypeCombo->lineEdit()->text(), QStringLiteral("0/6"));
    EXPECT_TRUE(builder.toSettingsHash().value(QStringLiteral("searchTargetTypes")).toStringList().isEmpty());
    builder.targetTypeCombo->hidePopup();

    builder.templateCombo->showPopup();
    clickPopupRow(builder.templateCombo, 2); // "B"
    EXPECT_TRUE(builder.templateCombo->view()->isVisible());
    // Checks every row and not just the clicked one, so a click that also toggled a neighbour
    // would show.
    for (int r = 0; r < builder.templateModel->rowCount(); ++r)
        EXPECT_EQ(builder.templateModel->item(r)->checkState() == Qt::Checked, r != 2) << r;
    EXPECT_EQ(builder.templateCombo->lineEdit()->text(), QStringLiteral("4/5"));
    // The first of the five rows is stored as an empty string, so unticking B leaves four entries,
    // the empty one included. A list holding an empty string is a filter; an empty list is not.
    EXPECT_EQ(builder.toSettingsHash().value(QStringLiteral("searchTemplateRefs")).toStringList(),
        (QStringList{QString(), QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("D")}));
    builder.templateCombo->hidePopup();
}

TEST_F(SearchBuilder, RemovingTheFirstOfThreeGroupsMakesTheSecondFirstWithoutCombiner)
{
    ZSearchBuilderWidget builder;
    QSignalSpy changed(&builder, &ZSearchBuilderWidget::changed);
    // The first click appends a group after the only one, and the second is made inside that new
    // group, giving three in a row.
    button(builder.groups.first()->container, QStringLiteral("+"))->click();
    button(builder.groups.at(1)->container, QStringLiteral("+"))->click();
    ASSERT_EQ(builder.groups.size(), 3);
    // A lower bound, because adding a group may signal more than once.
    EXPECT_GE(changed.size(), 2);
    ASSERT_TRUE(builder.groups.at(1)->combinerCombo);
    // OR is chosen so that a combiner wrongly kept after the removal would show up in the first
    // criteria entry.
    builder.groups.at(1)->combinerCombo->setCurrentText(QStringLiteral("OR"));
    // Kept to prove identity later: the group object has to survive its move to the front and not
    // be rebuilt.
    auto* second = builder.groups.at(1);

    button(builder.groups.first()->container, QStringLiteral("-"))->click();
    ASSERT_EQ(builder.groups.size(), 2);
    EXPECT_EQ(builder.groups.first(), second);
    EXPECT_EQ(second->combinerCombo, nullptr);
    // A button's group is found by its present position, so the same "-" that stood in group 1 now
    // answers 0.
    EXPECT_EQ(builder.groupIndexForButton(button(second->container, QStringLiteral("-"))), 0);
    const QVariantList criteria = builder.toSettingsHash().value(QStringLiteral("searchCriteria")).toList();
    ASSERT_EQ(criteria.size(), 2);
    EXPECT_EQ(criteria.at(0).toList().value(0).toString(), QString());
    // The former third group keeps its own combiner, which this test left at its initial AND.
    EXPECT_EQ(criteria.at(1).toList().value(0).toString(), QStringLiteral("AND"));

    // The first of these clicks takes two groups down to one; the second has to change nothing.
    button(builder.groups.first()->container, QStringLiteral("-"))->click();
    button(builder.groups.first()->container, QStringLiteral("-"))->click();
    EXPECT_EQ(builder.groups.size(), 1) << "the only group stays";
}

TEST_F(SearchBuilder, TheDisplayListKeepsItsOrderThroughSaveAndLoad)
{
    ZSearchBuilderWidget builder;
    // Clearing the list directly bypasses the builder's buttons, so refreshDisplayFields() has to
    // bring the available list up to date. Title began in the display list and would otherwise not
    // be there to find in the loop.
    builder.displayList->clear();
    builder.refreshDisplayFields();
    // Rating before Title differs from the default order, where Title leads, so a load that fell
    // back to defaults would be noticed.
    for (const QString& name : {QStringLiteral("Rating"), QStringLiteral("Title")}) {
        builder.availableList->setCurrentItem(find(builder.availableList, name));
        // The button acts on the current item of availableList, hence the setCurrentItem() just
        // before it.
        builder.displayPage->findChild<QToolButton*>(QStringLiteral("addDisplayField"))->click();
    }
    EXPECT_EQ(texts(builder.displayList), (QStringList{QStringLiteral("Rating"), QStringLiteral("Title")}));
    const QHash<QString, QVariant> saved = builder.toSettingsHash();

    // A second widget does the loading, so whatever it shows can have come from the saved hash
    // alone.
    ZSearchBuilderWidget loaded;
    loaded.loadFromSettingsHash(saved);
    EXPECT_EQ(texts(loaded.displayList), (QStringList{QStringLiteral("Rating"), QStringLiteral("Title")}));
    EXPECT_TRUE(find(loaded.availableList, QStringLiteral("Description")));

    // Up, down and remove move the current field and keep it current.
    loaded.displayList->setCurrentRow(1);
    loaded.displayPage->findChild<QToolButton*>(QStringLiteral("moveDisplayFieldUp"))->click();
    EXPECT_EQ(texts(loaded.displayList), (QStringList{QStringLiteral("Title"), QStringLiteral("Rating")}));
    EXPECT_EQ(loaded.displayList->currentItem()->text(), QStringLiteral("Title"));
    loaded.displayPage->findChild<QToolButton*>(QStringLiteral("moveDisplayFieldUp"))->click();
    EXPECT_EQ(texts(loaded.displayList).first(), QStringLiteral("Title")) << "not beyond the top";
    // No row is selected again after the moves. Title is removed, and Rating left, only if Title
    // stayed current through both clicks, the one at the top included.
    loaded.displayPage->findChild<QToolButton*>(QStringLiteral("removeDisplayField"))->click();
    EXPECT_EQ(texts(loaded.displayList), QStringList{QStringLiteral("Rating")});
    // The removed field goes back among the available ones, which have to stay in plain string
    // order; a sorted copy is the reference.
    const QStringList available = texts(loaded.availableList);
    QStringList sorted = available;
    sorted.sort();
    EXPECT_EQ(available, sorted);

    // A hash without the key has to restore the three default columns, not keep the single Rating
    // column now in the list.
    QHash<QString, QVariant> withoutDisplay = saved;
    withoutDisplay.remove(QStringLiteral("searchDisplay"));
    loaded.loadFromSettingsHash(withoutDisplay);
    EXPECT_EQ(texts(loaded.displayList),
        (QStringList{QStringLiteral("Title"), QStringLiteral("Description"), QStringLiteral("Keywords")}));
}

TEST_F(SearchBuilder, OnlyTopLevelRowsGetCheckBoxesAndTheTreeGrowsWithThemUpTo800)
{
    ZSearchBuilderWidget builder;
    auto* group = builder.groups.first();
    // The tree and its boxes are rebuilt before this call returns, as the counts are read without
    // running the event loop.
    group->datatagCombo->setCurrentText(QStringLiteral("nested"));
    // The definition has four rows in all, Parent with two children and Other, so two boxes means
    // the children got none. It has no Title field, hence the titleRow of -1.
    EXPECT_EQ(group->checkBoxes.size(), 2);
    EXPECT_EQ(group->titleRow, -1);
    // Each box carries its field's id in the "uid" property, tying the box to a field and not just
    // to a position.
    EXPECT_EQ(
        group->checkBoxes.at(0)->property("uid").toString(), QStringLiteral("c1000000-0000-4000-8000-000000000001"));

    group->datatagCombo->setCurrentText(QStringLiteral("rows40"));
    EXPECT_EQ(group->checkBoxes.size(), 40);
    EXPECT_EQ(group->tree->minimumHeight(), 800);

    group->datatagCombo->setCurrentText(QStringLiteral("rows5"));
    ASSERT_EQ(group->checkBoxes.size(), 5);
    int rows = 0;
    ZTreeModel* model = group->tree->treeModel();
    for (int r = 0; r < 5; ++r) {
        // sizeHintForIndex() wants an index of the model the view shows, which is the proxy. An
        // index of the source model has to be mapped first.
        const int height = group->tree
                               ->sizeHintForIndex(qobject_cast<QSortFilterProxyModel*>(group->tree->model())
                                                      ->mapFromSource(model->index(r, 0, QModelIndex())))
                               .height();
        // Guards the sum: an invalid size hint has a height of -1 and would make the comparison
        // below too easy to pass.
        EXPECT_GT(height, 0);
        rows += height;
    }
    // With a header of 24 and five rows of 20, for example, the minimum would have to be at least
    // 24 + 5 + 100 = 129.
    EXPECT_GE(group->tree->minimumHeight(), group->tree->header()->sizeHint().height() + 5 + rows);
}

// Each tick box lies beside its own row, whatever the rows' heights, and a
// click beside a row ticks that row's field and no other.
TEST_F(SearchBuilder, EachTickBoxStaysBesideItsRowAndTicksThatRowsField)
{
    struct Case
    {
        const char* name;
        const char* definition;
        int tallRow; // -1: none; else this row gets a value of many lines
        // Opens the first row so that its children push the next top-level row down; the children
        // have no boxes of their own.
        bool expandFirst;
    };
    const Case cases[] = {
        {"one line each", "rows5", -1, false},
        {"a tall value above other rows", "rows5", 1, false},
        {"an expanded row with children", "nested", -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZSearchBuilderWidget builder;
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(builder.criteriaPage);
        host.resize(520, 760);
        host.show();
        // Row rectangles and box positions mean something only once the window has been laid out
        // and exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        auto* group = builder.groups.first();
        group->datatagCombo->setCurrentText(QString::fromLatin1(c.definition));
        ZTreeView* tree = group->tree;
        ZTreeModel* model = tree->treeModel();
        const auto* proxy = qobject_cast<QSortFilterProxyModel*>(tree->model());
        // Works out the rectangle at each call, in viewport coordinates, so it follows rows that
        // grow or move after the lambda is made.
        const auto rowRect
            = [&](int r) { return tree->visualRect(proxy->mapFromSource(model->index(r, 0, QModelIndex()))); };
        // The rows change after the tree is on screen, as the user's edits do.
        if (c.tallRow >= 0)
            typeValue(group, c.tallRow, QStringLiteral("first\nsecond\nthird\nfourth\nfifth"));
        if (c.expandFirst)
            tree->expand(proxy->mapFromSource(model->index(0, 0, QModelIndex())));
        const int rows = model->rowCount(QModelIndex());
        ASSERT_EQ(group->checkBoxes.size(), rows);
        const auto beside = [&](int r) {
            QCheckBox* box = group->checkBoxes.at(r);
            // The boxes lie outside the tree, so the centre goes through global coordinates into
            // the viewport's. Only the height is compared, since the boxes stand in a column of
            // their own.
            const QPoint centre = tree->viewport()->mapFromGlobal(box->mapToGlobal(box->rect().center()));
            const QRect row = rowRect(r);
            return box->isVisible() && centre.y() >= row.top() && centre.y() <= row.bottom();
        };
        // Placed once the changes' turn of the event loop has come.
        QTest::qWaitFor([&] {
            for (int r = 0; r < rows; ++r) {
                if (!beside(r))
                    return false;
            }
            return true;
        });
        // Makes sure the case tests something. If a one-line row is 20 high, the five-line row has
        // to exceed 40.
        if (c.tallRow >= 0)
            ASSERT_GT(rowRect(c.tallRow).height(), 2 * rowRect(0).height()) << "the value makes its row taller";
        // With rows 20 high, row 0 ends at 19 and the next top-level row has to start beyond 39.
        // Collapsed it would start at 20; with two children between it starts at 60.
        if (c.expandFirst)
            ASSERT_GT(rowRect(1).top(), rowRect(0).bottom() + rowRect(0).height()) << "children lie between";
        // The wait above discards its result, so this loop is what fails, and it names the row
        // whose box is out of place.
        for (int r = 0; r < rows; ++r)
            EXPECT_TRUE(beside(r)) << r;

        // A click in the column beside row N's middle.
        for (int n = 0; n < rows; ++n) {
            // Starts each round from no ticks, so any tick found afterwards comes from this one
            // click.
            for (QCheckBox* box : std::as_const(group->checkBoxes))
                box->setChecked(false);
            const QRect row = rowRect(n);
            // The boxes' column, at the height of row N's middle.
            QWidget* container = group->container;
            // The first box supplies only the x position; the height comes from row N itself, not
            // from the box expected there.
            QCheckBox* first = group->checkBoxes.first();
            const int x = first->mapTo(container, first->rect().center()).x();
            const int y = container->mapFromGlobal(tree->viewport()->mapToGlobal(QPoint(0, row.center().y()))).y();
            // childAt() finds what a user would hit at that point. Taking checkBoxes.at(n) instead
            // would prove nothing about placement, and a non-box in that place makes the cast
            // null.
            auto* hit = qobject_cast<QCheckBox*>(container->childAt(QPoint(x, y)));
            ASSERT_TRUE(hit) << n;
            QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, hit->rect().center());
            // searchDataFiltered holds one hash per group, from field id to tick state; this
            // builder has a single group.
            const QHash<QString, QVariant> ticks
                = builder.toSettingsHash().value(QStringLiteral("searchDataFiltered")).toList().value(0).toHash();
            const QString uid = model->index(n, 0, QModelIndex()).data(ZTreeItem::FieldUuidRole).toString();
            for (auto it = ticks.cbegin(); it != ticks.cend(); ++it)
                EXPECT_EQ(it.value().toBool(), it.key() == uid) << "row " << n << " ticked " << it.key().toStdString();
        }
    }
}

TEST_F(SearchBuilder, ItsSettingsFindWhatTheUserAskedAndSurviveAReload)
{
    ZSearchBuilderWidget builder;
    auto* first = builder.groups.first();
    // Title is ticked from the start, so typing the value is enough to make the first group a
    // criterion.
    typeValue(first, first->titleRow, QStringLiteral("dune"));
    button(first->container, QStringLiteral("+"))->click();
    auto* second = builder.groups.at(1);
    second->combinerCombo->setCurrentText(QStringLiteral("OR"));
    second->operatorCombo->setCurrentText(QStringLiteral("Equals"));
    const int keywords = rowNamed(second, QStringLiteral("Keywords"));
    ASSERT_GE(keywords, 0);
    typeValue(second, keywords, QStringLiteral("red;green"));
    // The second group is to test Keywords alone, so its Title tick goes and the Keywords tick is
    // set.
    second->checkBoxes.at(second->titleRow)->setChecked(false);
    second->checkBoxes.at(keywords)->setChecked(true);

    const QHash<QString, QVariant> settings = builder.toSettingsHash();
    // The builder's hash goes to the executor unchanged, which checks that both agree on its keys
    // and value shapes.
    ZSearchExecutorBase search(repo->get());
    QString error;
    QSet<QString> found;
    for (const QJsonValue& hit : search.findItems(settings, library->shelfPath, 200, &error))
        found.insert(hit.toObject().value(QStringLiteral("filename")).toString());
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // The two groups are joined by OR, so this is the union of their hits; a set is used because
    // order plays no part here.
    EXPECT_EQ(found,
        (QSet<QString>{QStringLiteral("dune"), QStringLiteral("dune2"), QStringLiteral("poem"),
            QStringLiteral("colour"), QStringLiteral("colour2")}));

    ZSearchBuilderWidget loaded;
    // Attached before the first load, so a signal sent while the widgets are being filled would be
    // counted.
    QSignalSpy changed(&loaded, &ZSearchBuilderWidget::changed);
    QHash<QString, QVariant> asGrid = settings;
    asGrid.insert(QStringLiteral("isSearchDisplayTree"), true);
    loaded.loadFromSettingsHash(asGrid);
    EXPECT_EQ(changed.size(), 0) << "loading is no edit";
    EXPECT_FALSE(loaded.displayList->isEnabled());
    loaded.loadFromSettingsHash(settings);
    // This load follows one with the tree flag set, so nothing of that earlier state may linger in
    // the hash.
    EXPECT_EQ(loaded.toSettingsHash(), settings);
    ASSERT_EQ(loaded.groups.size(), 2);
    EXPECT_EQ(loaded.groups.at(1)->combinerCombo->currentText(), QStringLiteral("OR"));
}

TEST_F(SearchBuilder, AStoredDefinitionThatIsGoneLeavesTheComboAndAnEmptyTree)
{
    ZSearchBuilderWidget builder;
    QHash<QString, QVariant> settings = builder.toSettingsHash();
    // Only the criteria are replaced; the rest stays as a new builder writes it, so the missing
    // definition is the one unusual thing in the load.
    settings.insert(QStringLiteral("searchCriteria"),
        QVariantList{QVariant(QVariantList{QString(), QStringLiteral("Any"), QStringLiteral("vanished")})});
    builder.loadFromSettingsHash(settings);
    const auto* group = builder.groups.first();
    // The combo can't show a name it doesn't list and keeps "standard", yet the tree stays empty.
    // The combo's text is therefore no proof of which definition the tree holds, while the
    // operator is still taken from the settings.
    EXPECT_EQ(group->datatagCombo->currentText(), QStringLiteral("standard"));
    EXPECT_EQ(group->operatorCombo->currentText(), QStringLiteral("Any"));
    EXPECT_EQ(group->tree->treeModel()->rowCount(QModelIndex()), 0);
    EXPECT_TRUE(group->checkBoxes.isEmpty());

    // A name that would leave the definitions folder is never opened.
    settings.insert(QStringLiteral("searchCriteria"),
        QVariantList{QVariant(QVariantList{QString(), QStringLiteral("Any"), QStringLiteral("../dtg/standard")})});
    builder.loadFromSettingsHash(settings);
    EXPECT_EQ(builder.groups.first()->tree->treeModel()->rowCount(QModelIndex()), 0);
}

TEST(SearchPanel, ANewPanelShowsOnlyTheResultsPlaceholder)
{
    ZSearchPanel panel;
    panel.resize(700, 500);
    // isVisible() is false for any child of a hidden window, so the panel has to be shown for the
    // checks on the search button to mean something.
    panel.show();
    EXPECT_EQ(panel.tabs->currentIndex(), 0);
    EXPECT_EQ(panel.tabs->tabText(0), QStringLiteral("Results"));
    EXPECT_EQ(panel.tabs->tabText(panel.criteriaTab), QStringLiteral("Criteria"));
    EXPECT_EQ(panel.tabs->tabText(panel.displayTab), QStringLiteral("Display"));
    EXPECT_FALSE(panel.tabs->isTabVisible(panel.criteriaTab));
    EXPECT_FALSE(panel.tabs->isTabVisible(panel.displayTab));
    EXPECT_FALSE(panel.searchButton->isVisible());
    EXPECT_TRUE(panel.scopeCheck->isChecked());
    auto* placeholder = panel.resultsPage->findChild<QLabel*>();
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->text(), QStringLiteral("Run a search to see results here."));
    EXPECT_FALSE(placeholder->isEnabled());
}

TEST_F(SearchBuilder, FocusingTheBuilderEditsTheTitleValueAndSearchEmitsTheScope)
{
    ZSearchPanel panel;
    panel.resize(900, 700);
    panel.show();
    // One call has to reveal the builder tabs, switch to the criteria and open the editor on the
    // Title value.
    panel.focusBuilderInput();
    EXPECT_TRUE(panel.isBuilderVisible());
    EXPECT_EQ(panel.tabs->currentIndex(), panel.criteriaTab);
    EXPECT_TRUE(panel.searchButton->isVisible());
    const auto* group = panel.builder->groups.first();
    // The value's editor is open inside the tree.
    bool editorOpen = false;
    // An item view's editor is a child of its viewport, so a visible widget there means a value is
    // being edited.
    for (const QWidget* child : group->tree->viewport()->findChildren<QWidget*>())
        editorOpen = editorOpen || child->isVisible();
    EXPECT_TRUE(editorOpen);
    const QModelIndex current = group->tree->currentIndex();
    EXPECT_EQ(current.column(), 1);
    EXPECT_EQ(current.siblingAtColumn(0).data().toString(), QStringLiteral("Title"));

    QSignalSpy requested(&panel, &ZSearchPanel::searchRequested);
    panel.searchButton->click();
    panel.scopeCheck->setChecked(false);
    panel.searchButton->click();
    ASSERT_EQ(requested.size(), 2);
    // The outer index picks the emission and the inner one the signal's argument, here the
    // settings hash.
    const auto first = requested.at(0).at(0).value<QHash<QString, QVariant>>();
    EXPECT_TRUE(first.value(QStringLiteral("searchLimitScope")).toBool());
    EXPECT_EQ(first.value(QStringLiteral("searchCriteria")),
        panel.builder->toSettingsHash().value(QStringLiteral("searchCriteria")));
    const auto second = requested.at(1).at(0).value<QHash<QString, QVariant>>();
    // Holds both for a stored false and for a missing key, since an absent value converts to
    // false.
    EXPECT_FALSE(second.value(QStringLiteral("searchLimitScope")).toBool());

    panel.setBuilderVisible(false);
    EXPECT_EQ(panel.tabs->currentIndex(), 0);
    EXPECT_FALSE(panel.bottomBar->isVisible());
}

TEST(SearchPanel, EachResultWindowReplacesTheLastAndCriteriaLoadKeepsAnUnsetScope)
{
    ZSearchPanel panel;
    // A QPointer turns null when its widget is deleted, which is how the test sees the replaced
    // result window go.
    QPointer<QWidget> first = new QLabel(QStringLiteral("first"));
    panel.setResultsWidget(first);
    EXPECT_EQ(panel.resultsPage->findChildren<QLabel*>().size(), 1) << "the placeholder went";
    QPointer<QWidget> second = new QLabel(QStringLiteral("second"));
    panel.setResultsWidget(second);
    // The old window has to be gone by the time setResultsWidget() returns; the test runs no event
    // loop in between.
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(second->parentWidget(), panel.resultsPage);
    EXPECT_EQ(panel.tabs->currentIndex(), 0);

    // Cleared first because the box starts ticked: had the empty hash below reset it to its
    // default, the change would show.
    panel.scopeCheck->setChecked(false);
    panel.loadCriteria({});
    EXPECT_FALSE(panel.scopeCheck->isChecked());
    panel.loadCriteria({{QStringLiteral("searchLimitScope"), true}});
    EXPECT_TRUE(panel.scopeCheck->isChecked());
}
