#include "ZFolderScanner.h"

#include "ZDataRoot.h"
#include "ZItemJsonApi.h"
#include "ZItemRepository.h"
#include "ZPathUtils.h"
#include "ZStandardFields.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace {

const char* const KeywordsFieldUuid = ZStandardFields::Keywords;

// Documents and videos get the target types the viewers route on, so a
// scanned PDF opens in the PDF viewer and a video in the player.
const QString& documentType()
{
    static const QString type = QStringLiteral("document/e-book");
    return type;
}

const QString& mediaType()
{
    static const QString type = QStringLiteral("media (audio/video)");
    return type;
}

QString keywordForType(const QString& type)
{
    if (type == documentType())
        return QStringLiteral("document");
    if (type == mediaType())
        return QStringLiteral("media");
    return QStringLiteral("link");
}

// A shortcut file is a few lines; anything longer is not one we read whole.
constexpr qint64 MaxShortcutBytes = 1 << 20;

} // namespace

QString ZFolderScanner::targetTypeForExtension(const QString& extension)
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        for (const char* ext : {".pdf", ".epub", ".mobi"})
            t.insert(QLatin1String(ext), documentType());
        for (const char* ext : {".mp4", ".mkv", ".mov", ".avi", ".m4v", ".wmv"})
            t.insert(QLatin1String(ext), mediaType());
        for (const char* ext : {".url", ".webloc", ".desktop"})
            t.insert(QLatin1String(ext), QStringLiteral("website/webvideo"));
        return t;
    }();
    return table.value(extension.toLower());
}

QString ZFolderScanner::sanitizeFilename(const QString& name)
{
    static const QRegularExpression outside(QStringLiteral("[^a-z0-9]+"));
    QString result = name.toLower();
    result.replace(outside, QStringLiteral("_"));
    while (result.startsWith(QLatin1Char('_')))
        result.remove(0, 1);
    while (result.endsWith(QLatin1Char('_')))
        result.chop(1);
    return result;
}

QString ZFolderScanner::urlFromShortcutText(const QByteArray& text)
{
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1String("URL="), Qt::CaseInsensitive))
            return line.mid(4).trimmed();
    }
    return {};
}

QString ZFolderScanner::parseUrlShortcut(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return urlFromShortcutText(file.read(MaxShortcutBytes));
}

QJsonArray ZFolderScanner::scan(const QString& folderPath, const QString& topicLabel)
{
    static const QRegularExpression spaces(QStringLiteral("\\s{2,}"));
    QJsonArray candidates;
    const QDir dir(folderPath);
    if (folderPath.isEmpty() || !dir.exists())
        return candidates;

    QSet<QString> used;
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : files) {
        const QString extension = QLatin1Char('.') + info.suffix().toLower();
        const QString type = targetTypeForExtension(extension);
        if (type.isEmpty())
            continue;

        QString target = info.absoluteFilePath();
        if (extension == QLatin1String(".url")) {
            const QString address = parseUrlShortcut(target);
            if (!address.isEmpty())
                target = address;
        }

        const QString base = info.completeBaseName();
        QString name = sanitizeFilename(base);
        if (name.isEmpty())
            name = QStringLiteral("item");
        if (used.contains(name)) {
            for (int n = 2;; ++n) {
                const QString numbered = name + QLatin1Char('_') + QString::number(n);
                if (!used.contains(numbered)) {
                    name = numbered;
                    break;
                }
            }
        }
        used.insert(name);

        QString label = base;
        label.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '));
        label = label.trimmed().replace(spaces, QStringLiteral(" "));

        QJsonArray keywords;
        if (!topicLabel.isEmpty())
            keywords.append(topicLabel);
        keywords.append(keywordForType(type));

        QJsonObject candidate;
        candidate.insert(QStringLiteral("filename"), name);
        candidate.insert(QStringLiteral("label"), label);
        candidate.insert(QStringLiteral("targetType"), type);
        candidate.insert(QStringLiteral("targetPath"), target);
        candidate.insert(QStringLiteral("keywords"), keywords);
        candidates.append(candidate);
    }
    return candidates;
}

