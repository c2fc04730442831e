/*
 * Exercises program start from the first environment changes to the last-resort crash report, on
 * two levels. The in-process tests call the startup functions directly, with recording objects put
 * in place of the launch windows and the prompt, then compare what was recorded. The
 * StartupProcess tests drive a child through ZTest::Probe: variables are set first, then the child
 * is started, then its reported events, its exit status and the files it wrote are checked. The
 * closing tests use the window and message box classes themselves. Working folder, environment,
 * launch windows, prompt handler and logger are shared by the whole process, so the fixtures take
 * out what they install.
 */
#include "ZApplication.h"
#include "ZEnvironmentFile.h"
#include "ZLaunchWindows.h"
#include "ZLogging.h"
#include "ZProbe.h"
#include "ZPrompt.h"
#include "ZStartup.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"
#include "ZWidgetPrompt.h"
#include "ZWindow.h"
#include "ZWindowLaunches.h"

#include <gtest/gtest.h>

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <stdexcept>
#include <unistd.h>

namespace {

// --- the Chromium flags --------------------------------------------------

TEST(StartupChromiumFlags, AddsThePointerSettingsInTheFourWays)
{
    // Each pair is the variable's value and the value wanted back. An existing --blink-settings
    // switch gets the pointer settings in front of its own, so "darkMode=1" ends up behind a
    // comma. A value that already names either pointer setting comes back unchanged, outer spaces
    // included. Otherwise a new switch is appended: " --disable-gpu  " loses its leading space,
    // keeps its two trailing ones and gains one as separator, which gives the three spaces
    // expected.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"", "--blink-settings=primaryPointerType=4,availablePointerTypes=4"},
        {"   ", "--blink-settings=primaryPointerType=4,availablePointerTypes=4"},
        {"--disable-gpu", "--disable-gpu --blink-settings=primaryPointerType=4,availablePointerTypes=4"},
        {" --disable-gpu  ", "--disable-gpu   --blink-settings=primaryPointerType=4,availablePointerTypes=4"},
        {"--blink-settings=darkMode=1 --x",
            "--blink-settings=primaryPointerType=4,availablePointerTypes=4,darkMode=1 --x"},
        {"--a --blink-settings=b=1", "--a --blink-settings=primaryPointerType=4,availablePointerTypes=4,b=1"},
        {"--blink-settings=primaryPointerType=2", "--blink-settings=primaryPointerType=2"},
        {"  --x --blink-settings=availablePointerTypes=1  ", "  --x --blink-settings=availablePointerTypes=1  "},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(ZStartup::chromiumFlags(value, false), expected) << value.constData();
}

TEST(StartupChromiumFlags, RootAlsoSwitchesTheSandboxOffOnce)
{
    // The second argument says whether the process runs as root. The sandbox switch goes behind
    // the pointer settings, so the order in the expected text matters.
    EXPECT_EQ(ZStartup::chromiumFlags("", true),
        QByteArray("--blink-settings=primaryPointerType=4,availablePointerTypes=4 --no-sandbox"));
    // A switch that is already there stays where it was and is not added a second time.
    EXPECT_EQ(ZStartup::chromiumFlags("--no-sandbox", true),
        QByteArray("--no-sandbox --blink-settings=primaryPointerType=4,availablePointerTypes=4"));
    // The two additions are decided separately: the user's own pointer setting holds back the
    // first, but not the sandbox switch.
    EXPECT_EQ(ZStartup::chromiumFlags("--blink-settings=primaryPointerType=2", true),
        QByteArray("--blink-settings=primaryPointerType=2 --no-sandbox"));
    // "--no-sandboxed" is another switch.
    EXPECT_TRUE(ZStartup::chromiumFlags("--no-sandboxed", true).endsWith(" --no-sandbox"));
}

// --- the working folder --------------------------------------------------

TEST(StartupWorkingDirectory, MovesOnlyOutOfTheSystemFolder)
{
    const QString app = QStringLiteral("/opt/zelmor");
    struct Case
    {
        // An empty expected path means "stay where you are"; otherwise it is the program folder.
        QString systemRoot, current, expected;
    };
    // The comparison has to ignore letter case, the kind of slash, a trailing slash and "." parts,
    // so "C:\Windows\" covers "C:/Windows/system32/./". It must also stop at a folder boundary:
    // "C:/WindowsApps" begins with the same letters as "C:/Windows" but lies outside it. With
    // either path empty there is nothing to compare, and the answer is to stay.
    const Case cases[] = {
        {QStringLiteral("C:\\Windows"), QStringLiteral("C:/Windows"), app},
        {QStringLiteral("C:\\Windows"), QStringLiteral("c:\\windows\\System32"), app},
        {QStringLiteral("C:\\Windows\\"), QStringLiteral("C:/Windows/system32/./"), app},
        {QStringLiteral("C:\\Windows"), QStringLiteral("C:/WindowsApps"), QString()},
        {QStringLiteral("C:\\Windows"), QStringLiteral("D:/work"), QString()},
        {QString(), QStringLiteral("C:/Windows"), QString()},
        {QStringLiteral("C:\\Windows"), QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZStartup::workingDirectoryFor(c.systemRoot, c.current, app), c.expected)
            << c.systemRoot.toStdString() << " " << c.current.toStdString();
}

TEST(StartupWorkingDirectory, LeavesTheSystemFolderForTheProgramFolder)
{
    // The current folder belongs to the whole process, so it is remembered here and put back at
    // the end for the tests that follow.
    const QString before = QDir::currentPath();
    const QString system = ZTest::scratchDir(QStringLiteral("SystemRoot"));
    QDir().mkpath(system + QStringLiteral("/System32"));
    QDir::setCurrent(system + QStringLiteral("/System32"));
    // The upper-case spelling differs from the real folder name, so the move below happens only if
    // letter case is ignored.
    qputenv("SystemRoot", system.toUpper().toUtf8());
    ZStartup::leaveSystemFolder();
    EXPECT_EQ(QDir::currentPath(), QCoreApplication::applicationDirPath());

    // Without the variable nothing moves.
    qunsetenv("SystemRoot");
    // This is the system folder itself, which would count as inside if the variable were still
    // set.
    QDir::setCurrent(system);
    ZStartup::leaveSystemFolder();
    EXPECT_EQ(QDir::currentPath(), system);
    QDir::setCurrent(before);
}

// --- launches ------------------------------------------------------------

class RecordingWindows : public ZLaunchWindows
{
public:
    // The launch code parses with the options registered here. "fullscreen" has to be among them
    // so that a launch can carry a known option as well as an unknown one.
    void addLaunchOptions(QCommandLineParser& parser) override
    {
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOption(QCommandLineOption({QStringLiteral("f"), QStringLiteral("fullscreen")}, QStringLiteral("x")));
    }
    bool hasActiveWindow() override { return open; }
    void openInNewWindow(const QString& path) override { calls.append(QStringLiteral("open ") + path); }
    void bringToFront() override { calls.append(QStringLiteral("raise")); }
    // The arguments are joined with "|", which makes an empty first argument visible: an empty
    // string and "/a.env" give "new |/a.env", while a lone empty string gives just "new ".
    void createWindow(const QStringList& args) override { calls.append(QStringLiteral("new ") + args.join('|')); }

    // Set by a test to choose between the two paths of a launch: false leads to createWindow, true
    // to openInNewWindow or bringToFront.
    bool open = false;
    QStringList calls;
};

class StartupLaunches : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<RecordingWindows>();
        // The plain pointer has to be taken before the move, because owned is null afterwards.
        // ZApplication holds the object from then on; the fixture only looks at it.
        windows = owned.get();
        ZApplication::setLaunchWindows(std::move(owned));
    }
    // Takes the recorder out again, so no later test meets it. The windows pointer must not be
    // used after this.
    void TearDown() override { ZApplication::setLaunchWindows(nullptr); }

