// The built program as a user runs it under the X server: a board opened,
// a document on it opened in its viewer window by a double click, the viewer
// closed and then the main window closed. The program must end by itself
// with status 0, every window and GL context gone in order, whatever the
// viewer left behind.
#include "ZEnvJsonApi.h"
#include "ZItemJsonApi.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <unistd.h>

namespace {

QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The ids of the shown windows of process `pid` whose title holds `title`.
QStringList windowsOf(qint64 pid, const QString& title)
{
    const QString found = run(QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid),
            QStringLiteral("--name"), title});
    return found.isEmpty() ? QStringList() : found.split(QLatin1Char('\n'));
}

QSize windowSize(const QString& windowId)
{
    QSize size;
    const QString shell
        = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), windowId});
    for (const QString& line : shell.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("WIDTH=")))
            size.setWidth(line.mid(6).toInt());
        else if (line.startsWith(QLatin1String("HEIGHT=")))
            size.setHeight(line.mid(7).toInt());
    }
    return size;
}

// How long one step may take on a busy machine: the program starting, the
// board loading, a double click handled, the viewer coming up.
constexpr int kStepMs = 180000;

QString waitForWindow(QProcess& program, const QString& title)
{
    QString id;
    (void)QTest::qWaitFor(
        [&] {
            const QStringList ids = windowsOf(program.processId(), title);
            if (!ids.isEmpty())
                id = ids.first();
            return !id.isEmpty() || program.state() != QProcess::Running;
        },
        kStepMs);
    return id;
}

// What a window manager sends when the user clicks a window's close box.
bool askToClose(const QString& windowId)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(windowId.toULong());
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    return sent != 0;
}

void doubleClickMiddle(const QString& windowId)
{
    const QSize size = windowSize(windowId);
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--window"), windowId, QStringLiteral("--sync"),
            QString::number(size.width() / 2), QString::number(size.height() / 2), QStringLiteral("click"),
            QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("60"),
            QStringLiteral("1")});
}

// Opens the item under the middle of the board in `main` by a double click
// and returns the id of the window titled `title` it brings up; empty when
// the program ended or a step never came. Each step waits for what the
// program shows in its log or on the screen, so a busy machine only makes
// the steps slower. The open is logged while the double click is handled:
// a click that landed before the board had its items logs nothing and is
// sent again, each time after a wait twice as long, so that a slow program
// is not sent a second click while it handles the first (another open while
// the document loads would start the load over).
QString openByDoubleClick(QProcess& program, const QString& main, const QString& logFile, const QString& title)
{
    const auto running = [&] { return program.state() == QProcess::Running; };
    const auto opens = [&] { return ZTest::readAll(logFile).count("openStandaloneTarget:"); };
    if (!QTest::qWaitFor([&] { return ZTest::readAll(logFile).contains("open: loaded") || !running(); }, kStepMs)
        || !running())
        return {};
    const qsizetype before = opens();
    const QDeadlineTimer clicking(kStepMs);
    int patience = 5000;
    while (opens() == before) {
        if (!running() || clicking.hasExpired())
            return {};
        doubleClickMiddle(main);
        (void)QTest::qWaitFor([&] { return opens() != before || !running(); }, patience);
        patience = std::min(2 * patience, kStepMs);
    }
    return waitForWindow(program, title);
}

void writePdf(const QString& path)
{
    QPdfWriter writer(path);
    QPainter painter(&writer);
    painter.drawText(QPointF(200, 200), QStringLiteral("A page"));
}

class ProgramQuit : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    }

    // The program's own settings, home and socket folder, apart from every
    // other test and from the user's.
    QProcessEnvironment environment()
    {
        const QString scratch = ZTest::scratchDir(QStringLiteral("program"));
        const QString runtime = ZTest::makePrivateRuntime(ZTest::socketScratchDir(QStringLiteral("rt")));
        const QString config = scratch + QStringLiteral("/config");
        QSettings file(config + QStringLiteral("/Zelmor Software/Zelmor.conf"), QSettings::IniFormat);
        file.setValue(QStringLiteral("updates/indexUrl"), QStringLiteral("http://127.0.0.1:9/Updates.xml"));
        file.setValue(QStringLiteral("hideEditTip"), true);
        file.setValue(QStringLiteral("hideNavTip"), true);
        file.sync();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("HOME"), scratch);
        env.insert(QStringLiteral("XDG_DATA_HOME"), scratch + QStringLiteral("/share"));
        env.insert(QStringLiteral("ZELMOR_TEST_RUNTIME_ROOT"), runtime);
        env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
        env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--proxy-server=127.0.0.1:9"));
        return env;
    }

    QProcess program;
};

TEST_F(ProgramQuit, ClosingTheMainWindowAfterTheDocumentViewerEndsWithStatusZero)
{
    const QString pdf = ZTest::scratchDir(QStringLiteral("docs")) + QStringLiteral("/quitpage.pdf");
    writePdf(pdf);
    ASSERT_TRUE(ZItemJsonApi::saveItem({{"filename", "Paper"}, {"label", "Paper"}, {"target", pdf},
        {"targetType", "document/e-book"}, {"settings", QJsonObject{{"openWithZelmor", true}}}}));
    QImage picture(600, 450, QImage::Format_RGB32);
    picture.fill(QColor(30, 90, 160));
    ASSERT_TRUE(ZItemJsonApi::setItemImage(QStringLiteral("Paper"), picture));
    // One item large enough to lie under the middle of the board whatever
    // the first view shows.
    ASSERT_TRUE(ZEnvJsonApi::saveEnv({{"filename", "Desk"},
        {"items", QJsonArray{QJsonObject{{"filename", "Paper"}, {"x", 0}, {"y", 0}, {"width", 600}, {"height", 450}}}}}));

    const QProcessEnvironment env = environment();
    const QString logFile = env.value(QStringLiteral("HOME")) + QStringLiteral("/share/Zelmor Software/Zelmor/logs/zelmor.log");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    program.start(QStringLiteral(ZM_PROGRAM_PATH), {ZTest::dataRoot() + QStringLiteral("/env/Desk.env")});
    ASSERT_TRUE(program.waitForStarted(20000));
    const QString main = waitForWindow(program, QStringLiteral("Desk"));
    ASSERT_FALSE(main.isEmpty()) << "the main window never appeared";

    const QString viewer = openByDoubleClick(program, main, logFile, QStringLiteral("quitpage"));
    ASSERT_FALSE(viewer.isEmpty()) << "the document viewer never opened; the log ends: "
                                   << ZTest::readAll(logFile).right(2000).toStdString();

    ASSERT_TRUE(askToClose(viewer));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return windowsOf(program.processId(), QStringLiteral("quitpage")).isEmpty(); }, 60000));
    ASSERT_TRUE(askToClose(main));
    ASSERT_TRUE(program.waitForFinished(180000)) << "the program did not end";
    const QByteArray errors = program.readAllStandardError();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << errors.toStdString();
    EXPECT_FALSE(errors.contains("shared QObject was deleted directly")) << errors.toStdString();
}

} // namespace
