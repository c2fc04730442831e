#include "ZTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUuid>

QString ZTest::dataRoot()
{
    return qEnvironmentVariable("ZELMOR_DATA_DIR");
}

void ZTest::keepScreenshot(const QImage& shot, const QString& name)
{
    const QString folder = qEnvironmentVariable("ZM_TEST_KEEP");
    if (folder.isEmpty() || shot.isNull())
        return;
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    shot.save(path);
}

bool ZTest::keepsScreenshots()
{
    return !qEnvironmentVariable("ZM_TEST_KEEP").isEmpty();
}

QString ZTest::scratchDir(const QString& hint)
{
    const QString base = qEnvironmentVariable("ZM_TEST_SCRATCH");
    const QString path = base + QLatin1Char('/') + (hint.isEmpty() ? QStringLiteral("dir") : hint) + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::Id128).left(8);
    QDir().mkpath(path);
    return path;
}

bool ZTest::setFileTime(const QString& path, const QDateTime& time)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    return file.setFileTime(time, QFileDevice::FileModificationTime)
        && file.setFileTime(time, QFileDevice::FileAccessTime);
}

QByteArray ZTest::readAll(const QString& path)
{
    QFile file(path);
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
