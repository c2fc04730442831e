#include "ZLogging.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include "ZTestLog.h"
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QUrl>

namespace {

class Logger : public ::testing::Test
{
protected:
    void SetUp() override { folder = ZTest::scratchDir(QStringLiteral("logs")); }
    void TearDown() override
    {
        ZLogger::uninstall();
        QSettings().remove(QStringLiteral("logLevel"));
        QLoggingCategory::setFilterRules(QString());
    }
    QString logPath() const { return folder + QStringLiteral("/zelmor.log"); }
    QString logText() const { return QString::fromUtf8(ZTest::readAll(logPath())); }

    QString folder;
};

} // namespace

TEST_F(Logger, FileIsNamedAfterTheApplicationInLowerCase)
{
    EXPECT_EQ(ZLogger::logFileName(QStringLiteral("Zelmor")), QStringLiteral("zelmor.log"));
    ZLogger::installIn(folder);
    EXPECT_EQ(ZLogger::logFilePath(), logPath());
}

TEST_F(Logger, LinesHaveTimeLevelCategoryAndTheMessageUnchanged)
{
    ZLogger::installIn(folder);
    qCInfo(lcUI) << "hello %1 world";
    qCWarning(lcDb, "careful");
    qCritical("no category");
    const QStringList lines = logText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("=== Zelmor session started ")));
    const QRegularExpression form(
        QStringLiteral(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[(.{5})\] \[([^\]]+)\] (.*)$)"));
    auto match = form.match(lines[1]);
    ASSERT_TRUE(match.hasMatch()) << lines[1].toStdString();
    EXPECT_EQ(match.captured(1), QStringLiteral("INFO "));
    EXPECT_EQ(match.captured(2), QStringLiteral("zm.ui"));
    EXPECT_EQ(match.captured(3), QStringLiteral("hello %1 world"));
    match = form.match(lines[2]);
    EXPECT_EQ(match.captured(1), QStringLiteral("WARN "));
    EXPECT_EQ(match.captured(2), QStringLiteral("zm.db"));
    match = form.match(lines[3]);
    EXPECT_EQ(match.captured(1), QStringLiteral("ERROR"));
    EXPECT_EQ(match.captured(2), QStringLiteral("default"));
}

TEST_F(Logger, TwoStartsWithoutRotationLeaveTwoBannersEachAfterAnEmptyLine)
{
    ZLogger::installIn(folder);
    ZLogger::uninstall();
    ZLogger::installIn(folder);
    const QString text = logText();
    EXPECT_EQ(text.count(QStringLiteral("\n=== Zelmor session started ")), 2);
}

TEST_F(Logger, RotatesAtTwoMebibytesKeepingTwoOldFiles)
{
    const QByteArray big(ZLogger::RotateAtBytes, 'x');
    ASSERT_TRUE(ZTest::writeAll(logPath(), big.left(big.size() - 1)));
    ZLogger::installIn(folder);
    ZLogger::uninstall();
    EXPECT_FALSE(QFile::exists(logPath() + QStringLiteral(".1"))) << "2,097,151 bytes is not rotated";

    ASSERT_TRUE(ZTest::writeAll(logPath(), big));
    ZLogger::installIn(folder);
    ZLogger::uninstall();
    EXPECT_EQ(QFileInfo(logPath() + QStringLiteral(".1")).size(), big.size());
    EXPECT_FALSE(QFile::exists(logPath() + QStringLiteral(".2")));

    ASSERT_TRUE(ZTest::writeAll(logPath() + QStringLiteral(".2"), "oldest"));
    ASSERT_TRUE(ZTest::writeAll(logPath() + QStringLiteral(".1"), "older"));
    ASSERT_TRUE(ZTest::writeAll(logPath(), big));
    ZLogger::installIn(folder);
    EXPECT_EQ(ZTest::readAll(logPath() + QStringLiteral(".2")), QByteArray("older"));
    EXPECT_EQ(QFileInfo(logPath() + QStringLiteral(".1")).size(), big.size());
    EXPECT_LT(QFileInfo(logPath()).size(), 200);
}

struct LevelCase
{
    const char* level;
    bool uiInfo;
    bool envInfo;
    bool uiDebug;
    bool envDebug;
};

class LogLevel : public ::testing::TestWithParam<LevelCase>
{
protected:
    void TearDown() override
    {
        ZLogger::uninstall();
        QSettings().remove(QStringLiteral("logLevel"));
        QLoggingCategory::setFilterRules(QString());
    }
};

