#include "ZDesktopEntry.h"
#include "ZFileAssociations.h"
#include "ZTestSupport.h"
#include "ZXdgFileAssoc.h"

#include <gtest/gtest.h>

#include "ZTestLog.h"
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <memory>
#include <optional>

namespace {

// --- desktop entries -----------------------------------------------------

TEST(DesktopEntry, QuotesAndEscapesAProgramPathOnlyAsFarAsNeeded)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("/usr/bin/zelmor"), QStringLiteral("/usr/bin/zelmor")},
        {QStringLiteral("/opt/Zelmor App/zelmor"), QStringLiteral("\"/opt/Zelmor App/zelmor\"")},
        {QStringLiteral("/opt/100%/zelmor"), QStringLiteral("/opt/100%%/zelmor")},
        {QStringLiteral("/opt/$HOME/zelmor"), QStringLiteral("\"/opt/\\\\$HOME/zelmor\"")},
        {QStringLiteral("/opt/a\"b/zelmor"), QStringLiteral("\"/opt/a\\\\\"b/zelmor\"")},
        {QStringLiteral("/opt/a\\b/zelmor"), QStringLiteral("\"/opt/a\\\\\\\\b/zelmor\"")},
        {QStringLiteral("/opt/`id`;rm/zelmor"), QStringLiteral("\"/opt/\\\\`id\\\\`;rm/zelmor\"")},
        {QStringLiteral("/opt/b\u00fcro/zelmor"), QStringLiteral("/opt/b\u00fcro/zelmor")},
    };
    for (const auto& [path, stored] : cases) {
        EXPECT_EQ(ZDesktopEntry::execArgument(path), stored) << path.toStdString();
        // What a launcher reads back is the path itself.
        EXPECT_EQ(ZDesktopEntry::execProgram(stored + QStringLiteral(" %f")), path) << stored.toStdString();
    }
}

TEST(DesktopEntry, RefusesPathsThatCannotBeStored)
{
    EXPECT_EQ(ZDesktopEntry::execArgument(QString()), QString());
    EXPECT_EQ(ZDesktopEntry::execArgument(QStringLiteral("/opt/a\nExec=/bin/sh")), QString());
    EXPECT_EQ(ZDesktopEntry::execArgument(QStringLiteral("/opt/a\tb")), QString());
}

TEST(DesktopEntry, ReadsTheProgramOfAnExecValue)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("zelmor %f"), QStringLiteral("zelmor")},
        {QStringLiteral("  /usr/bin/zelmor"), QStringLiteral("/usr/bin/zelmor")},
        {QStringLiteral("\"/opt/My App/run\" --x %U"), QStringLiteral("/opt/My App/run")},
        {QStringLiteral("/opt/My\\sApp"), QStringLiteral("/opt/My")}, // \s is a blank: two arguments
        {QStringLiteral("\"/opt/unterminated"), QString()},
        {QStringLiteral("/opt/%f/run"), QString()},
        {QStringLiteral("/opt/a;b"), QString()},
        {QString(), QString()},
    };
    for (const auto& [value, program] : cases)
        EXPECT_EQ(ZDesktopEntry::execProgram(value), program) << value.toStdString();
}

TEST(DesktopEntry, ReadsAndReplacesTheExecOfTheMainGroupOnly)
{
    const QString dir = ZTest::scratchDir(QStringLiteral("desktop"));
    const QString text = QStringLiteral("# comment\n[Desktop Action New]\nExec=/bin/other\n[Desktop Entry]\nName=Z\n"
                                        "Exec[de]=/bin/german\nExec = /usr/bin/zelmor %f\nIcon=z\n");
    const QString path = dir + QStringLiteral("/z.desktop");
    ASSERT_TRUE(ZTest::writeAll(path, text.toUtf8()));
    EXPECT_EQ(ZDesktopEntry::readExecValue(path), QStringLiteral("/usr/bin/zelmor %f"));

    const QString replaced = ZDesktopEntry::withExecValue(text, QStringLiteral("\"/opt/a b/z\" %f"));
    EXPECT_TRUE(replaced.contains(QStringLiteral("\nExec=\"/opt/a b/z\" %f\nIcon=z\n")));
    EXPECT_TRUE(replaced.contains(QStringLiteral("[Desktop Action New]\nExec=/bin/other\n")));
    EXPECT_EQ(replaced.count(QStringLiteral("Exec=")), 2);

    EXPECT_EQ(ZDesktopEntry::withExecValue(QStringLiteral("[Desktop Entry]\nName=Z"), QStringLiteral("z")),
        QStringLiteral("[Desktop Entry]\nExec=z\nName=Z"));
}

TEST(DesktopEntry, IgnoresMissingAndOversizedFiles)
{
    const QString dir = ZTest::scratchDir(QStringLiteral("desktop"));
    EXPECT_EQ(ZDesktopEntry::readExecValue(dir + QStringLiteral("/missing.desktop")), QString());
    const QString big = dir + QStringLiteral("/big.desktop");
    ASSERT_TRUE(ZTest::writeAll(big, "[Desktop Entry]\nExec=/bin/z\n" + QByteArray(300 * 1024, '#')));
    EXPECT_EQ(ZDesktopEntry::readExecValue(big), QString());
}

