/*
 * Drives the item editor window as a user would and checks what each save leaves on disk, in the
 * item and on the screen. Tests fill the form and press a button or close the window. The prompts
 * the editor raises go to a scripted object that supplies answers and records what was asked, so
 * nothing waits for a person. Failed writes are simulated by a global commit step that returns
 * false, set after the test's own files have been written. Results are then read back from the
 * library folders, with the item or template store emptied first where the test reloads an item.
 */
#include "EditorsTestSupport.h"
#include "ItemEditorTestSupport.h"
#include "ZAtomicFile.h"
#include "ZItem.h"
#include "ZNewItemMainWindow.h"
#include "ZNewItemSettingsWidget.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace ItemEditorTest;

namespace {

const QString TitleUuid = QString::fromLatin1(ZItem::TitleFieldUuid);

// Base fixture for the tests here. Each test starts on a reset library, and the static helpers
// name the two folders that saves write to: one for the .itm files and one for the copied targets.
class ItemEditorSave : public ::testing::Test
{
protected:
    void SetUp() override { resetLibrary(); }
    // The commit step is global state. Clearing it here, even after a failed assertion, stops one
    // test's simulated write failure from leaking into the next.
    void TearDown() override { ZTestHooks::setAtomicCommitStep(nullptr); }

    static QDir itemDir() { return libraryFolder(QStringLiteral("itm")); }
    static QDir dataDir() { return ZNewItemMainWindow::dataSubDir(QStringLiteral("itm/data")); }

    // A new item editor with a title, a type and a target, saved by OK.
    static std::shared_ptr<ZItem> saveNew(const QString& title, const QString& type, const QString& target = QString())
    {
        ZNewItemMainWindow editor(nullptr);
        QSignalSpy added(&editor, &ZNewItemMainWindow::addNewItem);
        // A null title means the field is not touched, so the editor's own default name applies.
        // The NoTitle case relies on this and gets "Untitled_file".
        if (!title.isNull())
            setValueOf(editor, QStringLiteral("Title"), title);
        editor.settingsWidget->itemTargetType_comboBox->setCurrentText(type);
        editor.settingsWidget->itemTargetPath_lineEdit->setText(target);
        editor.okButton->click();
        // Null stands for any outcome other than exactly one announced item, so a refused save and
        // a doubled one both fail a caller's not-null check. The returned shared pointer keeps the
        // item alive after the local editor is gone.
        if (added.size() != 1)
            return nullptr;
        return added.at(0).at(0).value<std::shared_ptr<ZItem>>();
    }

    // Answers have to be set before the click or close that raises the question. The record in
    // asked grows over the whole test, so a test with several saves either clears it or counts the
    // earlier prompts too.
    EditorsTest::ScriptedPrompt prompt;
};

struct NameCase
{
    const char* name;
    QString title;
    QString type;
    QString expected;
};

class ItemEditorNames : public ItemEditorSave, public ::testing::WithParamInterface<NameCase>
{
};

TEST_P(ItemEditorNames, AreMadeFromTheTitleAndTheType)
{
    const auto saved = saveNew(GetParam().title, GetParam().type);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->filename, GetParam().expected);
    EXPECT_TRUE(QFile::exists(itemDir().filePath(GetParam().expected + QStringLiteral(".itm"))));
}

// The name is the cleaned title, an underscore and the cleaned type in lower case. In the first
// case each bracket and the slash become an underscore while spaces stay, so "Blade Runner _1982_"
// joined to "media _audio_video_" has two underscores in a row. In the last case 60 letters are
// cut to 50 before "_none" is added, which gives 55 characters: the limit covers the title part,
// not the suffix.
INSTANTIATE_TEST_SUITE_P(Names, ItemEditorNames,
    ::testing::Values(
        NameCase{"Punctuation", QStringLiteral("Blade Runner (1982)"), QStringLiteral("Media (Audio/Video)"),
            QStringLiteral("Blade Runner _1982__media _audio_video_")},
        NameCase{"NoTitle", QString(), QStringLiteral("File"), QStringLiteral("Untitled_file")},
        NameCase{"LongTitle", QString(60, u'x'), QStringLiteral("None"), QString(50, u'x') + QStringLiteral("_none")}),
    [](const auto& info) { return std::string(info.param.name); });

