// The main window's environment files and the window registry: opening
// through the dialog and from other windows, one window per file, saving,
// the "Save Changes?" question, changes made outside the undo stack, File ▸
// Exit, and the item store pruned to what open boards place.
#include "tst_window_fixtures.h"

#include "ZApplication.h"
#include "ZAtomicFile.h"
#include "ZGraphicsItem.h"
#include "ZMissingItemsDialog.h"
#include "ZTestHooks.h"
#include "ZWidgetPrompt.h"
#include "ZWindowLaunches.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QTest>
#include <QThread>

#include <atomic>
#include <csignal>

#include <sys/resource.h>

using namespace WindowFixture;

namespace {

// Returns the entry whose text matches exactly, or null. Title and texts are compared as stored,
// so a mnemonic "&" in them would make the lookup fail. Callers that trigger the result at once
// rely on the entry being there.
QAction* fileEntry(ZWindow* window, const QString& text)
{
    const QList<QAction*> menus = window->menuBar()->actions();
    for (QAction* menu : menus) {
        // An action in the menu bar need not carry a menu, so that is tested before the title is
        // read.
        if (!menu->menu() || menu->menu()->title() != QLatin1String("File"))
            continue;
        const QList<QAction*> actions = menu->menu()->actions();
        for (QAction* action : actions) {
            if (action->text() == text)
                return action;
        }
    }
    return nullptr;
}

// Gives the first message with this title, or null if none was asked. The pointer goes into the
// prompt's own list, so it must not be used after the list is cleared or has grown.
const ZPrompt::Message* findAsked(const ZScriptedPrompt* prompt, const QString& title)
{
    for (const ZPrompt::Message& message : prompt->asked) {
        if (message.title == title)
            return &message;
    }
    return nullptr;
}

// Types `name` into the next (widget) file dialog and presses Enter, as a
// user does.
void typeIntoNextFileDialog(const QString& name, bool* typed)
{
    // The handler runs later, inside the dialog's own event loop. The name is therefore copied,
    // and the flag behind the pointer must live until the dialog has closed.
    ZTest::onNextModal<QFileDialog>([name, typed](QFileDialog* dialog) {
        // This is the object name of the line edit in Qt's own file dialog. Without it the dialog
        // is rejected, so that the test fails on the flag, which stays false, instead of hanging
        // in a modal loop.
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) {
            dialog->reject();
            return;
        }
        // The dialog may open with a name filled in, and the keys would be added to it.
        edit->clear();
        QTest::keyClicks(edit, name);
        QTest::keyClick(edit, Qt::Key_Return);
        *typed = true;
    });
}

using WindowOpen = WindowTest;

TEST_F(WindowOpen, OpenDialogShowsTheBoardAndFinishesTheOpen)
{
    writeItem(QStringLiteral("kept"));
    writeItem(QStringLiteral("stray"));
    const QString path = writeEnv(envPath(QStringLiteral("garden.env")), {QStringLiteral("kept")});
    // Loading the item puts it in the store although no board places it. That makes it the one the
    // open has to prune.
    ASSERT_TRUE(ZItem::getItemFromStore(QStringLiteral("stray")));

    ZWindow* window = newWindow();
    // The mark makes the window modified, so the open has a change to ask about; No lets it go on
    // without saving.
    window->undoStack()->push(new MarkCommand);
    prompt->answers = {ZPrompt::No};
    prompt->fileAnswers = {{path}};
    UiLog log;
    fileEntry(window, QStringLiteral("Open..."))->trigger();

    ASSERT_EQ(prompt->fileRequests.size(), 1);
    const ZPrompt::FileRequest& request = prompt->fileRequests.first();
    EXPECT_EQ(request.mode, ZPrompt::FileRequest::Mode::Open);
    EXPECT_EQ(request.caption, QStringLiteral("Open File"));
    // Comparing QDir objects instead of strings keeps a trailing slash or another spelling of the
    // same folder from failing the test.
    EXPECT_EQ(QDir(request.directory), QDir(QDir(ZM::dataRoot()).filePath(QStringLiteral("env"))));
    EXPECT_EQ(request.filter, QStringLiteral("Environment Files (*.env)"));
    EXPECT_TRUE(log.contains(QStringLiteral("openEnvironment (dialog): selected file: \"%1\"").arg(path)));

    // The "[*]" is Qt's placeholder for the modified marker. windowTitle() returns it as it was
    // set, whether or not the window is modified.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("garden[*]"));
    EXPECT_EQ(window->environmentName(), QStringLiteral("garden"));
    EXPECT_FALSE(window->board()->isUntitled());
    EXPECT_FALSE(window->board()->editMode());
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_TRUE(window->undoStack()->isClean());
    // The board places "kept" and nothing else, so "stray" has no user left and must be gone from
    // the store.
    EXPECT_EQ(ZWindow::allItemFilenamesInUse(), QSet<QString>{QStringLiteral("kept")});
    EXPECT_TRUE(ZItem::isItemInStore(QStringLiteral("kept")));
    EXPECT_FALSE(ZItem::isItemInStore(QStringLiteral("stray")));
}

// Two ways to back out. First no file answer is queued, which counts as a cancelled dialog; then a
// file is chosen, but the question about the unsaved mark is answered with Cancel. Both must leave
// the untitled board in place, the second with its change.
TEST_F(WindowOpen, CancellingTheDialogOrTheQuestionOpensNothing)
{
    const QString path = writeEnv(envPath(QStringLiteral("never.env")));
    ZWindow* window = newWindow();
    fileEntry(window, QStringLiteral("Open..."))->trigger();
    EXPECT_TRUE(window->board()->isUntitled());

    window->undoStack()->push(new MarkCommand);
    prompt->fileAnswers = {{path}};
    prompt->answers = {ZPrompt::Cancel};
    fileEntry(window, QStringLiteral("Open..."))->trigger();
    EXPECT_TRUE(window->board()->isUntitled());
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Untitled[*]"));
}

TEST_F(WindowOpen, AFileShownElsewhereRaisesThatWindowAndAnUntouchedNewWindowCloses)
{
    const QString path = writeEnv(envPath(QStringLiteral("shared.env")));
    ZWindow* shower = windowFor(path);
    ZWindow* fresh = newWindow();
    // The guard turns null when the window is destroyed. Closing defers the deletion, so
    // flushDeletes() has to run before the guard is read.
    QPointer<ZWindow> freshGuard(fresh);
    prompt->fileAnswers = {{path}};
    fileEntry(fresh, QStringLiteral("Open..."))->trigger();
    flushDeletes();
    EXPECT_TRUE(freshGuard.isNull());
    EXPECT_EQ(ZWindow::windows(), QList<ZWindow*>{shower});

    // The same open from a window with a change: that window must stay, and since its board is not
    // replaced, there is nothing to ask.
    ZWindow* busy = newWindow();
    busy->undoStack()->push(new MarkCommand);
    UiLog log;
    busy->openEnvironment(path, false);
    flushDeletes();
    EXPECT_EQ(ZWindow::windows(), (QList<ZWindow*>{shower, busy}));
    EXPECT_TRUE(busy->board()->isUntitled());
    EXPECT_TRUE(prompt->asked.isEmpty());
    EXPECT_TRUE(
        log.contains(QStringLiteral("openEnvironment: already open, raising existing window: \"%1\"").arg(path)));
}

// The window already shows the chosen file, so raising it would do nothing. The file is read again
// instead, and the question comes first because the reload drops the mark; an undo count of 0
// shows that it did.
TEST_F(WindowOpen, ChoosingTheFileThisWindowShowsReloadsItAfterTheQuestion)
{
    writeItem(QStringLiteral("moon"));
    const QString path = writeEnv(envPath(QStringLiteral("again.env")), {QStringLiteral("moon")});
    ZWindow* window = windowFor(path);
    window->undoStack()->push(new MarkCommand);
    prompt->answers = {ZPrompt::No};
    prompt->fileAnswers = {{path}};
    fileEntry(window, QStringLiteral("Open..."))->trigger();
    ASSERT_NE(findAsked(prompt, QStringLiteral("Save Changes?")), nullptr);
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_EQ(window->undoStack()->count(), 0);
    EXPECT_EQ(ZWindow::windows(), QList<ZWindow*>{window});
}

