// The DataTag editor's ribbon: Home, Structure and View tabs above the form.
#include "ZDatatagEditorMainWindow.h"

#include "ZIconUtils.h"
#include "ZRibbonColorPalette.h"
#include "ZTheme.h"
#include "ZTreeView.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The controls layout must not belong to a widget yet: adding it to the box's own layout hands it
// over, and the widgets in it become children of the box. The box itself has no parent until the
// caller puts it in a tab's layout.
QWidget* group(QLayout* controls, const QString& caption)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addLayout(controls);
    auto* label = new QLabel(caption);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSize(9);
    label->setFont(font);
    layout->addWidget(label);
    return box;
}

// A one-pixel upright rule that stands between two groups; the layout it is added to takes
// ownership.
QFrame* line()
{
    auto* frame = new QFrame;
    frame->setFrameShape(QFrame::VLine);
    frame->setFixedWidth(1);
    return frame;
}

// The default of 34 suits the main groups; the font style row and the move pad pass 30.
QToolButton* button(QAction* action, int size = 34)
{
    return ZIconUtils::actionBtn(action, size);
}

QHBoxLayout* tabLayout(QWidget* page, int top, int bottom)
{
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(8, top, 8, bottom);
    layout->setSpacing(10);
    return layout;
}

} // namespace

