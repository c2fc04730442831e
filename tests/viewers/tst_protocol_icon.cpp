// Protocol icons from the freedesktop data of a private XDG tree: xdg-mime's
// default handler, its desktop file and icon, sizes and scaling, the two
// reference parsers, and the look-up from a worker thread.
#include "ZProtocolIcon.h"
#include "ZProtocolIconLookup.h"
#include "ZProtocolIconXdg.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QThread>

#include "ZTestLog.h"
#include <atomic>
#include <thread>

namespace {

QImage solid(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    return image;
}

// A private XDG tree: mimeapps.list naming a handler per scheme, the
// handlers' desktop files, and their icons.
class ProtocolIcons : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        root = new QString(ZTest::scratchDir(QStringLiteral("xdg")));
        const QString config = *root + QStringLiteral("/config");
        const QString share = *root + QStringLiteral("/share");
        QDir().mkpath(config);
        QDir().mkpath(share + QStringLiteral("/applications/vendor"));
        QDir().mkpath(share + QStringLiteral("/icons/hicolor/48x48/apps"));
        QDir().mkpath(share + QStringLiteral("/icons/hicolor/256x256/apps"));
        solid(512, 512).save(*root + QStringLiteral("/big.png"));
        solid(400, 200).save(*root + QStringLiteral("/wide.png"));
        solid(48, 48).save(share + QStringLiteral("/icons/hicolor/48x48/apps/zm-themed.png"));
        solid(256, 256).save(share + QStringLiteral("/icons/hicolor/256x256/apps/zm-themed.png"));
        ZTest::writeAll(config + QStringLiteral("/mimeapps.list"),
            "[Default Applications]\n"
            "x-scheme-handler/zmbig=zmbig.desktop\n"
            "x-scheme-handler/zmwide=zmwide.desktop\n"
            "x-scheme-handler/zmthemed=zmthemed.desktop\n"
            "x-scheme-handler/zmnested=vendor-nested.desktop\n"
            "x-scheme-handler/zmnoicon=zmnoicon.desktop\n");
        const auto entry = [&](const QString& file, const QByteArray& icon) {
            ZTest::writeAll(share + QStringLiteral("/applications/") + file,
                "[Desktop Action other]\nIcon=/nowhere.png\n\n[Desktop Entry]\n# comment\nType=Application\nName=T\n"
                "Exec=/bin/true %u\nIcon[de]=/nowhere.png\n"
                    + icon);
        };
        entry(QStringLiteral("zmbig.desktop"), "Icon = " + (*root).toUtf8() + "/big.png\n");
        entry(QStringLiteral("zmwide.desktop"), "Icon=" + (*root).toUtf8() + "/wide.png\n");
        entry(QStringLiteral("zmthemed.desktop"), "Icon=zm-themed\n");
        entry(QStringLiteral("vendor/nested.desktop"), "Icon=" + (*root).toUtf8() + "/big.png\n");
        entry(QStringLiteral("zmnoicon.desktop"), "");

