// The main of every benchmark binary: a run of its own, away from the user's
// files and settings, and an offscreen application, as in the tests, then
// Google Benchmark's own command line.
#include "ZIsolatedRun.h"
#include "ZPictureReader.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHashSeed>

int main(int argc, char** argv)
{
    QHashSeed::setDeterministicGlobalSeed();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const ZTest::IsolatedRun run;
    if (!run.isValid())
        return 2;
    QApplication app(argc, argv);
    ZPictureReader::setProcessLimit();
    QApplication::setOrganizationName(QStringLiteral("Zelmor Software"));
    QApplication::setApplicationName(QStringLiteral("Zelmor"));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
