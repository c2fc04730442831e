// The main of every test binary: isolates the binary from the user's files
// and settings before anything reads them.
#include "ZIsolatedRun.h"
#include "ZPictureReader.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHashSeed>

int main(int argc, char** argv)
{
    QHashSeed::setDeterministicGlobalSeed();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Media plays on the GStreamer back end, as in the program.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");

    const ZTest::IsolatedRun run;
    if (!run.isValid())
        return 2;

    QApplication app(argc, argv);
    ZPictureReader::setProcessLimit();
    QApplication::setOrganizationName(QStringLiteral("Zelmor Software"));
    QApplication::setApplicationName(QStringLiteral("Zelmor"));
    ZTest::keepUpdateChecksLocal();

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