// The first item keeps the plain name and numbering starts at 2, so there is no "Dune_none_1". The
// editor is a new one for each save, so the free name has to come from what the library already
// holds.
TEST_F(ItemEditorSave, ASecondAndThirdItemOfTheSameNameAreNumbered)
{
    for (const QString& expected :
        {QStringLiteral("Dune_none"), QStringLiteral("Dune_none_2"), QStringLiteral("Dune_none_3")}) {
        const auto saved = saveNew(QStringLiteral("Dune"), QStringLiteral("None"));
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->filename, expected);
    }
    // Read back by the library's own reader, not the editor.
    for (const QString& name : itemDir().entryList({QStringLiteral("*.itm")}))
        keepSaved(itemDir().filePath(name));
    // Emptying the store makes the reader go to the file instead of handing back an item still in
    // memory.
    ZItem::clearItemStore();
    const auto reread = ZItem::loadFromDir(itemDir(), QStringLiteral("Dune_none_2"));
    ASSERT_NE(reread, nullptr);
    // The type is stored in lower case, although the list shows "None". The label stays "Untitled"
    // because the title field and the label are separate, and only the title was filled in.
    EXPECT_EQ(reread->targetType, QStringLiteral("none"));
    EXPECT_EQ(reread->label, QStringLiteral("Untitled"));
}

// Pins the limit as exclusive: a target of exactly LargeTargetBytes is copied without a question,
// and one byte more asks first.
TEST_F(ItemEditorSave, ATargetOverOneHundredMebibytesAsksAndExactlyThatSizeDoesNot)
{
    const QString folder = ZTest::scratchDir(QStringLiteral("big"));
    const QString exact = folder + QStringLiteral("/exact.bin");
    const QString over = folder + QStringLiteral("/over.bin");
    for (const auto& [path, size] : {std::pair{exact, ZNewItemMainWindow::LargeTargetBytes},
             std::pair{over, ZNewItemMainWindow::LargeTargetBytes + 1}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size)); // sparse
    }
    // Answering No has to end the whole save, not just the copy: no item is announced, no target
    // is stored and no .itm file is written.
    prompt->answers = {ZPrompt::No};
    EXPECT_EQ(saveNew(QStringLiteral("Over"), QStringLiteral("File"), over), nullptr);
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked.at(0).title, QStringLiteral("Confirm File Copy"));
    EXPECT_FALSE(QFile::exists(dataDir().filePath(QStringLiteral("over.bin"))));
    EXPECT_TRUE(itemDir().entryList({QStringLiteral("*.itm")}).isEmpty());

    // Forgets the first save's question, so the empty check below speaks for the second save
    // alone.
    prompt->asked.clear();
    const auto saved = saveNew(QStringLiteral("Exact"), QStringLiteral("File"), exact);
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(prompt->asked.isEmpty());
    EXPECT_EQ(saved->target, QStringLiteral("exact.bin"));
    EXPECT_EQ(QFileInfo(dataDir().filePath(QStringLiteral("exact.bin"))).size(), ZNewItemMainWindow::LargeTargetBytes);
    // The source file is sparse, but its copy may take up the full size on disk, so it is removed
    // as soon as it has been measured.
    QFile::remove(dataDir().filePath(QStringLiteral("exact.bin")));
}

// Four saves share one library, so each depends on what the earlier ones stored. The last check
// covers them all: picking a free name or reusing a copy happens without asking.
TEST_F(ItemEditorSave, TargetsAreStoredUnderAFreeNameAndIdenticalFilesAreReused)
{
    const QString folder = ZTest::scratchDir(QStringLiteral("targets"));
    ASSERT_TRUE(ZTest::writeAll(folder + QStringLiteral("/notes.txt"), "mine"));
    // Takes the name first with different bytes. The copy must then go to notes_2.txt, because
    // overwriting notes.txt would change the target of some other item.
    ASSERT_TRUE(ZTest::writeAll(dataDir().filePath(QStringLiteral("notes.txt")), "someone else's"));
    auto saved = saveNew(QStringLiteral("A"), QStringLiteral("File"), folder + QStringLiteral("/notes.txt"));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->target, QStringLiteral("notes_2.txt"));
    EXPECT_EQ(ZTest::readAll(dataDir().filePath(QStringLiteral("notes.txt"))), "someone else's");
    EXPECT_EQ(ZTest::readAll(dataDir().filePath(QStringLiteral("notes_2.txt"))), "mine");

    // The same bytes again: the stored copy is reused, no third file.
    saved = saveNew(QStringLiteral("B"), QStringLiteral("File"), folder + QStringLiteral("/notes.txt"));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->target, QStringLiteral("notes_2.txt"));
    EXPECT_FALSE(QFile::exists(dataDir().filePath(QStringLiteral("notes_3.txt"))));

    // An environment is stored with the environments; an empty target copies nothing.
    ASSERT_TRUE(ZTest::writeAll(folder + QStringLiteral("/board.env"), "env"));
    saved = saveNew(QStringLiteral("C"), QStringLiteral("File"), folder + QStringLiteral("/board.env"));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->target, QStringLiteral("board.env"));
    EXPECT_TRUE(QFile::exists(libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("board.env"))));
    saved = saveNew(QStringLiteral("D"), QStringLiteral("File"));
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(saved->target.isEmpty());
    EXPECT_TRUE(prompt->asked.isEmpty());
}