TEST_F(WindowOpen, AFileTheBoardRefusesIsReportedAndTheWindowStaysAsItWas)
{
    const QString bad = envPath(QStringLiteral("broken.env"));
    // The name ends in .env but the content is no environment, so the refusal has to come from
    // reading the file.
    ASSERT_TRUE(ZTest::writeAll(bad, QByteArray("ZITM not an environment at all")));
    ZWindow* window = newWindow();
    window->openEnvironment(bad, false);
    const ZPrompt::Message* message = findAsked(prompt, QStringLiteral("Could Not Open Environment"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->kind, ZPrompt::Kind::Critical);
    EXPECT_EQ(message->text,
        QStringLiteral("Failed to open \"broken.env\".\n\nThe file %1 is not an environment file, or it is damaged or "
                       "from an incompatible version.")
            .arg(bad));
    // Exactly one message: the board's refusal must not be told a second time by the window.
    EXPECT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Untitled[*]"));
    EXPECT_TRUE(window->board()->isUntitled());
    EXPECT_TRUE(window->board()->editMode());
}

// The window is opened by a bare file name while the folder is current, and saved when it no
// longer is. If the path were kept as given, the save would look for it under the wrong folder.
TEST_F(WindowOpen, ARelativePathIsSavedBackToTheFileItNames)
{
    const QString folder = ZTest::scratchDir(QStringLiteral("relative"));
    const QString path = writeEnv(QDir(folder).filePath(QStringLiteral("here.env")));
    const QString previous = QDir::currentPath();
    // The current folder belongs to the whole process. It is put back right after the open and
    // before the next assertion that can end the test, so later tests are not affected.
    ASSERT_TRUE(QDir::setCurrent(folder));
    ZWindow* window = windowFor(QStringLiteral("here.env"));
    QDir::setCurrent(previous);
    ASSERT_FALSE(window->board()->isUntitled());
    EXPECT_EQ(ZWindow::findByFilename(path), window);

    window->undoStack()->push(new MarkCommand);
    // Emptying the file first makes its size a proof: it goes from 0 to more than 12 bytes only if
    // the save wrote to this path. The last check rules out a copy in the library's env folder.
    ZTest::writeAll(path, QByteArray());
    ASSERT_TRUE(window->saveEnvironment());
    EXPECT_GT(QFileInfo(path).size(), 12);
    EXPECT_FALSE(QFileInfo::exists(envPath(QStringLiteral("here.env"))));
}

// --- saving ------------------------------------------------------------------

using WindowSave = WindowTest;

// Yes in the close question leads to the save dialog, because an untitled board has no file. No
// file answer is queued, so that dialog counts as cancelled, and the cancel has to travel back
// through the save to close(), which returns false.
TEST_F(WindowSave, SaveChangesNamesUntitledAndACancelledSaveAsKeepsTheWindowOpen)
{
    ZWindow* window = newWindow();
    window->undoStack()->push(new MarkCommand);
    prompt->answers = {ZPrompt::Yes};
    UiLog log;
    EXPECT_FALSE(window->close());
    // Fatal, because first() on an empty list is undefined.
    ASSERT_GE(prompt->asked.size(), 1);
    const ZPrompt::Message& question = prompt->asked.first();
    EXPECT_EQ(question.kind, ZPrompt::Kind::Question);
    EXPECT_EQ(question.title, QStringLiteral("Save Changes?"));
    EXPECT_EQ(question.text, QStringLiteral("Do You Want to Save the Changes to 'Untitled' ?"));
    EXPECT_EQ(question.buttons, ZPrompt::Yes | ZPrompt::No | ZPrompt::Cancel);
    EXPECT_EQ(question.defaultButton, ZPrompt::Yes);
    ASSERT_EQ(prompt->fileRequests.size(), 1);
    EXPECT_EQ(prompt->fileRequests.first().mode, ZPrompt::FileRequest::Mode::Save);
    EXPECT_TRUE(log.contains(QStringLiteral("saveEnvironment (saveAs): cancelled or failed")));
    // Had the window closed after all, its deferred deletion would run here and the registry check
    // would see it.
    flushDeletes();
    EXPECT_EQ(ZWindow::windows(), QList<ZWindow*>{window});
    EXPECT_TRUE(window->isWindowModified());
}

// Three saves in a row: Save on an untitled board asks for a name, Save As moves the window to the
// copy, and a second Save As without a queued answer is cancelled and leaves the title as it was.
TEST_F(WindowSave, SavingANewEnvironmentNamesTheWindowAfterTheChosenFile)
{
    writeItem(QStringLiteral("cup"));
    ZWindow* window = newWindow();
    window->undoStack()->push(new MarkCommand);
    const QString path = envPath(QStringLiteral("kitchen.env"));
    prompt->fileAnswers = {{path}};
    UiLog log;
    fileEntry(window, QStringLiteral("Save"))->trigger();
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("kitchen[*]"));
    EXPECT_FALSE(window->board()->isUntitled());
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_TRUE(window->undoStack()->isClean());
    EXPECT_TRUE(log.contains(QStringLiteral("saveEnvironment (saveAs): saved new environment as: \"%1\"").arg(path)));
    // The registry must know the new name too, or opening this file elsewhere would give a second
    // window on it.
    EXPECT_EQ(ZWindow::findByFilename(path), window);

    const QString copy = envPath(QStringLiteral("kitchen copy.env"));
    prompt->fileAnswers = {{copy}};
    fileEntry(window, QStringLiteral("Save As..."))->trigger();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("kitchen copy[*]"));
    EXPECT_TRUE(log.contains(QStringLiteral("saveAsEnvironment: saved as: \"%1\"").arg(copy)));
    fileEntry(window, QStringLiteral("Save As..."))->trigger();
    EXPECT_TRUE(log.contains(QStringLiteral("saveAsEnvironment: cancelled or failed")));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("kitchen copy[*]"));
}

TEST_F(WindowSave, AFailedWriteIsReportedAndTheWindowStaysModified)
{
    const QString path = writeEnv(envPath(QStringLiteral("locked.env")));
    const QByteArray before = ZTest::readAll(path);
    ZWindow* window = windowFor(path);
    window->undoStack()->push(new MarkCommand);
    // An empty sleeper takes the time out of pauses made through this hook, so the failing save
    // ends quickly.
    ZTestHooks::setSleeper([](int) {});
    // Returning false fails the commit, the last step of the atomic write. The new content is then
    // dropped and the file keeps its old bytes, which the test compares below.
    ZTestHooks::setAtomicCommitStep([](QSaveFile&) { return false; });
    // The result is kept in a variable and the hooks are reset before anything is checked. A fatal
    // assertion returns at once and would otherwise leave the failing step in place for the tests
    // that follow.
    const bool saved = window->saveEnvironment();
    ZTestHooks::setAtomicCommitStep(nullptr);
    ZTestHooks::setSleeper(nullptr);

    EXPECT_FALSE(saved);
    // One message, saying what happened to which file and what to do.
    ASSERT_EQ(prompt->asked.size(), 1) << questionTitles().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(prompt->asked[0].title, QStringLiteral("Unable to save file: ") + path);
    EXPECT_TRUE(
        prompt->asked[0].text.startsWith(QStringLiteral("The environment could not be written to %1: ").arg(path)))
        << prompt->asked[0].text.toStdString();
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(ZTest::readAll(path), before);

    // Yes in the close question with a save that fails keeps the window open.
    prompt->answers = {ZPrompt::Yes};
    // The hooks were cleared above, so the second failure needs them again.
    ZTestHooks::setSleeper([](int) {});
    ZTestHooks::setAtomicCommitStep([](QSaveFile&) { return false; });
    EXPECT_FALSE(window->close());
    ZTestHooks::setAtomicCommitStep(nullptr);
    ZTestHooks::setSleeper(nullptr);
    flushDeletes();
    EXPECT_EQ(ZWindow::windows(), QList<ZWindow*>{window});
}

