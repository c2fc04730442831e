// EPUB covers read straight from the archive into memory. Nothing is
// extracted to disk, so entry names and package paths holding ".." or
// absolute paths can never write anywhere; each entry is capped against its
// stored size and again while it is read.
#include "ZDocumentCover.h"

#include "ZPictureReader.h"

#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

namespace {

// The entry's bytes, or nothing when it is missing, broken or too large.
bool readEntry(QuaZip& zip, const QString& name, QByteArray* out)
{
    if (!zip.setCurrentFile(name, QuaZip::csSensitive))
        return false;
    QuaZipFileInfo64 info;
    if (!zip.getCurrentFileInfo(&info) || info.uncompressedSize > quint64(ZDocumentCover::MaxEntryBytes))
        return false;
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes;
    char chunk[64 * 1024];
    for (;;) {
        const qint64 got = file.read(chunk, sizeof chunk);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        // The stored size may lie; the cap holds for what really comes out.
        if (bytes.size() + got > ZDocumentCover::MaxEntryBytes)
            return false;
        bytes.append(chunk, got);
    }
    file.close();
    if (file.getZipError() != UNZ_OK)
        return false;
    *out = bytes;
    return true;
}

bool parseEntry(QuaZip& zip, const QString& name, QDomDocument* doc)
{
    QByteArray bytes;
    if (!readEntry(zip, name, &bytes))
        return false;
    return bool(doc->setContent(bytes));
}

QList<QDomElement> elementsNamed(const QDomDocument& doc, const QString& name)
{
    QList<QDomElement> list;
    const QDomNodeList nodes = doc.elementsByTagName(name);
    for (int i = 0; i < nodes.size(); ++i)
        list.append(nodes.at(i).toElement());
    return list;
}

QString coverReference(const QDomDocument& package)
{
    const QList<QDomElement> items = elementsNamed(package, QStringLiteral("item"));
    const QList<QDomElement> metas = elementsNamed(package, QStringLiteral("meta"));
    const auto isImage = [](const QDomElement& item) {
        return item.attribute(QStringLiteral("media-type")).startsWith(QLatin1String("image"));
    };
    for (const QDomElement& meta : metas) {
        if (meta.attribute(QStringLiteral("name")) != QLatin1String("cover"))
            continue;
        const QString id = meta.attribute(QStringLiteral("content"));
        for (const QDomElement& item : items)
            if (item.attribute(QStringLiteral("id")) == id && isImage(item))
                return item.attribute(QStringLiteral("href"));
    }
    for (const QDomElement& item : items)
        if (item.attribute(QStringLiteral("properties")).contains(QLatin1String("cover-image")))
            return item.attribute(QStringLiteral("href"));
    for (const QDomElement& item : items) {
        const QString id = item.attribute(QStringLiteral("id"));
        if ((id.contains(QLatin1String("cover"), Qt::CaseInsensitive) || id == QLatin1String("fcvi")) && isImage(item))
            return item.attribute(QStringLiteral("href"));
    }
    return {};
}

} // namespace

QImage ZDocumentCover::epub(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return epub(&file);
}

QImage ZDocumentCover::epub(QIODevice* device)
{
    QuaZip zip(device);
    if (!zip.open(QuaZip::mdUnzip))
        return {};
    const QStringList names = zip.getFileNameList();
    static const QRegularExpression containerName(QStringLiteral("\\A.*container\\.xml\\z"));
    QString container;
    for (const QString& name : names) {
        if (containerName.match(name).hasMatch()) {
            container = name;
            break;
        }
    }
    if (container.isEmpty())
        return {};

    QDomDocument containerDoc;
    if (!parseEntry(zip, container, &containerDoc))
        return {};
    const QDomNodeList rootfiles = containerDoc.elementsByTagName(QStringLiteral("rootfile"));
    if (rootfiles.isEmpty())
        return {};
    const QString packagePath = rootfiles.at(0).toElement().attribute(QStringLiteral("full-path"));
    QDomDocument package;
    if (packagePath.isEmpty() || !parseEntry(zip, packagePath, &package))
        return {};

    const QString reference = coverReference(package);
    if (reference.isEmpty())
        return {};
    // A reference relative to the package's folder finds its full entry name.
    QString key = reference;
    for (const QString& name : names)
        if (name.contains(key))
            key = name;

    QByteArray bytes;
    if (!readEntry(zip, key, &bytes))
        return {};
    return ZPictureReader::readBytes(bytes, {.capMb = ZPictureReader::EmbeddedPictureCapMb, .upright = false}).image;
}