TEST_F(ItemEditorSave, AnUnreadableTargetStopsWithTheCopyError)
{
    EXPECT_EQ(saveNew(QStringLiteral("Gone"), QStringLiteral("File"), QStringLiteral("/nowhere/gone.txt")), nullptr);
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked.at(0).title, QStringLiteral("Copy Error!"));
    EXPECT_EQ(
        prompt->asked.at(0).text, QStringLiteral("/nowhere/gone.txt cannot be copied.\nCheck path or permissions"));
    EXPECT_TRUE(itemDir().entryList({QStringLiteral("*.itm")}).isEmpty());
}

TEST_F(ItemEditorSave, AFailedWriteLeavesTheFileTheItemAndTheWindowAsTheyWere)
{
    auto item = std::make_shared<ZItem>(labelledItem(QStringLiteral("Kept"), QStringLiteral("Old label")));
    // Saved while commits still work. The bytes read below are the reference for showing that the
    // failed save did not touch the file.
    ASSERT_TRUE(item->saveToDir(itemDir()));
    const QString file = itemDir().filePath(QStringLiteral("Kept.itm"));
    const QByteArray bytes = ZTest::readAll(file);
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    editor.show();
    ZTest::pump();
    // Selecting everything makes the typed text replace the old label. Key clicks go through the
    // line edit as real input and raise its textEdited signal, which setText does not.
    editor.settingsWidget->itemLabel_lineEdit->selectAll();
    QTest::keyClicks(editor.settingsWidget->itemLabel_lineEdit, QStringLiteral("New label"));
    ASSERT_TRUE(editor.isWindowModified());
    ZTestHooks::setAtomicCommitStep([](QSaveFile&) { return false; });
    // One answer is scripted but two prompts are expected: the question about saving, then the
    // notice that the write failed.
    prompt->answers = {ZPrompt::Yes};
    editor.okButton->click();
    ASSERT_EQ(prompt->asked.size(), 2);
    EXPECT_EQ(prompt->asked.at(0).title, QStringLiteral("Save Changes?"));
    EXPECT_EQ(prompt->asked.at(1).title, QStringLiteral("Unable to save file: Kept"));
    EXPECT_EQ(prompt->asked.at(1).text, QStringLiteral("The item file could not be written."));
    EXPECT_EQ(ZTest::readAll(file), bytes);
    EXPECT_TRUE(editor.isVisible());
    EXPECT_TRUE(editor.isWindowModified());
    // The item is shared with its other holders, so a label that reached it despite the failed
    // write would show a change the file does not have.
    EXPECT_EQ(item->label, QStringLiteral("Old label"));

    // The same save once the disk works.
    ZTestHooks::setAtomicCommitStep(nullptr);
    // The first Yes belonged to the failed attempt, so the retry needs an answer of its own.
    prompt->answers = {ZPrompt::Yes};
    editor.okButton->click();
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(item->label, QStringLiteral("New label"));
    ZItem::clearItemStore();
    EXPECT_EQ(ZItem::loadFromDir(itemDir(), QStringLiteral("Kept"))->label, QStringLiteral("New label"));
}

