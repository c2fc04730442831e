#pragma once

#include "ZDatatagEditorForm.h"

#include <QColor>
#include <QDir>
#include <QMainWindow>
#include <QModelIndex>
#include <QPixmap>

#include <optional>

class QComboBox;
class QFontComboBox;
class QHBoxLayout;
class QTabWidget;
class ZRibbonColorPalette;
class ZRibbonSidebar;
class ZTreeView;
class ZValueTypeList;

// The window in which a DataTag definition (.dtg / .dtgh) and its value
// lists are edited: the field tree beside the value-type panel, a ribbon,
// the decoration sidebar and the colour palette. One set of actions acts on
// whichever of the tree and the value list has the focus. Base of the item
// editor, which overrides the seven decoration and colour operations.
// GUI thread only; everything it makes is owned through its parent tree.
class ZDatatagEditorMainWindow : public QMainWindow, public Ui::ZDatatagEditorMainWindow
{
    Q_OBJECT

public:
    explicit ZDatatagEditorMainWindow(QWidget* parent = nullptr);
    ~ZDatatagEditorMainWindow() override;

    // The save question; true when the caller may go on. Yes goes on only
    // when the save really happened.
    bool saveTreeChanges();
    void loadSwatches();
    void saveSwatches();
    void enableAllActions(bool enable);
    void enableOtherActions(bool enable);
    void enableTextActions(bool enable);
    void connectEditActions(ZTreeView* tree);
    void connectEditActions(ZValueTypeList* list);
    void disconnectEditActions(ZTreeView* tree) const;
    void disconnectEditActions(ZValueTypeList* list) const;
    void connectTextActions(ZTreeView* tree);
    void connectTextActions(ZValueTypeList* list);
    void disconnectTextActions(ZTreeView* tree) const;
    void disconnectTextActions(ZValueTypeList* list) const;
    void setupSelectionModelConnections();
    // A window of its own on the library's standard definition (its Open and
    // Save As start in the library's definitions folder), freed when it
    // closes, shown inside the free area of the screen `near` is on.
    static ZDatatagEditorMainWindow* openWindow(const QWidget* near);
    // Writes the standard definition and its lists into `dir`.
    static void generateStandardTemplate(const QDir& dir);
    // The swatch file of the data root's definitions folder.
    static QString swatchFilePath();

    qint32 editActionsOnList = 0;
    qint32 textActionsOnList = 0;
    qint32 rowActionsOnList = 0;
    QFontComboBox* fontFamily_comboBox = nullptr;
    QComboBox* fontSize_comboBox = nullptr;
    QAction* copyItemAction = nullptr;
    QTabWidget* ribbonTabs = nullptr;
    QWidget* optionsGroup = nullptr;
    ZRibbonColorPalette* colorPalette = nullptr;
    ZRibbonSidebar* ribbonSidebar = nullptr;
    QWidget* fileGroup = nullptr;
    QHBoxLayout* homeLayout = nullptr;
    QComboBox* themeComboBox = nullptr;

public slots:
    void updateActions();
    virtual void changeDecoration(const QPixmap& pixmap);
    virtual void clearDecoration();
    virtual void changeDecorationSize(int width, int height, bool aspectRatio);
    virtual void updateProposedDecorationWidth(int width);
    virtual void updateProposedDecorationHeight(int height);
    virtual void foregroundColorChange(const QColor& foregroundColor);
    virtual void backgroundColorChange(const QColor& backgroundColor);
    virtual void clearColors();
    void checkTreeModified(int idx);
    void updateTreeModified();
    void newFile(const QString& filename = QStringLiteral("new"));
    void openTree();
    void openAppendTree();
    bool saveTree();
    bool saveAsTree();
    void updateControlsConfig(
        const QModelIndex& currentProxyIndex, const QModelIndex& previousProxyIndex = QModelIndex());

protected:
    virtual void setupFileActions();
    virtual void setupEditActions();
    virtual void setupTextActions();
    virtual void connectRowActions(ZTreeView* tree);
    virtual void connectRowActions(ZValueTypeList* list);
    virtual void disconnectRowActions(ZTreeView* tree);
    virtual void disconnectRowActions(ZValueTypeList* list);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape that no field took (a cell editor, a list's popup) closes the
    // window, asking about unsaved changes first.
    void keyPressEvent(QKeyEvent* event) override;

    void setupRibbon();
    void connectFileActions();
    ZValueTypeList* valueList() const;
    // Opens a file into the tree replacing it; false when the tree reported
    // a failure (its own message shown).
    bool openIntoTree(const QString& path, bool append);
    void resetDecorationSize();
    void showTitleFromTree();
    void refreshBadgedIcons();

private:
    // Runs `act` on the view the text actions are bound to: the value list
    // or the tree (defined where it is used).
    template <typename Act> void onTextView(Act&& act);
    // The picture ratio of the text view's current row.
    double textViewDecorationRatio();
    bool saveTreeAs(bool isHierarchy);
    bool m_treeFileError = false;
    // Set while the controls follow a change of the tree's history: the
    // change may be an edit being committed, whose editor the view closes.
    bool m_followingChange = false;
    // The swatches the file held when last read or written; a save of the
    // same colours leaves the file alone.
    std::optional<QList<QColor>> m_swatchesOnDisk;
};
