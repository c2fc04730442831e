// The main window's environment files and the window registry: opening
// through the dialog and from other windows, one window per file, saving,
// the "Save Changes?" question, changes made outside the undo stack, File ▸
// Exit, and the item store pruned to what open boards place.
#include "tst_window_fixtures.h"

#include "ZApplication.h"
#include "ZAtomicFile.h"
#include "ZGraphicsItem.h"
#include "ZTestHooks.h"
#include "ZWindowLaunches.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

using namespace WindowFixture;

namespace {

QAction* fileEntry(ZWindow* window, const QString& text)
{
    const QList<QAction*> menus = window->menuBar()->actions();
    for (QAction* menu : menus) {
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

const ZPrompt::Message* findAsked(const ZScriptedPrompt* prompt, const QString& title)
{
    for (const ZPrompt::Message& message : prompt->asked) {
        if (message.title == title)
            return &message;
    }
    return nullptr;
}

using WindowOpen = WindowTest;

TEST_F(WindowOpen, OpenDialogShowsTheBoardAndFinishesTheOpen)
{
    writeItem(QStringLiteral("kept"));
    writeItem(QStringLiteral("stray"));
    const QString path = writeEnv(envPath(QStringLiteral("garden.env")), {QStringLiteral("kept")});
    ASSERT_TRUE(ZItem::getItemFromStore(QStringLiteral("stray")));

    ZWindow* window = newWindow();
    window->undoStack()->push(new MarkCommand);
    prompt->answers = {ZPrompt::No};
    prompt->fileAnswers = {{path}};
    UiLog log;
    fileEntry(window, QStringLiteral("Open..."))->trigger();

    ASSERT_EQ(prompt->fileRequests.size(), 1);
    const ZPrompt::FileRequest& request = prompt->fileRequests.first();
    EXPECT_EQ(request.mode, ZPrompt::FileRequest::Mode::Open);
    EXPECT_EQ(request.caption, QStringLiteral("Open File"));
    EXPECT_EQ(QDir(request.directory), QDir(QDir(ZM::dataRoot()).filePath(QStringLiteral("env"))));
    EXPECT_EQ(request.filter, QStringLiteral("Environment Files (*.env)"));
    EXPECT_TRUE(log.contains(QStringLiteral("openEnvironment (dialog): selected file: \"%1\"").arg(path)));

    EXPECT_EQ(window->windowTitle(), QStringLiteral("garden[*]"));
    EXPECT_EQ(window->environmentName(), QStringLiteral("garden"));
    EXPECT_FALSE(window->board()->untitled);
    EXPECT_FALSE(window->board()->editMode);
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_TRUE(window->undoStack()->isClean());
    EXPECT_EQ(ZWindow::allItemFilenamesInUse(), QSet<QString>{QStringLiteral("kept")});
    EXPECT_TRUE(ZItem::isItemInStore(QStringLiteral("kept")));
    EXPECT_FALSE(ZItem::isItemInStore(QStringLiteral("stray")));
}

TEST_F(WindowOpen, CancellingTheDialogOrTheQuestionOpensNothing)
{
    const QString path = writeEnv(envPath(QStringLiteral("never.env")));
    ZWindow* window = newWindow();
    fileEntry(window, QStringLiteral("Open..."))->trigger();
    EXPECT_TRUE(window->board()->untitled);

    window->undoStack()->push(new MarkCommand);
    prompt->fileAnswers = {{path}};
    prompt->answers = {ZPrompt::Cancel};
    fileEntry(window, QStringLiteral("Open..."))->trigger();
    EXPECT_TRUE(window->board()->untitled);
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Untitled[*]"));
}

TEST_F(WindowOpen, AFileShownElsewhereRaisesThatWindowAndAnUntouchedNewWindowCloses)
{
    const QString path = writeEnv(envPath(QStringLiteral("shared.env")));
    ZWindow* shower = windowFor(path);
    ZWindow* fresh = newWindow();
    QPointer<ZWindow> freshGuard(fresh);
    prompt->fileAnswers = {{path}};
    fileEntry(fresh, QStringLiteral("Open..."))->trigger();
    flushDeletes();
    EXPECT_TRUE(freshGuard.isNull());
    EXPECT_EQ(ZWindow::windows(), QList<ZWindow*>{shower});

    ZWindow* busy = newWindow();
    busy->undoStack()->push(new MarkCommand);
    UiLog log;
    busy->openEnvironment(path, false);
    flushDeletes();
    EXPECT_EQ(ZWindow::windows(), (QList<ZWindow*>{shower, busy}));
    EXPECT_TRUE(busy->board()->untitled);
    EXPECT_TRUE(prompt->asked.isEmpty());
    EXPECT_TRUE(
        log.contains(QStringLiteral("openEnvironment: already open, raising existing window: \"%1\"").arg(path)));
}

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
    ASSERT_TRUE(ZTest::writeAll(bad, QByteArray("ZITM not an environment at all")));
    ZWindow* window = newWindow();
    window->openEnvironment(bad, false);
    const ZPrompt::Message* message = findAsked(prompt, QStringLiteral("Could Not Open Environment"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->kind, ZPrompt::Kind::Critical);
    EXPECT_EQ(message->text,
        QStringLiteral("Failed to open \"broken.env\".\n\nThe file may be missing, corrupt, or from an incompatible "
                       "version."));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Untitled[*]"));
    EXPECT_TRUE(window->board()->untitled);
    EXPECT_TRUE(window->board()->editMode);
}

TEST_F(WindowOpen, ARelativePathIsSavedBackToTheFileItNames)
{
    const QString folder = ZTest::scratchDir(QStringLiteral("relative"));
    const QString path = writeEnv(QDir(folder).filePath(QStringLiteral("here.env")));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder));
    ZWindow* window = windowFor(QStringLiteral("here.env"));
    QDir::setCurrent(previous);
    ASSERT_FALSE(window->board()->untitled);
    EXPECT_EQ(ZWindow::findByFilename(path), window);

    window->undoStack()->push(new MarkCommand);
    ZTest::writeAll(path, QByteArray());
    ASSERT_TRUE(window->saveEnvironment());
    EXPECT_GT(QFileInfo(path).size(), 12);
    EXPECT_FALSE(QFileInfo::exists(envPath(QStringLiteral("here.env"))));
}

// --- saving ------------------------------------------------------------------

using WindowSave = WindowTest;

TEST_F(WindowSave, SaveChangesNamesUntitledAndACancelledSaveAsKeepsTheWindowOpen)
{
    ZWindow* window = newWindow();
    window->undoStack()->push(new MarkCommand);
    prompt->answers = {ZPrompt::Yes};
    UiLog log;
    EXPECT_FALSE(window->close());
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
    flushDeletes();
    EXPECT_EQ(ZWindow::windows(), QList<ZWindow*>{window});
    EXPECT_TRUE(window->isWindowModified());
}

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
    EXPECT_FALSE(window->board()->untitled);
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_TRUE(window->undoStack()->isClean());
    EXPECT_TRUE(log.contains(QStringLiteral("saveEnvironment (saveAs): saved new environment as: \"%1\"").arg(path)));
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
    ZTestHooks::setSleeper([](int) {});
    ZTestHooks::setAtomicCommitStep([](QSaveFile&) { return false; });
    const bool saved = window->saveEnvironment();
    ZTestHooks::setAtomicCommitStep(nullptr);
    ZTestHooks::setSleeper(nullptr);