        for (const char* name :
            {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
            qunsetenv(name);
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        qputenv("XDG_DATA_HOME", share.toUtf8());
        qputenv("XDG_DATA_DIRS", (*root + QStringLiteral("/none")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", (*root + QStringLiteral("/none")).toUtf8());
    }
    static void TearDownTestSuite()
    {
        delete root;
        root = nullptr;
    }

    static QString* root;
};

QString* ProtocolIcons::root = nullptr;

} // namespace

TEST_F(ProtocolIcons, EveryFormOfTheSchemeGivesTheSameIcon)
{
    const QImage reference = ZProtocolIcon::iconForScheme(QStringLiteral("zmbig"), 64);
    ASSERT_FALSE(reference.isNull());
    EXPECT_EQ(reference.size(), QSize(64, 64));
    for (const char* form : {"zmbig:", "zmbig:::", " zmbig ", "zmbig://open/some/path?x=1"})
        EXPECT_EQ(ZProtocolIcon::iconForScheme(QString::fromLatin1(form), 64), reference) << form;
}

TEST_F(ProtocolIcons, SizesAreClampedAndIconsOnlyShrink)
{
    struct Case
    {
        const char* scheme;
        int size;
        QSize expected;
    };
    const QList<Case> cases = {
        {"zmbig", 0, QSize(16, 16)},
        {"zmbig", 16, QSize(16, 16)},
        {"zmbig", 1000, QSize(256, 256)},
        {"zmwide", 128, QSize(128, 64)},
        // A themed icon at the smallest theme size at or above the request.
        {"zmthemed", 40, QSize(40, 40)},
        {"zmthemed", 200, QSize(200, 200)},
        // The desktop file id stands for vendor/nested.desktop.
        {"zmnested", 32, QSize(32, 32)},
    };
    for (const Case& c : cases) {
        const QImage icon = ZProtocolIcon::iconForScheme(QString::fromLatin1(c.scheme), c.size);
        EXPECT_EQ(icon.size(), c.expected) << c.scheme << " " << c.size;
    }
    // A small theme icon is not enlarged.
    ZTest::writeAll(*root + QStringLiteral("/share/applications/zmthemed.desktop"),
        "[Desktop Entry]\nType=Application\nName=T\nExec=/bin/true %u\nIcon=zm-small\n");
    QDir().mkpath(*root + QStringLiteral("/share/icons/hicolor/24x24/apps"));
    solid(24, 24).save(*root + QStringLiteral("/share/icons/hicolor/24x24/apps/zm-small.png"));
    EXPECT_EQ(ZProtocolIcon::iconForScheme(QStringLiteral("zmthemed"), 128).size(), QSize(24, 24));
}

// A drawn icon is drawn at the size asked, however small it declares
// itself, and draws nothing it names from outside itself: the desktop file
// that names it may come from any program.
TEST_F(ProtocolIcons, ADrawnIconIsDrawnAtItsSizeWithNothingFromOutside)
{
    solid(64, 64).save(*root + QStringLiteral("/secret.png"));
    const QByteArray outside = "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                               "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"16\" height=\"16\">"
                               "<rect width=\"16\" height=\"8\" fill=\"#0000ff\"/>"
                               "<image x=\"0\" y=\"8\" width=\"16\" height=\"8\" xlink:href=\""
        + (*root).toUtf8() + "/secret.png\"/></svg>";
    ZTest::writeAll(*root + QStringLiteral("/drawn.svg"), outside);
    ZTest::writeAll(*root + QStringLiteral("/share/applications/zmdrawn.desktop"),
        "[Desktop Entry]\nType=Application\nName=T\nExec=/bin/true %u\nIcon=" + (*root).toUtf8() + "/drawn.svg\n");
    QFile handlers(*root + QStringLiteral("/config/mimeapps.list"));
    ASSERT_TRUE(handlers.open(QIODevice::Append));
    handlers.write("x-scheme-handler/zmdrawn=zmdrawn.desktop\n");
    handlers.close();

    const QImage icon = ZProtocolIcon::iconForScheme(QStringLiteral("zmdrawn"), 64);
    ASSERT_EQ(icon.size(), QSize(64, 64));
    EXPECT_EQ(icon.pixelColor(32, 16), QColor(Qt::blue)) << "the drawing itself is drawn";
    EXPECT_EQ(icon.pixelColor(32, 48).alpha(), 0) << "the picture it names from outside is not";
}

TEST_F(ProtocolIcons, NoHandlerNoIconOrABadSchemeGiveANullImage)
{
    for (const char* scheme : {"", "   ", ":", "zmunknown", "zmnoicon", "bad scheme", "-x", "9abc"})
        EXPECT_TRUE(ZProtocolIcon::iconForScheme(QString::fromLatin1(scheme), 64).isNull()) << scheme;
}

TEST(ProtocolIconReaders, DesktopEntryValuesComeFromTheEntryGroupOnly)
{
    const QByteArray file = "Icon=/before-any-group\n[Desktop Action a]\nIcon=/action\n[Desktop Entry]\r\n"
                            "Icon[fr]=/french\r\nName=My\\sApp\r\nIcon=  spaced name  \r\n[Other]\nIcon=/other\n";
    EXPECT_EQ(ZProtocolIconXdg::desktopEntryValue(file, QStringLiteral("Icon")), QStringLiteral("spaced name"));
    EXPECT_EQ(ZProtocolIconXdg::desktopEntryValue(file, QStringLiteral("Name")), QStringLiteral("My App"));
    EXPECT_TRUE(ZProtocolIconXdg::desktopEntryValue(file, QStringLiteral("Exec")).isEmpty());
    EXPECT_TRUE(ZProtocolIconXdg::desktopEntryValue(QByteArray("\xff\xfe[Desktop"), QStringLiteral("Icon")).isEmpty());
    // Icon names never leave the icon folders.
    EXPECT_TRUE(ZProtocolIconXdg::loadIcon(QStringLiteral("../../etc/icon"), 32).isNull());
}

TEST(ProtocolIconReaders, DefaultIconReferences)
{
    struct Case
    {
        QString text;
        bool found;
        QString path;
        int index;
        bool resource;
    };
    const QList<Case> cases = {
        {QStringLiteral("\"C:\\Apps\\tool.exe\",-101"), true, QStringLiteral("C:\\Apps\\tool.exe"), -101, false},
        {QStringLiteral("\"C:\\My, Apps\\tool.exe\""), true, QStringLiteral("C:\\My, Apps\\tool.exe"), 0, false},
        {QStringLiteral("@shell32.dll,-5"), true, QStringLiteral("@shell32.dll,-5"), 0, true},
        {QStringLiteral("  /usr/share/a.png , 3 "), true, QStringLiteral("/usr/share/a.png"), 3, false},
        {QStringLiteral("tool.exe,notanumber"), true, QStringLiteral("tool.exe,notanumber"), 0, false},
        {QStringLiteral("tool.exe,99999999999"), true, QStringLiteral("tool.exe,99999999999"), 0, false},
        {QStringLiteral(",5"), true, QStringLiteral(",5"), 0, false},
        {QStringLiteral("\"\""), false, QString(), 0, false},
        {QStringLiteral("   "), false, QString(), 0, false},
    };
    for (const Case& c : cases) {
        QString path = QStringLiteral("stale");
        int index = 42;
        bool resource = true;
        EXPECT_EQ(ZProtocolIcon::parseDefaultIcon(c.text, &path, &index, &resource), c.found) << c.text.toStdString();
        EXPECT_EQ(path, c.path) << c.text.toStdString();
        EXPECT_EQ(index, c.index) << c.text.toStdString();
        EXPECT_EQ(resource, c.resource) << c.text.toStdString();
    }
    EXPECT_TRUE(ZProtocolIcon::parseDefaultIcon(QStringLiteral("a,1"), nullptr, nullptr, nullptr));
}

TEST(ProtocolIconReaders, CommandLinePrograms)
{
    const auto accept = [](const QString& candidate) { return candidate == QLatin1String("/opt/My Tool/run"); };
    struct Case
    {
        QString command;
        QString expected;
    };
    const QList<Case> cases = {
        {QStringLiteral("\"/opt/My Tool/app\" \"%1\""), QStringLiteral("/opt/My Tool/app")},
        {QStringLiteral("/opt/My Tool/run --url %1"), QStringLiteral("/opt/My Tool/run")},
        {QStringLiteral("C:\\Program Files\\Tool.EXE -x %1"), QStringLiteral("C:\\Program Files\\Tool.EXE")},
        {QStringLiteral("plain words only"), QStringLiteral("plain")},
        {QStringLiteral("\"%1\" x"), QString()},
        {QStringLiteral("\"unclosed x"), QString()},
        {QStringLiteral("%1 x"), QString()},
        {QStringLiteral("   "), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZProtocolIcon::parseCommandExe(c.command, accept), c.expected) << c.command.toStdString();
    // The one-argument form takes an existing file.
    EXPECT_EQ(ZProtocolIcon::parseCommandExe(QStringLiteral("/bin/sh -c x")), QStringLiteral("/bin/sh"));
}

TEST_F(ProtocolIcons, OnTheGuiThreadTheLookupAnswersAtOnce)
{
    const QImage direct = protocolIconFromAnyThread(QStringLiteral("zmbig"));
    EXPECT_EQ(direct.size(), QSize(ProtocolIconSize, ProtocolIconSize));
}

TEST_F(ProtocolIcons, AWorkerGetsTheGuiThreadsAnswer)
{
    std::atomic<bool> done{false};
    QImage fromWorker;
    std::thread worker([&] {
        fromWorker = protocolIconFromAnyThread(QStringLiteral("zmwide"));
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(fromWorker, ZProtocolIcon::iconForScheme(QStringLiteral("zmwide"), ProtocolIconSize));
    EXPECT_EQ(fromWorker.size(), QSize(192, 96));
}

TEST_F(ProtocolIcons, ABlockedGuiThreadGivesTheWorkerANullImageAndTheLateAnswerDoesNoHarm)
{
    std::optional<ZTest::LogCapture> log(std::in_place);
    const auto warnings
        = [&] { return log->warnings().filter(QStringLiteral("GUI thread did not answer within")).size(); };
    ZTestHooks::setTimeScale(0.01);
    QImage fromWorker = solid(1, 1);
    // The GUI thread waits for the worker without running its event loop.
    std::thread worker([&] { fromWorker = protocolIconFromAnyThread(QStringLiteral("zmbig")); });
    worker.join();
    ZTestHooks::setTimeScale(1.0);
    EXPECT_TRUE(fromWorker.isNull());
    EXPECT_EQ(warnings(), 1);
    // The posted look-up runs now, with nobody waiting for it.
    ZTest::pump();
    EXPECT_EQ(warnings(), 1);
    log.reset();
}