// Save from the menu: the window is clean at once and the write runs on the
// board's writer. A write that fails is told once and leaves the window
// modified, also when the undo stack is back where it was saved; closing
// waits for a write still going, so the file keeps it.
TEST_F(WindowSave, TheMenusSaveWritesInTheBackgroundAndAFailureLeavesTheWindowModified)
{
    writeItem(QStringLiteral("cup"));
    const QString path = writeEnv(envPath(QStringLiteral("background.env")), {QStringLiteral("cup")});
    const QByteArray before = ZTest::readAll(path);
    ZWindow* window = windowFor(path);
    window->undoStack()->push(new MarkCommand);
    // A position no other part of the test uses. Read back from the file at the end, it shows that
    // the second save carried the board as it was edited.
    window->board()->boardItems().first()->setPos(41, 42);
    ZTestHooks::setSleeper([](int) {});
    // Fails the commit for environment files and passes others to the default step.
    // QSaveFile::fileName() gives the final name and not the temporary one, so testing for ".env"
    // works while the file is still being written.
    ZTestHooks::setAtomicCommitStep([](QSaveFile& file) {
        return !file.fileName().endsWith(QLatin1String(".env")) && ZTestHooks::defaultAtomicCommitStep(file);
    });
    UiLog log;
    fileEntry(window, QStringLiteral("Save"))->trigger();
    // Checked straight after the trigger, before the event loop runs again, so the failure cannot
    // have been reported to the window yet.
    EXPECT_FALSE(window->isWindowModified()) << "clean while the write goes";
    EXPECT_TRUE(log.contains(QStringLiteral("saveEnvironmentInBackground: writing: \"%1\"").arg(path)));
    // The wait runs the event loop, which lets the writer's result reach the window. The hook may
    // be cleared only after this, as the write still depends on it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->board()->savesPending(); }, 10000));
    ZTestHooks::setAtomicCommitStep(nullptr);

    ASSERT_EQ(prompt->asked.size(), 1) << questionTitles().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(prompt->asked[0].title, QStringLiteral("Unable to save file: ") + path);
    EXPECT_EQ(ZTest::readAll(path), before);
    EXPECT_TRUE(window->isWindowModified());
    // Undo and redo bring the stack back to the index that was marked clean when the save began.
    // Going by the stack alone, the window would look saved, though the file still holds the old
    // bytes.
    window->undoStack()->undo();
    window->undoStack()->redo();
    EXPECT_TRUE(window->isWindowModified()) << "no state of the stack is in the file";

    // Saved again, then closed at once: the close waits for the write.
    std::atomic<int> commits = 0;
    // The counter is atomic because the step runs on the writer while the test reads it here. It
    // is a local captured by reference, so the hook has to be cleared before the test ends.
    ZTestHooks::setAtomicCommitStep([&commits](QSaveFile& file) {
        if (file.fileName().endsWith(QLatin1String(".env"))) {
            // The pause makes the write outlast the trigger, so that close() finds it still going.
            // A close that did not wait would return with the count at 0.
            QThread::msleep(300);
            ++commits;
        }
        return ZTestHooks::defaultAtomicCommitStep(file);
    });
    fileEntry(window, QStringLiteral("Save"))->trigger();
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_TRUE(window->close());
    EXPECT_EQ(commits.load(), 1) << "the close returned before the write ended";
    ZTestHooks::setAtomicCommitStep(nullptr);
    ZTestHooks::setSleeper(nullptr);
    // Read after the close, with the window gone, so the file itself must hold the moved item.
    const std::optional<ZEnvironmentFile> saved = ZEnvironmentFile::read(path);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->placements.first().pos, QPointF(41, 42));
    EXPECT_EQ(prompt->asked.size(), 1) << "no question: nothing was left unsaved";
    flushDeletes();
    EXPECT_TRUE(ZWindow::windows().isEmpty());
}

// --- a file that could not be read whole ------------------------------------

class WindowPartialRead : public WindowTest, public ::testing::WithParamInterface<int>
{
protected:
    // A board of ten items with a route, as our writer writes it; the items
    // in stacking order.
    QStringList writeBoard(const QString& path)
    {
        QStringList names;
        QList<ZItemPlacement> placements;
        for (int i = 0; i < 10; ++i) {
            const QString name = QStringLiteral("piece%1").arg(i);
            writeItem(name);
            names.append(name);
            // The pieces are 120 wide and 150 apart: piece0 starts at x = 100 and piece9 at 1450,
            // with a gap of 30 between neighbours.
            placements.append({name, 1.0, QSize(120, 80), QPointF(100 + 150 * i, 100)});
        }
        ZEnvironmentData header;
        ZWaypointStruct route;
        route.routeName = QStringLiteral("Tour");
        route.waypointOrder = {QStringLiteral("w1")};
        route.waypointNames = {{QStringLiteral("w1"), QStringLiteral("Start")}};
        route.waypointViews = {{QStringLiteral("w1"), {50.0, QPointF(100, 200)}}};
        header.routes.insert(QStringLiteral("r1"), route);
        // The board is written once without placements to measure what comes before the first
        // placement record. The second write, with the same header, replaces the file. The order
        // matters, as the caller reads the file after this returns.
        EXPECT_TRUE(ZEnvironmentFile::write(path, header, {}));
        headerBytes = ZTest::readAll(path).size();
        EXPECT_TRUE(ZEnvironmentFile::write(path, header, placements));
        return names;
    }

    // Offset of the first placement record in bytes. It is 0 until writeBoard() has run.
    qint64 headerBytes = 0;
};

TEST_P(WindowPartialRead, ShowsWhatCouldBeReadSaysHowMuchAndNeverSavesOverTheFile)
{
    const QString whole = envPath(QStringLiteral("whole.env"));
    const QStringList names = writeBoard(whole);
    const QByteArray bytes = ZTest::readAll(whole);
    // Multiplied before dividing, so the integer division does not round the percentage down to 0.
    const qint64 cut = bytes.size() * GetParam() / 100;
    const QString path = envPath(QStringLiteral("cut%1.env").arg(GetParam()));
    ASSERT_TRUE(ZTest::writeAll(path, bytes.left(cut)));
    // Kept to prove after each save that the damaged file was not touched.
    const QByteArray damaged = ZTest::readAll(path);

    // Where the cut falls, from the record layout: a name (length word and
    // UTF-16), the scale, the size and the position.
    qsizetype read = 0;
    qsizetype inFile = 0;
    qint64 start = headerBytes;
    // Works out the counts without the reader under test. "piece0" has 6 characters, so its name
    // takes 4 + 12 = 16 bytes and its record 48. A cut 10 bytes into the third record leaves 2
    // names whole and 3 records begun: "2 of 3". A cut 20 bytes into it leaves the third name
    // whole, so both counts are 3. A cut inside the header leaves both at 0.
    for (const QString& name : names) {
        const qint64 nameEnd = start + 4 + 2 * name.size();
        ASSERT_NE(start, cut) << "a cut on a record boundary leaves no trace";
        if (start < cut)
            ++inFile;
        // A placement counts as read once its name is whole, even if the cut took its scale, size
        // or position.
        if (nameEnd <= cut)
            ++read;
        // After the name come 8 bytes of scale, 8 of size and 16 of position, 32 in all. A change
        // to the record layout must be followed here.
        start = nameEnd + 8 + 8 + 16;
    }
    // A record begun but not read gives the "x of y" form. Otherwise the count stands alone, with
    // its own wording for 1 item; 0 takes the plural.
    const QString expected = inFile > read
        ? QStringLiteral("Only %1 of %2 items could be read from this file.").arg(read).arg(inFile)
        : read == 1 ? QStringLiteral("Only part of this file could be read (1 item).")
                    : QStringLiteral("Only part of this file could be read (%1 items).").arg(read);

    ZWindow* window = windowFor(path);
    pump();
    QStringList shown;
    for (const ZGraphicsItem* graphic : window->board()->boardItems())
        shown.append(graphic->item()->filename);
    // The board must show the first pieces in their stacking order, not just the right number of
    // them.
    EXPECT_EQ(shown, names.mid(0, read));
    ASSERT_EQ(prompt->asked.size(), 1) << questionTitles().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(prompt->asked.first().kind, ZPrompt::Kind::Warning);
    EXPECT_EQ(prompt->asked.first().title, QStringLiteral("Damaged Environment"));
    EXPECT_EQ(prompt->asked.first().text, expected);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("cut%1[*]").arg(GetParam()));

    // Save asks for a new name, and a cancelled question writes nothing.
    window->undoStack()->push(new MarkCommand);
    // The board has a file name, yet the save opens the dialog: writing in place would replace
    // what is left of the file with the part that could be read. No answer is queued, so the save
    // returns false.
    EXPECT_FALSE(window->saveEnvironment());
    ASSERT_EQ(prompt->fileRequests.size(), 1);
    EXPECT_EQ(prompt->fileRequests.first().mode, ZPrompt::FileRequest::Mode::Save);
    EXPECT_EQ(ZTest::readAll(path), damaged);
    EXPECT_TRUE(window->isWindowModified());

    // The new name gets the board as shown; the damaged file stays as it was.
    const QString copy = envPath(QStringLiteral("rescued%1.env").arg(GetParam()));
    prompt->fileAnswers = {{copy}};
    ASSERT_TRUE(window->saveEnvironment());
    EXPECT_EQ(ZTest::readAll(path), damaged);
    const std::optional<ZEnvironmentFile> rescued = ZEnvironmentFile::read(copy);
    ASSERT_TRUE(rescued.has_value());
    // The copy counts as whole although it holds fewer items than the original board; damage is a
    // matter of the file read, not of the board shown.
    EXPECT_FALSE(rescued->damaged);
    EXPECT_EQ(rescued->placements.size(), read);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("rescued%1[*]").arg(GetParam()));
    EXPECT_FALSE(window->isWindowModified());

    // That file was written whole, so the next Save goes to it without asking.
    window->undoStack()->push(new MarkCommand);
    EXPECT_TRUE(window->saveEnvironment());
    // Still two requests, the cancelled one and the one that gave the new name. A third would mean
    // that the board still took itself for damaged.
    EXPECT_EQ(prompt->fileRequests.size(), 2);
    EXPECT_EQ(ZTest::readAll(path), damaged);
}