    EXPECT_FALSE(saved);
    const ZPrompt::Message* message = findAsked(prompt, QStringLiteral("Could Not Save Environment"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->kind, ZPrompt::Kind::Critical);
    EXPECT_EQ(message->text,
        QStringLiteral("Failed to save \"locked.env\".\n\nCheck that the file is not read-only and that the disk has "
                       "space."));
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(ZTest::readAll(path), before);

    // Yes in the close question with a save that fails keeps the window open.
    prompt->answers = {ZPrompt::Yes};
    ZTestHooks::setSleeper([](int) {});
    ZTestHooks::setAtomicCommitStep([](QSaveFile&) { return false; });
    EXPECT_FALSE(window->close());
    ZTestHooks::setAtomicCommitStep(nullptr);
    ZTestHooks::setSleeper(nullptr);
    flushDeletes();
    EXPECT_EQ(ZWindow::windows(), QList<ZWindow*>{window});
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
            placements.append({name, 1.0, QSize(120, 80), QPointF(100 + 150 * i, 100)});
        }
        ZEnvironmentData header;
        ZWaypointStruct route;
        route.routeName = QStringLiteral("Tour");
        route.waypointOrder = {QStringLiteral("w1")};
        route.waypointNames = {{QStringLiteral("w1"), QStringLiteral("Start")}};
        route.waypointViews = {{QStringLiteral("w1"), {50.0, QPointF(100, 200)}}};
        header.routes.insert(QStringLiteral("r1"), route);
        EXPECT_TRUE(ZEnvironmentFile::write(path, header, {}));
        headerBytes = ZTest::readAll(path).size();
        EXPECT_TRUE(ZEnvironmentFile::write(path, header, placements));
        return names;
    }

    qint64 headerBytes = 0;
};