// --- what start-up and the preferences do with the answers ---------------

class FakeAssociation : public ZFileAssocBackend
{
public:
    QString currentEnvHandlerPath() override { return handler; }
    bool isEnvHandlerRunningBundle() override { return registered; }
    bool registerEnvToRunningBundle() override
    {
        ++claims;
        registered = claimWorks;
        return claimWorks;
    }

    QString handler;
    bool registered = false;
    bool claimWorks = true;
    int claims = 0;
};

class FileAssociations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto owned = std::make_unique<FakeAssociation>();
        fake = owned.get();
        ZFileAssociations::setBackend(std::move(owned));
        log.emplace("zm.ui");
    }
    void TearDown() override
    {
        log.reset();
        ZFileAssociations::setBackend(nullptr);
    }
    // The "zm.ui" messages logged since the test began, or since it cleared them.
    QList<ZTest::LogCapture::Entry> logged() const { return log->entries(); }

    FakeAssociation* fake = nullptr;
    std::optional<ZTest::LogCapture> log;
};

TEST_F(FileAssociations, StartUpOnlyReportsAnotherHandler)
{
    fake->handler = QStringLiteral("/usr/bin/other-viewer");
    ZFileAssociations::registerAll(false);
    EXPECT_EQ(fake->claims, 0);
    ASSERT_EQ(logged().size(), 1);
    EXPECT_EQ(logged().first().type, QtInfoMsg);
    EXPECT_EQ(logged().first().text,
        QStringLiteral("Skipping .env file association — current handler is \"/usr/bin/other-viewer\""));
    EXPECT_FALSE(ZFileAssociations::isRegistered());
}

TEST_F(FileAssociations, StartUpIsQuietWhenThisProgramIsTheHandler)
{
    fake->registered = true;
    ZFileAssociations::registerAll(false);
    EXPECT_TRUE(logged().isEmpty());
    EXPECT_TRUE(ZFileAssociations::isRegistered());
}

TEST_F(FileAssociations, TheButtonClaimsTheAssociationAndLogsTheOutcome)
{
    ZFileAssociations::registerAll(true);
    EXPECT_EQ(fake->claims, 1);
    ASSERT_EQ(logged().size(), 1);
    EXPECT_EQ(logged().first().type, QtInfoMsg);
    EXPECT_EQ(logged().first().text, QStringLiteral("Registered .env file association to running bundle (macOS)"));
    EXPECT_TRUE(ZFileAssociations::isRegistered());

    log->clear();
    fake->claimWorks = false;
    fake->handler = QStringLiteral("/opt/old/zelmor");
    ZFileAssociations::registerAll(true);
    ASSERT_EQ(logged().size(), 1);
    EXPECT_EQ(logged().first().type, QtWarningMsg);
    EXPECT_EQ(logged().first().text,
        QStringLiteral("Failed to claim .env association; current handler is \"/opt/old/zelmor\" "
                       "— another Zelmor copy sharing the bundle id may be winning"));
    ZFileAssociations::unregisterAll(); // nothing to undo
    EXPECT_EQ(fake->claims, 2);
}

// --- the freedesktop association, with the real tools ---------------------
// The test main points XDG_DATA_HOME and XDG_CONFIG_HOME at scratch folders.

QString run(const QString& program, const QStringList& args, const QStringList& extraEnv = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& pair : extraEnv)
        env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForFinished(30000))
        return QStringLiteral("(did not finish)");
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The content type the desktop gives a file, as GNOME's tools see it.
QString filetype(const QString& path)
{
    return run(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("filetype"), path},
        {QStringLiteral("XDG_CURRENT_DESKTOP=GNOME")});
}

QString queryDefault()
{
    return run(QStringLiteral("xdg-mime"),
        {QStringLiteral("query"), QStringLiteral("default"), QLatin1String(ZXdgFileAssoc::MimeType)});
}

class XdgAssociation : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const QStringList tools{
            QStringLiteral("xdg-mime"), QStringLiteral("update-mime-database"), QStringLiteral("gio")};
        for (const QString& tool : tools) {
            if (QStandardPaths::findExecutable(tool).isEmpty())
                s_missing = tool;
        }
    }
    void SetUp() override
    {
        if (!s_missing.isEmpty())
            GTEST_SKIP() << s_missing.toStdString() << " is not installed";
        // Each test starts from empty desktop folders of its own.
        m_saved = {qgetenv("XDG_DATA_HOME"), qgetenv("XDG_CONFIG_HOME")};
        const QString home = ZTest::scratchDir(QStringLiteral("xdg"));
        qputenv("XDG_DATA_HOME", (home + QStringLiteral("/share")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toUtf8());
        ASSERT_EQ(ZXdgFileAssoc::dataHome(), home + QStringLiteral("/share"));
    }
    void TearDown() override
    {
        if (m_saved.size() == 2) {
            qputenv("XDG_DATA_HOME", m_saved.at(0));
            qputenv("XDG_CONFIG_HOME", m_saved.at(1));
        }
    }
    static QString s_missing;
    QList<QByteArray> m_saved;
};

