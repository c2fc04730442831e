// The target executor's command lines, checked by a stand-in program that
// records its arguments and working folder, and its desktop opens, caught
// by the desktop URL handler; the launch rules; and controller suspension
// over the life of real processes.
#include "tst_viewer_test_support.h"

#include "ZPathVariables.h"
#include "ZTargetExecutor.h"
#include "ZTargetLaunch.h"
#include "ZViewerRegistry.h"

#include <gtest/gtest.h>

#include "ZTestLog.h"
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QSignalSpy>
#include <QTime>
#include <QWidget>

using namespace ViewerTest;

namespace {

using Settings = QHash<QString, QVariant>;

class Executor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        record = ZTest::scratchDir(QStringLiteral("record")) + QStringLiteral("/runs");
        qputenv("ZM_RECORD_FILE", record.toUtf8());
        qunsetenv("ZM_RECORD_MODE");
        for (const char* name : {"MEDIAPLAYERPATH", "PDF_PATH", "EBOOK_PATH"})
            ZPathVariables::instance()->setVariable(QString::fromLatin1(name), QString());
        ZViewerRegistry::clear();
    }
    void TearDown() override
    {
        ZViewerRegistry::clear();
        qunsetenv("ZM_RECORD_MODE");
    }

    void setProgram(const char* variable)
    {
        ZPathVariables::instance()->setVariable(QString::fromLatin1(variable), recorderPath());
    }

    // Runs `open` and waits until every process it started has finished.
    QList<RecordedRun> runsOf(const std::function<void()>& open)
    {
        QList<QProcess*> started;
        auto connection = QObject::connect(
            &executor, &ZTargetExecutor::processLaunched, [&started](QProcess* p) { started.append(p); });
        open();
        QObject::disconnect(connection);
        for (QProcess* process : started) {
            if (process->state() != QProcess::NotRunning)
                process->waitForFinished(60000);
        }
        ZTest::pump();
        return readRuns(record);
    }

    static QUrl local(const QString& path) { return QUrl::fromLocalFile(path); }

    QString record;
    ZTargetExecutor executor{nullptr, nullptr};
    DesktopCatcher desktop;
};

Settings clipSettings(const char* start, const char* stop)
{
    Settings s;
    s.insert(QStringLiteral("mediaStart"), QTime::fromString(QString::fromLatin1(start), Qt::ISODateWithMs));
    if (stop)
        s.insert(QStringLiteral("mediaStop"), QTime::fromString(QString::fromLatin1(stop), Qt::ISODateWithMs));
    return s;
}

} // namespace

TEST_F(Executor, MediaPlayerGetsItsOptionsClipAndPathInOrder)
{
    setProgram("MEDIAPLAYERPATH");
    Settings settings = clipSettings("00:01:30.000", "00:02:00.500");
    settings.insert(QStringLiteral("fullscreen"), true);
    settings.insert(QStringLiteral("minimized"), true);
    const QList<RecordedRun> runs = runsOf([&] {
        executor.executeFileTarget(
            QStringLiteral("media (audio/video)"), local(QStringLiteral("/media/My Film.mkv")), settings, QPixmap());
    });
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].arguments,
        (QStringList{QStringLiteral("--no-osd"), QStringLiteral("--play-and-exit"), QStringLiteral("--fullscreen"),
            QStringLiteral("--qt-start-minimized"), QStringLiteral("--start-time=90"),
            QStringLiteral("--stop-time=120.5"), QStringLiteral("/media/My Film.mkv")}));
    // The working folder is the program's own.
    EXPECT_EQ(QDir(runs[0].cwd).canonicalPath(), QFileInfo(recorderPath()).canonicalPath());
    EXPECT_TRUE(desktop.urls.isEmpty());
}

TEST_F(Executor, ClipStartKeepsSixSignificantDigits)
{
    setProgram("MEDIAPLAYERPATH");
    const QList<RecordedRun> runs = runsOf([&] {
        executor.executeFileTarget(QStringLiteral("media (audio/video)"), local(QStringLiteral("/m/a.mp3")),
            clipSettings("01:02:03.456", nullptr), QPixmap());
    });
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].arguments,
        (QStringList{QStringLiteral("--no-osd"), QStringLiteral("--play-and-exit"),
            QStringLiteral("--start-time=3723.46"), QStringLiteral("/m/a.mp3")}));
}

