// The main of every test binary: isolates the binary from the user's files
// and settings before anything reads them.
#include "ZPictureReader.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHashSeed>
#include <QStandardPaths>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    QHashSeed::setDeterministicGlobalSeed();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Media plays on the GStreamer back end, as in the program.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");

    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 2;
    const QString root = scratch.path() + QStringLiteral("/data");
    qputenv("ZELMOR_DATA_DIR", root.toUtf8());
    qputenv("ZM_TEST_SCRATCH", (scratch.path() + QStringLiteral("/scratch")).toUtf8());
    // Test mode sends settings and application data to ~/.qttest; point HOME
    // at the scratch folder so runs never share or leave them behind.
    qputenv("HOME", scratch.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (scratch.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (scratch.path() + QStringLiteral("/share")).toUtf8());
    QStandardPaths::setTestModeEnabled(true);

    QApplication app(argc, argv);
    ZPictureReader::setProcessLimit();
    QApplication::setOrganizationName(QStringLiteral("Zelmor Software"));
    QApplication::setApplicationName(QStringLiteral("Zelmor"));
    ZTest::keepUpdateChecksLocal();

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
