// Renaming an edited item when its title changes, the web archive question
// and the board steps the editor hands to the board that opened it.

#include "EditorsTestSupport.h"
#include "ItemEditorTestSupport.h"
#include "ZAtomicFile.h"
#include "ZEnvironmentFile.h"
#include "ZItem.h"
#include "ZItemRename.h"
#include "ZNewItemMainWindow.h"
#include "ZNewItemSettingsWidget.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using namespace ItemEditorTest;

namespace {

// Key of the title in an item's datatagValues. The tests fill the form by a field's label, "Title"
// or "Name", but read the stored value back under this key.
const QString TitleUuid = QString::fromLatin1(ZItem::TitleFieldUuid);

QDir itemDir()
{
    return libraryFolder(QStringLiteral("itm"));
}

QString itemFile(const QString& name)
{
    return itemDir().filePath(name + QStringLiteral(".itm"));
}

// An item of the standard definition titled `title`, written to the library.
std::shared_ptr<ZItem> savedTitledItem(const QString& name, const QString& title)
{
    // The value goes in as a list with one entry, which is why the tests read a title with
    // toList().value(0). That expression gives an empty string rather than a crash when the key is
    // missing.
    auto item = std::make_shared<ZItem>(labelledItem(name, title));
    item->datatagValues.insert(TitleUuid, QVariantList{title});
    // EXPECT and not ASSERT, since a fatal assertion can only return from a void function and this
    // one returns the item. A failed write is reported and the test goes on.
    EXPECT_TRUE(item->saveToDir(itemDir()));
    // Puts the very object that is returned into the store, so a test can compare pointers to see
    // that a save kept the shared item instead of replacing it.
    ZItem::insertItemToStore(name, item);
    return item;
}

// An environment file `name`.env placing `item` once.
void writeEnvPlacing(const QString& name, const QString& item)
{
    // A failed ASSERT in this helper ends only the helper. The calling test goes on without the
    // environment file and fails later, where it counts the environments.
    ZItemPlacement placement;
    placement.filename = item;
    const QString path = libraryFolder(QStringLiteral("env")).filePath(name + QStringLiteral(".env"));
    ASSERT_TRUE(ZEnvironmentFile::write(path, ZEnvironmentData(), {placement}));
}

// Stands in for the board: with a receiver on itemFileWritten the editor has a board.
struct FakeBoard
{
    // The spies attach to the editor's signals here, so the board has to be made after the editor
    // and before the save whose signals a test counts.
    explicit FakeBoard(ZNewItemMainWindow& editor)
        : written(&editor, &ZNewItemMainWindow::itemFileWritten)
        , archives(&editor, &ZNewItemMainWindow::webArchiveRequested)
        , copies(&editor, &ZNewItemMainWindow::itemCopySaved)
    {
        // The empty receiver is what makes the editor see a board. The editor is also the context
        // object, so the connection ends with the editor and needs no clean-up.
        QObject::connect(&editor, &ZNewItemMainWindow::itemFileWritten, &editor, [] {});
    }
    QSignalSpy written;
    QSignalSpy archives;
    QSignalSpy copies;
};

// Shared ground for the rename and web archive tests: a reset library, no environment files, and a
// prompt that gives scripted answers and records what was asked. The parameterised fixtures below
// derive from it, so they start from the same state.
class ItemEditorRename : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetLibrary();
        QDir envs = libraryFolder(QStringLiteral("env"));
        // An environment left by another test and naming Tree_none would bring up the rename
        // question and change the counts. entryList returns its own list of names, so removing
        // files inside the loop does not disturb it.
        for (const QString& name : envs.entryList({QStringLiteral("*.env")}, QDir::Files))
            envs.remove(name);
    }
    // The commit step is global and outlives the test that set it. TearDown also runs after a
    // failed ASSERT, so a test that stops halfway cannot make the writes of the next one fail;
    // nullptr brings back normal commits.
    void TearDown() override { ZTestHooks::setAtomicCommitStep(nullptr); }

    // Answers are set before the step that asks. Requests pile up in separate lists for choices,
    // text questions and plain messages, so a test can also show that nothing was asked.
    EditorsTest::ScriptedPrompt prompt;
};

