// Bytes from outside as batch commands and as run results. An input that
// reads as a JSON object is a batch filter and a batch patch: it is tested
// against every item of a small fixture library, listed, and run as a
// batchPatch, whose writes are undone before the next input; a filter
// without a scope must change no byte. An input that reads as a JSON array
// is a results array turned into display rows.
#include "ZAgentBatchFilter.h"
#include "ZAgentDispatcher.h"
#include "ZAgentResultModel.h"
#include "ZEnvironmentFile.h"
#include "ZFuzzSupport.h"
#include "ZItem.h"
#include "ZItemJsonApi.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

QString g_root;
QStringList g_names;
QMap<QString, QByteArray> g_bytes;

QMap<QString, QByteArray> libraryBytes()
{
    QMap<QString, QByteArray> out;
    for (const QString& sub : {QStringLiteral("itm"), QStringLiteral("env")}) {
        const QDir dir(QDir(g_root).filePath(sub));
        for (const QString& name : dir.entryList(QDir::Files)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                out.insert(dir.filePath(name), file.readAll());
        }
    }
    return out;
}

void restore()
{
    const QMap<QString, QByteArray> now = libraryBytes();
    for (auto it = now.begin(); it != now.end(); ++it) {
        if (g_bytes.value(it.key()) == it.value())
            continue;
        QFile file(it.key());
        if (!g_bytes.contains(it.key())) {
            file.remove();
            continue;
        }
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(g_bytes.value(it.key())) < 0)
            std::abort();
    }
}

void makeLibrary()
{
    g_root = zmMakeFuzzRoot("batch") + QStringLiteral("/data");
    const struct
    {
        const char* name;
        const char* type;
        const char* keywords;
        const char* role;
    } items[] = {{"ep1", "file", "Star Trek;TNG", "Episode"}, {"ep2", "file", "star trek", "episode"},
        {"web", "website/webvideo", "site", "Site"}, {"none", "", "", ""}};
    for (const auto& i : items) {
        ZItem item;
        item.filename = QString::fromLatin1(i.name);
        item.targetType = QString::fromLatin1(i.type);
        if (*i.keywords)
            item.datatagValues.insert(
                QStringLiteral("74804bfd-0a72-448b-9bd5-446179cf4ec3"), QVariantList{QString::fromLatin1(i.keywords)});
        if (*i.role)
            item.datatagValues.insert(
                QStringLiteral("e3f1a2b4-c5d6-4789-a0b1-c2d3e4f56789"), QVariantList{QString::fromLatin1(i.role)});
        if (!item.saveToFile())
            std::abort();
        g_names.append(item.filename);
    }
    ZEnvironmentData header;
    QList<ZItemPlacement> placements;
    for (const char* name : {"ep1", "web"}) {
        ZItemPlacement p;
        p.filename = QString::fromLatin1(name);
        p.size = QSize(100, 60);
        placements.append(p);
    }
    QDir(g_root).mkpath(QStringLiteral("env"));
    if (!ZEnvironmentFile::write(QDir(g_root).filePath(QStringLiteral("env/shelf.env")), header, placements))
        std::abort();
    g_bytes = libraryBytes();
}

void checkRows(const QJsonArray& results)
{
    const QList<ZAgentResultModel::Row> rows = ZAgentResultModel::build(results);
    if (rows.isEmpty())
        zmFuzzFail("no rows");
    for (const ZAgentResultModel::Row& row : rows) {
        if (row.kind < ZAgentResultModel::Heading || row.kind > ZAgentResultModel::Blank)
            zmFuzzFail("unknown row kind");
        if (row.kind != ZAgentResultModel::Field && !row.label.isEmpty())
            zmFuzzFail("label outside a field row");
    }
    const QString html = ZAgentResultModel::toHtml(rows);
    if (html.contains(QLatin1String("<script")))
        zmFuzzFail("unescaped markup");
    ZAgentResultModel::toPlainText(rows);
}

void checkBatch(const QJsonObject& object)
{
    const QJsonObject filter
        = object.value(QLatin1String("filter")).isObject() ? object.value(QLatin1String("filter")).toObject() : object;
    for (const QString& name : std::as_const(g_names))
        itemMatchesBatchFilter(ZItemJsonApi::loadItem(name, false), filter);
    envPlacedItemNames(filter);
    faviconBatchFilter(object);
    const bool scope = batchFilterHasScope(filter);

    QJsonObject command = object;
    command.insert(QStringLiteral("filter"), filter);
    const QStringList listed = ZAgentDispatcher::listBatchItems(command);
    if (QSet<QString>(listed.begin(), listed.end()).size() != listed.size())
        zmFuzzFail("an item listed twice");
    for (const QString& name : listed) {
        if (!g_names.contains(name))
            zmFuzzFail("an item outside the library listed");
    }

    command.insert(QStringLiteral("verb"), QStringLiteral("batchPatch"));
    const QJsonObject result = ZAgentDispatcher::executeOne(command, {}, nullptr);
    if (!scope) {
        if (result.value(QLatin1String("status")).toString() != QLatin1String("error"))
            zmFuzzFail("a batch without scope ran");
        if (libraryBytes() != g_bytes)
            zmFuzzFail("a refused batch changed a file");
    } else if (result.contains(QLatin1String("matched"))) {
        const int matched = result.value(QLatin1String("matched")).toInt();
        if (matched != result.value(QLatin1String("patched")).toInt() + result.value(QLatin1String("failed")).toInt())
            zmFuzzFail("counts do not add up");
    }
    checkRows(QJsonArray{result});
    restore();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zmSilenceQtMessages();
    zmStartFuzzApplication<QGuiApplication>();
    makeLibrary();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QJsonDocument doc
        = QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (doc.isObject())
        checkBatch(doc.object());
    else if (doc.isArray())
        checkRows(doc.array());
    return 0;
}