    RecordingWindows* windows = nullptr;
};

TEST_F(StartupLaunches, WithoutAWindowALaunchMakesOneThatReadsItsArguments)
{
    // The first entry of a launch is the place of the program name, as in a normal argument list,
    // and is empty here. With no active window the list is passed on whole, that entry included.
    ZApplication::openLaunch({QString(), QStringLiteral("/a.env")});
    ZApplication::openLaunch({QString()});
    EXPECT_EQ(windows->calls, (QStringList{QStringLiteral("new |/a.env"), QStringLiteral("new ")}));
}

TEST_F(StartupLaunches, TheLastActiveWindowOpensTheFileOrComesToTheFront)
{
    windows->open = true;
    ZApplication::openLaunch({QString(), QStringLiteral("/a.env")});
    ZApplication::openLaunch({QString()});
    // Only the first file of a launch is opened: "/b.env" shows up in the calls below and "/c.env"
    // does not.
    ZApplication::openLaunch(
        {QString(), QStringLiteral("--fullscreen"), QStringLiteral("/b.env"), QStringLiteral("/c.env")});
    // Options that do not parse are passed over; the file still opens.
    ZApplication::openLaunch({QString(), QStringLiteral("--bogus"), QStringLiteral("/d.env")});
    // An option without a file leaves nothing to open, so it counts as a plain launch and raises
    // the window.
    ZApplication::openLaunch({QString(), QStringLiteral("--fullscreen")});
    // Five launches leave five entries, in the order they were made. No "new" is among them, since
    // an active window takes over each launch.
    EXPECT_EQ(windows->calls,
        (QStringList{QStringLiteral("open /a.env"), QStringLiteral("raise"), QStringLiteral("open /b.env"),
            QStringLiteral("open /d.env"), QStringLiteral("raise")}));
}

