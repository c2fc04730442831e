// The "Search Results" dock holds the search panel, and a search started
// there runs on the window's board and shows its hits in the panel.
#include "tst_window_fixtures.h"

#include "ZEnvironmentView.h"
#include "ZSearchBuilderWidget.h"
#include "ZSearchPanel.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

using namespace WindowFixture;

namespace {

class WindowSearch : public WindowTest
{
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
    panel->searchButton->click();
    flushDeletes();
    ASSERT_TRUE(window->board()->itemIndex);
    EXPECT_TRUE(questionTitles().isEmpty()) << questionTitles().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(panel->resultsPage->findChild<QTableWidget*>()) << "the default results are a table";
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("Search Results"));
    EXPECT_TRUE(dock->isVisible());
    EXPECT_EQ(panel->tabs->currentIndex(), 0);

    // Limited to an environment never saved, the search is refused.
    panel->focusBuilderInput();
    panel->scopeCheck->setChecked(true);
    panel->searchButton->click();
    EXPECT_EQ(questionTitles(), QStringList{QStringLiteral("Search Error")});
}
