// The search panel on a real display, as a new user meets it: two criteria
// groups, then a grid and a table of results. With ZM_TEST_KEEP naming a
// folder, each state is kept there as a picture for review.
#include "ZPrompt.h"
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
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>

using namespace ZSearchTest;

namespace {

void keep(QWidget* window, const QString& name)
{
    if (ZTest::keepsScreenshots())
        ZTest::keepScreenshot(window->grab().toImage(), QStringLiteral("search-panel/") + name);
}

} // namespace

TEST(SearchScreens, ThePanelWithTwoGroupsThenAGridAndATableOfResults)
{
    std::unique_ptr<ZItemRepository> repo;
    const Library library = buildLibrary(repo);
    ZPrompt::setHandler(std::make_unique<ZScriptedPrompt>());

    QMainWindow window;
    auto* dock = new QDockWidget(QStringLiteral("Search Results"), &window);
    auto* panel = new ZSearchPanel(dock);
    dock->setWidget(panel);
    window.setCentralWidget(new QWidget);
    window.addDockWidget(Qt::RightDockWidgetArea, dock);
    window.resize(1400, 900);
    dock->setMinimumWidth(900);
    window.show();

    ZSearchExecutor executor(repo.get());
    executor.setSearchDock(dock);
    executor.setSearchPanel(panel);
    QObject::connect(panel, &ZSearchPanel::searchRequested, &executor, [&](const QHash<QString, QVariant>& settings) {
        executor.executeSearch(settings, library.shelfPath, &window, nullptr, QString());
    });

    panel->focusBuilderInput();
    ZSearchBuilderWidget* builder = panel->builder;
    auto* first = builder->groups.first();
    ZTreeModel* model = first->tree->treeModel();
    model->setData(model->index(first->titleRow, 1, QModelIndex()), QStringLiteral("Dune"), Qt::EditRole);
    first->tree->setFocus();
    for (QPushButton* button : first->container->findChildren<QPushButton*>()) {
        if (button->text() == QLatin1String("+"))
            button->click();
    }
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
    auto* grid = qobject_cast<QScrollArea*>(executor.resultsWindow());
    ASSERT_TRUE(grid);
    EXPECT_EQ(panel->tabs->currentIndex(), 0);
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("Search Results"));
    keep(&window, QStringLiteral("results-grid"));

    panel->focusBuilderInput();
    builder->displayTreeCheck->setChecked(false);
    panel->searchButton->click();
    ZTest::pump();
    auto* table = qobject_cast<QTableWidget*>(executor.resultsWindow());
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rowCount(), 5);
    keep(&window, QStringLiteral("results-table"));
    ZPrompt::setHandler(nullptr);
}
