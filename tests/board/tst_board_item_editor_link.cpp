// The board's side of the item editor's saves: a renamed item followed on
// the board, a saved copy placed on it, the edited graphic refreshed.
#include "tst_board_edit_fixture.h"

#include "ZItemRename.h"
#include "ZNewItemMainWindow.h"
#include "ZNewItemSettingsWidget.h"
#include "ZTreeModel.h"
#include "ZTreeView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace BoardFixture;
using namespace BoardEdit;

namespace {

// Drives the item editor against a board that holds one placement of "base" and checks the outcome
// on the board and in the library. SetUp opens the board, has its graphic bring up the editor and
// finds that editor among the window's children; TearDown deletes it before the base class clears
// the rest. The tests change the editor's fields, queue the prompt's answer where one is needed,
// and only then commit or save a copy.
class BoardItemEditorLink : public BoardEditTest
{
protected:
    void SetUp() override
    {
        BoardEditTest::SetUp();
        writeSquare(QStringLiteral("base"));
        openBoard({placedAt(QStringLiteral("base"), QPointF(100, 100), 1.0, QSize(100, 100))});
        graphic(0)->modifyItem(false);
        const auto found = window->findChildren<ZNewItemMainWindow*>();
        ASSERT_EQ(found.size(), 1);
        editor = found.first();
    }
    void TearDown() override
    {
        // The pointer is still null when SetUp stopped at its assertion, and the delete then does
        // nothing.
        delete editor;
        BoardEditTest::TearDown();
    }

    void setTitle(const QString& title)
    {
        editor->datagToolBar_textChanged(QStringLiteral("standard"));
        ZTreeModel* model = editor->treeview->treeModel();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data(Qt::EditRole).toString() == QLatin1String("Title")) {
                model->setData(model->index(row, 1), title, Qt::EditRole);
                return;
            }
        }
        // Records a failure without ending the test, so the caller goes on with the title
        // unchanged.
        ADD_FAILURE() << "no Title field";
    }

    ZNewItemMainWindow* editor = nullptr;
};

TEST_F(BoardItemEditorLink, ANewTitleRenamesTheItemOnTheBoardAndInItsEnvironment)
{
    setTitle(QStringLiteral("Oak"));
    // Read after the title is set but before the commit, which must arrive at this same name.
    const QString newName = editor->generateFilename();
    prompt->choiceAnswers = {0}; // "Rename Everywhere"
    ASSERT_TRUE(editor->commitEdits());
    ASSERT_EQ(prompt->choiceRequests.size(), 1);
    EXPECT_EQ(prompt->choiceRequests.at(0).text, QStringLiteral("Renaming \"base\" will also update it in: edit."));
    EXPECT_EQ(graphic(0)->item()->filename, newName);
    // The new name has to find the very graphic that was placed as "base", so the rename is
    // followed in place and not by a second graphic.
    EXPECT_EQ(board->findSceneItem(newName), graphic(0));
    EXPECT_EQ(board->findSceneItem(QStringLiteral("base")), nullptr);
    EXPECT_EQ(ZItemRename::envsReferencing(newName), QStringList{QStringLiteral("edit")});
    EXPECT_TRUE(libraryDir(QStringLiteral("itm")).exists(newName + QStringLiteral(".itm")));
    EXPECT_FALSE(libraryDir(QStringLiteral("itm")).exists(QStringLiteral("base.itm")));
}

TEST_F(BoardItemEditorLink, ACopySavedFromTheEditorIsPlacedOnTheBoard)
{
    prompt->textAnswers = {QStringLiteral("base twin")};
    editor->saveAsButton->click();
    EXPECT_NE(board->findSceneItem(QStringLiteral("base twin")), nullptr);
    EXPECT_EQ(board->boardItems().size(), 2);
    EXPECT_EQ(graphic(0)->item()->filename, QStringLiteral("base"));
}

TEST_F(BoardItemEditorLink, HidingThePictureInTheEditorDropsItFromTheGraphic)
{
    ASSERT_NE(graphic(0)->pictureItem(), nullptr);
    // The label is switched on and given a text first, so the item still has something to show
    // once its picture is off.
    editor->settingsWidget->itemDisplayLabel_checkBox->setChecked(true);
    editor->settingsWidget->itemLabel_label->setText(QStringLiteral("Named"));
    editor->settingsWidget->itemDisplayImage_checkBox->setChecked(false);
    ASSERT_TRUE(editor->commitEdits());
    EXPECT_EQ(graphic(0)->pictureItem(), nullptr);
    EXPECT_EQ(editor->graphic(), graphic(0));
}

} // namespace