TEST(StartupLaunchesWithoutWindows, ALaunchWithNowhereToGoIsDropped)
{
    // Set explicitly, so that the result does not depend on which tests ran before.
    ZApplication::setLaunchWindows(nullptr);
    ZApplication::openLaunch({QString(), QStringLiteral("/a.env")}); // no crash, nothing to do
    SUCCEED();
}

// --- pre-warm ------------------------------------------------------------

TEST(StartupPrewarm, ShowsTheViewerOffScreenThenHidesItBackInPlace)
{
    // The scale is shared by the whole process, so it goes back to 1.0 at the end of the test.
    ZTestHooks::setTimeScale(0.01);
    QWidget viewer;
    // The position has to be set before the pre-warm, as it is the one the viewer must return to.
    viewer.move(120, 80);
    ZStartup::prewarmOffScreen(&viewer);
    // The call returns while the viewer is still showing; hiding it is left to the event loop,
    // which runs in the wait below.
    EXPECT_TRUE(viewer.isVisible());
    EXPECT_EQ(viewer.pos(), QPoint(-30000, -30000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !viewer.isVisible(); }, 60000));
    // Read as soon as the viewer is seen hidden, so hiding and moving back have to be complete by
    // the same moment. Otherwise a user opening the viewer could find it at the far-off position.
    EXPECT_EQ(viewer.pos(), QPoint(120, 80));
    ZTestHooks::setTimeScale(1.0);
}

// --- the last-resort handler, in this process ----------------------------

class StartupCrash : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = ZTest::scratchDir(QStringLiteral("logs"));
        // The log folder also decides where the crash note goes: the tests look for
        // zelmor_crash.log inside it. The logger must therefore be installed before anything is
        // reported.
        ZLogger::installIn(folder);
        auto owned = std::make_unique<ZScriptedPrompt>();
        prompt = owned.get();
        // With this handler a message ends up in prompt->asked instead of waiting for someone to
        // click. The handler is owned by ZPrompt, and prompt is valid only until TearDown replaces
        // it.
        ZPrompt::setHandler(std::move(owned));
    }
    void TearDown() override
    {
        ZPrompt::setHandler(nullptr);
        ZLogger::uninstall();
    }

    QString folder;
    ZScriptedPrompt* prompt = nullptr;
};