// Runs once per window, after the form, its actions, the tree, copyItemAction and both font combo
// boxes exist, because their pointers are used here without a check. The three tabs are filled
// first, and only then is the ribbon placed over the form.
void ZDatatagEditorMainWindow::setupRibbon()
{
    ribbonTabs = new QTabWidget;
    ribbonTabs->setDocumentMode(true);
    ribbonTabs->setFixedHeight(115);

    // Home.
    auto* home = new QWidget;
    homeLayout = tabLayout(home, 4, 2);
    // The separator is added inside fileGroup, not beside it, so hiding this one widget removes
    // the File buttons and their rule together and leaves no stray line at the left edge.
    fileGroup = new QWidget;
    auto* fileRow = new QHBoxLayout(fileGroup);
    fileRow->setContentsMargins(0, 0, 0, 0);
    fileRow->setSpacing(10);
    auto* fileGrid = new QGridLayout;
    fileGrid->setSpacing(3);
    fileGrid->setContentsMargins(0, 0, 0, 0);
    fileGrid->addWidget(button(newAction), 0, 0);
    fileGrid->addWidget(button(openAction), 0, 1);
    fileGrid->addWidget(button(appendAction), 0, 2);
    fileGrid->addWidget(button(saveAction), 1, 0);
    fileGrid->addWidget(button(save_AsAction), 1, 1);
    fileRow->addWidget(group(fileGrid, tr("File")));
    fileRow->addWidget(line());
    homeLayout->addWidget(fileGroup);

    auto* history = new QHBoxLayout;
    history->setSpacing(3);
    // Undo and redo are the tree's own actions, whereas the other buttons here use actions held by
    // the window.
    history->addWidget(button(treeview->undoAction));
    history->addWidget(button(treeview->redoAction));
    auto* historyColumn = new QVBoxLayout;
    historyColumn->addLayout(history);
    // The stretch pushes the single row of buttons to the top, level with the first row of the
    // two-row groups, while the caption stays at the bottom.
    historyColumn->addStretch();
    homeLayout->addWidget(group(historyColumn, tr("History")));
    homeLayout->addWidget(line());

    auto* clipboard = new QGridLayout;
    clipboard->setSpacing(3);
    clipboard->addWidget(button(cutAction), 0, 0);
    clipboard->addWidget(button(pasteAction), 0, 1);
    clipboard->addWidget(button(copyAction), 1, 0);
    clipboard->addWidget(button(copyItemAction), 1, 1);
    homeLayout->addWidget(group(clipboard, tr("Clipboard")));
    homeLayout->addWidget(line());

    colorPalette = new ZRibbonColorPalette;
    // These slots are virtual, so a subclass that overrides them receives the palette's signals
    // without connecting again.
    connect(colorPalette, &ZRibbonColorPalette::foregroundColorChange, this,
        &ZDatatagEditorMainWindow::foregroundColorChange);
    connect(colorPalette, &ZRibbonColorPalette::backgroundColorChange, this,
        &ZDatatagEditorMainWindow::backgroundColorChange);
    auto* fontColumn = new QVBoxLayout;
    fontColumn->setSpacing(4);
    auto* fontRow = new QHBoxLayout;
    fontRow->setSpacing(4);
    fontRow->addWidget(fontFamily_comboBox);
    fontRow->addWidget(fontSize_comboBox);
    fontRow->addStretch();
    fontColumn->addLayout(fontRow);
    auto* styleRow = new QHBoxLayout;
    styleRow->setSpacing(3);
    styleRow->addWidget(button(boldAction, 30));
    styleRow->addWidget(button(italicAction, 30));
    styleRow->addWidget(button(underlineAction, 30));
    styleRow->addSpacing(8);
    // The palette's two buttons are laid out here in the style row, apart from the palette widget,
    // which is added to the right of the font column further down.
    styleRow->addWidget(colorPalette->fgButton);
    styleRow->addWidget(colorPalette->bgButton);
    // No QAction stands behind this button, so size, icon and tooltip are set by hand; 30 matches
    // its neighbours. The iconName property keeps the icon's name readable from the finished
    // button.
    auto* clear = new QToolButton;
    clear->setFixedSize(30, 30);
    clear->setIcon(ZIconUtils::loadSvgIcon(QStringLiteral("format_clear")));
    clear->setProperty("iconName", QStringLiteral("format_clear"));
    clear->setToolTip(tr("Clear colors — removes foreground and background, restoring DTG field defaults"));
    clear->setObjectName(QStringLiteral("clearColorsButton"));
    connect(clear, &QToolButton::clicked, this, &ZDatatagEditorMainWindow::clearColors);
    styleRow->addWidget(clear);
    styleRow->addStretch();
    fontColumn->addLayout(styleRow);
    auto* fontAndColours = new QHBoxLayout;
    fontAndColours->setSpacing(10);
    fontAndColours->addLayout(fontColumn);
    fontAndColours->addWidget(colorPalette);
    fontAndColours->addStretch();
    homeLayout->addWidget(group(fontAndColours, tr("Font & Colors")));
    homeLayout->addWidget(line());

    auto* alignment = new QGridLayout;
    alignment->setSpacing(2);
    // The counter is used and then advanced, so the horizontal actions fill columns 0 to 3 of row
    // 0. It must go back to 0 before the second loop, or the vertical ones would start at column 4
    // instead of filling 0 to 2.
    int column = 0;
    for (QAction* a : {leftAction, hCenterAction, rightAction, justifyAction})
        alignment->addWidget(button(a), 0, column++);
    column = 0;
    for (QAction* a : {topAction, vCenterAction, bottomAction})
        alignment->addWidget(button(a), 1, column++);
    homeLayout->addWidget(group(alignment, tr("Alignment")));
    homeLayout->addStretch();
    ribbonTabs->addTab(home, tr("Home"));

    // Structure.
    auto* structure = new QWidget;
    auto* structureLayout = tabLayout(structure, 4, 2);
    auto* rows = new QHBoxLayout;
    rows->setSpacing(4);
    rows->addWidget(button(insertRowAction));
    rows->addWidget(button(insertChildAction));
    rows->addWidget(button(removeRowAction));
    auto* rowsColumn = new QVBoxLayout;
    rowsColumn->addLayout(rows);
    rowsColumn->addStretch();
    structureLayout->addWidget(group(rowsColumn, tr("Rows")));
    structureLayout->addWidget(line());
    // The four buttons form a cross on a three by three grid: up at the top, out at the left, in
    // at the right, down at the bottom, with the centre and corners empty.
    auto* move = new QGridLayout;
    move->setSpacing(2);
    move->setContentsMargins(0, 0, 0, 0);
    move->addWidget(button(moveRowUpAction, 30), 0, 1);
    move->addWidget(button(moveRowOutAction, 30), 1, 0);
    move->addWidget(button(moveRowInAction, 30), 1, 2);
    move->addWidget(button(moveRowDownAction, 30), 2, 1);
    structureLayout->addWidget(group(move, tr("Move")));
    structureLayout->addWidget(line());
    // Kept as a member and wrapped around the captioned group so that the options can be shown or
    // hidden as one; unlike in fileGroup, the rule before it lies outside.
    optionsGroup = new QWidget;
    auto* options = new QVBoxLayout;
    options->setSpacing(6);
    options->setContentsMargins(0, 0, 0, 0);
    trainingModeTree_checkBox->setText(tr("Hide Formatting"));
    // Both check boxes are existing widgets that get moved: the layout gives them a new parent in
    // the ribbon, while their pointers and connections stay valid.
    options->addWidget(saveAsHierarchy_checkBox);
    options->addWidget(trainingModeTree_checkBox);
    options->addStretch();
    auto* optionsLayout = new QVBoxLayout(optionsGroup);
    optionsLayout->setContentsMargins(0, 0, 0, 0);
    optionsLayout->addWidget(group(options, tr("Options")));
    structureLayout->addWidget(optionsGroup);
    structureLayout->addStretch();
    ribbonTabs->addTab(structure, tr("Structure"));

    // View.
    auto* view = new QWidget;
    auto* viewLayout = new QHBoxLayout(view);
    viewLayout->setContentsMargins(8, 8, 8, 4);
    viewLayout->addWidget(new QLabel(tr("Theme:")));
    themeComboBox = new QComboBox;
    themeComboBox->setFixedWidth(120);
    // The position of an entry is its ZTheme::Mode value, cast in both directions below.
    // Reordering or inserting entries therefore means changing the enum alike; the translated
    // texts play no part.
    themeComboBox->addItems({tr("Light"), tr("Dark"), tr("Match system")});
    // Set before the connection is made, so showing the current mode does not call setMode.
    themeComboBox->setCurrentIndex(int(ZTheme::mode()));
    connect(
        themeComboBox, &QComboBox::currentIndexChanged, this, [](int index) { ZTheme::setMode(ZTheme::Mode(index)); });
    viewLayout->addWidget(themeComboBox);
    viewLayout->addStretch();
    ribbonTabs->addTab(view, tr("View"));

    // The ribbon goes above the form's own central widget.
    QWidget* form = takeCentralWidget();
    auto* central = new QWidget;
    auto* stack = new QVBoxLayout(central);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(ribbonTabs);
    // With stretch 1 the form receives the height left over by the ribbon, which is fixed at 115.
    stack->addWidget(form, 1);
    central->setFont(QFont(QStringLiteral("Inter"), 10));
    setCentralWidget(central);
    // Keeps this pointer on the form itself, although centralWidget() now returns the container
    // around it.
    centralwidget = form;
}