// The copy carries the same file name as its source. Marking the editor as holding a new item
// makes the save choose a free name, so the folder ends with two files instead of base being
// overwritten.
TEST_F(ItemEditorSave, ClosingWithYesAnEditorOnAnUnplacedCopySavesThatCopyOnce)
{
    auto source = std::make_shared<ZItem>(labelledItem(QStringLiteral("base"), QStringLiteral("Base")));
    ASSERT_TRUE(source->saveToDir(itemDir()));
    auto copy = std::make_shared<ZItem>(*source);
    auto* editor = new ZNewItemMainWindow(copy, nullptr, nullptr);
    // Makes the editor count as modified although nothing was typed. Without it, closing would
    // have no change to ask about.
    editor->setDirtyBaseline(true);
    editor->isNewItem = true;
    QSignalSpy added(editor, &ZNewItemMainWindow::addNewItem);
    prompt->answers = {ZPrompt::Yes};
    editor->close();
    ASSERT_EQ(added.size(), 1);
    // Compares pointers, not contents: the signal must hand over the very item the editor was
    // given, so that whoever made the copy can go on using it.
    EXPECT_EQ(added.at(0).at(0).value<std::shared_ptr<ZItem>>(), copy);
    EXPECT_EQ(itemDir().entryList({QStringLiteral("*.itm")}).size(), 2); // base and the one copy
    EXPECT_FALSE(editor->isWindowModified());
    delete editor;
}

// A new editor counts as modified before anything is typed, so closing it asks straight away.
// Cancel keeps the window and No closes it without writing an item.
TEST_F(ItemEditorSave, ClosingAModifiedEditorAsksAndCancelKeepsItOpen)
{
    ZNewItemMainWindow editor(nullptr);
    editor.show();
    ZTest::pump();
    prompt->answers = {ZPrompt::Cancel};
    editor.close();
    EXPECT_TRUE(editor.isVisible());
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked.at(0).text, QStringLiteral("Do You Want to Save Changes?"));
    prompt->answers = {ZPrompt::No};
    editor.close();
    EXPECT_FALSE(editor.isVisible());
    EXPECT_TRUE(itemDir().entryList({QStringLiteral("*.itm")}).isEmpty());
}

TEST_F(ItemEditorSave, PendingKeywordsGoOnTheirOwnLineOfTheKeywordFile)
{
    const QString kw = libraryFolder(QStringLiteral("dtg")).filePath(QStringLiteral("kw"));
    // The file deliberately has no newline at its end. Appending to it directly would give
    // "alphabeta", so the update has to end the old line first and then write "beta" with a
    // newline of its own.
    ASSERT_TRUE(ZTest::writeAll(kw, "alpha"));
    ZNewItemMainWindow editor(nullptr);
    editor.treeview->treeModel()->pendingKeywords = {QStringLiteral("beta")};
    editor.updateKeywords();
    EXPECT_EQ(ZTest::readAll(kw), "alpha\nbeta\n");
    // Keywords that stayed pending after a successful write would be added again by the next
    // update.
    EXPECT_TRUE(editor.treeview->treeModel()->pendingKeywords.isEmpty());

    // A failed write changes nothing and keeps the keywords for the next save.
    editor.treeview->treeModel()->pendingKeywords = {QStringLiteral("gamma")};
    ZTestHooks::setAtomicCommitStep([](QSaveFile&) { return false; });
    editor.updateKeywords();
    EXPECT_EQ(ZTest::readAll(kw), "alpha\nbeta\n");
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked.at(0).title, QStringLiteral("Keyword Update Error"));
    EXPECT_TRUE(editor.treeview->treeModel()->pendingKeywords.contains(QStringLiteral("gamma")));
}

} // namespace