// The cuts leave 5, 30 and 80 percent of the file. Test names may hold letters, digits and
// underscores but no percent sign, so the generator spells it out, as in "At30Percent".
INSTANTIATE_TEST_SUITE_P(Cuts, WindowPartialRead, ::testing::Values(5, 30, 80),
    [](const ::testing::TestParamInfo<int>& info) { return "At" + std::to_string(info.param) + "Percent"; });

// The counterpart to the cuts, a plain test on the same fixture: it uses writeBoard() but must not
// call GetParam(), as it has no parameter.
TEST_F(WindowPartialRead, AFileReadWholeOpensWithoutAMessageAndSavesInPlace)
{
    const QString path = envPath(QStringLiteral("intact.env"));
    writeBoard(path);
    ZWindow* window = windowFor(path);
    pump();
    EXPECT_EQ(window->board()->boardItems().size(), 10);
    EXPECT_TRUE(prompt->asked.isEmpty());
    window->undoStack()->push(new MarkCommand);
    EXPECT_TRUE(window->saveEnvironment());
    EXPECT_TRUE(prompt->fileRequests.isEmpty());
}

// --- changes the undo stack does not hold ---------------------------------------

using WindowOutsideChanges = WindowTest;

// A background too large to show (12000 x 12000, a header of a few bytes):
// choosing it says so and changes nothing; a board whose background it is
// opens with a message and keeps the name for its next save.
TEST_F(WindowOutsideChanges, ABackgroundTooLargeToShowIsReportedNotDropped)
{
    const QString picture = QDir(ZTest::scratchDir()).filePath(QStringLiteral("huge.png"));
    // The picture is made by a short Python script, so the test needs python3 on the path. The PNG
    // header claims 12000 x 12000 pixels while the data chunk holds a few compressed zeros, so the
    // file is tiny and the size has to be judged from the header.
    ASSERT_EQ(QProcess::execute(QStringLiteral("python3"),
                  {QStringLiteral("-c"), QStringLiteral(R"(import struct, sys, zlib
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
header = struct.pack('>IIBBBBB', 12000, 12000, 8, 2, 0, 0, 0)
open(sys.argv[1], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(b'\0' * 64))
    + chunk(b'IEND', b''))
)"),
                      picture}),
        0);
    // At four bytes a pixel, 12000 x 12000 comes to 576,000,000 bytes or 549.3 MiB, which the
    // message rounds up to 550.
    const QString reason = QStringLiteral("The picture needs 550 MiB once decoded, more than the 400 MiB allowed");
    const QString path = writeEnv(envPath(QStringLiteral("wall.env")));
    ZWindow* window = windowFor(path);
    pump();
    // Listed before the choice, so that a picture copied into the library and then refused would
    // show up as a new file.
    const QStringList before = libraryFolder(QStringLiteral("env")).entryList(QDir::Files);
    prompt->fileAnswers = {{picture}};
    fileEntry(window, QStringLiteral("Change Background..."))->trigger();
    const ZPrompt::Message* refused = findAsked(prompt, QStringLiteral("Background Not Changed"));
    ASSERT_NE(refused, nullptr) << questionTitles().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(refused->text,
        QStringLiteral("The picture %1 cannot be used as the background: %2.\n\nChoose a smaller picture, or scale "
                       "this one down and choose it again.")
            .arg(picture, reason));
    EXPECT_EQ(libraryFolder(QStringLiteral("env")).entryList(QDir::Files), before);
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_TRUE(window->board()->bgFilename().isEmpty());

    // The menu refuses this picture, so the test puts it beside the board by hand and names it in
    // the header. This is the state of a board that got such a background in another way.
    const QString stored = envPath(QStringLiteral("huge.png"));
    ASSERT_TRUE(QFile::copy(picture, stored));
    ZEnvironmentData header;
    header.bgFilename = QStringLiteral("huge.png");
    const QString board = envPath(QStringLiteral("mural.env"));
    ASSERT_TRUE(ZEnvironmentFile::write(board, header, {}));
    // Cleared so that the count below covers this open alone.
    prompt->asked.clear();
    window->openEnvironment(board, false);
    // The background is read on the pool; the board says why once it is read.
    ZTest::settleBackground(window->board());
    pump();
    ASSERT_EQ(prompt->asked.size(), 1) << questionTitles().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(prompt->asked[0].title, QStringLiteral("Background Not Shown"));
    EXPECT_EQ(prompt->asked[0].text,
        QStringLiteral("The background picture %1 of this environment could not be shown: %2.\n\nThe environment "
                       "keeps it. Replace the file with a smaller or undamaged copy, or choose another background.")
            .arg(stored, reason));
    // The mark gives the save something to write. The name has to come from what the board
    // remembers, as no picture was loaded.
    window->undoStack()->push(new MarkCommand);
    ASSERT_TRUE(window->saveEnvironment());
    const std::optional<ZEnvironmentFile> reread = ZEnvironmentFile::read(board);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->header.bgFilename, QStringLiteral("huge.png"));
}

// A new background is not an undo command, so the stack cannot tell that the board has changed.
// The window keeps a separate record of it, which this test follows from the change through undo
// and a cancelled close to the save that clears it.
TEST_F(WindowOutsideChanges, ANewBackgroundStaysUnsavedAfterUndoingEverythingElse)
{
    const QString path = writeEnv(envPath(QStringLiteral("wall.env")));
    const QString picture = QDir(ZTest::scratchDir()).filePath(QStringLiteral("sky.png"));
    QImage sky(QSize(400, 200), QImage::Format_RGB32);
    sky.fill(Qt::blue);
    ASSERT_TRUE(sky.save(picture));
    ZWindow* window = windowFor(path);

    prompt->fileAnswers = {{picture}};
    fileEntry(window, QStringLiteral("Change Background..."))->trigger();
    ASSERT_EQ(prompt->fileRequests.size(), 1);
    EXPECT_EQ(prompt->fileRequests.first().caption, QStringLiteral("Open Image"));
    EXPECT_EQ(prompt->fileRequests.first().filter,
        QStringLiteral("Image Files (*.png *.jpg *.jpeg *.gif *.bmp *.tif *.webp)"));
    EXPECT_TRUE(window->isWindowModified());

    // After push and undo the stack is back where it began. A window that followed the stack alone
    // would now drop its modified mark, and the background would be lost without a question.
    window->undoStack()->push(new MarkCommand);
    window->undoStack()->undo();
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_TRUE(window->hasChangesOutsideUndo());

    prompt->answers = {ZPrompt::Cancel};
    EXPECT_FALSE(window->close());
    EXPECT_NE(findAsked(prompt, QStringLiteral("Save Changes?")), nullptr);

    // The board has a file, so this save asks for no name. It settles both records, the modified
    // mark and the changes outside the stack.
    ASSERT_TRUE(window->saveEnvironment());
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_FALSE(window->hasChangesOutsideUndo());
}

