/*
 * Drives the update checker from parsing a feed up to the quit of a real window, without a browser
 * or an outside server. The helpers build small XML feeds, a loopback server hands them out, and
 * the stored index address points the checker at that server, so it has to be written before a
 * check starts. The checker's three result signals are then compared with a table of expected
 * outcomes. The application version, the settings and the desktop URL handlers are state of the
 * whole process, so the tests set them before use, and the handlers and the time scale are put
 * back afterwards.
 */
#include "tst_loopback_http.h"
#include "tst_window_fixtures.h"

#include "ZServiceHosts.h"
#include "ZTestHooks.h"
#include "ZUpdateChecker.h"

#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QUndoStack>

#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

using AppTest::LoopbackHttp;

namespace {

// Entries carrying this name or id count as the program's own. The tables mix it with foreign
// names to show that those are passed over, even with a higher version.
const QByteArray Component = ZUpdateChecker::kAppComponentId;

// The blanks around both values are deliberate: the tables expect "1.14.0" back, so a parser that
// stopped trimming " 1.14.0 " would fail nearly all of them.
QByteArray package(const QByteArray& name, const QByteArray& version)
{
    return "<PackageUpdate><Name> " + name + " </Name><Version> " + version + " </Version></PackageUpdate>";
}

// Yields a complete document with its closing root tag, so text appended to the result lies
// outside the root. One parser case relies on that to get a document that breaks after a valid
// entry.
QByteArray feed(const QByteArray& inner)
{
    return "<?xml version=\"1.0\"?><Updates>" + inner + "</Updates>";
}

// Receives what launchUpdater opens instead of a browser.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    // Handlers are registered per scheme for the whole process, and Qt calls the slot by its name,
    // so "open" must remain an invokable slot taking a QUrl. "file" and "http" are caught as well,
    // so that a wrongly accepted address is recorded here and not opened on the desktop.
    OpenedUrls()
    {
        for (const char* scheme : {"https", "http", "file"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    // Qt keeps the receiver's pointer until the handler is unset, so leaving one registered would
    // send a later openUrl to a destroyed object.
    ~OpenedUrls() override
    {
        for (const char* scheme : {"https", "http", "file"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    // Addresses in the order they were opened, repeats included, so the size also tells how often
    // something was opened.
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

// Folds the three result signals into one pair that a table row can hold. Both strings stay null
// if no signal came.
struct Outcome
{
    QString signal; // "available", "none" or "failed"
    QString value; // version or reason
};

// Runs one check to its end and turns the signal it gave into an Outcome. The spies are connected
// before checkAsync, so a signal emitted during the call itself would be counted too. The wait
// runs the event loop until the first signal, for 60 s at most.
Outcome runCheck(ZUpdateChecker& checker)
{
    QSignalSpy available(&checker, &ZUpdateChecker::updatesAvailable);
    QSignalSpy none(&checker, &ZUpdateChecker::noUpdatesAvailable);
    QSignalSpy failed(&checker, &ZUpdateChecker::checkFailed);
    checker.checkAsync();
    (void)QTest::qWaitFor([&] { return !available.isEmpty() || !none.isEmpty() || !failed.isEmpty(); }, 60000);
    // The sum catches both silence (0) and two different signals for one check (2 or more). It is
    // a soft expectation, so the caller still gets an Outcome to compare.
    EXPECT_EQ(available.size() + none.size() + failed.size(), 1);
    if (!available.isEmpty())
        return {QStringLiteral("available"), available.first().first().toString()};
    if (!none.isEmpty())
        return {QStringLiteral("none"), QString()};
    if (!failed.isEmpty())
        return {QStringLiteral("failed"), failed.first().first().toString()};
    // Reached only when the wait ran out. The null signal name equals none of the expected ones,
    // so the caller's comparison fails as well.
    return {};
}

// Base of the tests that use a checker without a window.
class UpdateChecker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An index address stored by an earlier test would otherwise decide which server the next
        // check asks.
        QSettings().clear();
        // The feeds are measured against this version: 1.13.50 and 1.14.0 are newer, 1.13.49 is
        // the same and 1.2 is older, because 2 is less than 13 in the second part.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.13.49"));
    }
};

} // namespace

// The highest version among the program's own entries wins, whatever their order. Versions compare
// by number: of 1.2 and 1.10 the result is 1.10, where a comparison as text would pick 1.2. In the
// malformed case the entry with 9.0 is cut off inside its closing tag, so the 1.14.0 read before
// it stands.
TEST_F(UpdateChecker, ParsesTheNewestVersionOfTheOwnComponentOnly)
{
    const struct
    {
        const char* what;
        QByteArray xml;
        const char* version;
    } cases[] = {
        {"lower first", feed(package(Component, "1.13.50") + package(Component, "1.14.0")), "1.14.0"},
        {"higher first", feed(package(Component, "1.14.0") + package(Component, "1.13.50")), "1.14.0"},
        {"other component higher", feed(package(Component, "1.13.50") + package("other.app", "9.9")), "1.13.50"},
        {"only another component", feed(package("other.app", "9.9")), ""},
        {"update elements",
            "<updates><update id=\"" + Component + "\" version=\"1.2\"/><update id=\"" + Component
                + "\" version=\"1.10\"/></updates>",
            "1.10"},
        {"update without version", "<updates><update id=\"" + Component + "\"/></updates>", ""},
        {"update of another id", "<updates><update id=\"x\" version=\"5\"/></updates>", ""},
        {"names compared with case",
            feed("<packageupdate><name>" + Component + "</name><version>3</version></packageupdate>"), ""},
        {"malformed after a valid entry",
            feed(package(Component, "1.14.0")) + "<PackageUpdate><Name>" + Component + "</Name><Version>9.0</Ver",
            "1.14.0"},
        {"empty version ignored", feed(package(Component, "") + package(Component, "1.0")), "1.0"},
        {"not xml", "garbage \x01\x02", ""},
        {"empty", "", ""},
    };
    // An expected "" means that no version was found. Qt treats a null and an empty string as
    // equal here, so the row doesn't tell the two apart.
    for (const auto& c : cases)
        EXPECT_EQ(ZUpdateChecker::parseAppVersion(c.xml), QLatin1String(c.version)) << c.what;
}

// Pins down the static helpers one by one, with input that needs no server. Of several DownloadUrl
// elements the first one counts, and its surrounding blanks are dropped.
TEST_F(UpdateChecker, SmallParsersAndVersionComparison)
{
    EXPECT_EQ(ZUpdateChecker::parseDownloadUrl(
                  feed("<DownloadUrl> https://a/1 </DownloadUrl><DownloadUrl>https://a/2</DownloadUrl>")),
        QStringLiteral("https://a/1"));
    EXPECT_EQ(ZUpdateChecker::parseDownloadUrl(feed(package(Component, "1"))), QString());

    EXPECT_TRUE(ZUpdateChecker::isNewer("1.14.0", "1.13.50"));
    // The parts compare as numbers: 100 is above 99, though as text "100" sorts before "99".
    EXPECT_TRUE(ZUpdateChecker::isNewer("1.13.100", "1.13.99"));
    EXPECT_FALSE(ZUpdateChecker::isNewer("1.13.49", "1.13.49"));
    // An empty version on either side is never newer, so a missing version can't announce an
    // update.
    EXPECT_FALSE(ZUpdateChecker::isNewer("", "1.0"));
    EXPECT_FALSE(ZUpdateChecker::isNewer("2.0", ""));

    EXPECT_TRUE(ZUpdateChecker::parseHasUpdates("<updates><update id=\"a\"/></updates>"));
    EXPECT_FALSE(ZUpdateChecker::parseHasUpdates("<updates/>"));
    // Anything printed ahead of the XML is cut off: the document starts at the declaration or,
    // without one, at the updates element. With neither the result is empty.
    EXPECT_EQ(
        ZUpdateChecker::updatesDocument("noise<?xml version=\"1.0\"?><a/>"), QByteArray("<?xml version=\"1.0\"?><a/>"));
    EXPECT_EQ(ZUpdateChecker::updatesDocument("noise<updates/>"), QByteArray("<updates/>"));
    EXPECT_EQ(ZUpdateChecker::updatesDocument("no document"), QByteArray());
    // Blank input passes as well formed, while the mismatched closing tag two lines below does
    // not.
    EXPECT_TRUE(ZUpdateChecker::isWellFormed("  \n"));
    EXPECT_TRUE(ZUpdateChecker::isWellFormed("<a><b/></a>"));
    EXPECT_FALSE(ZUpdateChecker::isWellFormed("<a><b></a>"));
}

// A feed that was fetched but names no version of the program is a failure and not "no updates",
// so the user isn't told that all is up to date on the strength of a wrong document.
TEST_F(UpdateChecker, CheckReportsOneSignalForEveryKindOfFeed)
{
    const struct
    {
        const char* what;
        int status;
        QByteArray body;
        Outcome expected;
    } cases[] = {
        {"newer", 200, feed(package(Component, "1.13.50") + package(Component, "1.14.0")), {"available", "1.14.0"}},
        {"same version", 200, feed(package(Component, "1.13.49")), {"none", ""}},
        {"older", 200, feed(package(Component, "1.2")), {"none", ""}},
        {"other component only", 200, feed(package("other.app", "7.0")), {"failed", "Update feed unreadable"}},
        {"empty body", 200, "", {"failed", "Update feed unreadable"}},
        {"http error", 500, feed(package(Component, "9.0")), {"failed", "Update feed unreachable"}},
    };
    // Each case has its own server, so the request count starts at zero.
    for (const auto& c : cases) {
        LoopbackHttp server({{QStringLiteral("/Updates.xml"), {c.status, c.body, "text/xml"}}});
        QSettings().setValue(ZServiceHosts::IndexUrlKey, server.url(QStringLiteral("/Updates.xml")));
        ZUpdateChecker checker(ZUpdateChecker::defaultToolPath());
        const Outcome outcome = runCheck(checker);
        EXPECT_EQ(outcome.signal, c.expected.signal) << c.what;
        EXPECT_EQ(outcome.value, c.expected.value) << c.what;
        // The checker must be idle again once its signal is out, since a check still marked as
        // running would make the next one be dropped.
        EXPECT_FALSE(checker.isChecking()) << c.what;
        // One request for each check, with no retry even after the status 500. That row's body
        // offers 9.0, which must not be read.
        EXPECT_EQ(server.requests().size(), 1) << c.what;
    }
}

// Both calls are made before the event loop runs again, so the first answer can't have been
// handled when the second call comes in.
TEST_F(UpdateChecker, SecondCheckWhileOneIsInFlightIsDropped)
{
    LoopbackHttp server({{QStringLiteral("/Updates.xml"), {200, feed(package(Component, "2.0")), "text/xml"}}});
    QSettings().setValue(ZServiceHosts::IndexUrlKey, server.url(QStringLiteral("/Updates.xml")));
    ZUpdateChecker checker{QString()};
    QSignalSpy available(&checker, &ZUpdateChecker::updatesAvailable);
    checker.checkAsync();
    checker.checkAsync();
    ASSERT_TRUE(available.wait(5000));
    // Gives a second signal the chance to arrive before the counting, as the wait above ends with
    // the first one.
    ZTest::pump();
    EXPECT_EQ(available.size(), 1);
    EXPECT_EQ(server.requests().size(), 1);
}

// The port is expected to have no listener, so the connection is refused. The reason given is the
// same as for an HTTP error status.
TEST_F(UpdateChecker, UnreachableFeedFails)
{
    QSettings().setValue(ZServiceHosts::IndexUrlKey, QStringLiteral("http://127.0.0.1:9/Updates.xml"));
    ZUpdateChecker checker{QString()};
    const Outcome outcome = runCheck(checker);
    EXPECT_EQ(outcome.signal, QStringLiteral("failed"));
    EXPECT_EQ(outcome.value, QStringLiteral("Update feed unreachable"));
}

// Only the resolved address is compared, so no request goes out. A refused override falls back to
// the built-in address without an error, whereas https to another host is taken as it stands.
TEST_F(UpdateChecker, OverrideOutsideLoopbackMustBeHttps)
{
    QSettings().setValue(ZServiceHosts::IndexUrlKey, QStringLiteral("http://updates.example.org/Updates.xml"));
    EXPECT_EQ(ZServiceHosts::indexUrl(), QUrl(QLatin1String(ZServiceHosts::IndexUrl)));
    QSettings().setValue(ZServiceHosts::IndexUrlKey, QStringLiteral("file:///etc/passwd"));
    EXPECT_EQ(ZServiceHosts::indexUrl(), QUrl(QLatin1String(ZServiceHosts::IndexUrl)));
    QSettings().setValue(ZServiceHosts::IndexUrlKey, QStringLiteral("https://mirror.example.org/Updates.xml"));
    EXPECT_EQ(ZServiceHosts::indexUrl(), QUrl(QStringLiteral("https://mirror.example.org/Updates.xml")));
}

TEST_F(UpdateChecker, LaunchOpensOnlyHttpsInstallerAddressesElseTheFallback)
{
    // The accepted host is derived from the built-in installer address, so the table follows when
    // that constant changes.
    const QUrl fallback{QLatin1String(ZServiceHosts::InstallerUrl)};
    const QString good = QStringLiteral("https://%1/zelmor-1.14.0.tar.gz").arg(fallback.host());
    const struct
    {
        const char* what;
        QByteArray downloadUrl; // empty: no DownloadUrl element
        QUrl opened;
    } cases[] = {
        {"no DownloadUrl", "", fallback},
        {"installer host", good.toUtf8(), QUrl(good)},
        {"file address", "file:///home/user/.bashrc", fallback},
        {"foreign host", "https://evil.example.com/setup", fallback},
        {"plain http on the installer host", QStringLiteral("http://%1/x").arg(fallback.host()).toUtf8(), fallback},
        {"custom scheme", "steam://run/1", fallback},
    };
    // An offered address is opened only if it is https and on the installer's host. Every other
    // row must end at the fallback, and launchUpdater still returns true for it.
    for (const auto& c : cases) {
        const QByteArray body = feed(package(Component, "2.0")
            + (c.downloadUrl.isEmpty() ? QByteArray() : "<DownloadUrl>" + c.downloadUrl + "</DownloadUrl>"));
        LoopbackHttp server({{QStringLiteral("/Updates.xml"), {200, body, "text/xml"}}});
        QSettings().setValue(ZServiceHosts::IndexUrlKey, server.url(QStringLiteral("/Updates.xml")));
        ZUpdateChecker checker{QString()};
        ASSERT_EQ(runCheck(checker).signal, QStringLiteral("available")) << c.what;
        OpenedUrls opened;
        EXPECT_TRUE(checker.launchUpdater()) << c.what;
        // Exactly one address must have been opened. The recorder doesn't catch the custom scheme,
        // so a checker that opened that address would leave the list empty and fail here.
        ASSERT_EQ(opened.urls.size(), 1) << c.what;
        EXPECT_EQ(opened.urls.first(), c.opened) << c.what;
    }
}

// One checker runs twice, first with and then without an offered address. If the first address
// were kept, launchUpdater could open a download that belongs to an earlier answer.
TEST_F(UpdateChecker, FeedWithoutDownloadUrlClearsTheStoredAddress)
{
    const QByteArray withUrl
        = feed(package(Component, "2.0") + "<DownloadUrl>https://download.zelmor.app/a</DownloadUrl>");
    {
        LoopbackHttp server({{QStringLiteral("/Updates.xml"), {200, withUrl, "text/xml"}}});
        QSettings().setValue(ZServiceHosts::IndexUrlKey, server.url(QStringLiteral("/Updates.xml")));
        ZUpdateChecker checker{QString()};
        runCheck(checker);
        EXPECT_EQ(checker.downloadUrl(), QStringLiteral("https://download.zelmor.app/a"));
        LoopbackHttp second({{QStringLiteral("/Updates.xml"), {200, feed(package(Component, "2.0")), "text/xml"}}});
        QSettings().setValue(ZServiceHosts::IndexUrlKey, second.url(QStringLiteral("/Updates.xml")));
        runCheck(checker);
        EXPECT_EQ(checker.downloadUrl(), QString());
    }
}

// The window's automatic check: runs 4 s after construction (stepped here
// through the time hook) unless the last answered check is less than a day old.
class WindowUpdateCheck : public WindowFixture::WindowTest
{
protected:
    // gtest calls this after a failed ASSERT too, so a changed time scale can't reach the tests
    // that follow.
    void TearDown() override
    {
        ZTestHooks::setTimeScale(1.0);
        WindowTest::TearDown();
    }
};

TEST_F(WindowUpdateCheck, AutomaticCheckRunsWhenTheLastCheckIsADayOld)
{
    QCoreApplication::setApplicationVersion(QStringLiteral("1.13.49"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const struct
    {
        const char* what;
        bool autoCheck;
        QVariant last;
        bool expectRequest;
    } cases[] = {
        {"never checked", true, QVariant(), true},
        {"a day ago", true, now.addSecs(-86400), true},
        {"an hour ago", true, now.addSecs(-3600), false},
        {"in the future", true, now.addSecs(3600), false},
        {"not a date", true, QStringLiteral("yesterday"), true},
        {"switched off", false, QVariant(), false},
    };
    // The limit of a day is inclusive: 86400 s ago leads to a request, 3600 s ago does not. A time
    // in the future counts as recent, and a value that is no date counts as never checked.
    for (const auto& c : cases) {
        LoopbackHttp server({{QStringLiteral("/Updates.xml"), {200, feed(package(Component, "1.13.49")), "text/xml"}}});
        QSettings settings;
        settings.setValue(ZServiceHosts::IndexUrlKey, server.url(QStringLiteral("/Updates.xml")));
        settings.setValue(QStringLiteral("autoCheckUpdates"), c.autoCheck);
        // An answered check stores a fresh time. Left in place, it would keep the "switched off"
        // row quiet for the wrong reason.
        if (c.last.isValid())
            settings.setValue(QStringLiteral("lastUpdateCheckUtc"), c.last);
        else
            settings.remove(QStringLiteral("lastUpdateCheckUtc"));
        // Only the start-up delay is shortened: the fetch it starts keeps its
        // full transfer time-out, which a busy machine can need.
        ZTestHooks::setTimeScale(0.001);
        // The scale must be set while the window is constructed, because its start-up delay begins
        // there: 4 s times 0.001 is 4 ms.
        ZWindow* window = newWindow();
        ZTestHooks::setTimeScale(1.0);
        auto* checker = window->findChild<ZUpdateChecker*>();
        ASSERT_NE(checker, nullptr);
        QSignalSpy none(checker, &ZUpdateChecker::noUpdatesAvailable);
        if (c.expectRequest)
            none.wait(60000);
        else
            none.wait(300);
        // The rows expecting silence wait 300 ms, far beyond the shortened delay of 4 ms, so a
        // check started by mistake would have shown up as a request.
        EXPECT_EQ(server.requests().size(), c.expectRequest ? 1 : 0) << c.what;
        if (c.expectRequest) {
            EXPECT_EQ(none.size(), 1) << c.what;
            // Read through a new QSettings, to see what the window stored. The 5 s leave room for
            // the time between the answer and this comparison.
            const QDateTime stored = QSettings().value(QStringLiteral("lastUpdateCheckUtc")).toDateTime();
            EXPECT_LE(qAbs(stored.secsTo(QDateTime::currentDateTimeUtc())), 5) << c.what;
        }
        // The window goes before the server of this case does, so nothing of it runs on into the
        // next row.
        window->close();
        WindowFixture::flushDeletes();
    }
}

TEST_F(WindowUpdateCheck, ManualCheckRelabelsTheEntryAndShowsTheOutcome)
{
    QCoreApplication::setApplicationVersion(QStringLiteral("1.13.49"));
    // With the automatic check off, the signals and requests come from the triggered entry alone.
    QSettings().setValue(QStringLiteral("autoCheckUpdates"), false);
    const struct
    {
        const char* what;
        int status;
        QByteArray body;
        const char* text; // empty: the banner, no box
    } cases[] = {
        {"up to date", 200, feed(package(Component, "1.13.49")), "Zelmor is up to date."},
        {"failure", 404, "", "Couldn't check for updates. Please check your internet connection and try again."},
        {"newer", 200, feed(package(Component, "1.14.0")), ""},
    };
    for (const auto& c : cases) {
        LoopbackHttp server({{QStringLiteral("/Updates.xml"), {c.status, c.body, "text/xml"}}});
        QSettings().setValue(ZServiceHosts::IndexUrlKey, server.url(QStringLiteral("/Updates.xml")));
        prompt->asked.clear();
        ZWindow* window = newWindow();
        auto* checker = window->findChild<ZUpdateChecker*>();
        QAction* entry = window->findChild<QAction*>(QStringLiteral("checkForUpdatesAction"));
        ASSERT_NE(entry, nullptr);
        QSignalSpy none(checker, &ZUpdateChecker::noUpdatesAvailable);
        QSignalSpy failed(checker, &ZUpdateChecker::checkFailed);
        QSignalSpy available(checker, &ZUpdateChecker::updatesAvailable);
        entry->trigger();
        // Checked straight after the trigger, without a turn of the event loop: the entry must be
        // relabelled and disabled before control returns, or a second click could get in.
        EXPECT_EQ(entry->text(), QStringLiteral("Checking…")) << c.what;
        EXPECT_FALSE(entry->isEnabled()) << c.what;
        (void)QTest::qWaitFor([&] { return !none.isEmpty() || !failed.isEmpty() || !available.isEmpty(); }, 60000);
        EXPECT_EQ(entry->text(), QStringLiteral("Check for Updates")) << c.what;
        EXPECT_TRUE(entry->isEnabled()) << c.what;
        // An empty text marks the row where the banner announces the new version. There no box may
        // be asked, while the other two outcomes must give exactly one.
        if (*c.text) {
            ASSERT_EQ(prompt->asked.size(), 1) << c.what;
            EXPECT_EQ(prompt->asked.first().title, QStringLiteral("Updates"));
            EXPECT_EQ(prompt->asked.first().text, QLatin1String(c.text));
        } else {
            EXPECT_TRUE(prompt->asked.isEmpty());
            EXPECT_EQ(available.size(), 1);
        }
        window->close();
        WindowFixture::flushDeletes();
    }
}

// "Download Update" on the banner of a real window: it asks first, saves a
// changed board before anything leaves, opens the installer address and
// quits the program only once the browser took it.
TEST_F(WindowUpdateCheck, DownloadUpdateAsksSavesOpensTheBrowserAndQuits)
{
    QCoreApplication::setApplicationVersion(QStringLiteral("1.13.49"));
    QSettings().setValue(QStringLiteral("autoCheckUpdates"), false);
    const QUrl installer{QLatin1String(ZServiceHosts::InstallerUrl)};
    const QString good = QStringLiteral("https://%1/zelmor-1.14.0.tar.gz").arg(installer.host());
    LoopbackHttp server({{QStringLiteral("/Updates.xml"),
        {200, feed(package(Component, "1.14.0") + "<DownloadUrl>" + good.toUtf8() + "</DownloadUrl>"), "text/xml"}}});
    QSettings().setValue(ZServiceHosts::IndexUrlKey, server.url(QStringLiteral("/Updates.xml")));
    WindowFixture::writeItem(QStringLiteral("Tree"));
    const QString path = WindowFixture::writeEnv(WindowFixture::envPath(QStringLiteral("Shelf.env")), {"Tree"});
    // The bytes on disk before any change, to prove later that a cancelled update wrote nothing.
    const QByteArray saved = ZTest::readAll(path);
    ZWindow* window = windowFor(path);
    window->show();
    auto* checker = window->findChild<ZUpdateChecker*>();
    ASSERT_NE(checker, nullptr);
    QSignalSpy available(checker, &ZUpdateChecker::updatesAvailable);
    window->findChild<QAction*>(QStringLiteral("checkForUpdatesAction"))->trigger();
    ASSERT_TRUE(available.wait(30000));
    QPushButton* download = nullptr;
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->text() == QLatin1String("Download Update"))
            download = button;
    }
    ASSERT_NE(download, nullptr);
    ASSERT_TRUE(download->isVisible());
    // Makes the board count as changed. Without it there would be nothing to save and the second
    // question would not come.
    window->undoStack()->push(new WindowFixture::MarkCommand);
    ASSERT_TRUE(window->isWindowModified());
    OpenedUrls opened;
    // Tells a replaced file from an untouched one: writing in place keeps the inode, while
    // renaming a new file over the name changes it. 0 stands for a failed stat.
    const auto inode = [&path] {
        struct stat info
        {
        };
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    const ino_t before = inode();

    // Cancel on the question, then Cancel on the save question: nothing opens.
    prompt->answers = {ZPrompt::Cancel};
    // The click returns once the prepared answers are used up, so the results can be read right
    // after it.
    download->click();
    // Cancelling the first question must end the matter, before the save question is even asked.
    EXPECT_EQ(questionTitles(), QStringList{"Install Update"});
    EXPECT_EQ(prompt->asked.first().text,
        QStringLiteral("Your browser will open to download the new version, and Zelmor will close.\n\n"
                       "Install the downloaded package to complete the update. Continue?"));
    prompt->asked.clear();
    prompt->answers = {ZPrompt::Ok, ZPrompt::Cancel};
    download->click();
    EXPECT_EQ(questionTitles(), (QStringList{"Install Update", "Save Changes?"}));
    // Cancelling the save question stops the whole update: no browser, the board still marked as
    // changed, and the file the same in content and inode. The banner's button stays, so the user
    // can try again.
    EXPECT_TRUE(opened.urls.isEmpty());
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_EQ(ZTest::readAll(path), saved);
    EXPECT_EQ(inode(), before);
    EXPECT_TRUE(download->isVisible());

    // OK and Save: the board is written, the browser gets the address and
    // the event loop ends with the quit.
    prompt->asked.clear();
    prompt->answers = {ZPrompt::Ok, ZPrompt::Yes};
    // The click has to happen inside the event loop, as a quit requested before exec starts has no
    // effect and the loop would run on until the guard.
    QTimer::singleShot(0, download, &QPushButton::click);
    QTimer guard;
    guard.setSingleShot(true);
    // The code 7 tells a run that timed out from the regular quit, which gives 0.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(60000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(questionTitles(), (QStringList{"Install Update", "Save Changes?"}));
    // Comparing the whole list also proves that the two cancelled rounds opened nothing and that
    // the last one opened the address once.
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl(good)});
    // The save went through the atomic writer: a new file took the name.
    EXPECT_NE(inode(), before);
}

#include "tst_update_checker.moc"