TEST_P(LogLevel, SettingChoosesWhatIsWritten)
{
    const LevelCase c = GetParam();
    const QString folder = ZTest::scratchDir(QStringLiteral("levels"));
    QSettings().setValue(QStringLiteral("logLevel"), QString::fromLatin1(c.level));
    ZLogger::installIn(folder);
    qCInfo(lcUI) << "ui-info";
    qCInfo(lcEnv) << "env-info";
    qCDebug(lcUI) << "ui-debug";
    qCDebug(lcEnv) << "env-debug";
    qCWarning(lcUI) << "ui-warning";
    const QString text = QString::fromUtf8(ZTest::readAll(ZLogger::logFilePath()));
    EXPECT_EQ(text.contains(QStringLiteral("ui-info")), c.uiInfo);
    EXPECT_EQ(text.contains(QStringLiteral("env-info")), c.envInfo);
    EXPECT_EQ(text.contains(QStringLiteral("ui-debug")), c.uiDebug);
    EXPECT_EQ(text.contains(QStringLiteral("env-debug")), c.envDebug);
    EXPECT_TRUE(text.contains(QStringLiteral("ui-warning")));
}

INSTANTIATE_TEST_SUITE_P(Levels, LogLevel,
    ::testing::Values(LevelCase{"normal", true, true, false, false}, LevelCase{"debug", true, true, true, true},
        LevelCase{"zorder", true, true, false, true}, LevelCase{"crashdebug", false, true, false, true},
        LevelCase{"Debug", true, true, false, false}, LevelCase{"anything", true, true, false, false}));

TEST_F(Logger, SetLevelAppliesAndStoresTheLevel)
{
    ZLogger::installIn(folder);
    ZLogger::setLevel(QStringLiteral("debug"));
    EXPECT_EQ(QSettings().value(QStringLiteral("logLevel")).toString(), QStringLiteral("debug"));
    qCDebug(lcNav) << "now visible";
    EXPECT_TRUE(logText().contains(QStringLiteral("now visible")));
}

TEST_F(Logger, PainterEngineNoiseIsCountedOnFirstAndEveryHundredth)
{
    ZLogger::installIn(folder);
    for (int i = 0; i < 200; ++i)
        qWarning("QPainter::begin: Paint device returned engine == 0, type: 2");
    const QString text = logText();
    EXPECT_TRUE(text.contains(QStringLiteral("suppressed. Count so far: 1\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("suppressed. Count so far: 100\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("suppressed. Count so far: 200\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("suppressed. Count so far: 99\n")));
    EXPECT_EQ(text.count(QStringLiteral("Paint device returned engine == 0")), 200);
}

TEST(LogSafeUrl, DropsUserInfoQueryAndFragment)
{
    EXPECT_EQ(zmLogSafeUrl(QUrl(QStringLiteral("https://user:secret@api.example.com/v1/x?key=abc#frag"))),
        QStringLiteral("https://api.example.com/v1/x"));
}

namespace {

QStringList s_echoed;
void recordEchoed(QtMsgType, const QMessageLogContext&, const QString& message)
{
    const QMutexLocker lock(&ZTest::logLock());
    s_echoed << message;
}

} // namespace

// The terminal is not a second log: debug and info lines reach it only when
// the user asks with a logging rule; warnings and errors always do.
TEST_F(Logger, TheTerminalGetsDebugAndInfoLinesOnlyWhenALoggingRuleAsks)
{
    for (const bool asked : {false, true}) {
        if (asked)
            qputenv("QT_LOGGING_RULES", "zm.*.debug=true");
        else
            qunsetenv("QT_LOGGING_RULES");
        s_echoed.clear();
        const QtMessageHandler before = qInstallMessageHandler(recordEchoed);
        ZLogger::installIn(folder);
        qCInfo(lcUI) << "an info line";
        qCWarning(lcDb) << "a warning";
        qCritical() << "an error";
        ZLogger::uninstall();
        qInstallMessageHandler(before);
        EXPECT_EQ(s_echoed.contains(QStringLiteral("an info line")), asked) << asked;
        EXPECT_TRUE(s_echoed.contains(QStringLiteral("a warning"))) << asked;
        EXPECT_TRUE(s_echoed.contains(QStringLiteral("an error"))) << asked;
        EXPECT_TRUE(logText().contains(QStringLiteral("an info line"))) << asked;
    }
    qunsetenv("QT_LOGGING_RULES");
}