TEST_F(WindowOutsideChanges, AFlagSetOnTheWindowDirectlyIsKeptUntilAnOpenClearsIt)
{
    const QString path = writeEnv(envPath(QStringLiteral("direct.env")));
    ZWindow* window = windowFor(path);
    window->undoStack()->push(new MarkCommand);
    // The push has already set the flag, so this call sets true over true. The window still has to
    // note it as a change of its own, or the undo that follows would clear the flag.
    window->setWindowModified(true); // as the board marks a change of its own
    window->undoStack()->undo();
    EXPECT_TRUE(window->isWindowModified());

    prompt->answers = {ZPrompt::No};
    // The window shows this very file. Answering No drops the change and reads the file again, and
    // the reload must clear the direct flag as well.
    window->openEnvironment(path, false);
    EXPECT_NE(findAsked(prompt, QStringLiteral("Save Changes?")), nullptr);
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_FALSE(window->hasChangesOutsideUndo());
}

// --- Exit --------------------------------------------------------------------

using WindowExit = WindowTest;

TEST_F(WindowExit, ExitClosesEveryWindowThroughItsQuestionAndStopsAtCancel)
{
    const QString path = writeEnv(envPath(QStringLiteral("exit.env")));
    // The unmodified window is opened first and so is closed before the one that asks. Cancel then
    // stops the rest: the first window is gone and the second stays.
    ZWindow* calm = newWindow();
    ZWindow* busy = windowFor(path);
    busy->undoStack()->push(new MarkCommand);
    QPointer<ZWindow> calmGuard(calm);

    prompt->answers = {ZPrompt::Cancel};
    QAction* exit = fileEntry(calm, QStringLiteral("Exit"));
    ASSERT_NE(exit, nullptr);
    // The action belongs to the window it closes. Deletion is deferred, so the trigger can return,
    // but the pointer must not be used after flushDeletes().
    exit->trigger();
    flushDeletes();
    EXPECT_TRUE(calmGuard.isNull());
    EXPECT_EQ(ZWindow::windows(), QList<ZWindow*>{busy});
    EXPECT_NE(findAsked(prompt, QStringLiteral("Save Changes?")), nullptr);

    // Yes writes to the board's own file, so no save dialog comes and the last window can close.
    prompt->answers = {ZPrompt::Yes};
    fileEntry(busy, QStringLiteral("Exit"))->trigger();
    flushDeletes();
    EXPECT_TRUE(ZWindow::windows().isEmpty());
}

// --- the registry --------------------------------------------------------------

using WindowRegistry = WindowTest;

// Paths are matched by the file they lead to, not by their text: "/./" and "/../env/" both come
// back to the same file. The second spelling relies on the library folder being called "env".
TEST_F(WindowRegistry, FindByFilenameMatchesEquivalentPathsOnly)
{
    const QString path = writeEnv(envPath(QStringLiteral("same.env")));
    ZWindow* window = windowFor(path);
    const QFileInfo info(path);
    EXPECT_EQ(ZWindow::findByFilename(info.absolutePath() + QStringLiteral("/./same.env")), window);
    EXPECT_EQ(ZWindow::findByFilename(info.absolutePath() + QStringLiteral("/../env/same.env")), window);
    EXPECT_EQ(ZWindow::findByFilename(envPath(QStringLiteral("other.env"))), nullptr);
    // An untitled board must not be found by whatever its fileName() gives, or two new windows
    // could be taken for one file.
    ZWindow* fresh = newWindow();
    EXPECT_EQ(ZWindow::findByFilename(fresh->board()->fileName()), nullptr);
}

// Cutting at the first dot would turn "a.b.env" into "a"; the name must be "a.b".
TEST_F(WindowRegistry, EnvironmentNameDropsOnlyTheLastExtension)
{
    const QString path = writeEnv(envPath(QStringLiteral("a.b.env")));
    ZWindow* window = windowFor(path);
    EXPECT_EQ(window->environmentName(), QStringLiteral("a.b"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("a.b[*]"));
}

TEST_F(WindowRegistry, TheStoreKeepsAnItemWhileAnyBoardPlacesIt)
{
    writeItem(QStringLiteral("shared"));
    writeItem(QStringLiteral("solo"));
    ZWindow* first = windowFor(writeEnv(envPath(QStringLiteral("one.env")), {"shared", "solo"}));
    ZWindow* second = windowFor(writeEnv(envPath(QStringLiteral("two.env")), {"shared"}));
    // Two boards place three items between them, but "shared" counts once in the set.
    EXPECT_EQ(ZWindow::allItemFilenamesInUse(), (QSet<QString>{"shared", "solo"}));

    // Closing the first window takes away the sole user of "solo", while "shared" is still placed
    // by the second. The deletes are flushed before the store is checked, so that the closed
    // window no longer counts.
    first->close();
    flushDeletes();
    EXPECT_TRUE(ZItem::isItemInStore(QStringLiteral("shared")));
    EXPECT_FALSE(ZItem::isItemInStore(QStringLiteral("solo")));
    second->close();
    flushDeletes();
    EXPECT_FALSE(ZItem::isItemInStore(QStringLiteral("shared")));
}

TEST_F(WindowRegistry, OpenInNewWindowCascadesOrRestoresTheWindowShowingTheFile)
{
    const QString path = writeEnv(envPath(QStringLiteral("cascade.env")));
    ZWindow* origin = newWindow();
    // A known position to measure from: the new window should open 40 to the right and 40 down, at
    // 120, 130. The test allows the two differences to add up to 4.
    origin->setGeometry(80, 90, 600, 450);
    pump();
    origin->openInNewWindow(path);
    ASSERT_EQ(ZWindow::windows().size(), 2);
    // The registry lists windows in the order they were opened, so the newest is last.
    ZWindow* opened = ZWindow::windows().last();
    EXPECT_EQ(opened->board()->fileName(), path);
    EXPECT_TRUE(opened->isVisible());
    // Once shown, the window frame of the platform may shift it by its border.
    const QPoint cascade = opened->geometry().topLeft() - origin->geometry().topLeft();
    EXPECT_LE((cascade - QPoint(40, 40)).manhattanLength(), 4);
    EXPECT_TRUE(origin->board()->isUntitled());

    opened->showMinimized();
    pump();
    ASSERT_TRUE(opened->isMinimized());
    // The same call on a file already shown opens nothing new and brings the minimised window
    // back, unlike a link, which leaves it minimised.
    origin->openInNewWindow(path);
    pump();
    EXPECT_EQ(ZWindow::windows().size(), 2);
    EXPECT_FALSE(opened->isMinimized());
}

TEST_F(WindowRegistry, ALinkedEnvironmentShownElsewhereIsRaisedButLeftMinimised)
{
    const QString path = writeEnv(envPath(QStringLiteral("linked.env")));
    ZWindow* origin = newWindow();
    ZWindow* shower = windowFor(path);
    shower->showMinimized();
    pump();
    // The options name a route, which this board does not have. The shown board must still be
    // found and no further window opened.
    origin->openLinkedEnvironment(path, {{QStringLiteral("route"), QStringLiteral("r")}});
    pump();
    EXPECT_EQ(ZWindow::windows().size(), 2);
    EXPECT_TRUE(shower->isMinimized());

    const QString other = writeEnv(envPath(QStringLiteral("linked other.env")));
    origin->openLinkedEnvironment(other, {});
    ASSERT_EQ(ZWindow::windows().size(), 3);
    ZWindow* opened = ZWindow::windows().last();
    // A window opened through a link is registered at once but shown from the event loop, so it is
    // in the list before it is visible. Code that follows a link must not count on seeing it right
    // away.
    EXPECT_FALSE(opened->isVisible());
    pump();
    EXPECT_TRUE(opened->isVisible());
    EXPECT_EQ(opened->board()->fileName(), other);
    EXPECT_FALSE(opened->isWindowModified());
}

TEST_F(WindowRegistry, LaterLaunchesOpenTheirFileOnceAndOtherwiseRaiseTheLastActiveWindow)
{
    ZApplication::setLaunchWindows(std::make_unique<ZWindowLaunches>());
    const QString path = writeEnv(envPath(QStringLiteral("launch.env")));
    // The first entry of the list is not taken as a file: further down, a launch with that entry
    // alone opens nothing.
    ZApplication::openLaunch({QString(), path});
    ASSERT_EQ(ZWindow::windows().size(), 1);
    ZWindow* window = ZWindow::windows().first();
    EXPECT_EQ(window->board()->fileName(), path);

    ZApplication::openLaunch({QString(), path});
    // Neither the known file nor the launch without a file may add a window; the list has to be
    // the same afterwards.
    ZApplication::openLaunch({QString()});
    EXPECT_EQ(ZWindow::windows(), QList<ZWindow*>{window});

    const QString other = writeEnv(envPath(QStringLiteral("launch two.env")));
    // The option must be passed over, not opened as a file, so exactly one window is added.
    ZApplication::openLaunch({QString(), QStringLiteral("--fullscreen"), other});
    ASSERT_EQ(ZWindow::windows().size(), 2);
    EXPECT_EQ(ZWindow::windows().last()->board()->fileName(), other);
    // The handler is shared by the whole program and is taken out again for the tests that follow.
    ZApplication::setLaunchWindows(nullptr);
}

// New starts with an untitled board in edit mode, in a window of its own; the window it was chosen
// from keeps its file.
TEST_F(WindowRegistry, NewOpensAnotherWindowAndLeavesThisOneAlone)
{
    const QString path = writeEnv(envPath(QStringLiteral("stay.env")));
    ZWindow* window = windowFor(path);
    fileEntry(window, QStringLiteral("New"))->trigger();
    ASSERT_EQ(ZWindow::windows().size(), 2);
    ZWindow* fresh = ZWindow::windows().last();
    EXPECT_TRUE(fresh->isVisible());
    EXPECT_TRUE(fresh->board()->isUntitled());
    EXPECT_TRUE(fresh->board()->editMode());
    EXPECT_EQ(window->board()->fileName(), path);
}

} // namespace