namespace {

class ItemEditorCopy : public ItemEditorSave
{
};

// Save as Copy trims the answer and then cleans it: "  My copy (2)!  " becomes "My copy (2)!", and
// the two brackets and the exclamation mark each turn into an underscore, giving "My copy _2__".
// No type is added, unlike the name of a new item. The picture travels with the copy, while the
// edited item keeps its name and its bytes.
TEST_F(ItemEditorCopy, SaveAsWritesACleanedCopyAndLeavesTheEditedItemAlone)
{
    auto item = std::make_shared<ZItem>(labelledItem(QStringLiteral("Original"), QStringLiteral("Label")));
    item->image = solid(QSize(30, 20), Qt::magenta);
    item->hasImage = true;
    ASSERT_TRUE(item->saveToDir(itemDir()));
    const QByteArray bytes = ZTest::readAll(itemDir().filePath(QStringLiteral("Original.itm")));
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    prompt->textAnswers = {QStringLiteral("  My copy (2)!  ")};
    editor.saveAsButton->click();
    ASSERT_EQ(prompt->textRequests.size(), 1);
    EXPECT_EQ(prompt->textRequests.at(0).title, QStringLiteral("Save as Copy"));
    EXPECT_EQ(prompt->textRequests.at(0).label, QStringLiteral("Name for the copy:"));
    EXPECT_EQ(prompt->textRequests.at(0).defaultText, QStringLiteral("Original"));
    ZItem::clearItemStore();
    const auto copy = ZItem::loadFromDir(itemDir(), QStringLiteral("My copy _2__"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->label, QStringLiteral("Label"));
    EXPECT_EQ(copy->fullImage(itemDir()).size(), QSize(30, 20));
    EXPECT_EQ(item->filename, QStringLiteral("Original"));
    EXPECT_EQ(ZTest::readAll(itemDir().filePath(QStringLiteral("Original.itm"))), bytes);
    EXPECT_TRUE(prompt->asked.isEmpty());
}

// One answer to the copy name prompt that must not lead to a file. No value means the prompt was
// cancelled, which differs from a confirmed answer made of blanks, though both end silently.
struct CopyRefusal
{
    const char* name;
    std::optional<QString> answer;
    QString warning; // empty: nothing said
};

class ItemEditorCopyRefusals : public ItemEditorSave, public ::testing::WithParamInterface<CopyRefusal>
{
};

// Two items exist beforehand, so a count of two afterwards means that nothing was added. The names
// are not compared here, only the number of files and the warning.
TEST_P(ItemEditorCopyRefusals, WriteNothing)
{
    auto item = std::make_shared<ZItem>(labelledItem(QStringLiteral("Original"), QStringLiteral("Label")));
    ASSERT_TRUE(item->saveToDir(itemDir()));
    ASSERT_TRUE(
        std::make_shared<ZItem>(labelledItem(QStringLiteral("Taken"), QStringLiteral("t")))->saveToDir(itemDir()));
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    prompt->textAnswers = {GetParam().answer};
    editor.saveAsItemCopy();
    EXPECT_EQ(itemDir().entryList({QStringLiteral("*.itm")}).size(), 2);
    if (GetParam().warning.isEmpty()) {
        EXPECT_TRUE(prompt->asked.isEmpty());
    } else {
        ASSERT_EQ(prompt->asked.size(), 1);
        EXPECT_EQ(prompt->asked.at(0).title, QStringLiteral("Name Already Taken"));
        EXPECT_EQ(prompt->asked.at(0).text, GetParam().warning);
    }
}

// The SameName case matters because the prompt offers the item's own name as its default.
// Confirming it unchanged is refused like any other taken name, so a copy cannot replace the item
// being edited.
INSTANTIATE_TEST_SUITE_P(Refusals, ItemEditorCopyRefusals,
    ::testing::Values(CopyRefusal{"Cancelled", std::nullopt, QString()},
        CopyRefusal{"Blank", QStringLiteral("   "), QString()},
        CopyRefusal{"SameName", QStringLiteral("Original"),
            QStringLiteral("\"Original\" already exists. Please choose a different name.")},
        CopyRefusal{"Taken", QStringLiteral("Taken"),
            QStringLiteral("\"Taken\" already exists. Please choose a different name.")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ItemEditorCopy, AFailedCopyWriteLeavesNoFileBehind)
{
    auto item = std::make_shared<ZItem>(labelledItem(QStringLiteral("Original"), QStringLiteral("Label")));
    ASSERT_TRUE(item->saveToDir(itemDir()));
    ZNewItemMainWindow editor(item, nullptr, nullptr);
    // Set after the original has been saved, so the simulated failure hits the copy and not the
    // preparation.
    ZTestHooks::setAtomicCommitStep([](QSaveFile&) { return false; });
    prompt->textAnswers = {QStringLiteral("Copy")};
    editor.saveAsItemCopy();
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked.at(0).title, QStringLiteral("Save as Copy Failed"));
    EXPECT_FALSE(QFile::exists(itemDir().filePath(QStringLiteral("Copy.itm"))));
}

} // namespace

namespace {

class ItemEditorTemplate : public ItemEditorSave
{
};

// Saving a template with OK asks no question first, so the single recorded prompt is the failure
// notice. The parent reference has no edit in this test and must still be in the file after the
// save, not dropped when the form is written back.
TEST_F(ItemEditorTemplate, SaveWritesTheTemplateInPlaceAndAFailedWriteLeavesItByteIdentical)
{
    ZItem templ = labelledItem(QStringLiteral("Poster"), QStringLiteral("Old"));
    templ.templateRef = QStringLiteral("Parent");
    const QString path = writeTemplate(templ);
    const QByteArray bytes = ZTest::readAll(path);
    ZNewItemMainWindow editor(path, nullptr);
    editor.show();
    ZTest::pump();
    editor.settingsWidget->itemLabel_lineEdit->selectAll();
    QTest::keyClicks(editor.settingsWidget->itemLabel_lineEdit, QStringLiteral("New"));
    ASSERT_TRUE(editor.isWindowModified());

    ZTestHooks::setAtomicCommitStep([](QSaveFile&) { return false; });
    editor.okButton->click();
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked.at(0).title, QStringLiteral("Save Template Failed"));
    EXPECT_EQ(ZTest::readAll(path), bytes);
    EXPECT_TRUE(editor.isWindowModified());
    // Closing with Yes while the disk still fails keeps the window open.
    prompt->answers = {ZPrompt::Yes};
    editor.close();
    EXPECT_TRUE(editor.isVisible());

    // With commits working again the same window can save, which shows that the two failed
    // attempts left the typed label in the form.
    ZTestHooks::setAtomicCommitStep(nullptr);
    editor.okButton->click();
    EXPECT_FALSE(editor.isWindowModified());
    ZItem::clearTemplateStore();
    const auto reread = ZItem::getTemplateFromStore(QStringLiteral("Poster"));
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->label, QStringLiteral("New"));
    EXPECT_EQ(reread->templateRef, QStringLiteral("Parent"));
}

} // namespace