// With no environment placing the item there is nothing to confirm, so choiceRequests stays empty.
// The title Oak turns Tree_none into Oak_none, the old file goes, and itemRenamed is sent once
// with the old name first and the new one second.
TEST_F(ItemEditorRename, ANewTitleRenamesTheItemFileAndTheSharedItemWithoutAskingWhenNoEnvironmentNamesIt)
{
    auto item = savedTitledItem(QStringLiteral("Tree_none"), QStringLiteral("Tree"));
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    QSignalSpy renamed(&editor, &ZNewItemMainWindow::itemRenamed);
    setValueOf(editor, QStringLiteral("Title"), QStringLiteral("Oak"));
    ASSERT_TRUE(editor.commitEdits());
    EXPECT_TRUE(prompt->choiceRequests.isEmpty());
    // Checked on the pointer the test handed to the editor: the rename changes the shared object
    // in place, so other holders of it see the new name too.
    EXPECT_EQ(item->filename, QStringLiteral("Oak_none"));
    EXPECT_FALSE(QFile::exists(itemFile(QStringLiteral("Tree_none"))));
    ASSERT_EQ(renamed.size(), 1);
    EXPECT_EQ(renamed.at(0).at(0).toString(), QStringLiteral("Tree_none"));
    EXPECT_EQ(renamed.at(0).at(1).toString(), QStringLiteral("Oak_none"));
    keepSaved(itemFile(QStringLiteral("Oak_none")));
    // The store is emptied so that the title checked below comes from the written file and not
    // from the object still in memory.
    ZItem::clearItemStore();
    const auto reread = ZItem::loadFromDir(itemDir(), QStringLiteral("Oak_none"));
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->datatagValues.value(TitleUuid).toList().value(0).toString(), QStringLiteral("Oak"));
}

// The type changes from the one behind the _none ending to a web video, yet the file keeps the
// name Tree_none. Only a changed title starts a rename. The type picked in the form is stored in
// lower case.
TEST_F(ItemEditorRename, AnUnchangedTitleNeverRenamesEvenWhenTheTypeChanged)
{
    auto item = savedTitledItem(QStringLiteral("Tree_none"), QStringLiteral("Tree"));
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    QSignalSpy renamed(&editor, &ZNewItemMainWindow::itemRenamed);
    editor.settingsWidget->itemTargetType_comboBox->setCurrentText(QStringLiteral("Website/WebVideo"));
    editor.settingsWidget->itemTargetPath_lineEdit->setText(QStringLiteral("https://example.org/"));
    ASSERT_TRUE(editor.commitEdits());
    EXPECT_EQ(item->filename, QStringLiteral("Tree_none"));
    EXPECT_EQ(item->targetType, QStringLiteral("website/webvideo"));
    EXPECT_TRUE(renamed.isEmpty());
    EXPECT_TRUE(QFile::exists(itemFile(QStringLiteral("Tree_none"))));
}

struct EnvCountCase
{
    // Becomes the suffix of the generated test's name, so it may hold only letters, digits and
    // underscores and must differ between cases.
    const char* name;
    int envs;
    // The text expected in place of %1 in the question: the names themselves for five
    // environments, only a count for six.
    QString listed;
};

class ItemEditorRenameQuestion : public ItemEditorRename, public ::testing::WithParamInterface<EnvCountCase>
{
};