// --- the real file dialog ----------------------------------------------------

// Each save dialog's format, as the program names it, and the file a name
// typed without a suffix becomes; a name with a suffix stays as typed.
TEST_F(WindowSave, ANameTypedWithoutASuffixInTheRealDialogGetsTheFormatsSuffix)
{
    // Forces Qt's own dialog, the one with the line edit that typeIntoNextFileDialog() looks for.
    // The attribute holds for the whole application and is set back at the end.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    ZPrompt::setHandler(std::make_unique<ZWidgetPrompt>());
    // The fixture's scripted prompt has been replaced as the handler, so its pointer is cleared
    // instead of being left to point at it.
    prompt = nullptr;

    // New board, Save, type "mainboard", Enter: File > Open's filter finds it.
    ZWindow* window = newWindow();
    window->undoStack()->push(new MarkCommand);
    bool typed = false;
    typeIntoNextFileDialog(QStringLiteral("mainboard"), &typed);
    fileEntry(window, QStringLiteral("Save"))->trigger();
    // Shows that the dialog came and took the name. Without this check, a dialog that did not open
    // would look like a failed save.
    EXPECT_TRUE(typed);
    EXPECT_TRUE(QFileInfo(envPath(QStringLiteral("mainboard.env"))).isFile());
    EXPECT_FALSE(QFileInfo::exists(envPath(QStringLiteral("mainboard"))));
    EXPECT_TRUE(libraryFolder(QStringLiteral("env"))
                    .entryList({QStringLiteral("*.env")}, QDir::Files)
                    .contains(QStringLiteral("mainboard.env")));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("mainboard[*]"));

    struct Case
    {
        QString filter;
        QString typed;
        QString saved;
    };
    // A filter with several patterns gives its first one to a bare name: "cover" becomes
    // "cover.png", while "cover.jpg" already has a suffix from the list and stays.
    const QString pictures = QStringLiteral("Image Files (*.png *.jpg *.jpeg *.gif *.bmp *.tif *.tiff *.webp)");
    const QList<Case> cases = {
        {QStringLiteral("Environment Files (*.env)"), QStringLiteral("board"), QStringLiteral("board.env")},
        {QStringLiteral("Environment Archive (*.enz)"), QStringLiteral("shared"), QStringLiteral("shared.enz")},
        {QStringLiteral("JSON Canvas (*.canvas)"), QStringLiteral("notes"), QStringLiteral("notes.canvas")},
        {QStringLiteral("Data Tag Files (*.dtg)"), QStringLiteral("films"), QStringLiteral("films.dtg")},
        {QStringLiteral("Data Tag Hierarchy Files (*.dtgh)"), QStringLiteral("tree"), QStringLiteral("tree.dtgh")},
        {QStringLiteral("Data Tag Files (*.dtl)"), QStringLiteral("moods"), QStringLiteral("moods.dtl")},
        {QStringLiteral("Zelmor Item (*.itm)"), QStringLiteral("base"), QStringLiteral("base.itm")},
        {pictures, QStringLiteral("cover"), QStringLiteral("cover.png")},
        {pictures, QStringLiteral("cover.jpg"), QStringLiteral("cover.jpg")},
        {QStringLiteral("*.pdf"), QStringLiteral("print"), QStringLiteral("print.pdf")},
    };
    const QDir folder(ZTest::scratchDir(QStringLiteral("save-dialog")));
    ZWidgetPrompt dialogs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.toStdString() + " " + c.typed.toStdString());
        // Reset for each case, or the flag from the case before would hide a dialog that did not
        // open.
        typed = false;
        typeIntoNextFileDialog(c.typed, &typed);
        // files() just returns the chosen path and writes nothing, so the folder stays empty and
        // no question about replacing comes up.
        const QStringList chosen = dialogs.files(
            {ZPrompt::FileRequest::Mode::Save, nullptr, QStringLiteral("Save"), folder.path(), c.filter});
        EXPECT_TRUE(typed);
        EXPECT_EQ(chosen, QStringList{folder.filePath(c.saved)});
    }
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
}