namespace {

// The copy handles events while it runs, so a second click or a close can arrive in the middle of
// a save. The type is left at the editor's default, and the name "Song_file" shows that this
// default is File.
TEST_F(ItemEditorSave, AClickWhileTheCopyProgressRunsEventsStartsNoSecondSave)
{
    const QString folder = ZTest::scratchDir(QStringLiteral("reentry"));
    ASSERT_TRUE(ZTest::writeAll(folder + QStringLiteral("/song.ogg"), "ogg"));
    ZNewItemMainWindow editor(nullptr);
    QSignalSpy added(&editor, &ZNewItemMainWindow::addNewItem);
    setValueOf(editor, QStringLiteral("Title"), QStringLiteral("Song"));
    editor.settingsWidget->itemTargetPath_lineEdit->setText(folder + QStringLiteral("/song.ogg"));
    // Runs inside the copy's progress dialog, which processes events.
    QTimer::singleShot(0, &editor, [&editor] {
        // Both calls run while the outer click's save is still on the stack. A second save started
        // here would show up below as another signal, another numbered item or another stored
        // target.
        editor.okButton->click();
        editor.close();
    });
    editor.okButton->click();
    EXPECT_EQ(added.size(), 1);
    EXPECT_EQ(itemDir().entryList({QStringLiteral("*.itm")}), QStringList{QStringLiteral("Song_file.itm")});
    EXPECT_EQ(dataDir().entryList(QDir::Files), QStringList{QStringLiteral("song.ogg")});
}

// A Markdown file copied into the library takes the local pictures it names
// along, at the same relative places, and nothing from outside its folder.
struct PictureCase
{
    const char* name;
    QByteArray markdown;
    // Files beside notes.md in the source folder ("../" reaches its parent).
    QList<QPair<QString, QByteArray>> sourceFiles;
    // Files in the library's data folder before the save.
    QList<QPair<QString, QByteArray>> storedFiles;
    // Every file of the data folder after the save but notes.md, with its bytes.
    QList<QPair<QString, QByteArray>> expectedFiles;
    // The copy's text; the source's text when null.
    QByteArray expectedCopy;
    // img/link.png in the source folder links to ../secret.png.
    bool outsideLink = false;
};

// GoogleTest finds this by argument lookup, so it must stay in the same namespace as PictureCase.
// It prints the case name in messages instead of dumping the file lists.
void PrintTo(const PictureCase& c, std::ostream* os)
{
    *os << c.name;
}

class ItemEditorMarkdownPictures : public ItemEditorSave, public ::testing::WithParamInterface<PictureCase>
{
protected:
    // Lists the data folder recursively as relative path and bytes. Hidden and system entries are
    // included so that a wrongly copied dot file or a broken link is seen too. The map sorts by
    // path, so comparing it does not depend on the order in which the disk lists files.
    static QMap<QString, QByteArray> dataFilesBut(const QString& skipped)
    {
        QMap<QString, QByteArray> files;
        QDirIterator it(dataDir().path(), QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = dataDir().relativeFilePath(path);
            if (relative != skipped)
                files.insert(relative, ZTest::readAll(path));
        }
        return files;
    }
};

TEST_P(ItemEditorMarkdownPictures, AreCopiedBesideTheCopy)
{
    const PictureCase& c = GetParam();
    // The Markdown file sits one level down, in book, so that "../" names in a case land in this
    // scratch folder and not in a place other tests share.
    const QString outer = ZTest::scratchDir(QString::fromLatin1(c.name));
    const QDir book(outer + QStringLiteral("/book"));
    ASSERT_TRUE(QDir().mkpath(book.path()));
    ASSERT_TRUE(ZTest::writeAll(book.filePath(QStringLiteral("notes.md")), c.markdown));
    for (const auto& [name, bytes] : c.sourceFiles) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(book.filePath(name)).absolutePath()));
        ASSERT_TRUE(ZTest::writeAll(book.filePath(name), bytes));
    }
    if (c.outsideLink) {
        ASSERT_TRUE(book.mkpath(QStringLiteral("img")));
        // The link's target comes first and its own path second. The target already exists,
        // because the loop above wrote "../secret.png" into the outer folder.
        ASSERT_TRUE(QFile::link(outer + QStringLiteral("/secret.png"), book.filePath(QStringLiteral("img/link.png"))));
    }
    for (const auto& [name, bytes] : c.storedFiles) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(dataDir().filePath(name)).absolutePath()));
        ASSERT_TRUE(ZTest::writeAll(dataDir().filePath(name), bytes));
    }

    const auto saved = saveNew(
        QStringLiteral("Notes"), QStringLiteral("Document/E-Book"), book.filePath(QStringLiteral("notes.md")));
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->target, QStringLiteral("notes.md"));
    EXPECT_TRUE(prompt->asked.isEmpty());
    EXPECT_EQ(ZTest::readAll(dataDir().filePath(QStringLiteral("notes.md"))),
        c.expectedCopy.isNull() ? c.markdown : c.expectedCopy);
    QMap<QString, QByteArray> expected;
    for (const auto& [name, bytes] : c.expectedFiles) {
        expected.insert(name, bytes);
    }
    // Compares the whole folder, so a missing picture, a wrong one and an extra one all fail,
    // including files the Markdown never names.
    EXPECT_EQ(dataFilesBut(QStringLiteral("notes.md")), expected);
    // Nothing lands beside the data folder or above it.
    EXPECT_FALSE(QFile::exists(dataDir().filePath(QStringLiteral("../out.png"))));
    EXPECT_FALSE(QFile::exists(dataDir().filePath(QStringLiteral("../../out.png"))));
}

