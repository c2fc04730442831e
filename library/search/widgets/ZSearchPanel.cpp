/*
 * Builds a tabbed panel with a Results page and two pages taken from a criteria builder, and turns
 * a click on Search into a signal carrying the builder's settings plus the scope box. A search
 * lasts from beginSearch() until setResultsWidget() or endSearch(). Two flags settle which tab is
 * in front afterwards: switchingTab marks the tab changes made in showTab() and
 * setBuilderVisible(), and userPickedTab records other changes made while a search runs.
 */
#include "ZSearchPanel.h"

#include "ZSearchBuilderWidget.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

ZSearchPanel::ZSearchPanel(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tabs = new QTabWidget(this);
    resultsPage = new QWidget;
    auto* resultsLayout = new QVBoxLayout(resultsPage);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    auto* placeholder = new QLabel(tr("Run a search to see results here."));
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setEnabled(false);
    resultsLayout->addWidget(placeholder);

    // The builder itself stays hidden: only its two pages are shown, as tabs of this panel.
    builder = new ZSearchBuilderWidget(this);
    builder->hide();
    tabs->addTab(resultsPage, tr("Results"));
    criteriaTab = tabs->addTab(builder->criteriaPage, tr("Criteria"));
    displayTab = tabs->addTab(builder->displayPage, tr("Display"));
    layout->addWidget(tabs);

    searchingLabel = new QLabel(tr("Searching…"), this);
    searchingLabel->setObjectName(QStringLiteral("searchStatus"));
    searchingLabel->setContentsMargins(6, 3, 6, 3);
    searchingLabel->hide();
    layout->addWidget(searchingLabel);
    // While a search runs, the tab the user goes to is where they stay.
    connect(tabs, &QTabWidget::currentChanged, this, [this] {
        if (searching && !switchingTab)
            userPickedTab = true;
    });

    fillLabel = new QLabel(this);
    fillLabel->setObjectName(QStringLiteral("textIndexFill"));
    fillLabel->setWordWrap(true);
    fillLabel->setContentsMargins(6, 3, 6, 3);
    fillLabel->hide();
    layout->addWidget(fillLabel);

    bottomBar = new QWidget(this);
    auto* bar = new QHBoxLayout(bottomBar);
    bar->setContentsMargins(4, 4, 4, 4);
    scopeCheck = new QCheckBox(tr("This environment only"), bottomBar);
    scopeCheck->setChecked(true);
    searchButton = new QPushButton(tr("Search"), bottomBar);
    searchButton->setDefault(true);
    bar->addWidget(scopeCheck);
    bar->addStretch();
    bar->addWidget(searchButton);
    layout->addWidget(bottomBar);
    connect(searchButton, &QPushButton::clicked, this, &ZSearchPanel::emitSearch);

    // Runs last because it needs the tabs, their indexes and the bottom bar created above.
    setBuilderVisible(false);
}

void ZSearchPanel::emitSearch()
{
    QHash<QString, QVariant> settings = builder->toSettingsHash();
    // insert() replaces a value the builder may have stored under this key, so the box decides.
    // loadCriteria() reads the same key back.
    settings.insert(QStringLiteral("searchLimitScope"), scopeCheck->isChecked());
    emit searchRequested(settings);
}

void ZSearchPanel::setBuilderVisible(bool visible)
{
    builderVisible = visible;
    // Hiding the tab in front makes QTabWidget move to another one and emit currentChanged. The
    // flag keeps that from counting as the user's pick.
    switchingTab = true;
    tabs->setTabVisible(criteriaTab, visible);
    tabs->setTabVisible(displayTab, visible);
    switchingTab = false;
    bottomBar->setVisible(visible);
    showTab(visible ? criteriaTab : 0);
}

void ZSearchPanel::showTab(int tab)
{
    switchingTab = true;
    tabs->setCurrentIndex(tab);
    switchingTab = false;
}

void ZSearchPanel::beginSearch()
{
    searching = true;
    userPickedTab = false;
    showTab(0);
    searchingLabel->show();
}

void ZSearchPanel::endSearch()
{
    searching = false;
    userPickedTab = false;
    searchingLabel->hide();
}

void ZSearchPanel::focusBuilderInput()
{
    if (!builderVisible)
        setBuilderVisible(true);
    // Set directly and not through showTab(), so a move from another tab during a search counts as
    // a pick and the results do not bring their own tab forward.
    tabs->setCurrentIndex(criteriaTab);
    builder->focusSearchValue();
}

void ZSearchPanel::setResultsWidget(QWidget* window)
{
    QLayout* layout = resultsPage->layout();
    // takeAt() hands over the layout item, and deleting the item does not delete its widget, so
    // both are deleted. The first call removes the placeholder label this way.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (window)
        layout->addWidget(window);
    if (!userPickedTab)
        showTab(0);
    // Has to follow the tab choice, since endSearch() clears userPickedTab.
    endSearch();
}

void ZSearchPanel::loadCriteria(const QHash<QString, QVariant>& settings)
{
    builder->loadFromSettingsHash(settings);
    if (settings.contains(QStringLiteral("searchLimitScope")))
        scopeCheck->setChecked(settings.value(QStringLiteral("searchLimitScope")).toBool());
}

void ZSearchPanel::showTextIndexFill(int done, int total)
{
    // With 500 of 2000 done the line shows; with 2000 of 2000, or a total of 0, it hides.
    if (total <= 0 || done >= total) {
        fillLabel->hide();
        return;
    }
    // The searches read the rows not yet in the text indexes one by one:
    // they find the same items now, only slower.
    const QLocale locale;
    fillLabel->setText(tr("Indexing text for search: %1 of %2 values. Searches already find every item.")
                           .arg(locale.toString(done), locale.toString(total)));
    fillLabel->show();
}