// Names with a dot: the suffix goes on unless the name already ends with the
// format's (in any case), and the question before replacing a file is asked
// for the name that will be written, in the real dialog and in every save
// dialog's caller.
TEST_F(WindowSave, ANameWithADotGetsTheSuffixAndTheFinalNameIsAskedAbout)
{
    struct Case
    {
        QString typed;
        QString saved;
    };
    // What follows the last dot counts as the suffix only if it is the format's: "2" and "txt" are
    // not, so ".env" is added after them, while "ENV" and "Env" are and stay as typed. The folder
    // in the path need not exist.
    const QList<Case> cases = {{QStringLiteral("plan v1.2"), QStringLiteral("plan v1.2.env")},
        {QStringLiteral("notes.txt"), QStringLiteral("notes.txt.env")},
        {QStringLiteral("Upper.ENV"), QStringLiteral("Upper.ENV")},
        {QStringLiteral("/no/such/folder/Mixed v1.2.Env"), QStringLiteral("/no/such/folder/Mixed v1.2.Env")},
        {QStringLiteral("a b.env"), QStringLiteral("a b.env")}};
    for (const Case& c : cases)
        EXPECT_EQ(ZPrompt::saveName(c.typed, {QStringLiteral("env")}), c.saved) << c.typed.toStdString();
    // "*.htm *.html" gives two suffixes, in the order of the filter, and the catch-all "*" gives
    // none.
    EXPECT_EQ(ZPrompt::filterSuffixes(QStringLiteral("HTML-Files (*.htm *.html);;All Files (*)")),
        QStringList({QStringLiteral("htm"), QStringLiteral("html")}));

    // Through the prompt layer, as the board's Save As takes the answer.
    ZWindow* window = newWindow();
    window->undoStack()->push(new MarkCommand);
    // The scripted answer has no suffix and passes through no dialog, so the suffix must be added
    // on the way from the prompt to the save.
    prompt->fileAnswers = {{envPath(QStringLiteral("plan v1.2"))}};
    fileEntry(window, QStringLiteral("Save As..."))->trigger();
    EXPECT_TRUE(QFileInfo(envPath(QStringLiteral("plan v1.2.env"))).isFile());
    EXPECT_FALSE(QFileInfo::exists(envPath(QStringLiteral("plan v1.2"))));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("plan v1.2[*]"));

    // The real dialog: "plan v1.2" typed again names the file that exists
    // now, so the question comes; No goes back to the dialog, and the file
    // stays as it is.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    const QByteArray before = ZTest::readAll(envPath(QStringLiteral("plan v1.2.env")));
    ZWidgetPrompt dialogs;
    ZPrompt::setHandler(std::make_unique<ZWidgetPrompt>());
    prompt = nullptr;
    QString question;
    bool againShown = false;
    // The question comes from inside the file dialog, once the name is typed.
    bool typed = false;
    // Registered before files() is called, because that call blocks until the dialogs are done.
    // The box handler and the typing handler wait for different dialog types, so the order in
    // which the two are registered does not matter.
    ZTest::onNextModal<QMessageBox>([&](QMessageBox* box) {
        question = box->text();
        // Armed from inside the question, so that it meets the file dialog when it comes back and
        // not when it first opens. It has to be in place before No is clicked; otherwise the
        // dialog would wait there for a user.
        ZTest::onNextModal<QFileDialog>([&](QFileDialog* again) {
            againShown = true;
            again->reject();
        });
        box->button(QMessageBox::No)->click();
    });
    typeIntoNextFileDialog(QStringLiteral("plan v1.2"), &typed);
    const QStringList chosen = dialogs.files({ZPrompt::FileRequest::Mode::Save, nullptr, QStringLiteral("Save File"),
        libraryFolder(QStringLiteral("env")).path(), QStringLiteral("Environment Files (*.env)")});
    // Rejecting the dialog that came back ends the call without a choice.
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(question, QStringLiteral("plan v1.2.env already exists.\nDo you want to replace it?"));
    EXPECT_TRUE(againShown);
    EXPECT_EQ(ZTest::readAll(envPath(QStringLiteral("plan v1.2.env"))), before);

    // Yes takes the final name.
    ZTest::onNextModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
    typeIntoNextFileDialog(QStringLiteral("plan v1.2"), &typed);
    EXPECT_EQ(dialogs.files({ZPrompt::FileRequest::Mode::Save, nullptr, QStringLiteral("Save File"),
                  libraryFolder(QStringLiteral("env")).path(), QStringLiteral("Environment Files (*.env)")}),
        QStringList{envPath(QStringLiteral("plan v1.2.env"))});

    // The suffix typed in another case names that same board: the question
    // comes for it, and no second file of the same board name is written.
    question.clear();
    // The text is recorded again because the same question is expected, this time for a suffix
    // typed in capitals.
    ZTest::onNextModal<QMessageBox>([&](QMessageBox* box) {
        question = box->text();
        box->button(QMessageBox::Yes)->click();
    });
    typeIntoNextFileDialog(QStringLiteral("plan v1.2.ENV"), &typed);
    // The answer is the spelling on disk, "plan v1.2.env", and not the one typed. On a file system
    // that tells case apart, the typed one would be a second file.
    EXPECT_EQ(dialogs.files({ZPrompt::FileRequest::Mode::Save, nullptr, QStringLiteral("Save File"),
                  libraryFolder(QStringLiteral("env")).path(), QStringLiteral("Environment Files (*.env)")}),
        QStringList{envPath(QStringLiteral("plan v1.2.env"))});
    EXPECT_EQ(question, QStringLiteral("plan v1.2.env already exists.\nDo you want to replace it?"));
    EXPECT_FALSE(QFileInfo::exists(envPath(QStringLiteral("plan v1.2.ENV"))));

    // A file already there in another spelling of the suffix is the one
    // meant, with the suffix typed or added.
    ASSERT_TRUE(ZTest::writeAll(envPath(QStringLiteral("Older.ENV")), "old"));
    EXPECT_EQ(ZPrompt::saveName(envPath(QStringLiteral("Older.ENV")), {QStringLiteral("env")}),
        envPath(QStringLiteral("Older.ENV")));
    // The suffix to add would be ".env", but "Older.ENV" is there already, so its spelling wins.
    EXPECT_EQ(ZPrompt::saveName(envPath(QStringLiteral("Older")), {QStringLiteral("env")}),
        envPath(QStringLiteral("Older.ENV")));
    EXPECT_EQ(ZPrompt::saveName(envPath(QStringLiteral("Older.env")), {QStringLiteral("env")}),
        envPath(QStringLiteral("Older.ENV")));
    // "older" and "Older" differ in the name itself, so the file on disk is not the one meant and
    // the normal suffix is added.
    EXPECT_EQ(ZPrompt::saveName(envPath(QStringLiteral("older")), {QStringLiteral("env")}),
        envPath(QStringLiteral("older.env")))
        << "only the suffix's case is ignored";
    // Characters a name filter reads as wildcards are the name's own.
    ASSERT_TRUE(ZTest::writeAll(envPath(QStringLiteral("Draft [v2].ENV")), "old"));
    ASSERT_TRUE(ZTest::writeAll(envPath(QStringLiteral("a*b.ENV")), "old"));
    // Read as a pattern, "[v2]" would stand for one character, "v" or "2", and the file with real
    // brackets would not be found.
    EXPECT_EQ(ZPrompt::saveName(envPath(QStringLiteral("Draft [v2]")), {QStringLiteral("env")}),
        envPath(QStringLiteral("Draft [v2].ENV")));
    EXPECT_EQ(
        ZPrompt::saveName(envPath(QStringLiteral("a*b")), {QStringLiteral("env")}), envPath(QStringLiteral("a*b.ENV")));
    // Read as a pattern, "a?b" would match the "a*b.ENV" written above and return the wrong file.
    // No file has this name, so it gets the plain suffix.
    EXPECT_EQ(
        ZPrompt::saveName(envPath(QStringLiteral("a?b")), {QStringLiteral("env")}), envPath(QStringLiteral("a?b.env")));
    // Close to the bracketed name but with underscores in place of the brackets, so it must count
    // as a new file.
    EXPECT_EQ(ZPrompt::saveName(envPath(QStringLiteral("Draft _v2_")), {QStringLiteral("env")}),
        envPath(QStringLiteral("Draft _v2_.env")));
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
}

// --- files that cannot be opened ---------------------------------------------