TEST_F(StartupCrash, ReportsAnExceptionInTheLogTheNoteAndAMessage)
{
    const QString notePath = folder + QStringLiteral("/zelmor_crash.log");
    // The old note is longer than its text will be after the report, so leftovers would show if
    // the file were overwritten without being cut to length first.
    ASSERT_TRUE(ZTest::writeAll(notePath, "an older note that is much longer than the new one ............\n"));
    // The percent sign has to reach the log, the note and the message as it is, which fails if the
    // text is ever used as a format string.
    const std::runtime_error error("disk on fire 100%");
    // The return value is the exit status for the process, so a crash ends with 1.
    EXPECT_EQ(ZStartup::reportUnhandled(&error), 1);
    EXPECT_EQ(ZStartup::crashNotePath(), notePath);

    const QStringList note = QString::fromUtf8(ZTest::readAll(notePath)).split(QLatin1Char('\n'));
    // Three lines, each ended by a line feed, split into four parts with the last one empty. A
    // rest of the older note would change the count or that last part.
    ASSERT_EQ(note.size(), 4);
    EXPECT_TRUE(QDateTime::fromString(note.at(0), Qt::ISODate).isValid()) << note.at(0).toStdString();
    EXPECT_EQ(note.at(1), QStringLiteral("Unhandled exception: disk on fire 100%"));
    EXPECT_EQ(note.at(2), QStringLiteral("See zelmor.log in the same directory for full session log."));
    EXPECT_EQ(note.at(3), QString());

    ASSERT_EQ(prompt->asked.size(), 1);
    const ZPrompt::Message& m = prompt->asked.first();
    EXPECT_EQ(m.kind, ZPrompt::Kind::Critical);
    EXPECT_EQ(m.parent, nullptr);
    EXPECT_EQ(m.buttons, ZPrompt::Buttons(ZPrompt::Ok));
    EXPECT_EQ(m.title, QStringLiteral("Zelmor — Unexpected Error"));
    EXPECT_EQ(m.text,
        QStringLiteral("Zelmor encountered an unexpected error and must close.\n\ndisk on fire 100%\n\nCrash log: ")
            + notePath);

    // The logger is still installed while the file is read, so the error line has to be on disk by
    // the time the report returns, not when the logger closes.
    const QString log = QString::fromUtf8(ZTest::readAll(ZLogger::logFilePath()));
    EXPECT_TRUE(log.contains(QStringLiteral("[ERROR] [zm.ui] Unhandled exception: disk on fire 100%")))
        << log.toStdString();
}

TEST_F(StartupCrash, ReportsAnUnknownException)
{
    // A null pointer stands for something thrown that is not a std::exception. There is no text to
    // quote, so the message goes straight from its first sentence to the note's path.
    EXPECT_EQ(ZStartup::reportUnhandled(nullptr), 1);
    const QString notePath = folder + QStringLiteral("/zelmor_crash.log");
    const QStringList note = QString::fromUtf8(ZTest::readAll(notePath)).split(QLatin1Char('\n'));
    ASSERT_EQ(note.size(), 4);
    EXPECT_EQ(note.at(1), QStringLiteral("Unhandled unknown exception (no message available)"));
    EXPECT_EQ(note.at(2), QStringLiteral("See zelmor.log in the same directory for full session log."));
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked.first().title, QStringLiteral("Zelmor — Unexpected Error"));
    EXPECT_EQ(prompt->asked.first().text,
        QStringLiteral("Zelmor encountered an unexpected error and must close.\n\nCrash log: ") + notePath);
    EXPECT_TRUE(QString::fromUtf8(ZTest::readAll(ZLogger::logFilePath()))
                    .contains(QStringLiteral("[ERROR] [zm.ui] Unhandled unknown exception")));
}

TEST_F(StartupCrash, StillShowsTheMessageWhenTheNoteCannotBeWritten)
{
    // A folder where the note should be: it cannot be replaced by a file.
    QDir().mkpath(folder + QStringLiteral("/zelmor_crash.log/inside"));
    const std::runtime_error error("x");
    // Failing to write the note changes neither the status nor the number of messages shown.
    EXPECT_EQ(ZStartup::reportUnhandled(&error), 1);
    EXPECT_EQ(prompt->asked.size(), 1);
    // The failed write must also leave alone whatever occupied the path.
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/zelmor_crash.log/inside")).isDir());
}

// --- the whole sequence, in a child process ------------------------------