QString XdgAssociation::s_missing;

TEST_F(XdgAssociation, RegisteringMakesThisProgramTheHandlerOfEnvironmentsOnly)
{
    ZXdgFileAssoc assoc;
    // Nothing claims the type yet.
    EXPECT_EQ(queryDefault(), QString());
    EXPECT_EQ(assoc.currentEnvHandlerPath(), QString());
    EXPECT_FALSE(assoc.isEnvHandlerRunningBundle());

    ASSERT_TRUE(assoc.registerEnvToRunningBundle());
    EXPECT_EQ(queryDefault(), QLatin1String(ZXdgFileAssoc::DesktopId));
    EXPECT_EQ(assoc.currentEnvHandlerPath(), QCoreApplication::applicationFilePath());
    EXPECT_TRUE(assoc.isEnvHandlerRunningBundle());

    // The desktop entry claims our type and nothing else.
    const QString entry
        = QString::fromUtf8(ZTest::readAll(ZXdgFileAssoc::dataHome() + QStringLiteral("/applications/zelmor.desktop")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nMimeType=application/x-zelmor-environment;\n")));
    EXPECT_FALSE(entry.contains(QStringLiteral("text/plain")));
    EXPECT_TRUE(
        entry.contains(QStringLiteral("\nExec=") + QCoreApplication::applicationFilePath() + QStringLiteral(" %f\n")));

    // Content decides: name and magic together make an environment.
    const QString dir = ZTest::scratchDir(QStringLiteral("files"));
    const QByteArray header("ZENV\x00\x00\x00\x07\x00\x00\x00\x14", 12);
    ASSERT_TRUE(ZTest::writeAll(dir + QStringLiteral("/board.env"), header + QByteArray(64, '\x01')));
    ASSERT_TRUE(ZTest::writeAll(dir + QStringLiteral("/.env"), "API_KEY=secret\nDB_URL=postgres://x\n"));
    ASSERT_TRUE(ZTest::writeAll(dir + QStringLiteral("/production.env"), "TOKEN=abc\n"));
    ASSERT_TRUE(ZTest::writeAll(dir + QStringLiteral("/zenv.env"), "ZENV=1\nOTHER=2\n"));
    ASSERT_TRUE(ZTest::writeAll(dir + QStringLiteral("/board.bin"), header + QByteArray(64, '\x01')));

    EXPECT_EQ(filetype(dir + QStringLiteral("/board.env")), QLatin1String(ZXdgFileAssoc::MimeType));
    for (const char* name : {"/.env", "/production.env", "/zenv.env"})
        EXPECT_EQ(filetype(dir + QLatin1String(name)), QStringLiteral("text/plain")) << name;
    EXPECT_NE(filetype(dir + QStringLiteral("/board.bin")), QLatin1String(ZXdgFileAssoc::MimeType));
}

TEST_F(XdgAssociation, ReportsAnotherProgramThatHoldsTheType)
{
    const QString applications = ZXdgFileAssoc::dataHome() + QStringLiteral("/applications");
    QDir().mkpath(applications);
    ASSERT_TRUE(ZTest::writeAll(applications + QStringLiteral("/other-viewer.desktop"),
        "[Desktop Entry]\nType=Application\nName=Other\nExec=\"/opt/Other Viewer/run\" %f\n"
        "MimeType=application/x-zelmor-environment;\n"));
    run(QStringLiteral("xdg-mime"),
        {QStringLiteral("default"), QStringLiteral("other-viewer.desktop"), QLatin1String(ZXdgFileAssoc::MimeType)});

    ZXdgFileAssoc assoc;
    EXPECT_EQ(assoc.currentEnvHandlerPath(), QStringLiteral("/opt/Other Viewer/run"));
    EXPECT_FALSE(assoc.isEnvHandlerRunningBundle());

    // Claiming takes it back.
    EXPECT_TRUE(assoc.registerEnvToRunningBundle());
    EXPECT_EQ(queryDefault(), QLatin1String(ZXdgFileAssoc::DesktopId));
}

TEST_F(XdgAssociation, FindsDesktopEntriesOnlyUnderSafeIds)
{
    EXPECT_EQ(ZXdgFileAssoc::desktopFilePath(QStringLiteral("../../etc/passwd.desktop")), QString());
    EXPECT_EQ(ZXdgFileAssoc::desktopFilePath(QStringLiteral("zelmor")), QString());
    EXPECT_EQ(ZXdgFileAssoc::desktopFilePath(QStringLiteral("no-such-program.desktop")), QString());
}

TEST(XdgAssociationFiles, ShipsTheTypeAndTheEntry)
{
    const QByteArray mime = ZXdgFileAssoc::mimePackageText();
    EXPECT_TRUE(mime.contains("type=\"application/x-zelmor-environment\""));
    EXPECT_TRUE(mime.contains("value=\"ZENV\""));
    EXPECT_TRUE(mime.contains("<glob pattern=\"*.env\"/>"));
    const QString entry = ZXdgFileAssoc::desktopEntryTemplate();
    EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nMimeType=application/x-zelmor-environment;\n")));
}

} // namespace