TEST_F(Executor, WithoutConfiguredProgramsTheDesktopOpensTheFile)
{
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("media (audio/video)"), QStringLiteral("/m/a.mp3")},
        {QStringLiteral("document/e-book"), QStringLiteral("/d/a.pdf")},
        {QStringLiteral("document/e-book"), QStringLiteral("/d/a.epub")},
        {QStringLiteral("document/e-book"), QStringLiteral("/d/a.mobi")},
        {QStringLiteral("3d model"), QStringLiteral("/d/a.glb")},
    };
    QSignalSpy launched(&executor, &ZTargetExecutor::processLaunched);
    for (const auto& [type, path] : cases)
        executor.executeFileTarget(type, local(path), {}, QPixmap());
    EXPECT_EQ(launched.count(), 0);
    ASSERT_EQ(desktop.urls.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i)
        EXPECT_EQ(desktop.urls[i], local(cases[i].second));
}

// A document no configured program reads goes to the desktop instead of nowhere.
TEST_F(Executor, OtherDocumentsGoToTheDesktopEvenWithProgramsSet)
{
    setProgram("PDF_PATH");
    setProgram("EBOOK_PATH");
    QSignalSpy launched(&executor, &ZTargetExecutor::processLaunched);
    executor.executeFileTarget(QStringLiteral("document/e-book"), local(QStringLiteral("/d/scan.djvu")), {}, QPixmap());
    EXPECT_EQ(launched.count(), 0);
    ASSERT_EQ(desktop.urls.size(), 1);
    EXPECT_EQ(desktop.urls[0], local(QStringLiteral("/d/scan.djvu")));
}

TEST_F(Executor, PdfViewerGetsOpenParameters)
{
    setProgram("PDF_PATH");
    const QString base = QStringLiteral("toolbar=0&statusbar=0&messages=0&navpanes=0&pagemode=none");
    struct Case
    {
        Settings settings;
        QString params;
    };
    const QList<Case> cases = {
        {{{QStringLiteral("isPageNum"), true}, {QStringLiteral("pageNum"), 12}}, base + QStringLiteral("&page=12")},
        {{{QStringLiteral("isPageNum"), true}, {QStringLiteral("pageNum"), 0}, {QStringLiteral("isNamedDest"), true},
             {QStringLiteral("namedDest"), QStringLiteral("intro")}},
            base},
        {{{QStringLiteral("isNamedDest"), true}, {QStringLiteral("namedDest"), QString()}}, base},
        {{{QStringLiteral("isNamedDest"), true}, {QStringLiteral("namedDest"), QStringLiteral("sec 2")}},
            base + QStringLiteral("&nameddest=sec 2")},
    };
    // One open at a time, so the records come in the order of the cases.
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const QList<RecordedRun> runs = runsOf([&] {
            executor.executeFileTarget(
                QStringLiteral("document/e-book"), local(QStringLiteral("/d/Paper.PDF")), cases[i].settings, QPixmap());
        });
        ASSERT_EQ(runs.size(), i + 1);
        EXPECT_EQ(runs.last().arguments,
            (QStringList{QStringLiteral("/d/Paper.PDF"), QStringLiteral("--args /A"), cases[i].params}));
    }
}

TEST_F(Executor, EbookViewerGetsItsOpenAtArgument)
{
    setProgram("EBOOK_PATH");
    struct Case
    {
        QString path;
        Settings settings;
        QStringList arguments;
    };
    const QList<Case> cases = {
        {QStringLiteral("/d/Book.epub"),
            {{QStringLiteral("isNamedDest"), true}, {QStringLiteral("namedDest"), QStringLiteral("Chapter 3")}},
            {QStringLiteral("--open-at=toc:\"Chapter 3\""), QStringLiteral("/d/Book.epub")}},
        {QStringLiteral("/d/story.mobi"), {{QStringLiteral("isPageNum"), true}, {QStringLiteral("pageNum"), 4}},
            {QStringLiteral("--open-at=4"), QStringLiteral("/d/story.mobi")}},
        {QStringLiteral("/d/plain.epub"), {}, {QStringLiteral("/d/plain.epub")}},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const QList<RecordedRun> runs = runsOf([&] {
            executor.executeFileTarget(
                QStringLiteral("document/e-book"), local(cases[i].path), cases[i].settings, QPixmap());
        });
        ASSERT_EQ(runs.size(), i + 1);
        EXPECT_EQ(runs.last().arguments, cases[i].arguments);
    }
}

