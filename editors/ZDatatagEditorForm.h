#pragma once

#include <QStatusBar>

class QAction;
class QCheckBox;
class QHBoxLayout;
class QMainWindow;
class QMenu;
class QMenuBar;
class QSplitter;
class QToolBar;
class QWidget;
class ZImageSelectorWidget;
class ZTreeView;
class ZValueTypeWidget;

// A status bar that never widens its window for a long message.
class ZNarrowStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    using QStatusBar::QStatusBar;
    QSize minimumSizeHint() const override;
};

namespace Ui {

// The DataTag editor's form: its widgets and actions under their object
// names, owned through the window's parent tree once set up.
class ZDatatagEditorMainWindow
{
public:
    void setupUi(QMainWindow* window);

    QWidget* centralwidget = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QWidget* colorDecoration_widget = nullptr;
    QCheckBox* trainingModeTree_checkBox = nullptr;
    QCheckBox* saveAsHierarchy_checkBox = nullptr;
    QCheckBox* librarianEditorMode_checkBox = nullptr;
    ZImageSelectorWidget* imageSelectorWidget = nullptr;
    QSplitter* splitter = nullptr;
    ZTreeView* treeview = nullptr;
    ZValueTypeWidget* valueTypeWidget = nullptr;
    QMenuBar* menubar = nullptr;
    QMenu* menuFile = nullptr;
    QMenu* menuEdit = nullptr;
    QMenu* menuFormat = nullptr;
    QMenu* menuActions = nullptr;
    QMenu* menuHelp = nullptr;
    ZNarrowStatusBar* statusbar = nullptr;
    QToolBar* editToolbar = nullptr;

    QAction* newAction = nullptr;
    QAction* openAction = nullptr;
    QAction* appendAction = nullptr;
    QAction* saveAction = nullptr;
    QAction* save_AsAction = nullptr;
    QAction* exitAction = nullptr;
    QAction* aboutAction = nullptr;
    QAction* cutAction = nullptr;
    QAction* copyAction = nullptr;
    QAction* pasteAction = nullptr;
    QAction* boldAction = nullptr;
    QAction* italicAction = nullptr;
    QAction* underlineAction = nullptr;
    QAction* leftAction = nullptr;
    QAction* hCenterAction = nullptr;
    QAction* rightAction = nullptr;
    QAction* justifyAction = nullptr;
    QAction* topAction = nullptr;
    QAction* vCenterAction = nullptr;
    QAction* bottomAction = nullptr;
    QAction* insertRowAction = nullptr;
    QAction* insertChildAction = nullptr;
    QAction* removeRowAction = nullptr;
    QAction* moveRowUpAction = nullptr;
    QAction* moveRowDownAction = nullptr;
    QAction* moveRowInAction = nullptr;
    QAction* moveRowOutAction = nullptr;
};

} // namespace Ui