// One editor goes through both outcomes. The cancelled save must leave the file, the shared item
// and the environments as they were; the second save then renames the item in all of them.
TEST_P(ItemEditorRenameQuestion, NamesFiveEnvironmentsCountsSixAndCancelChangesNothing)
{
    const EnvCountCase& c = GetParam();
    auto item = savedTitledItem(QStringLiteral("Tree_none"), QStringLiteral("Tree"));
    for (int i = 1; i <= c.envs; ++i)
        writeEnvPlacing(QStringLiteral("Env%1").arg(i), QStringLiteral("Tree_none"));
    const QByteArray bytes = ZTest::readAll(itemFile(QStringLiteral("Tree_none")));
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    QSignalSpy renamed(&editor, &ZNewItemMainWindow::itemRenamed);
    setValueOf(editor, QStringLiteral("Title"), QStringLiteral("Oak"));

    // An answer is an index into the box's buttons: 0 is "Rename Everywhere", 1 is "Save as Copy",
    // and -1 means the box was cancelled.
    prompt->choiceAnswers = {-1};
    EXPECT_FALSE(editor.commitEdits());
    ASSERT_EQ(prompt->choiceRequests.size(), 1);
    const ZPrompt::ChoiceRequest& box = prompt->choiceRequests.at(0);
    EXPECT_EQ(box.title, QStringLiteral("Rename Item"));
    EXPECT_EQ(box.text, QStringLiteral("Renaming \"Tree_none\" will also update it in: %1.").arg(c.listed));
    EXPECT_EQ(box.informativeText, QStringLiteral("All environments that contain this item will be updated on disk."));
    EXPECT_EQ(box.buttons, (QStringList{QStringLiteral("Rename Everywhere"), QStringLiteral("Save as Copy")}));
    EXPECT_EQ(ZTest::readAll(itemFile(QStringLiteral("Tree_none"))), bytes);
    EXPECT_EQ(item->filename, QStringLiteral("Tree_none"));
    // The form already says Oak, but the cancelled save must not have copied that into the shared
    // item.
    EXPECT_EQ(item->datatagValues.value(TitleUuid).toList().value(0).toString(), QStringLiteral("Tree"));
    EXPECT_EQ(ZItemRename::envsReferencing(QStringLiteral("Tree_none")).size(), c.envs);
    EXPECT_TRUE(renamed.isEmpty());

    // The form still holds the title Oak after the cancel, so the same question comes up again
    // without any new typing.
    prompt->choiceAnswers = {0};
    ASSERT_TRUE(editor.commitEdits());
    EXPECT_EQ(item->filename, QStringLiteral("Oak_none"));
    EXPECT_TRUE(ZItemRename::envsReferencing(QStringLiteral("Tree_none")).isEmpty());
    // The same number of environments must now name Oak_none. A lower count would mean that one of
    // them still points to the old name or lost its placement.
    EXPECT_EQ(ZItemRename::envsReferencing(QStringLiteral("Oak_none")).size(), c.envs);
    EXPECT_EQ(renamed.size(), 1);
    keepSaved(itemFile(QStringLiteral("Oak_none")));
    for (int i = 1; i <= c.envs; ++i)
        keepSaved(libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("Env%1.env").arg(i)));
}

INSTANTIATE_TEST_SUITE_P(Environments, ItemEditorRenameQuestion,
    ::testing::Values(EnvCountCase{"five", 5, QStringLiteral("Env1, Env2, Env3, Env4, Env5")},
        EnvCountCase{"six", 6, QStringLiteral("6 environments")}),
    [](const auto& info) { return std::string(info.param.name); });