TEST_F(Executor, ShellCharactersInParametersReachTheProgramAsText)
{
    const QString params = QStringLiteral("; rm -rf ~ \"$(id)\" `uname` | tee out > x && echo $HOME '*'");
    const QList<RecordedRun> runs = runsOf([&] {
        executor.executeFileTarget(
            QStringLiteral("file"), local(recorderPath()), {{QStringLiteral("inputParameters"), params}}, QPixmap());
    });
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].arguments, QProcess::splitCommand(params));
    EXPECT_TRUE(runs[0].arguments.contains(QStringLiteral("$(id)")));
    EXPECT_TRUE(runs[0].arguments.contains(QStringLiteral("`uname`")));
    EXPECT_TRUE(desktop.urls.isEmpty());
}

TEST_F(Executor, SplitCommandLineStartsWithoutFallback)
{
    QList<RecordedRun> runs
        = runsOf([&] { executor.startProcessWithSystemEnv(recorderPath(), QStringLiteral("-x \"a b\"")); });
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].arguments, (QStringList{QStringLiteral("-x"), QStringLiteral("a b")}));
    runs = runsOf([&] { executor.startProcessWithSystemEnv(recorderPath(), QString()); });
    ASSERT_EQ(runs.size(), 2);
    EXPECT_TRUE(runs[1].arguments.isEmpty());
}

TEST_F(Executor, DocumentsWithoutParametersGoStraightToTheDesktop)
{
    const QString doc = ZTest::scratchDir(QStringLiteral("docs")) + QStringLiteral("/letter.odt");
    ZTest::writeAll(doc, "text");
    QSignalSpy launched(&executor, &ZTargetExecutor::processLaunched);
    executor.executeFileTarget(QStringLiteral("file"), local(doc), {}, QPixmap());
    EXPECT_EQ(launched.count(), 0);
    ASSERT_EQ(desktop.urls.size(), 1);
    EXPECT_EQ(desktop.urls[0], local(doc));
}