// A linked board that is gone, a canvas that is no canvas and a file that is
// no board, from a board's link or handed to the running program: one
// message each, naming the file, and no empty window.
TEST_F(WindowOpen, AFileThatCannotOpenGivesOneMessageAndNoEmptyWindow)
{
    ZWindow* window = windowFor(writeEnv(envPath(QStringLiteral("home.env"))));
    pump();
    const QString gone = envPath(QStringLiteral("gone-board.env"));
    // Emitting the board's signal stands in for a click on a link and takes the window's own path
    // to the linked file. The file was not created.
    emit window->board()->linkedEnvironmentRequested(gone, {});
    pump();
    flushDeletes();
    ASSERT_EQ(prompt->asked.size(), 1) << questionTitles().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(prompt->asked[0].title, QStringLiteral("Could Not Open Environment"));
    EXPECT_EQ(prompt->asked[0].text,
        QStringLiteral("Failed to open \"gone-board.env\".\n\nThe file %1 does not exist. It may have been moved, "
                       "renamed or deleted, or its drive may not be connected.")
            .arg(gone));
    EXPECT_EQ(ZWindow::windows(), QList<ZWindow*>{window});

    const QString canvas
        = QDir(ZTest::scratchDir(QStringLiteral("unopenable"))).filePath(QStringLiteral("broken.canvas"));
    // This is valid JSON, but an array where a canvas is an object, so parsing succeeds and the
    // refusal has to come from the import.
    ASSERT_TRUE(ZTest::writeAll(canvas, "[]"));
    const QString notABoard = envPath(QStringLiteral("broken.env"));
    ASSERT_TRUE(ZTest::writeAll(notABoard, "ZITM not an environment at all"));
    struct Case
    {
        QString file;
        QString title;
    };
    const QList<Case> cases = {{gone, QStringLiteral("Could Not Open Environment")},
        {canvas, QStringLiteral("Import JSON Canvas")}, {notABoard, QStringLiteral("Could Not Open Environment")}};
    ZApplication::setLaunchWindows(std::make_unique<ZWindowLaunches>());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Cleared for each case so that the count of one holds for this launch alone. It also
        // leaves the last case's message in the list for the text check after the loop.
        prompt->asked.clear();
        ZApplication::openLaunch({QString(), c.file});
        pump();
        flushDeletes();
        ASSERT_EQ(prompt->asked.size(), 1) << questionTitles().join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(prompt->asked[0].title, c.title);
        // The window from the start must be the sole one left: a window made for the failed file
        // has to be gone once the deletes are flushed.
        EXPECT_EQ(ZWindow::windows(), QList<ZWindow*>{window});
    }
    ZApplication::setLaunchWindows(nullptr);
    EXPECT_EQ(prompt->asked[0].text,
        QStringLiteral("Failed to open \"broken.env\".\n\nThe file %1 is not an environment file, or it is damaged "
                       "or from an incompatible version.")
            .arg(notABoard));
}

// --- placements whose items could not be loaded ------------------------------

// A missing item file (a drive not connected today) and a damaged one keep
// their placements, as read, through Ignore All and later saves; only
// removing them in Missing Item Files takes them out.
TEST_F(WindowSave, PlacementsOfItemsThatCouldNotLoadAreKeptUntilTheUserRemovesThem)
{
    writeItem(QStringLiteral("shown"));
    writeItem(QStringLiteral("also"));
    ASSERT_TRUE(ZTest::writeAll(
        libraryFolder(QStringLiteral("itm")).filePath(QStringLiteral("damaged.itm")), "not an item file at all"));
    // Order matters here, as the file keeps placements in stacking order. Entries 0 and 3 have
    // items that load; 1 has no item file and 2 has one that cannot be read. The middle two get a
    // scale and size of their own, so a placement written back with default values would be
    // noticed.
    const QList<ZItemPlacement> placements = {
        {QStringLiteral("shown"), 1.0, QSize(-1, -1), QPointF(100, 100)},
        {QStringLiteral("away"), 0.5, QSize(300, 200), QPointF(400, 120)},
        {QStringLiteral("damaged"), 2.0, QSize(80, 60), QPointF(700, 300)},
        {QStringLiteral("also"), 1.0, QSize(-1, -1), QPointF(900, 100)},
    };
    const QString path = envPath(QStringLiteral("drive.env"));
    ASSERT_TRUE(ZEnvironmentFile::write(path, ZEnvironmentData(), placements));

    // Arms the dialog about items that could not be found and picks one of its two buttons. The
    // flag is set before the click, since the dialog comes some time after the open and the test
    // waits on the flag.
    const auto answerMissing = [](const char* button, bool* answered) {
        ZTest::onNextModal<ZMissingItemsDialog>([button, answered](ZMissingItemsDialog* dialog) {
            *answered = true;
            (QByteArray(button) == "ignore" ? dialog->ignoreAllButton() : dialog->removeCheckedButton())->click();
        });
    };
    bool answered = false;
    answerMissing("ignore", &answered);
    ZWindow* window = windowFor(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }));
    pump();
    // Two of the four placements reach the board.
    EXPECT_EQ(window->board()->boardItems().size(), 2);

    // An edit and a save: the two placements that never reached the board
    // are written back where they stood, as they were read.
    const QList<ZGraphicsItem*> shown = window->board()->boardItems();
    // Moving the first item tells its new placement from the one read, so the save must mix fresh
    // and kept placements.
    shown.constFirst()->setPos(150, 110);
    window->undoStack()->push(new MarkCommand);
    prompt->asked.clear();
    fileEntry(window, QStringLiteral("Save"))->trigger();
    EXPECT_FALSE(window->isWindowModified());
    // Save from the menu writes in the background, so the file may be read only after this wait.
    ASSERT_TRUE(window->board()->waitForSaves());
    // The expected list starts as the file was read, and the two shown items are replaced by what
    // the board now says of them. Entries 1 and 2 stay untouched, which checks both their values
    // and their places between the others.
    QList<ZItemPlacement> expected = placements;
    expected[0] = ZEnvironmentView::placementOf(shown.at(0));
    expected[3] = ZEnvironmentView::placementOf(shown.at(1));
    EXPECT_EQ(expected[0].pos, QPointF(150, 110));
    std::optional<ZEnvironmentFile> reread = ZEnvironmentFile::read(path);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->placements, expected);

    // Reopened, "Remove Checked from Environment" takes the missing one out;
    // the damaged one, not in that list, stays.
    window->finishEnvironmentOpen(path);
    answered = false;
    answerMissing("checked", &answered);
    // Opening the same file again brings the dialog back, because Ignore All left the placement in
    // the file.
    window->openEnvironment(path, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }));
    pump();
    // The test does not save after the removal, so the removal itself must have written the file.
    reread = ZEnvironmentFile::read(path);
    ASSERT_TRUE(reread);
    // Index 1 is "away", the item without a file. The damaged one moves up from index 2 to 1 and
    // must still be in the file.
    expected.removeAt(1);
    EXPECT_EQ(reread->placements, expected);
    // The library is shared with the tests that follow.
    QFile::remove(libraryFolder(QStringLiteral("itm")).filePath(QStringLiteral("damaged.itm")));
}

// A disk that takes no more bytes (here the file size limit, which fails the
// same writes a full disk does): the message says what happened to which
// file and what to do, never "Writing canceled by application".
TEST_F(WindowSave, ASaveTheDiskRefusesSaysWhyAndWhereAndKeepsTheOldFile)
{
    writeItem(QStringLiteral("cup"));
    const QString path = writeEnv(envPath(QStringLiteral("full.env")), {QStringLiteral("cup")});
    const QByteArray before = ZTest::readAll(path);
    ZWindow* window = windowFor(path);
    pump();
    window->undoStack()->push(new MarkCommand);

    ZTestHooks::setSleeper([](int) {});
    // Writing past the file size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored, the write fails with EFBIG instead, the "File too large" in the expected
    // message.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit none = previous;
    // The soft limit alone is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    // The limit holds for each file the process writes, a test log included. The save is therefore
    // the one step done under it, and its result is checked after the limit and the signal handler
    // are back.
    const bool saved = window->saveEnvironment();
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    ZTestHooks::setSleeper(nullptr);

    EXPECT_FALSE(saved);
    // The title carries the full path, so finding the message also checks that it names the right
    // file.
    const ZPrompt::Message* message = findAsked(prompt, QStringLiteral("Unable to save file: ") + path);
    ASSERT_NE(message, nullptr) << questionTitles().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(message->text,
        QStringLiteral("The environment could not be written to %1: File too large.\n\nThe file on disk is as it was. "
                       "Free some space on its disk or check that you may write to its folder, then save again, or "
                       "save it elsewhere with Save As.")
            .arg(path));
    EXPECT_EQ(ZTest::readAll(path), before);
    EXPECT_TRUE(window->isWindowModified());
    // QSaveFile writes to a temporary file named after the target with a further suffix. The
    // pattern "full.env.*" finds such a file but not the board itself, so an empty list means the
    // failed save cleaned up.
    const QStringList leftovers = libraryFolder(QStringLiteral("env")).entryList({QStringLiteral("full.env.*")});
    EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(QLatin1Char(',')).toStdString();
}