TEST_P(WindowPartialRead, ShowsWhatCouldBeReadSaysHowMuchAndNeverSavesOverTheFile)
{
    const QString whole = envPath(QStringLiteral("whole.env"));
    const QStringList names = writeBoard(whole);
    const QByteArray bytes = ZTest::readAll(whole);
    const qint64 cut = bytes.size() * GetParam() / 100;
    const QString path = envPath(QStringLiteral("cut%1.env").arg(GetParam()));
    ASSERT_TRUE(ZTest::writeAll(path, bytes.left(cut)));
    const QByteArray damaged = ZTest::readAll(path);

    // Where the cut falls, from the record layout: a name (length word and
    // UTF-16), the scale, the size and the position.
    qsizetype read = 0;
    qsizetype inFile = 0;
    qint64 start = headerBytes;
    for (const QString& name : names) {
        const qint64 nameEnd = start + 4 + 2 * name.size();
        ASSERT_NE(start, cut) << "a cut on a record boundary leaves no trace";
        if (start < cut)
            ++inFile;
        if (nameEnd <= cut)
            ++read;
        start = nameEnd + 8 + 8 + 16;
    }
    const QString expected = inFile > read
        ? QStringLiteral("Only %1 of %2 items could be read from this file.").arg(read).arg(inFile)
        : read == 1 ? QStringLiteral("Only part of this file could be read (1 item).")
                    : QStringLiteral("Only part of this file could be read (%1 items).").arg(read);

    ZWindow* window = windowFor(path);
    pump();
    QStringList shown;
    for (const ZGraphicsItem* graphic : window->board()->boardItems())
        shown.append(graphic->item->filename);
    EXPECT_EQ(shown, names.mid(0, read));
    ASSERT_EQ(prompt->asked.size(), 1) << questionTitles().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(prompt->asked.first().kind, ZPrompt::Kind::Warning);
    EXPECT_EQ(prompt->asked.first().title, QStringLiteral("Damaged Environment"));
    EXPECT_EQ(prompt->asked.first().text, expected);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("cut%1[*]").arg(GetParam()));

    // Save asks for a new name, and a cancelled question writes nothing.
    window->undoStack()->push(new MarkCommand);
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
    EXPECT_FALSE(rescued->damaged);
    EXPECT_EQ(rescued->placements.size(), read);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("rescued%1[*]").arg(GetParam()));
    EXPECT_FALSE(window->isWindowModified());

    // That file was written whole, so the next Save goes to it without asking.
    window->undoStack()->push(new MarkCommand);
    EXPECT_TRUE(window->saveEnvironment());
    EXPECT_EQ(prompt->fileRequests.size(), 2);
    EXPECT_EQ(ZTest::readAll(path), damaged);
}

INSTANTIATE_TEST_SUITE_P(Cuts, WindowPartialRead, ::testing::Values(5, 30, 80),
    [](const ::testing::TestParamInfo<int>& info) { return "At" + std::to_string(info.param) + "Percent"; });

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

    window->undoStack()->push(new MarkCommand);
    window->undoStack()->undo();
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_TRUE(window->hasChangesOutsideUndo());

    prompt->answers = {ZPrompt::Cancel};
    EXPECT_FALSE(window->close());
    EXPECT_NE(findAsked(prompt, QStringLiteral("Save Changes?")), nullptr);

    ASSERT_TRUE(window->saveEnvironment());
    EXPECT_FALSE(window->isWindowModified());
    EXPECT_FALSE(window->hasChangesOutsideUndo());
}

TEST_F(WindowOutsideChanges, AFlagSetOnTheWindowDirectlyIsKeptUntilAnOpenClearsIt)
{
    const QString path = writeEnv(envPath(QStringLiteral("direct.env")));
    ZWindow* window = windowFor(path);
    window->undoStack()->push(new MarkCommand);
    window->setWindowModified(true); // as the board marks a change of its own
    window->undoStack()->undo();
    EXPECT_TRUE(window->isWindowModified());

    prompt->answers = {ZPrompt::No};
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
    ZWindow* calm = newWindow();
    ZWindow* busy = windowFor(path);
    busy->undoStack()->push(new MarkCommand);
    QPointer<ZWindow> calmGuard(calm);

    prompt->answers = {ZPrompt::Cancel};
    QAction* exit = fileEntry(calm, QStringLiteral("Exit"));
    ASSERT_NE(exit, nullptr);
    exit->trigger();
    flushDeletes();
    EXPECT_TRUE(calmGuard.isNull());
    EXPECT_EQ(ZWindow::windows(), QList<ZWindow*>{busy});
    EXPECT_NE(findAsked(prompt, QStringLiteral("Save Changes?")), nullptr);

    prompt->answers = {ZPrompt::Yes};
    fileEntry(busy, QStringLiteral("Exit"))->trigger();
    flushDeletes();
    EXPECT_TRUE(ZWindow::windows().isEmpty());
}

