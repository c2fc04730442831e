// An item written by another writer (Qt's own QDataStream through PyQt6)
// with values of every stored type, most of them on fields its definition
// does not list, opened from the board in the item editor: a changed title
// saved with "Rename Everywhere" changes the title and the name and nothing
// else, and the board's Undo gives the item back as it was.
#include "tst_window_fixtures.h"

#include "ZAgentVerbHandlers.h"
#include "ZEnvironmentView.h"
#include "ZFolderScanner.h"
#include "ZGraphicsItem.h"
#include "ZItemJsonApi.h"
#include "ZItemRename.h"
#include "ZNewItemMainWindow.h"
#include "ZStandardFields.h"
#include "ZTreeModel.h"
#include "ZTreeView.h"
#include "ZTypedItems.h"
#include "ZUndoCellCommands.h"

#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUndoStack>

using namespace WindowFixture;

namespace {

const QString Title = QLatin1String(ZStandardFields::Title);

// Sets a field's value as the tree's cell editor commits it.
void setTreeValue(ZTreeView* tree, const QString& field, const QVariant& value)
{
    ZTreeModel* model = tree->treeModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data(Qt::EditRole).toString() != field)
            continue;
        const QModelIndex cell = model->index(row, 1);
        tree->undoStack()->push(new ZUndoSetDataCommand(cell, Qt::EditRole, value, model));
        return;
    }
    ADD_FAILURE() << "no field " << field.toStdString();
}

ZGraphicsItem* graphicOf(ZWindow* window, const QString& name)
{
    for (QGraphicsItem* candidate : window->board()->scene()->items()) {
        auto* graphic = dynamic_cast<ZGraphicsItem*>(candidate);
        if (graphic && graphic->item() && graphic->item()->filename == name)
            return graphic;
    }
    return nullptr;
}

QString itemPath(const QString& name)
{
    return libraryFolder(QStringLiteral("itm")).filePath(name + QStringLiteral(".itm"));
}

std::string lines(const QStringList& list)
{
    return list.join(QLatin1Char('\n')).toStdString();
}

class WindowItemValues : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        const QDir dtg = libraryFolder(QStringLiteral("dtg"));
        for (const QString& name : {QStringLiteral("standard.dtg"), QStringLiteral("standard_collection_role.dtl"),
                 QStringLiteral("standard_flagged.dtl")}) {
            QFile::remove(dtg.filePath(name));
            ASSERT_TRUE(QFile::copy(QStringLiteral(":/dtg/") + name, dtg.filePath(name)));
            QFile::setPermissions(dtg.filePath(name), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        QDir itm = libraryFolder(QStringLiteral("itm"));
        for (const QString& name : itm.entryList({QStringLiteral("*.itm")}, QDir::Files))
            itm.remove(name);
    }

    // Opens the item editor on the board's graphic of `name`, as Edit Item does.
    static ZNewItemMainWindow* openEditor(ZWindow* window, const QString& name)
    {
        ZGraphicsItem* graphic = graphicOf(window, name);
        if (!graphic)
            return nullptr;
        const QList<ZNewItemMainWindow*> before = window->findChildren<ZNewItemMainWindow*>();
        graphic->modifyItem(false);
        pump();
        for (ZNewItemMainWindow* editor : window->findChildren<ZNewItemMainWindow*>()) {
            if (!before.contains(editor)) {
                // The web target's page is not archived here.
                QObject::disconnect(editor, &ZNewItemMainWindow::webArchiveRequested, nullptr, nullptr);
                return editor;
            }
        }
        return nullptr;
    }
};

} // namespace

