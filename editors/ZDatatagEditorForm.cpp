#include "ZDatatagEditorForm.h"

#include "ZImageSelectorWidget.h"
#include "ZTreeView.h"
#include "ZValueTypeWidget.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QToolBar>

QSize ZNarrowStatusBar::minimumSizeHint() const
{
    return QSize(0, QStatusBar::minimumSizeHint().height());
}

namespace {

QAction* action(QMainWindow* window, const char* name, const QString& text, const QString& keys = QString())
{
    auto* a = new QAction(text, window);
    a->setObjectName(QLatin1String(name));
    if (!keys.isEmpty())
        a->setShortcut(QKeySequence(keys));
    return a;
}

} // namespace

void Ui::ZDatatagEditorMainWindow::setupUi(QMainWindow* window)
{
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("ZDatatagEditorMainWindow"));
    window->resize(1200, 730);
    window->setMinimumSize(0, 0);
    window->setFocusPolicy(Qt::NoFocus);
    window->setWindowTitle(QCoreApplication::translate("ZDatatagEditorMainWindow", "Data Tag Editor"));

    centralwidget = new QWidget(window);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    horizontalLayout = new QHBoxLayout(centralwidget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    colorDecoration_widget = new QWidget(centralwidget);
    colorDecoration_widget->setObjectName(QStringLiteral("colorDecoration_widget"));
    colorDecoration_widget->setMinimumWidth(300);
    colorDecoration_widget->setFocusPolicy(Qt::ClickFocus);
    trainingModeTree_checkBox = new QCheckBox(QStringLiteral("Training Mode"), colorDecoration_widget);
    trainingModeTree_checkBox->setObjectName(QStringLiteral("trainingModeTree_checkBox"));
    saveAsHierarchy_checkBox = new QCheckBox(QStringLiteral("Save as Hierarchy"), colorDecoration_widget);
    saveAsHierarchy_checkBox->setObjectName(QStringLiteral("saveAsHierarchy_checkBox"));
    librarianEditorMode_checkBox = new QCheckBox(QStringLiteral("Librarian Editor Mode"), colorDecoration_widget);
    librarianEditorMode_checkBox->setObjectName(QStringLiteral("librarianEditorMode_checkBox"));
    librarianEditorMode_checkBox->setEnabled(false);
    imageSelectorWidget = new ZImageSelectorWidget(colorDecoration_widget);
    imageSelectorWidget->setObjectName(QStringLiteral("imageSelectorWidget"));
    horizontalLayout->addWidget(colorDecoration_widget);

    splitter = new QSplitter(Qt::Horizontal, centralwidget);
    splitter->setObjectName(QStringLiteral("splitter"));
    treeview = new ZTreeView(splitter);
    treeview->setObjectName(QStringLiteral("treeview"));
    treeview->setDragEnabled(true);
    treeview->setDragDropMode(QAbstractItemView::DragDrop);
    treeview->setDragDropOverwriteMode(false);
    treeview->setDefaultDropAction(Qt::MoveAction);
    treeview->setAlternatingRowColors(true);
    treeview->setSelectionMode(QAbstractItemView::SingleSelection);
    treeview->setSelectionBehavior(QAbstractItemView::SelectItems);
    treeview->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    treeview->setRootIsDecorated(true);
    treeview->setSortingEnabled(true);
    treeview->setAnimated(false);
    treeview->setAllColumnsShowFocus(true);
    treeview->header()->setProperty("showSortIndicator", false);
    valueTypeWidget = new ZValueTypeWidget(splitter);
    valueTypeWidget->setMinimumWidth(400);
    horizontalLayout->addWidget(splitter);
    window->setCentralWidget(centralwidget);

    newAction = action(window, "newAction", QStringLiteral("&New"));
    openAction = action(window, "openAction", QStringLiteral("&Open..."), QStringLiteral("Ctrl+O"));
    appendAction = action(window, "appendAction", QStringLiteral("Append..."));
    saveAction = action(window, "saveAction", QStringLiteral("&Save..."), QStringLiteral("Ctrl+S"));
    save_AsAction = action(window, "save_AsAction", QStringLiteral("Save &As..."), QStringLiteral("Ctrl+Shift+S"));
    exitAction = action(window, "exitAction", QStringLiteral("E&xit"), QStringLiteral("Ctrl+Q"));
    aboutAction = action(window, "aboutAction", QStringLiteral("&About..."));
    cutAction = action(window, "cutAction", QStringLiteral("Cu&t"));
    copyAction = action(window, "copyAction", QStringLiteral("&Copy"));
    pasteAction = action(window, "pasteAction", QStringLiteral("&Paste"));
    boldAction = action(window, "boldAction", QStringLiteral("&Bold"));
    italicAction = action(window, "italicAction", QStringLiteral("&Italic"));
    underlineAction = action(window, "underlineAction", QStringLiteral("&Underline"));
    leftAction = action(window, "leftAction", QStringLiteral("&Left"), QStringLiteral("Ctrl+L"));
    hCenterAction = action(window, "hCenterAction", QStringLiteral("&Horizontal Center"), QStringLiteral("Ctrl+H"));
    rightAction = action(window, "rightAction", QStringLiteral("&Right"), QStringLiteral("Ctrl+R"));
    justifyAction = action(window, "justifyAction", QStringLiteral("&Justify"), QStringLiteral("Ctrl+J"));
    topAction = action(window, "topAction", QStringLiteral("&Top"), QStringLiteral("Ctrl+T"));
    vCenterAction = action(window, "vCenterAction", QStringLiteral("&Vertical Center"), QStringLiteral("Ctrl+E"));
    bottomAction = action(window, "bottomAction", QStringLiteral("B&ottom"), QStringLiteral("Ctrl+M"));
    insertRowAction = action(window, "insertRowAction", QStringLiteral("Insert Row"), QStringLiteral("Ctrl+Shift+I"));
    insertChildAction
        = action(window, "insertChildAction", QStringLiteral("Insert Child"), QStringLiteral("Ctrl+Shift+H"));
    removeRowAction = action(window, "removeRowAction", QStringLiteral("Remove Row"), QStringLiteral("Del"));
    moveRowUpAction = action(window, "moveRowUpAction", QStringLiteral("Move Up"), QStringLiteral("Ctrl+Shift+U"));
    moveRowDownAction
        = action(window, "moveRowDownAction", QStringLiteral("Move Down"), QStringLiteral("Ctrl+Shift+D"));
    moveRowInAction = action(window, "moveRowInAction", QStringLiteral("Move In"), QStringLiteral("Ctrl+Shift+N"));
    moveRowOutAction = action(window, "moveRowOutAction", QStringLiteral("Move Out"), QStringLiteral("Ctrl+Shift+O"));
    for (QAction* a : {boldAction, italicAction, underlineAction, leftAction, hCenterAction, rightAction, justifyAction,
             topAction, vCenterAction, bottomAction})
        a->setCheckable(true);

    menubar = new QMenuBar(window);
    menubar->setObjectName(QStringLiteral("menubar"));
    menuFile = menubar->addMenu(QStringLiteral("&File"));
    menuEdit = menubar->addMenu(QStringLiteral("&Edit"));
    menuFormat = menubar->addMenu(QStringLiteral("&Format"));
    menuActions = menubar->addMenu(QStringLiteral("&Actions"));
    menuHelp = menubar->addMenu(QStringLiteral("&Help"));
    menuFile->addActions({newAction, openAction, appendAction});
    menuFile->addSeparator();
    menuFile->addActions({saveAction, save_AsAction});
    menuFile->addSeparator();
    menuFile->addAction(exitAction);
    menuFormat->addActions({boldAction, italicAction, underlineAction});
    menuFormat->addSeparator();
    menuFormat->addActions({leftAction, hCenterAction, rightAction, justifyAction});
    menuFormat->addSeparator();
    menuFormat->addActions({topAction, vCenterAction, bottomAction});
    menuActions->addActions({insertRowAction, removeRowAction, insertChildAction, moveRowUpAction, moveRowDownAction,
        moveRowInAction, moveRowOutAction});
    menuHelp->addAction(aboutAction);
    window->setMenuBar(menubar);

    statusbar = new ZNarrowStatusBar(window);
    statusbar->setObjectName(QStringLiteral("statusbar"));
    window->setStatusBar(statusbar);
    editToolbar = new QToolBar(QStringLiteral("toolBar"), window);
    editToolbar->setObjectName(QStringLiteral("editToolbar"));
    window->addToolBar(Qt::TopToolBarArea, editToolbar);
    QWidget::setTabOrder(treeview, colorDecoration_widget);
}