namespace {

// Whether a library item (as JSON, empty when unreadable) opens `target`, a
// file's path or an address, however its target is written.
bool opensTarget(const QJsonObject& item, const QString& target)
{
    return ZItemRepository::storedTargetOpens(item.value(QStringLiteral("target")).toString(), target);
}

} // namespace

int ZFolderScanner::importFolder(
    const QString& folderPath, const QString& topicLabel, const QString& templateRef, QList<QString>* created)
{
    const QJsonArray candidates = scan(folderPath, topicLabel);
    const QDir items = libraryFolder(QStringLiteral("itm"));
    // The index knows every item by what it opens, whatever the user named
    // it; it is read on this thread's own connection, closed once read.
    QHash<QString, QStringList> indexed;
    {
        const ZItemRepository::ReaderScope reading;
        if (ZItemRepository* index = ZItemRepository::readerOnThisThread(ZItemRepository::libraryIndexPath())) {
            QStringList targets;
            for (const QJsonValue& value : candidates)
                targets.append(value.toObject().value(QStringLiteral("targetPath")).toString());
            indexed = index->itemsOpening(targets);
        }
    }
    int count = 0;
    for (const QJsonValue& value : candidates) {
        const QJsonObject candidate = value.toObject();
        const QString base = candidate.value(QStringLiteral("filename")).toString();
        const QString target = candidate.value(QStringLiteral("targetPath")).toString();
        // A row of the index may be older than the item file, which is
        // what counts.
        bool known = false;
        for (const QString& name : indexed.value(target)) {
            if (ZPathUtils::isSafeFileName(name) && opensTarget(ZItemJsonApi::loadItem(name, false), target)) {
                known = true;
                break;
            }
        }
        if (known)
            continue;
        // An item written since the index last saw the library is still
        // found under the file's own name. An item of that name is the
        // file's own only when it opens the file: a library holds other
        // items under the same plain names. Whatever stands under a name
        // stays, even a file that cannot be read as an item (the file
        // system is asked, not the item reader); the file then takes the
        // next free numbered name.
        QString name = base;
        for (int n = 2; QFileInfo::exists(items.filePath(name + QStringLiteral(".itm"))); ++n) {
            if (opensTarget(ZItemJsonApi::loadItem(name, false), target)) {
                known = true;
                break;
            }
            name = base + QLatin1Char('_') + QString::number(n);
        }
        if (known)
            continue;

        QStringList words;
        for (const QJsonValue& word : candidate.value(QStringLiteral("keywords")).toArray())
            words.append(word.toString());
        QJsonObject values;
        if (!words.isEmpty())
            values.insert(QLatin1String(KeywordsFieldUuid), words.join(QStringLiteral(", ")));

        QJsonObject item;
        item.insert(QStringLiteral("filename"), name);
        item.insert(QStringLiteral("label"), candidate.value(QStringLiteral("label")));
        item.insert(QStringLiteral("hasLabel"), true);
        item.insert(QStringLiteral("hasImage"), false);
        item.insert(QStringLiteral("target"), candidate.value(QStringLiteral("targetPath")));
        item.insert(QStringLiteral("targetType"), candidate.value(QStringLiteral("targetType")));
        item.insert(QStringLiteral("lockAspectRatio"), true);
        item.insert(QStringLiteral("imageWidth"), 400);
        item.insert(QStringLiteral("imageHeight"), 300);
        item.insert(QStringLiteral("datatagFilename"), QStringLiteral("standard"));
        item.insert(QStringLiteral("templateRef"), templateRef);
        item.insert(QStringLiteral("datatagValues"), values);
        item.insert(QStringLiteral("settings"), QJsonObject());
        if (!ZItemJsonApi::saveItem(item))
            continue;
        ++count;
        if (created)
            created->append(name);
    }
    return count;
}