// Button 1 leads on to a text question for the copy's name. The copy gets the form's title Oak,
// while the edited item keeps its bytes and its name, and Garden still places Tree_none.
// commitEdits returns false because the edited item itself was not saved.
TEST_F(ItemEditorRename, SaveAsCopyFromTheQuestionWritesTheFormAsACopyAndKeepsTheEditedItem)
{
    auto item = savedTitledItem(QStringLiteral("Tree_none"), QStringLiteral("Tree"));
    writeEnvPlacing(QStringLiteral("Garden"), QStringLiteral("Tree_none"));
    const QByteArray bytes = ZTest::readAll(itemFile(QStringLiteral("Tree_none")));
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    setValueOf(editor, QStringLiteral("Title"), QStringLiteral("Oak"));
    prompt->choiceAnswers = {1};
    prompt->textAnswers = {QStringLiteral("Oak copy")};
    EXPECT_FALSE(editor.commitEdits());
    ASSERT_EQ(prompt->textRequests.size(), 1);
    EXPECT_EQ(prompt->textRequests.at(0).title, QStringLiteral("Save as Copy"));
    EXPECT_EQ(ZTest::readAll(itemFile(QStringLiteral("Tree_none"))), bytes);
    EXPECT_EQ(item->filename, QStringLiteral("Tree_none"));
    keepSaved(itemFile(QStringLiteral("Oak copy")));
    ZItem::clearItemStore();
    const auto copy = ZItem::loadFromDir(itemDir(), QStringLiteral("Oak copy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->datatagValues.value(TitleUuid).toList().value(0).toString(), QStringLiteral("Oak"));
    EXPECT_EQ(ZItemRename::envsReferencing(QStringLiteral("Tree_none")), QStringList{QStringLiteral("Garden")});
}

struct ConflictCase
{
    const char* name;
    // nullopt stands for a cancelled text question. That differs from a blank answer, though both
    // stop the save.
    std::optional<QString> answer;
    QString expected; // empty: the save stops
};

class ItemEditorNameConflict : public ItemEditorRename, public ::testing::WithParamInterface<ConflictCase>
{
};

// Oak_none and Oak_none_2 are taken, so Oak_none_3 is offered. The answer is trimmed and its unfit
// characters become underscores: " Big/Oak! " gives Big_Oak_. A cleaned name that is taken gets a
// number without a second question: "Mine!" gives Mine_, which exists, so the item becomes
// Mine__2.
TEST_P(ItemEditorNameConflict, OffersTheFirstFreeNameAndCleansTheAnswer)
{
    const ConflictCase& c = GetParam();
    auto item = savedTitledItem(QStringLiteral("Tree_none"), QStringLiteral("Tree"));
    savedTitledItem(QStringLiteral("Oak_none"), QStringLiteral("Oak"));
    savedTitledItem(QStringLiteral("Oak_none_2"), QStringLiteral("Oak"));
    savedTitledItem(QStringLiteral("Mine_"), QStringLiteral("Mine"));
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    setValueOf(editor, QStringLiteral("Title"), QStringLiteral("Oak"));
    prompt->textAnswers = {c.answer};
    EXPECT_EQ(editor.commitEdits(), !c.expected.isEmpty());
    ASSERT_EQ(prompt->textRequests.size(), 1);
    EXPECT_EQ(prompt->textRequests.at(0).title, QStringLiteral("Name Conflict"));
    EXPECT_EQ(prompt->textRequests.at(0).label,
        QStringLiteral("An item named \"Oak_none\" already exists.\nChoose a different file name:"));
    EXPECT_EQ(prompt->textRequests.at(0).defaultText, QStringLiteral("Oak_none_3"));
    EXPECT_EQ(item->filename, c.expected.isEmpty() ? QStringLiteral("Tree_none") : c.expected);
    // The old file remains exactly when the save stopped; a finished rename must not leave it
    // behind.
    EXPECT_EQ(QFile::exists(itemFile(QStringLiteral("Tree_none"))), c.expected.isEmpty());
    if (!c.expected.isEmpty())
        EXPECT_TRUE(QFile::exists(itemFile(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(Answers, ItemEditorNameConflict,
    ::testing::Values(ConflictCase{"cancelled", std::nullopt, QString()},
        ConflictCase{"blank", QStringLiteral("   "), QString()},
        ConflictCase{"offered", QStringLiteral("Oak_none_3"), QStringLiteral("Oak_none_3")},
        ConflictCase{"cleaned", QStringLiteral(" Big/Oak! "), QStringLiteral("Big_Oak_")},
        ConflictCase{"takenToo", QStringLiteral("Mine!"), QStringLiteral("Mine__2")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ItemEditorRename, AFailedWriteAfterTheRenameKeepsTheNewNameAndTheModifiedFlag)
{
    auto item = savedTitledItem(QStringLiteral("Tree_none"), QStringLiteral("Tree"));
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    setValueOf(editor, QStringLiteral("Title"), QStringLiteral("Oak"));
    editor.setDirtyBaseline(false);
    const QByteArray bytes = ZTest::readAll(itemFile(QStringLiteral("Tree_none")));
    // Refuses only the commit of Oak_none.itm and passes other files to the default step. The
    // failure therefore hits the write that follows the rename, not the rename.
    ZTestHooks::setAtomicCommitStep([](QSaveFile& file) {
        return !file.fileName().endsWith(QLatin1String("Oak_none.itm")) && ZTestHooks::defaultAtomicCommitStep(file);
    });
    EXPECT_FALSE(editor.commitEdits());
    // The rename itself moved the file; the item follows it and no longer names a file that is gone.
    EXPECT_EQ(item->filename, QStringLiteral("Oak_none"));
    // The old bytes under the new name show that the file was moved and the new content never
    // reached it.
    EXPECT_EQ(ZTest::readAll(itemFile(QStringLiteral("Oak_none"))), bytes);
    // The shared item keeps the title Tree, in step with what the file holds. Oak lives only in
    // the form, so the window has to stay modified.
    EXPECT_EQ(item->datatagValues.value(TitleUuid).toList().value(0).toString(), QStringLiteral("Tree"));
    EXPECT_TRUE(editor.isWindowModified());
    ASSERT_FALSE(prompt->asked.isEmpty());
    EXPECT_EQ(prompt->asked.last().title, QStringLiteral("Unable to save file: Oak_none"));
}

struct ArchiveCase
{
    const char* name;
    QString target;
    bool archiveExists;
    // Used only when an archive already exists; in the other cases no question may come up and
    // this value has no effect.
    ZPrompt::Button answer;
    bool archived;
};

class ItemEditorWebArchive : public ItemEditorRename, public ::testing::WithParamInterface<ArchiveCase>
{
};

// An archive belongs to an item by name: the item's file name with .mhtml, in itm/data. The
// question comes only when that file is there, and the request to the board carries the page's
// address and the item's file name.
TEST_P(ItemEditorWebArchive, AsksTheBoardForAnArchiveExceptForSingleVideosOrAKeptOne)
{
    const ArchiveCase& c = GetParam();
    auto item = savedTitledItem(QStringLiteral("Page_website_webvideo"), QStringLiteral("Page"));
    // Type and target are set on the shared object after it was written, so the editor gets them
    // through the pointer and not from the file.
    item->targetType = QStringLiteral("website/webvideo");
    item->target = c.target;
    const QString archive = ZNewItemMainWindow::dataSubDir(QStringLiteral("itm/data"))
                                .filePath(QStringLiteral("Page_website_webvideo.mhtml"));
    if (c.archiveExists)
        ASSERT_TRUE(ZTest::writeAll(archive, "old archive"));
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    FakeBoard board(editor);
    prompt->answers = {c.answer};
    ASSERT_TRUE(editor.commitEdits());
    if (c.archiveExists) {
        ASSERT_EQ(prompt->asked.size(), 1);
        EXPECT_EQ(prompt->asked.at(0).title, QStringLiteral("Overwrite existing archive?"));
        EXPECT_EQ(prompt->asked.at(0).text, QStringLiteral("Do you want to update the archived copy of this website?"));
    } else {
        EXPECT_TRUE(prompt->asked.isEmpty());
    }
    // Has to be an ASSERT: at(0) below on an empty spy would end the whole test program.
    ASSERT_EQ(board.archives.size(), c.archived ? 1 : 0);
    if (c.archived) {
        EXPECT_EQ(board.archives.at(0).at(0).toUrl(), QUrl(c.target));
        EXPECT_EQ(board.archives.at(0).at(1).toString(), QStringLiteral("Page_website_webvideo"));
    }
    // Declining or skipping the archive does not affect the save; the board hears of the written
    // item once in every case.
    EXPECT_EQ(board.written.size(), 1);
}

// A watch address and a youtu.be address are single videos and start no archive. The playlist is
// on the same site as the watch address and does, so the host alone does not decide.
INSTANTIATE_TEST_SUITE_P(Targets, ItemEditorWebArchive,
    ::testing::Values(ArchiveCase{"page", QStringLiteral("https://example.org/a"), false, ZPrompt::Ok, true},
        ArchiveCase{"video", QStringLiteral("https://www.youtube.com/watch?v=abc"), false, ZPrompt::Ok, false},
        ArchiveCase{"shortVideo", QStringLiteral("https://youtu.be/abc"), false, ZPrompt::Ok, false},
        ArchiveCase{"playlist", QStringLiteral("https://www.youtube.com/playlist?list=PL1"), false, ZPrompt::Ok, true},
        ArchiveCase{"keptArchive", QStringLiteral("https://example.org/a"), true, ZPrompt::No, false},
        ArchiveCase{"renewedArchive", QStringLiteral("https://example.org/a"), true, ZPrompt::Yes, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The capture is requested only once the item is in its file. The second save gives exactly one
// request, so the failed attempt neither sent one nor left one waiting.
TEST_F(ItemEditorRename, AFailedWriteStartsNoPageCapture)
{
    auto item = savedTitledItem(QStringLiteral("Page_website_webvideo"), QStringLiteral("Page"));
    item->targetType = QStringLiteral("website/webvideo");
    item->target = QStringLiteral("https://example.org/a");
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    FakeBoard board(editor);
    ZTestHooks::setAtomicCommitStep([](QSaveFile&) { return false; });
    EXPECT_FALSE(editor.commitEdits());
    // The commits must work again before the retry below; otherwise that save would fail as well.
    ZTestHooks::setAtomicCommitStep(nullptr);
    EXPECT_TRUE(board.archives.isEmpty());
    EXPECT_TRUE(board.written.isEmpty());
    ASSERT_TRUE(editor.commitEdits());
    ASSERT_EQ(board.archives.size(), 1);
    EXPECT_EQ(board.archives.at(0).at(1).toString(), QStringLiteral("Page_website_webvideo"));
}

// The only spy here is on webArchiveRequested. One on itemFileWritten would be a receiver on the
// signal that marks a board, and the editor would no longer be without one.
TEST_F(ItemEditorRename, WithoutABoardTheSaveSucceedsAndNothingIsArchived)
{
    auto item = savedTitledItem(QStringLiteral("Page_website_webvideo"), QStringLiteral("Page"));
    item->targetType = QStringLiteral("website/webvideo");
    item->target = QStringLiteral("https://example.org/a");
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    QSignalSpy archives(&editor, &ZNewItemMainWindow::webArchiveRequested);
    ASSERT_TRUE(editor.commitEdits());
    EXPECT_TRUE(archives.isEmpty());
    EXPECT_EQ(ZItem::peekItemFromStore(QStringLiteral("Page_website_webvideo")), item);
}

TEST_F(ItemEditorRename, TheBoardHearsOfTheWrittenItemOnlyAfterASuccessfulWrite)
{
    auto item = savedTitledItem(QStringLiteral("Tree_none"), QStringLiteral("Tree"));
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    FakeBoard board(editor);
    // Selecting the old label first makes the typed text replace it instead of being added to it.
    editor.settingsWidget->itemLabel_lineEdit->selectAll();
    QTest::keyClicks(editor.settingsWidget->itemLabel_lineEdit, QStringLiteral("Changed"));
    ZTestHooks::setAtomicCommitStep([](QSaveFile&) { return false; });
    EXPECT_FALSE(editor.commitEdits());
    EXPECT_TRUE(board.written.isEmpty());
    ZTestHooks::setAtomicCommitStep(nullptr);
    ASSERT_TRUE(editor.commitEdits());
    ASSERT_EQ(board.written.size(), 1);
    const auto written = board.written.at(0).at(0).value<std::shared_ptr<ZItem>>();
    // The signal carries the same shared object the editor was opened on, not a second one with
    // equal content.
    EXPECT_EQ(written, item);
    EXPECT_EQ(written->label, QStringLiteral("Changed"));
}

TEST_F(ItemEditorRename, ACopyIsHandedToTheBoardToPlace)
{
    auto item = savedTitledItem(QStringLiteral("Tree_none"), QStringLiteral("Tree"));
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    FakeBoard board(editor);
    prompt->textAnswers = {QStringLiteral("Second tree")};
    // The click returns with the copy already written, since the scripted prompt supplies the name
    // at once; no waiting is needed before the checks.
    editor.saveAsButton->click();
    ASSERT_EQ(board.copies.size(), 1);
    const auto copy = board.copies.at(0).at(0).value<std::shared_ptr<ZItem>>();
    EXPECT_EQ(copy->filename, QStringLiteral("Second tree"));
    // The object handed to the board is also the one in the store, so the board and later lookups
    // by name share one item.
    EXPECT_EQ(ZItem::peekItemFromStore(QStringLiteral("Second tree")), copy);
    EXPECT_TRUE(QFile::exists(itemFile(QStringLiteral("Second tree"))));
}

} // namespace

namespace {

// A value equal to its default is left out of the item, so the outcome depends on the definition
// at the time of the save. The form holds A throughout: with default A nothing is stored, and once
// the default is B the same A has to be stored.
TEST_F(ItemEditorRename, DefaultsFollowTheDefinitionFileWhenItChangesBetweenSaves)
{
    writeOtherDefinition(QStringLiteral("other"), QStringLiteral("A"));
    ZNewItemMainWindow editor(nullptr);
    // The name is added by hand because setCurrentText on a combo box that cannot be edited picks
    // only from entries it already has.
    editor.datatagCombo->addItem(QStringLiteral("other"));
    editor.datatagCombo->setCurrentText(QStringLiteral("other"));
    setValueOf(editor, QStringLiteral("Name"), QStringLiteral("A"));
    editor.settingsWidget->itemLabel_label->setText(QStringLiteral("Label"));
    ZItem first;
    ASSERT_TRUE(editor.populateItemFromUI(&first));
    EXPECT_FALSE(first.datatagValues.contains(TitleUuid)); // equal to the default: not stored

    writeOtherDefinition(QStringLiteral("other"), QStringLiteral("B"));
    QFile definition(libraryFolder(QStringLiteral("dtg")).filePath(QStringLiteral("other.dtg")));
    // ReadWrite keeps the content; opening with WriteOnly alone would empty the definition just
    // written. The file has to be open for setFileTime to work.
    ASSERT_TRUE(definition.open(QIODevice::ReadWrite));
    // Two writes this close together could end up with the same modification time. Ten seconds
    // ahead makes the second version clearly newer than the first.
    ASSERT_TRUE(definition.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime));
    definition.close();
    ZItem second;
    ASSERT_TRUE(editor.populateItemFromUI(&second));
    EXPECT_EQ(second.datatagValues.value(TitleUuid).toList().value(0).toString(), QStringLiteral("A"));
}

} // namespace