TEST_F(WindowItemValues, ATitleChangedInTheEditorKeepsEveryOtherValueAndTheBoardUndoesTheRename)
{
    const QString written = TypedItems::writeWithPyQt6(
        libraryFolder(QStringLiteral("itm")).absolutePath(), {QStringLiteral("typed")}, {}, {}, true);
    ASSERT_TRUE(written.isEmpty()) << written.toStdString();
    const ZItem before = ZItemJsonApi::loadZItemByName(QStringLiteral("typed"));
    ASSERT_GE(before.datatagValues.size(), 26);
    ZWindow* window = windowFor(writeEnv(envPath(QStringLiteral("shelf.env")), {QStringLiteral("typed")}));
    window->show();
    flushDeletes();

    ZNewItemMainWindow* editor = openEditor(window, QStringLiteral("typed"));
    ASSERT_TRUE(editor);
    const std::shared_ptr<ZItem> edited = editor->editedItem();
    setTreeValue(editor->treeview, QStringLiteral("Title"), QStringLiteral("Beacon"));
    prompt->choiceAnswers = {0};
    editor->okButton->click();
    flushDeletes();
    ASSERT_EQ(prompt->choiceRequests.size(), 1);
    EXPECT_EQ(prompt->choiceRequests.first().buttons.value(0), QStringLiteral("Rename Everywhere"));
    const QString renamed = edited->filename;
    ASSERT_NE(renamed, QStringLiteral("typed"));
    ASSERT_TRUE(QFileInfo::exists(itemPath(renamed)));
    EXPECT_FALSE(QFileInfo::exists(itemPath(QStringLiteral("typed"))));

    // The title changed; every value and every setting is as stored, the
    // switches the form shows off and the file did not hold included.
    const ZItem after = ZItemJsonApi::loadZItemByName(renamed);
    EXPECT_EQ(after.datatagValues.value(Title).toList().value(0).toString(), QStringLiteral("Beacon"));
    const QStringList formWrites{QStringLiteral("value:") + Title};
    EXPECT_EQ(TypedItems::differences(before, after, formWrites), QStringList())
        << lines(TypedItems::differences(before, after, formWrites));
    for (const auto& [field, value] : TypedItems::moreValues())
        EXPECT_TRUE(after.datatagValues.contains(field)) << field.toStdString();

    // Undo on the board gives the item back under its old name, as it was.
    QUndoStack* undo = window->undoStack();
    ASSERT_TRUE(undo->canUndo());
    EXPECT_EQ(undo->undoText(), QStringLiteral("Edit Item"));
    EXPECT_FALSE(window->isWindowModified()) << "the environment on disk holds the rename";
    undo->undo();
    flushDeletes();
    ASSERT_TRUE(QFileInfo::exists(itemPath(QStringLiteral("typed"))));
    EXPECT_FALSE(QFileInfo::exists(itemPath(renamed)));
    const ZItem undone = ZItemJsonApi::loadZItemByName(QStringLiteral("typed"));
    EXPECT_EQ(TypedItems::differences(before, undone), QStringList()) << lines(TypedItems::differences(before, undone));
    ZGraphicsItem* graphic = graphicOf(window, QStringLiteral("typed"));
    ASSERT_TRUE(graphic) << "the board shows the item under its old name";
    EXPECT_EQ(graphic->item()->datatagValues.value(Title).toList().value(0).toString(), QStringLiteral("Typed title"));
    EXPECT_EQ(ZItemRename::envsReferencing(QStringLiteral("typed")), QStringList{QStringLiteral("shelf")});

    undo->redo();
    flushDeletes();
    EXPECT_TRUE(QFileInfo::exists(itemPath(renamed)));
    EXPECT_FALSE(QFileInfo::exists(itemPath(QStringLiteral("typed"))));
    EXPECT_EQ(TypedItems::differences(after, ZItemJsonApi::loadZItemByName(renamed)), QStringList());
    ASSERT_TRUE(graphicOf(window, renamed));
}

// The share of near-black pixels in the viewport over the graphic's label.
double blackShareOverLabel(ZWindow* window, ZGraphicsItem* graphic)
{
    ZEnvironmentView* board = window->board();
    const QRect area = board->mapFromScene(graphic->mapToScene(graphic->labelRect()))
                           .boundingRect()
                           .intersected(board->viewport()->rect());
    if (area.isEmpty())
        return -1;
    const QImage shown = board->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int black = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            black += qGray(shown.pixel(x, y)) < 40 ? 1 : 0;
    }
    return double(black) / double(area.width() * area.height());
}

// The other writer stores no label colours (invalid ones) on an item
// without a picture; the board draws its label with no box, so the black
// text reads on the board instead of vanishing into a black bar.
TEST_F(WindowItemValues, ALabelWithoutStoredColoursIsDrawnWithoutABox)
{
    const QString written
        = TypedItems::writeWithPyQt6(libraryFolder(QStringLiteral("itm")).absolutePath(), {QStringLiteral("bare")});
    ASSERT_TRUE(written.isEmpty()) << written.toStdString();
    const ZItem stored = ZItemJsonApi::loadZItemByName(QStringLiteral("bare"));
    ASSERT_FALSE(stored.labelBackground.isValid());
    ASSERT_FALSE(stored.hasImage);
    ZWindow* window = windowFor(writeEnv(envPath(QStringLiteral("plain.env")), {QStringLiteral("bare")}));
    window->resize(1200, 800);
    window->show();
    flushDeletes();
    ZGraphicsItem* graphic = graphicOf(window, QStringLiteral("bare"));
    ASSERT_TRUE(graphic);
    ASSERT_TRUE(graphic->labelItem());
    window->board()->centerOn(graphic);
    flushDeletes();
    const double black = blackShareOverLabel(window, graphic);
    ASSERT_GE(black, 0.0) << "the label is in view";
    EXPECT_LT(black, 0.5) << "the label is drawn as a black bar";
}

// Items made without a picture by the agent's createItem and by a folder
// import get label colours a board draws, never unset ones.
TEST_F(WindowItemValues, ItemsTheAgentMakesGetValidLabelColours)
{
    const QJsonObject created = ZAgentVerbs::createItem(
        QJsonObject{{"verb", "createItem"}, {"filename", "made"}, {"label", "Made by the agent"}}, {});
    ASSERT_EQ(created.value("status").toString(), QStringLiteral("ok"));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile note(folder.filePath(QStringLiteral("field_notes.url")));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("[InternetShortcut]\nURL=https://example.org/notes\n");
    note.close();
    QList<QString> imported;
    ASSERT_EQ(ZFolderScanner::importFolder(folder.path(), QString(), QString(), &imported), 1);
    for (const QString& name : QStringList{QStringLiteral("made")} + imported) {
        SCOPED_TRACE(name.toStdString());
        const ZItem item = ZItemJsonApi::loadZItemByName(name);
        EXPECT_TRUE(item.hasLabel);
        EXPECT_FALSE(item.hasImage);
        EXPECT_TRUE(item.labelForeground.isValid());
        EXPECT_TRUE(item.labelBackground.isValid());
        EXPECT_EQ(item.labelBackground.alpha(), 0) << "no box behind the label";
    }
}