TEST(StartupProcess, PreparesTheProcessBeforeTheApplication)
{
    ZTest::Probe probe;
    probe.set(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    probe.start();
    const QJsonObject process = probe.waitFor(QStringLiteral("process"));
    EXPECT_EQ(probe.finish(), 0) << probe.errors().constData();
    EXPECT_EQ(process.value(QStringLiteral("scale")).toString(), QStringLiteral("1"));
    const QString flags = QStringLiteral("--disable-gpu --blink-settings=primaryPointerType=4,availablePointerTypes=4");
    // The child runs under the same user as the tests, so under root the expected flags gain the
    // sandbox switch, as they do in a container build.
    EXPECT_EQ(process.value(QStringLiteral("chromium")).toString(),
        ::geteuid() == 0 ? flags + QStringLiteral(" --no-sandbox") : flags);
    EXPECT_TRUE(process.value(QStringLiteral("shareContexts")).toBool());
    EXPECT_EQ(process.value(QStringLiteral("depth")).toInt(), 24);
    EXPECT_EQ(process.value(QStringLiteral("samples")).toInt(), 4);
    EXPECT_EQ(process.value(QStringLiteral("major")).toInt(), 4);
    EXPECT_EQ(process.value(QStringLiteral("minor")).toInt(), 1);
    EXPECT_TRUE(process.value(QStringLiteral("core")).toBool());

    // The theme and the program's own fonts are in place (Raleway is not a
    // system font on Debian, so it comes from the resources).
    const QJsonObject started = probe.events(QStringLiteral("started")).value(0);
    ASSERT_FALSE(started.isEmpty()) << probe.errors().constData();
    EXPECT_TRUE(started.value(QStringLiteral("styleSheet")).toBool());
    EXPECT_TRUE(started.value(QStringLiteral("families")).toArray().contains(QStringLiteral("Raleway")));

    // The first window gets the command line; the log has the start line and the status.
    const QList<QJsonObject> windows = probe.events(QStringLiteral("createWindow"));
    ASSERT_EQ(windows.size(), 1);
    // One argument is the program name alone, as the probe was started without a file.
    EXPECT_EQ(windows.first().value(QStringLiteral("args")).toArray().size(), 1);
    const QString log = QString::fromUtf8(ZTest::readAll(probe.logFolder() + QStringLiteral("/zelmor.log")));
    EXPECT_TRUE(log.contains(QStringLiteral("[zm.ui] Zelmor 1.13.49 starting"))) << log.toStdString();
    // Only the beginning of the server name is compared; what follows the last dash is left open.
    EXPECT_TRUE(log.contains(QStringLiteral("[zm.ui] Single instance: serving zelmor-app-")));
}

struct CrashCase
{
    // mode is handed to the child to select what it throws. message stops just before the path of
    // the note, because that path depends on the probe's folder and is added while the test runs.
    const char* mode;
    const char* noteLine;
    const char* message;
};

class StartupProcessCrash : public ::testing::TestWithParam<CrashCase>
{
};

TEST_P(StartupProcessCrash, AnExceptionFromTheEventLoopEndsWithANoteAMessageAndStatusOne)
{
    ZTest::Probe probe;
    probe.set(QStringLiteral("ZM_PROBE_THROW"), QString::fromLatin1(GetParam().mode));
    // One case carries a letter of two UTF-8 bytes. A UTF-8 locale in the child keeps its decoding
    // independent of the locale the tests are run in.
    probe.set(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    probe.start();
    EXPECT_EQ(probe.finish(), 1) << probe.errors().constData();

    const QString notePath = probe.logFolder() + QStringLiteral("/zelmor_crash.log");
    const QList<QJsonObject> prompts = probe.events(QStringLiteral("prompt"));
    ASSERT_EQ(prompts.size(), 1);
    EXPECT_EQ(prompts.first().value(QStringLiteral("kind")).toInt(), int(ZPrompt::Kind::Critical));
    EXPECT_EQ(prompts.first().value(QStringLiteral("buttons")).toInt(), int(ZPrompt::Ok));
    EXPECT_EQ(prompts.first().value(QStringLiteral("title")).toString(), QStringLiteral("Zelmor — Unexpected Error"));
    EXPECT_EQ(
        prompts.first().value(QStringLiteral("text")).toString(), QString::fromUtf8(GetParam().message) + notePath);

    const QStringList note = QString::fromUtf8(ZTest::readAll(notePath)).split(QLatin1Char('\n'));
    ASSERT_EQ(note.size(), 4);
    EXPECT_TRUE(QDateTime::fromString(note.at(0), Qt::ISODate).isValid());
    EXPECT_EQ(note.at(1), QString::fromUtf8(GetParam().noteLine));
    EXPECT_EQ(note.at(2), QStringLiteral("See zelmor.log in the same directory for full session log."));

    const QString log = QString::fromUtf8(ZTest::readAll(probe.logFolder() + QStringLiteral("/zelmor.log")));
    // The log line lacks the bracketed remark of the note, so the text is cut there: "Unhandled
    // unknown exception (no message available)" becomes "Unhandled unknown exception". A line
    // without the remark comes back whole.
    const QString critical = QString::fromUtf8(GetParam().noteLine).section(QStringLiteral(" (no message"), 0, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("[ERROR] [zm.ui] ") + critical)) << log.toStdString();
}

// The bytes c3 bc are one letter in UTF-8. A \x escape swallows every hex digit after it, so a
// letter from a to f or a digit placed directly behind it would change the byte; a space, line
// feed or closing quote ends it.
INSTANTIATE_TEST_SUITE_P(Exceptions, StartupProcessCrash,
    ::testing::Values(
        CrashCase{"std", "Unhandled exception: board exploded: \xc3\xbc",
            "Zelmor encountered an unexpected error and must close.\n\nboard exploded: \xc3\xbc\n\nCrash log: "},
        CrashCase{"unknown", "Unhandled unknown exception (no message available)",
            "Zelmor encountered an unexpected error and must close.\n\nCrash log: "}));

TEST(StartupProcess, GivesALibraryWithoutItsStandardDataTagFilesTheCompiledInOnesAndKeepsTheUsersOwn)
{
    const QDir root(ZTest::scratchDir(QStringLiteral("copied-library")));
    // The library starts with only one of the standard files, and that one altered, so a single
    // start shows both the filling in and the leaving alone.
    ASSERT_TRUE(root.mkpath(QStringLiteral("dtg")));
    const QString edited = root.filePath(QStringLiteral("dtg/standard.dtg"));
    ASSERT_TRUE(ZTest::writeAll(edited, "a definition the user changed"));
    ZTest::Probe probe;
    probe.set(QStringLiteral("ZELMOR_DATA_DIR"), root.path());
    probe.start();
    EXPECT_FALSE(probe.waitFor(QStringLiteral("createWindow")).isEmpty()) << probe.errors().constData();
    EXPECT_EQ(probe.finish(), 0) << probe.errors().constData();

    EXPECT_EQ(ZTest::readAll(edited), QByteArray("a definition the user changed"));
    // The expected bytes are read from the resources of the test program, so changing a definition
    // there needs no change here.
    for (const char* name : {"standard_collection_role.dtl", "standard_flagged.dtl"}) {
        QFile compiledIn(QStringLiteral(":/dtg/") + QLatin1String(name));
        ASSERT_TRUE(compiledIn.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(ZTest::readAll(root.filePath(QStringLiteral("dtg/") + QLatin1String(name))), compiledIn.readAll())
            << name;
    }
}

// A save a kill stopped leaves its save file beside the board or item. The
// next start removes such files once they are stale, and never one a writer
// still holds open, a fresh one, or a file that only looks alike.
TEST(StartupProcess, RemovesTheStaleSaveFilesAStoppedSaveLeftAndNoneStillBeingWritten)
{
    const QDir root(ZTest::scratchDir(QStringLiteral("torn-saves")));
    for (const char* folder : {"env", "itm/templates", "dtg"})
        ASSERT_TRUE(root.mkpath(QLatin1String(folder)));
    // The pattern is a board, item or tag file name followed by a dot and six characters. Each
    // folder that is cleaned has an example, including the nested templates folder.
    const QStringList stale = {root.filePath(QStringLiteral("env/board-000.env.dZfGzV")),
        root.filePath(QStringLiteral("itm/Dune.itm.aB3dE9")), root.filePath(QStringLiteral("itm/templates/films.itm.x1Y2z3")),
        root.filePath(QStringLiteral("dtg/standard.dtg.Q0w9E8"))};
    // Named like a torn save, but its time is left at now, so age is all that protects it.
    const QString fresh = root.filePath(QStringLiteral("env/board-001.env.Qw3rTy"));
    const QString held = root.filePath(QStringLiteral("env/board-002.env.Zx9cVb"));
    // Each name misses the pattern in one way: no ending after ".env", a type that is not saved
    // this way, an ending of three characters, and one of seven.
    const QStringList others = {root.filePath(QStringLiteral("env/board-000.env")),
        root.filePath(QStringLiteral("env/sky.png.aBcDe1")), root.filePath(QStringLiteral("env/notes.env.old")),
        root.filePath(QStringLiteral("env/board.env.Qw3rTyU"))};
    const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
    for (const QString& path : stale + others + QStringList{fresh, held}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        ASSERT_EQ(file.write("ZENV half written"), 17);
        // The bytes must be written out before the time is set, or a later write from the buffer
        // would make the file look new again.
        ASSERT_TRUE(file.flush());
        if (path != fresh)
            ASSERT_TRUE(file.setFileTime(hourAgo, QFileDevice::FileModificationTime));
    }
    // Another process's save at work: this one holds the file open.
    QFile writer(held);
    // Opening for append keeps both the content and the old time, so the open handle is the only
    // thing that tells this file from the stale ones. It has to stay open until the child has
    // finished; writer lives to the end of the test.
    ASSERT_TRUE(writer.open(QIODevice::Append));

    ZTest::Probe probe;
    probe.set(QStringLiteral("ZELMOR_DATA_DIR"), root.path());
    probe.start();
    EXPECT_FALSE(probe.waitFor(QStringLiteral("createWindow")).isEmpty()) << probe.errors().constData();
    EXPECT_EQ(probe.finish(), 0) << probe.errors().constData();

    for (const QString& path : stale)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : others + QStringList{fresh, held})
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
}

TEST(StartupProcess, AFileOpenedFromTheDesktopAtStartGetsTheOnlyWindow)
{
    ZTest::Probe probe;
    probe.set(QStringLiteral("ZM_PROBE_FILEOPEN"), QStringLiteral("file:///boards/a%20b.env"));
    probe.start();
    EXPECT_EQ(probe.finish(), 0) << probe.errors().constData();
    const QList<QJsonObject> windows = probe.events(QStringLiteral("createWindow"));
    ASSERT_EQ(windows.size(), 1);
    // The address arrives as a local path with "%20" turned into a space. It sits behind an empty
    // program name, the same shape of argument list that openLaunch takes.
    EXPECT_EQ(windows.first().value(QStringLiteral("args")).toArray(),
        QJsonArray({QString(), QStringLiteral("/boards/a b.env")}));
}

TEST(StartupProcess, AnAddressThatIsNoFileOpensNothingAndKeepsTheFirstWindow)
{
    ZTest::Probe probe;
    probe.set(QStringLiteral("ZM_PROBE_FILEOPEN"), QStringLiteral("https://example.com/a.env"));
    probe.start();
    EXPECT_EQ(probe.finish(), 0) << probe.errors().constData();
    const QList<QJsonObject> windows = probe.events(QStringLiteral("createWindow"));
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows.first().value(QStringLiteral("args")).toArray().size(), 1); // the program's own command line
}