// In NestedFolder, "p%201.png" is decoded to "p 1.png", the quoted title is not taken as part of
// the path, and the picture behind a reference definition is found as well. EscapeRefused has two
// spellings of one place, since "img/../../out.png" also comes out above the source folder. In
// NameClash, pic1.png is taken by other bytes, so the copy becomes pic1_2.png and both mentions in
// the text follow it, while img/same.png has equal bytes and keeps its link. LinkOutside also
// shows that a dot file is left behind.
INSTANTIATE_TEST_SUITE_P(Cases, ItemEditorMarkdownPictures,
    ::testing::Values(PictureCase{"Relative", "# Notes\n\n![one](pic1.png)\n\n<img src=\"pic2.png\" alt=\"two\">\n",
                          {{QStringLiteral("pic1.png"), "PNG1"}, {QStringLiteral("pic2.png"), "PNG2"},
                              {QStringLiteral("unused.png"), "never named"}},
                          {}, {{QStringLiteral("pic1.png"), "PNG1"}, {QStringLiteral("pic2.png"), "PNG2"}}, {}},
        PictureCase{"NestedFolder", "![deep](img/sub/p%201.png \"title\")\n![ref][r]\n\n[r]: ./img/r.png\n",
            {{QStringLiteral("img/sub/p 1.png"), "DEEP"}, {QStringLiteral("img/r.png"), "REF"}}, {},
            {{QStringLiteral("img/sub/p 1.png"), "DEEP"}, {QStringLiteral("img/r.png"), "REF"}}, {}},
        PictureCase{"EscapeRefused", "![up](../out.png)\n![up](img/../../out.png)\n",
            {{QStringLiteral("../out.png"), "OUTSIDE"}}, {}, {}, {}},
        PictureCase{"AbsolutePathLeft", "![abs](/etc/hostname)\n![drive](C:/pics/a.png)\n", {}, {}, {}, {}},
        PictureCase{"UrlLeft",
            "![web](https://example.com/a.png)\n![inline](data:image/png;base64,AAAA)\n![anchor](#top)\n", {}, {}, {},
            {}},
        PictureCase{"MissingPicture", "![gone](gone.png)\n![here](here.png)\n", {{QStringLiteral("here.png"), "HERE"}},
            {}, {{QStringLiteral("here.png"), "HERE"}}, {}},
        PictureCase{"LinkOutside", "![link](img/link.png)\n![dot](.hidden.png)\n",
            {{QStringLiteral("../secret.png"), "SECRET"}, {QStringLiteral(".hidden.png"), "HIDDEN"}}, {}, {}, {}, true},
        PictureCase{"NameClash", "![a](pic1.png) and ![b](img/same.png)\n\n![again](pic1.png)\n",
            {{QStringLiteral("pic1.png"), "MINE"}, {QStringLiteral("img/same.png"), "SAME"}},
            {{QStringLiteral("pic1.png"), "SOMEONE ELSE'S"}, {QStringLiteral("img/same.png"), "SAME"}},
            {{QStringLiteral("pic1.png"), "SOMEONE ELSE'S"}, {QStringLiteral("pic1_2.png"), "MINE"},
                {QStringLiteral("img/same.png"), "SAME"}},
            "![a](pic1_2.png) and ![b](img/same.png)\n\n![again](pic1_2.png)\n"}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

// A second item on the same Markdown file reuses the stored copy, which is
// never rewritten, and only fills in pictures that are missing.
TEST_F(ItemEditorSave, AReusedMarkdownCopyGetsMissingPicturesButIsNotRewritten)
{
    const QString book = ZTest::scratchDir(QStringLiteral("reused"));
    const QByteArray markdown = "![a](a.png)\n![b](b.png)\n";
    ASSERT_TRUE(ZTest::writeAll(book + QStringLiteral("/notes.md"), markdown));
    ASSERT_TRUE(ZTest::writeAll(book + QStringLiteral("/a.png"), "A"));
    ASSERT_TRUE(ZTest::writeAll(book + QStringLiteral("/b.png"), "B"));
    ASSERT_NE(saveNew(QStringLiteral("First"), QStringLiteral("Document/E-Book"), book + QStringLiteral("/notes.md")),
        nullptr);
    // Removing the picture succeeds only if the first save stored it, so this checks that save
    // too. Changing b.png afterwards gives the second save one missing picture and one that
    // differs from the source.
    ASSERT_TRUE(QFile::remove(dataDir().filePath(QStringLiteral("a.png"))));
    ASSERT_TRUE(ZTest::writeAll(dataDir().filePath(QStringLiteral("b.png")), "other"));

    const auto saved
        = saveNew(QStringLiteral("Second"), QStringLiteral("Document/E-Book"), book + QStringLiteral("/notes.md"));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->target, QStringLiteral("notes.md"));
    // This is where reuse differs from a first copy. There, a clash on b.png would store b_2.png
    // and change the link in the text. Here the stored text may belong to the first item as well,
    // so it stays as it is, a.png is filled in, and the existing b.png is kept with its other
    // bytes.
    EXPECT_EQ(ZTest::readAll(dataDir().filePath(QStringLiteral("notes.md"))), markdown);
    EXPECT_EQ(ZTest::readAll(dataDir().filePath(QStringLiteral("a.png"))), "A");
    EXPECT_EQ(ZTest::readAll(dataDir().filePath(QStringLiteral("b.png"))), "other");
    EXPECT_FALSE(QFile::exists(dataDir().filePath(QStringLiteral("b_2.png"))));
}

} // namespace
