// The main of every benchmark binary: a scratch data root and an offscreen
// application, as in the tests, then Google Benchmark's own command line.
#include "ZPictureReader.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHashSeed>
#include <QStandardPaths>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    QHashSeed::setDeterministicGlobalSeed();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    qputenv("ZELMOR_DATA_DIR", (scratch.path() + QStringLiteral("/data")).toUtf8());
    qputenv("ZM_TEST_SCRATCH", (scratch.path() + QStringLiteral("/scratch")).toUtf8());
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ZPictureReader::setProcessLimit();
    QApplication::setOrganizationName(QStringLiteral("Zelmor Software"));
    QApplication::setApplicationName(QStringLiteral("Zelmor"));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