TEST(StartupProcess, ALaterFileOpenGoesToTheLastActiveWindow)
{
    ZTest::Probe probe;
    probe.set(QStringLiteral("ZM_PROBE_FILEOPEN_LATER"), QStringLiteral("file:///boards/later.env"));
    probe.set(QStringLiteral("ZM_PROBE_LAUNCHES"), QStringLiteral("1"));
    probe.start();
    EXPECT_EQ(probe.finish(), 0) << probe.errors().constData();
    // The one window created is the one from the start; the later file goes through
    // openInNewWindow instead.
    EXPECT_EQ(probe.events(QStringLiteral("createWindow")).size(), 1);
    const QList<QJsonObject> opened = probe.events(QStringLiteral("openInNewWindow"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().value(QStringLiteral("path")).toString(), QStringLiteral("/boards/later.env"));
}

TEST(StartupProcess, PrewarmsTheViewerOffScreenOnlyWhenAsked)
{
    for (const bool asked : {true, false}) {
        ZTest::Probe probe;
        // Each round has a probe with its own home, so the setting of one round cannot reach the
        // other. The file has to exist before the child starts.
        QSettings settings(probe.home() + QStringLiteral("/config/Zelmor Software/Zelmor.conf"), QSettings::IniFormat);
        settings.setValue(QStringLiteral("performance/preload3dViewer"), asked);
        // QSettings may hold changes back for a while. The child is another process and reads the
        // file, so the value is written out now.
        settings.sync();
        probe.set(QStringLiteral("ZM_PROBE_3D"), QStringLiteral("1"));
        probe.start();
        EXPECT_EQ(probe.finish(), 0) << probe.errors().constData();
        const QList<QJsonObject> prewarm = probe.events(QStringLiteral("prewarm"));
        if (!asked) {
            // Checked after the child has ended, so an empty list means no pre-warm took place and
            // not that it was still to come.
            EXPECT_TRUE(prewarm.isEmpty());
            continue;
        }
        ASSERT_EQ(prewarm.size(), 1);
        EXPECT_TRUE(prewarm.first().value(QStringLiteral("visible")).toBool());
        EXPECT_EQ(prewarm.first().value(QStringLiteral("x")).toInt(), -30000);
        EXPECT_EQ(prewarm.first().value(QStringLiteral("y")).toInt(), -30000);
    }
}

} // namespace