// --- the registry --------------------------------------------------------------

using WindowRegistry = WindowTest;

TEST_F(WindowRegistry, FindByFilenameMatchesEquivalentPathsOnly)
{
    const QString path = writeEnv(envPath(QStringLiteral("same.env")));
    ZWindow* window = windowFor(path);
    const QFileInfo info(path);
    EXPECT_EQ(ZWindow::findByFilename(info.absolutePath() + QStringLiteral("/./same.env")), window);
    EXPECT_EQ(ZWindow::findByFilename(info.absolutePath() + QStringLiteral("/../env/same.env")), window);
    EXPECT_EQ(ZWindow::findByFilename(envPath(QStringLiteral("other.env"))), nullptr);
    ZWindow* fresh = newWindow();
    EXPECT_EQ(ZWindow::findByFilename(fresh->board()->fileName), nullptr);
}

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
    EXPECT_EQ(ZWindow::allItemFilenamesInUse(), (QSet<QString>{"shared", "solo"}));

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
    origin->setGeometry(80, 90, 600, 450);
    pump();
    origin->openInNewWindow(path);
    ASSERT_EQ(ZWindow::windows().size(), 2);
    ZWindow* opened = ZWindow::windows().last();
    EXPECT_EQ(opened->board()->fileName, path);
    EXPECT_TRUE(opened->isVisible());
    // Once shown, the window frame of the platform may shift it by its border.
    const QPoint cascade = opened->geometry().topLeft() - origin->geometry().topLeft();
    EXPECT_LE((cascade - QPoint(40, 40)).manhattanLength(), 4);
    EXPECT_TRUE(origin->board()->untitled);

    opened->showMinimized();
    pump();
    ASSERT_TRUE(opened->isMinimized());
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
    origin->openLinkedEnvironment(path, {{QStringLiteral("route"), QStringLiteral("r")}});
    pump();
    EXPECT_EQ(ZWindow::windows().size(), 2);
    EXPECT_TRUE(shower->isMinimized());

    const QString other = writeEnv(envPath(QStringLiteral("linked other.env")));
    origin->openLinkedEnvironment(other, {});
    ASSERT_EQ(ZWindow::windows().size(), 3);
    ZWindow* opened = ZWindow::windows().last();
    EXPECT_FALSE(opened->isVisible());
    pump();
    EXPECT_TRUE(opened->isVisible());
    EXPECT_EQ(opened->board()->fileName, other);
    EXPECT_FALSE(opened->isWindowModified());
}

TEST_F(WindowRegistry, LaterLaunchesOpenTheirFileOnceAndOtherwiseRaiseTheLastActiveWindow)
{
    ZApplication::setLaunchWindows(std::make_unique<ZWindowLaunches>());
    const QString path = writeEnv(envPath(QStringLiteral("launch.env")));
    ZApplication::openLaunch({QString(), path});
    ASSERT_EQ(ZWindow::windows().size(), 1);
    ZWindow* window = ZWindow::windows().first();
    EXPECT_EQ(window->board()->fileName, path);

    ZApplication::openLaunch({QString(), path});
    ZApplication::openLaunch({QString()});
    EXPECT_EQ(ZWindow::windows(), QList<ZWindow*>{window});

    const QString other = writeEnv(envPath(QStringLiteral("launch two.env")));
    ZApplication::openLaunch({QString(), QStringLiteral("--fullscreen"), other});
    ASSERT_EQ(ZWindow::windows().size(), 2);
    EXPECT_EQ(ZWindow::windows().last()->board()->fileName, other);
    ZApplication::setLaunchWindows(nullptr);
}

TEST_F(WindowRegistry, NewOpensAnotherWindowAndLeavesThisOneAlone)
{
    const QString path = writeEnv(envPath(QStringLiteral("stay.env")));
    ZWindow* window = windowFor(path);
    fileEntry(window, QStringLiteral("New"))->trigger();
    ASSERT_EQ(ZWindow::windows().size(), 2);
    ZWindow* fresh = ZWindow::windows().last();
    EXPECT_TRUE(fresh->isVisible());
    EXPECT_TRUE(fresh->board()->untitled);
    EXPECT_TRUE(fresh->board()->editMode);
    EXPECT_EQ(window->board()->fileName, path);
}

} // namespace