TEST_F(Executor, ADocumentWithParametersIsTriedThenGoesToTheDesktopOnce)
{
    const QString doc = ZTest::scratchDir(QStringLiteral("docs2")) + QStringLiteral("/letter.odt");
    ZTest::writeAll(doc, "text");
    QSignalSpy suspend(&executor, &ZTargetExecutor::gamepadSuspendRequested);
    executor.executeFileTarget(
        QStringLiteral("file"), local(doc), {{QStringLiteral("inputParameters"), QStringLiteral("-p")}}, QPixmap());
    // A failed start is reported from the event loop or at once.
    for (int i = 0; i < 200 && desktop.urls.isEmpty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ZTest::pump();
    ASSERT_EQ(desktop.urls.size(), 1);
    EXPECT_EQ(desktop.urls[0], local(doc));
    EXPECT_EQ(executor.runningProcessCount(), 0);
    ASSERT_GE(suspend.count(), 2);
    EXPECT_EQ(suspend.last().at(0).toBool(), false);
}

// A program that started and then crashed or failed ran: opening the target
// again with the desktop would start a second copy of it.
TEST_F(Executor, ACrashOrFailureAfterStartDoesNotReopenWithTheDesktop)
{
    for (const char* mode : {"crash", "fail"}) {
        SCOPED_TRACE(mode);
        qputenv("ZM_RECORD_MODE", mode);
        QSignalSpy suspend(&executor, &ZTargetExecutor::gamepadSuspendRequested);
        const QList<RecordedRun> runs
            = runsOf([&] { executor.launchFile(local(recorderPath()), {QStringLiteral("x")}); });
        EXPECT_FALSE(runs.isEmpty());
        EXPECT_TRUE(desktop.urls.isEmpty());
        EXPECT_EQ(executor.runningProcessCount(), 0);
        ASSERT_FALSE(suspend.isEmpty());
        EXPECT_EQ(suspend.last().at(0).toBool(), false);
    }
}

TEST_F(Executor, ControllerStaysSuspendedUntilTheLastProgramEnds)
{
    qputenv("ZM_RECORD_MODE", "wait");
    QList<QProcess*> started;
    QObject::connect(&executor, &ZTargetExecutor::processLaunched, [&started](QProcess* p) { started.append(p); });
    QSignalSpy suspend(&executor, &ZTargetExecutor::gamepadSuspendRequested);
    executor.startProcessWithSystemEnv(recorderPath(), {QStringLiteral("one")});
    executor.startProcessWithSystemEnv(recorderPath(), {QStringLiteral("two")});
    ASSERT_EQ(started.size(), 2);
    ASSERT_TRUE(started[0]->waitForStarted());
    ASSERT_TRUE(started[1]->waitForStarted());
    EXPECT_EQ(executor.runningProcessCount(), 2);

    started[0]->closeWriteChannel();
    ASSERT_TRUE(started[0]->waitForFinished(60000));
    ZTest::pump();
    EXPECT_EQ(executor.runningProcessCount(), 1);
    for (const QList<QVariant>& call : std::as_const(suspend))
        EXPECT_TRUE(call.at(0).toBool()) << "input resumed while a program still runs";

    QProcess* second = started[1];
    QSignalSpy finished(second, &QProcess::finished);
    second->closeWriteChannel();
    ASSERT_TRUE(finished.wait(60000));
    ZTest::pump();
    EXPECT_EQ(executor.runningProcessCount(), 0);
    EXPECT_EQ(suspend.last().at(0).toBool(), false);
}

TEST_F(Executor, SingleWebVideosGoToTheRegisteredWebWindowOthersToTheBrowser)
{
    const QUrl single(QStringLiteral("https://www.youtube.com/watch?v=abc"));
    const QUrl playlist(QStringLiteral("https://www.youtube.com/watch?v=abc&playlist?list=1"));
    const QUrl other(QStringLiteral("https://example.org/page"));

    // Nothing registered: every web target goes to the browser.
    executor.executeFileTarget(QStringLiteral("website/webvideo"), single, {}, QPixmap());
    EXPECT_EQ(desktop.urls, QList<QUrl>{single});

    QList<ZViewerOpenRequest> requests;
    int created = 0;
    ZViewerRegistry::registerWindowOpener(ZTargetRoute::Web, [&](const ZViewerOpenRequest& r) {
        requests.append(r);
        return ZViewerRegistry::ensureWindow(r, QStringLiteral("zwebtest"), [&](QWidget*) {
            ++created;
            return new QWidget;
        });
    });
    desktop.urls.clear();
    executor.executeFileTarget(
        QStringLiteral("website/webvideo"), single, {{QStringLiteral("fullscreen"), true}}, QPixmap());
    executor.executeFileTarget(QStringLiteral("website/webvideo"), single, {}, QPixmap());
    executor.executeFileTarget(QStringLiteral("website/webvideo"), playlist, {}, QPixmap());
    executor.executeFileTarget(QStringLiteral("website/webvideo"), other, {}, QPixmap());
    ASSERT_EQ(requests.size(), 2);
    EXPECT_TRUE(requests[0].singleVideo);
    EXPECT_TRUE(requests[0].settings.value(QStringLiteral("fullscreen")).toBool());
    EXPECT_EQ(created, 1);
    EXPECT_EQ(desktop.urls, (QList<QUrl>{playlist, other}));
    delete executor.windowSlot(ZTargetRoute::Web).data();
}

TEST_F(Executor, MediaAndModelsWithoutTheirViewerOpenOutside)
{
    QSignalSpy acquired(&executor, &ZTargetExecutor::gamepadAcquireRequested);
    executor.openMediaInPlayer(local(QStringLiteral("/m/a.mp3")), {}, QPixmap());
    executor.openModelInWindow(local(QStringLiteral("/m/a.glb")), {});
    EXPECT_EQ(desktop.urls, (QList<QUrl>{local(QStringLiteral("/m/a.mp3")), local(QStringLiteral("/m/a.glb"))}));
    EXPECT_EQ(acquired.count(), 0);

    // With a registered player every open gets a new window, which takes the controller.
    QWidget playerWindow;
    QList<QPixmap> covers;
    ZViewerRegistry::registerWindowOpener(ZTargetRoute::Media, [&](const ZViewerOpenRequest& r) -> QWidget* {
        covers.append(r.cover);
        EXPECT_EQ(r.windowSlot, nullptr);
        return &playerWindow;
    });
    QPixmap cover(4, 4);
    cover.fill(Qt::red);
    executor.openMediaInPlayer(local(QStringLiteral("/m/a.mp3")), {}, cover);
    ASSERT_EQ(covers.size(), 1);
    EXPECT_EQ(covers[0].size(), QSize(4, 4));
    ASSERT_EQ(acquired.count(), 1);
    EXPECT_EQ(acquired[0].at(0).value<QWidget*>(), &playerWindow);
}

TEST(TargetLaunch, BundleRuleOnlyWhereTheOpenToolIsTheBundleStarter)
{
    const QString bundle = ZTest::scratchDir(QStringLiteral("bundles")) + QStringLiteral("/Tool.APP");
    QDir().mkpath(bundle);
    const QStringList args{QStringLiteral("-v"), QStringLiteral("two words")};

    const ZTargetLaunch::Target mac = ZTargetLaunch::resolve(bundle, args, true);
    EXPECT_EQ(mac.program, QStringLiteral("/usr/bin/open"));
    EXPECT_EQ(mac.arguments,
        (QStringList{QStringLiteral("-W"), QStringLiteral("-a"), bundle, QStringLiteral("--args"), QStringLiteral("-v"),
            QStringLiteral("two words")}));
    EXPECT_TRUE(mac.isAppBundle);
    EXPECT_EQ(ZTargetLaunch::resolve(bundle, {}, true).arguments,
        (QStringList{QStringLiteral("-W"), QStringLiteral("-a"), bundle}));

    // A file named like a bundle is no bundle.
    const QString file = ZTest::scratchDir(QStringLiteral("bundles2")) + QStringLiteral("/Fake.app");
    ZTest::writeAll(file, "x");
    EXPECT_FALSE(ZTargetLaunch::resolve(file, args, true).isAppBundle);

    // On Linux /usr/bin/open is another program: the bundle starts as itself.
    const ZTargetLaunch::Target linux = ZTargetLaunch::resolve(bundle, args, false);
    EXPECT_EQ(linux.program, bundle);
    EXPECT_EQ(linux.arguments, args);
    EXPECT_FALSE(linux.isAppBundle);
#ifndef Q_OS_MACOS
    EXPECT_EQ(ZTargetLaunch::resolve(bundle, args).program, bundle);
#endif
}

TEST(TargetLaunch, MethodForExecutablesAndFilesWithArguments)
{
    ZTargetLaunch::Target plain;
    plain.program = QStringLiteral("/x");
    ZTargetLaunch::Target withArgs = plain;
    withArgs.arguments = {QStringLiteral("-a")};
    EXPECT_EQ(ZTargetLaunch::methodFor(plain, true), ZTargetLaunch::StartProcess);
    EXPECT_EQ(ZTargetLaunch::methodFor(plain, false), ZTargetLaunch::OpenUrl);
    EXPECT_EQ(ZTargetLaunch::methodFor(withArgs, false), ZTargetLaunch::StartProcess);
}

// Arguments and addresses may carry passwords and tokens; the log keeps
// neither the arguments nor an address's user info and query.
TEST_F(Executor, LogsCarryNoSecretsFromArgumentsOrAddresses)
{
    std::optional<ZTest::LogCapture> log(std::in_place);
    QLoggingCategory::setFilterRules(QStringLiteral("zm.env.debug=true"));
    runsOf([&] {
        executor.executeFileTarget(QStringLiteral("file"), local(recorderPath()),
            {{QStringLiteral("inputParameters"), QStringLiteral("--token s3cr3t-arg")}}, QPixmap());
    });
    executor.executeFileTarget(QStringLiteral("website/webvideo"),
        QUrl(QStringLiteral("https://user:pa55word@example.org/page?key=s3cr3t-query")), {}, QPixmap());
    const QStringList logged = log->lines();
    log.reset();
    QLoggingCategory::setFilterRules(QString());
    ASSERT_FALSE(logged.isEmpty());
    for (const QString& line : logged) {
        EXPECT_FALSE(line.contains(QLatin1String("s3cr3t"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String("pa55word"))) << line.toStdString();
    }
    EXPECT_TRUE(logged.join(QLatin1Char('\n')).contains(QLatin1String("args= 2")));
    EXPECT_EQ(desktop.urls.size(), 1);
}

TEST(TargetExecutorChecks, WindowsExecutablesBySuffixModeOrHeader)
{
    const QString dir = ZTest::scratchDir(QStringLiteral("exe"));
    const auto file = [&](const char* name, const QByteArray& bytes) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(name);
        ZTest::writeAll(path, bytes);
        return path;
    };
    const ZTargetExecutor executor(nullptr, nullptr);
    EXPECT_TRUE(executor.isWindowsExecutable(file("setup.BAT", "echo")));
    EXPECT_TRUE(executor.isWindowsExecutable(file("program", "MZ\x90\x00")));
    EXPECT_FALSE(executor.isWindowsExecutable(file("notes.txt", "MY notes")));
    EXPECT_TRUE(executor.isWindowsExecutable(recorderPath()));
    QDir().mkpath(dir + QStringLiteral("/folder.exe"));
    EXPECT_FALSE(executor.isWindowsExecutable(dir + QStringLiteral("/folder.exe")));
}
