/*
 * Backs the shared test helpers with what the environment and the application's settings name,
 * read afresh at each call. The scratch, socket and kept-file folders come from environment
 * variables, so these must be set before a helper is called. The scratch helpers share
 * newFolderUnder, and usePrivateRuntime builds on socketScratchDir and makePrivateRuntime before
 * it hands the result to the endpoint hook.
 */
#include "ZTestSupport.h"

#include "ZTestHooks.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

QString ZTest::dataRoot()
{
    return qEnvironmentVariable("ZELMOR_DATA_DIR");
}

void ZTest::keepScreenshot(const QImage& shot, const QString& name)
{
    const QString folder = qEnvironmentVariable("ZM_TEST_KEEP");
    // An unset variable reads as an empty string, so a run that keeps nothing stops here before a
    // folder is made.
    if (folder.isEmpty() || shot.isNull())
        return;
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    // QImage::save makes no folders, so those in `name` are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    shot.save(path);
}

bool ZTest::keepsScreenshots()
{
    return !qEnvironmentVariable("ZM_TEST_KEEP").isEmpty();
}

void ZTest::keepFile(const QString& path, const QString& name)
{
    const QString folder = qEnvironmentVariable("ZM_TEST_KEEP");
    if (folder.isEmpty() || !QFileInfo(path).isFile())
        return;
    const QString copy = QDir(folder).filePath(name);
    QDir().mkpath(QFileInfo(copy).absolutePath());
    // QFile::copy refuses to overwrite, so an earlier copy has to go first.
    QFile::remove(copy);
    QFile::copy(path, copy);
}

QString ZTest::currentTestName()
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test)
        return QStringLiteral("unnamed");
    // Suite "All/Board" with test "draws/0" ends as "All_Board.draws_0", one folder name instead
    // of three nested ones.
    QString name = QString::fromStdString(std::string(test->test_suite_name()) + "." + test->name());
    // Parameterised tests hold slashes in their names.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return name;
}

QString ZTest::makePrivateRuntime(const QString& root)
{
    const QString runtime = root + QLatin1Char('/') + QString::number(::getuid());
    // mkpath leaves the mode to the umask; the chmod after it sets 0700 whatever that is, also on
    // a folder that already existed.
    QDir().mkpath(runtime);
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    return root;
}

QString ZTest::usePrivateRuntime()
{
    const QString root = makePrivateRuntime(socketScratchDir(QStringLiteral("rt")));
    ZTestHooks::setLocalEndpointRoots(root, root);
    return root;
}

namespace {

QString newFolderUnder(const QString& base, const QString& hint)
{
    // Eight hex digits of a random UUID tell calls with one hint apart; an empty hint gives "dir-"
    // and the digits.
    const QString path = base + QLatin1Char('/') + (hint.isEmpty() ? QStringLiteral("dir") : hint) + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::Id128).left(8);
    QDir().mkpath(path);
    return path;
}

} // namespace

QString ZTest::scratchDir(const QString& hint)
{
    return newFolderUnder(qEnvironmentVariable("ZM_TEST_SCRATCH"), hint);
}

QString ZTest::socketScratchDir(const QString& hint)
{
    return newFolderUnder(qEnvironmentVariable("ZM_TEST_SOCKETS"), hint);
}

bool ZTest::setFileTime(const QString& path, const QDateTime& time)
{
    QFile file(path);
    // ReadWrite keeps the content of an existing file, where WriteOnly alone would empty it.
    if (!file.open(QIODevice::ReadWrite))
        return false;
    return file.setFileTime(time, QFileDevice::FileModificationTime)
        && file.setFileTime(time, QFileDevice::FileAccessTime);
}

QByteArray ZTest::readAll(const QString& path)
{
    QFile file(path);
    // An unreadable file and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool ZTest::writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

void ZTest::skipFirstUseTips()
{
    QSettings settings;
    settings.setValue(QStringLiteral("hideEditTip"), true);
    settings.setValue(QStringLiteral("hideNavTip"), true);
}

void ZTest::keepUpdateChecksLocal()
{
    QSettings().setValue(QStringLiteral("updates/indexUrl"), QStringLiteral("http://127.0.0.1:9/Updates.xml"));
}

bool ZTest::activateAndWait(QWidget* window)
{
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}