namespace {

// --- the launch windows and the prompt layer's message boxes ---------------

TEST(StartupLaunchWindows, ShowOneMainWindowPerLaunch)
{
    ZWindowLaunches windows;
    EXPECT_FALSE(windows.hasActiveWindow());
    windows.createWindow({});
    ASSERT_EQ(ZWindow::windows().size(), 1);
    QMainWindow* first = ZWindow::windows().first();
    // "[*]" is Qt's marker for unsaved changes: it is drawn as an asterisk or as nothing, but
    // windowTitle() returns it literally.
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Untitled[*]"));
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(windows.hasActiveWindow());

    // A board that cannot open is reported and gets no window of its own.
    windows.openInNewWindow(QStringLiteral("/boards/a.env"));
    // No event loop runs here, so a window that deletes itself later would still be counted.
    // Sending the queued deletions by hand makes the number final.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ZWindow::windows().size(), 1);
    const QString board = ZTest::scratchDir(QStringLiteral("launch")) + QStringLiteral("/a.env");
    // Writes a board that can be read back, which the second window needs in order to stay.
    ASSERT_TRUE(ZEnvironmentFile::write(board, ZEnvironmentData(), {}));
    windows.openInNewWindow(board);
    EXPECT_EQ(ZWindow::windows().size(), 2);
    for (QMainWindow* window : ZWindow::windows())
        window->close();
    // close() only queues the deletion of a window that has WA_DeleteOnClose, so the list is empty
    // only after this call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ZWindow::windows().isEmpty());
    EXPECT_FALSE(windows.hasActiveWindow());
}

TEST(StartupLaunchWindows, UnderstandTheProgramsCommandLine)
{
    ZWindowLaunches windows;
    QCommandLineParser parser;
    windows.addLaunchOptions(parser);
    ASSERT_TRUE(parser.parse(
        {QStringLiteral("zelmor"), QStringLiteral("-f"), QStringLiteral("--no-minimap"), QStringLiteral("/a.env")}));
    EXPECT_TRUE(parser.isSet(QStringLiteral("fullscreen")));
    // Given on the command line as "--no-minimap" and asked for as "n", which shows that both
    // names belong to one option.
    EXPECT_TRUE(parser.isSet(QStringLiteral("n")));
    EXPECT_EQ(parser.positionalArguments(), QStringList{QStringLiteral("/a.env")});
    EXPECT_EQ(parser.applicationDescription(),
        QStringLiteral("zelmor command line options with fullscreen, minimap, and edit mode options"));
}

TEST(StartupWidgetPrompt, ShowsAMessageBoxAndReturnsTheChosenButton)
{
    ZWidgetPrompt prompt;
    QString seenTitle, seenText;
    // message() blocks in the event loop of the box until a button is chosen, so the click has to
    // be queued before the call. The timer fires inside that loop, when the box is already the
    // active modal widget.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seenTitle = box->windowTitle();
        seenText = box->text();
        // This ends the blocking call, so the title and text are read first.
        box->button(QMessageBox::No)->click();
    });
    // The request ends with Yes while the click picks No, so the answer can only come from the
    // button pressed and be mapped back from QMessageBox to ZPrompt.
    const ZPrompt::Button answer = prompt.message({ZPrompt::Kind::Question, nullptr, QStringLiteral("Save Changes?"),
        QStringLiteral("Save it?"), ZPrompt::Yes | ZPrompt::No | ZPrompt::Cancel, ZPrompt::Yes});
    EXPECT_EQ(answer, ZPrompt::No);
    EXPECT_EQ(seenTitle, QStringLiteral("Save Changes?"));
    EXPECT_EQ(seenText, QStringLiteral("Save it?"));
}

} // namespace
