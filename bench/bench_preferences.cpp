// Building the preferences window (as the Preferences command does, and as
// the agent's description does), the time from a main window shown to its
// automatic update request reaching a loopback index server (the 4 s delay
// included), and parsing an index of a few hundred packages.
#include "tst_loopback_http.h"

#include "ZCredentialStore.h"
#include "ZPreferencesDialog.h"
#include "ZUpdateChecker.h"
#include "ZServiceHosts.h"
#include "ZWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSettings>

namespace {

// Both callers run this before they build a ZWindow, so the in-memory credential store is already
// set when the window's constructor runs. The update benchmark calls it itself because a filtered
// run may never reach sharedWindow().
void quiet()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    ZCredentialStore::setInstance(std::make_unique<ZMemoryCredentialStore>());
}

// The window is built on the first call and handed out again after that, so its cost stays out of
// the timed loops as long as callers fetch it before their loop. It is never deleted and lives
// until the process ends.
ZWindow* sharedWindow()
{
    static ZWindow* window = [] {
        quiet();
        QSettings().setValue(QStringLiteral("autoCheckUpdates"), false);
        return new ZWindow(nullptr, QStringList(), QByteArray(), QByteArray());
    }();
    return window;
}

void BM_PreferencesDialogBuild(benchmark::State& state)
{
    ZWindow* window = sharedWindow();
    for (auto _ : state) {
        // The dialog is destroyed at the end of each round, so the time covers tearing it down as
        // well as building it.
        ZPreferencesDialog dialog(window->board(), nullptr, window);
        benchmark::DoNotOptimize(&dialog);
    }
}
BENCHMARK(BM_PreferencesDialogBuild)->Unit(benchmark::kMillisecond);

void BM_DescribeSettings(benchmark::State& state)
{
    ZWindow* window = sharedWindow();
    for (auto _ : state)
        benchmark::DoNotOptimize(ZPreferencesDialog::describeSettings(window->board(), nullptr));
}
BENCHMARK(BM_DescribeSettings)->Unit(benchmark::kMillisecond);

// Only the time passed to SetIterationTime counts: building, showing and deleting the window fall
// outside it, as the clock starts once show() has returned.
void BM_WindowShownToUpdateRequest(benchmark::State& state)
{
    quiet();
    const QByteArray feed = "<Updates><PackageUpdate><Name>" + QByteArray(ZUpdateChecker::kAppComponentId)
        + "</Name><Version>0.1</Version></PackageUpdate></Updates>";
    AppTest::LoopbackHttp server({{QStringLiteral("/Updates.xml"), {200, feed, "text/xml"}}});
    for (auto _ : state) {
        QSettings settings;
        settings.setValue(ZServiceHosts::IndexUrlKey, server.url(QStringLiteral("/Updates.xml")));
        settings.setValue(QStringLiteral("autoCheckUpdates"), true);
        // Cleared every round, so that none starts with a check time left by the one before.
        settings.remove(QStringLiteral("lastUpdateCheckUtc"));
        // The server outlives the rounds and its list keeps earlier requests, so a new one shows
        // as growth: with one request already listed, the wait ends at two.
        const qsizetype before = server.requests().size();
        QElapsedTimer clock;
        auto* window = new ZWindow(nullptr, QStringList(), QByteArray(), QByteArray());
        window->show();
        clock.start();
        // Without a request the wait ends after 20 s, and that span is recorded as the round's
        // time.
        while (server.requests().size() == before && clock.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        window->close();
        delete window;
    }
}
BENCHMARK(BM_WindowShownToUpdateRequest)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ParseUpdateIndex(benchmark::State& state)
{
    QByteArray feed = "<?xml version=\"1.0\"?><Updates>";
    for (int i = 0; i < 300; ++i)
        feed += "<PackageUpdate><Name>component." + QByteArray::number(i) + "</Name><Version>1." + QByteArray::number(i)
            + ".0</Version><DownloadUrl>https://download.zelmor.app/p" + QByteArray::number(i)
            + "</DownloadUrl></PackageUpdate>";
    // The application's own entry comes last, so a parser that stops at its match still has to
    // pass the 300 others.
    feed += "<PackageUpdate><Name>" + QByteArray(ZUpdateChecker::kAppComponentId)
        + "</Name><Version>1.14.0</Version></PackageUpdate></Updates>";
    for (auto _ : state)
        benchmark::DoNotOptimize(ZUpdateChecker::parseAppVersion(feed));
    state.SetBytesProcessed(state.iterations() * feed.size());
}
BENCHMARK(BM_ParseUpdateIndex);

} // namespace
