// Time from starting the program's process to its first window on screen,
// beside the cost of starting a process that does nothing (`true`).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

QProcessEnvironment childEnvironment(const QString& home, bool desktopQuery)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    // Not redirected: every run serves the same socket name, so the runs
    // leave one lock file behind in the per-user folder, not one each.
    env.remove(QStringLiteral("ZELMOR_DATA_DIR"));
    if (!desktopQuery)
        env.insert(QStringLiteral("ZM_BENCH_NO_DESKTOP_QUERY"), QStringLiteral("1"));
    return env;
}

void BM_ProcessStartFloor(benchmark::State& state)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("true"));
    for (auto _ : state) {
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        process.start(program, {});
        process.waitForFinished(10000);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_ProcessStartFloor)->UseManualTime()->Unit(benchmark::kMillisecond);

void startToFirstWindow(benchmark::State& state, bool desktopQuery)
{
    QTemporaryDir home;
    const QProcessEnvironment env = childEnvironment(home.path(), desktopQuery);
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        process.start(QStringLiteral(ZM_STARTUP_CHILD), {});
        bool shown = false;
        while (!shown && process.waitForReadyRead(10000))
            shown = process.readAllStandardOutput().contains("shown\n");
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        process.waitForFinished(10000);
        if (!shown) {
            state.SkipWithError("the program did not show its window");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_StartToFirstWindow(benchmark::State& state)
{
    startToFirstWindow(state, true);
}
BENCHMARK(BM_StartToFirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same without asking the desktop which program opens environments,
// which shows that query's share of the start.
void BM_StartToFirstWindowWithoutDesktopQuery(benchmark::State& state)
{
    startToFirstWindow(state, false);
}
BENCHMARK(BM_StartToFirstWindowWithoutDesktopQuery)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
