// Commands from outside for the creation, template, rename and background
// verbs, run against a small library: whatever the command names, no file
// outside the data root may appear, change or go away.
#include "ZAgentDispatcher.h"
#include "ZDataRoot.h"
#include "ZEnvJsonApi.h"
#include "ZFuzzSupport.h"
#include "ZItem.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>

#include <cstdint>

namespace {

QTemporaryDir* scratch = nullptr;
QString dataDir;

// The data root lies three folders down, so a name climbing out of it by
// one, two or three levels still lands in the watched tree.
QMap<QString, QByteArray> outsideListing()
{
    QMap<QString, QByteArray> out;
    QDirIterator it(scratch->path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path == dataDir || path.startsWith(dataDir + QLatin1Char('/')))
            continue;
        QFile f(path);
        QByteArray digest;
        if (f.open(QIODevice::ReadOnly))
            digest = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
        out.insert(path, digest);
    }
    return out;
}

void writeFixture()
{
    QDir(dataDir).removeRecursively();
    QDir().mkpath(dataDir);
    for (const char* name : {"a", "b"}) {
        ZItem item;
        item.filename = QLatin1String(name);
        item.label = QLatin1String(name);
        item.saveToFile();
    }
    ZItem tmpl;
    tmpl.filename = QStringLiteral("t");
    tmpl.saveToDir(ZItem::templateDir());
    ZEnvJsonApi::patchEnv(QStringLiteral("shelf"),
        QJsonObject{{QStringLiteral("items"),
            QJsonArray{QJsonObject{{QStringLiteral("filename"), QStringLiteral("a")}, {QStringLiteral("x"), 1.0},
                {QStringLiteral("y"), 1.0}, {QStringLiteral("width"), 10}, {QStringLiteral("height"), 10},
                {QStringLiteral("scale"), 1.0}}}}},
        {});
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.save(scratch->filePath(QStringLiteral("picture.png")));
    picture.save(libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("bg.png")));
}

QMap<QString, QByteArray> before;
int runs = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zmSilenceQtMessages();
    // Removed when the run ends through exit().
    static QTemporaryDir made;
    scratch = &made;
    dataDir = scratch->filePath(QStringLiteral("one/two/data"));
    qputenv("ZELMOR_DATA_DIR", dataDir.toLocal8Bit());
    zmStartFuzzApplication<QGuiApplication>();
    writeFixture();
    before = outsideListing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!doc.isObject())
        return 0;
    QJsonObject command = doc.object();
    static const QStringList verbs = {QStringLiteral("createItem"), QStringLiteral("createEnv"),
        QStringLiteral("createTemplate"), QStringLiteral("applyTemplate"), QStringLiteral("suggestTemplate"),
        QStringLiteral("renameItem"), QStringLiteral("setEnvBg")};
    if (!verbs.contains(command.value(QStringLiteral("verb")).toString()))
        return 0;
    // Links would reach the network, which a fuzz run must not wait on; the
    // download path is covered by the tests' loopback server.
    for (const char* key : {"url", "backgroundUrl"})
        command.remove(QLatin1String(key));
    if (command.value(QStringLiteral("verb")).toString() == QLatin1String("setEnvBg")
        && !command.contains(QStringLiteral("path")))
        command.insert(QStringLiteral("path"), QString());
    const QJsonObject context{{QStringLiteral("env"), ZEnvJsonApi::loadEnv(QStringLiteral("shelf"))}};
    ZAgentDispatcher::executeOne(command, context, nullptr, ZAgentValidator::Origin::Model);
    if (outsideListing() != before)
        zmFuzzFail("a command touched a file outside the data root");
    if (++runs % 500 == 0)
        writeFixture();
    return 0;
}
