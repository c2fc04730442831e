#pragma once

// Items holding a value of every type the DataTag core stores, written by
// our writer or by an outside one (Qt's own QDataStream through PyQt6,
// laying the item file out byte for byte), and the value-by-value
// comparison, type included, of two items. Header only: the tests that use
// it link the item library.
#include "ZFileHeader.h"
#include "ZItem.h"
#include "ZStandardFields.h"
#include "ZStoredValueWriter.h"

#include <QDataStream>
#include <QDir>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include <utility>

namespace TypedItems {

inline const QString Title = QLatin1String(ZStandardFields::Title);

// The field UUIDs of the fixture by short name ("f-date"...): the agent
// takes DataTag values under UUIDs only.
inline const QHash<QString, QString>& fieldUuids()
{
    static const QHash<QString, QString> uuids = {
        {QStringLiteral("f-date"), QStringLiteral("7e0a0000-0000-4000-8000-000000000001")},
        {QStringLiteral("f-time"), QStringLiteral("7e0a0000-0000-4000-8000-000000000002")},
        {QStringLiteral("f-datetime"), QStringLiteral("7e0a0000-0000-4000-8000-000000000003")},
        {QStringLiteral("f-utc"), QStringLiteral("7e0a0000-0000-4000-8000-000000000004")},
        {QStringLiteral("f-int64"), QStringLiteral("7e0a0000-0000-4000-8000-000000000005")},
        {QStringLiteral("f-int"), QStringLiteral("7e0a0000-0000-4000-8000-000000000006")},
        {QStringLiteral("f-uint"), QStringLiteral("7e0a0000-0000-4000-8000-000000000007")},
        {QStringLiteral("f-uint64"), QStringLiteral("7e0a0000-0000-4000-8000-000000000008")},
        {QStringLiteral("f-double"), QStringLiteral("7e0a0000-0000-4000-8000-000000000009")},
        {QStringLiteral("f-float"), QStringLiteral("7e0a0000-0000-4000-8000-00000000000a")},
        {QStringLiteral("f-bool"), QStringLiteral("7e0a0000-0000-4000-8000-00000000000b")},
        {QStringLiteral("f-list"), QStringLiteral("7e0a0000-0000-4000-8000-00000000000c")},
        {QStringLiteral("f-rich"), QStringLiteral("7e0a0000-0000-4000-8000-00000000000d")},
        {QStringLiteral("f-colour"), QStringLiteral("7e0a0000-0000-4000-8000-00000000000e")},
        {QStringLiteral("f-picture"), QStringLiteral("7e0a0000-0000-4000-8000-00000000000f")},
        {QStringLiteral("f-bytes"), QStringLiteral("7e0a0000-0000-4000-8000-000000000010")},
        {QStringLiteral("f-decorated"), QStringLiteral("7e0a0000-0000-4000-8000-000000000011")},
        {QStringLiteral("f-web"), QStringLiteral("7e0a0000-0000-4000-8000-000000000012")},
        {QStringLiteral("f-added"), QStringLiteral("7e0a0000-0000-4000-8000-000000000013")},
        {QStringLiteral("f-new-date"), QStringLiteral("7e0a0000-0000-4000-8000-000000000014")},
        {QStringLiteral("f-image"), QStringLiteral("7e0a0000-0000-4000-8000-000000000015")},
        {QStringLiteral("f-blank"), QStringLiteral("7e0a0000-0000-4000-8000-000000000016")},
        // Written only on request (writeWithPyQt6's `more`).
        {QStringLiteral("f-font"), QStringLiteral("7e0a0000-0000-4000-8000-000000000017")},
        {QStringLiteral("f-url"), QStringLiteral("7e0a0000-0000-4000-8000-000000000018")},
        {QStringLiteral("f-int64-big"), QStringLiteral("7e0a0000-0000-4000-8000-000000000019")},
        {QStringLiteral("f-uint64-big"), QStringLiteral("7e0a0000-0000-4000-8000-00000000001a")},
        // The description: decorations are set on the title and description.
        {QStringLiteral("f-undecorated"), QLatin1String(ZStandardFields::Description)},
    };
    return uuids;
}

inline QString field(const char* shortName)
{
    return fieldUuids().value(QLatin1String(shortName));
}

inline QVariantHash uuidTable()
{
    QVariantHash table;
    for (auto it = fieldUuids().cbegin(); it != fieldUuids().cend(); ++it)
        table.insert(it.key(), it.value());
    return table;
}

// A small picture, the same in both writers.
inline QImage swatch()
{
    QImage image(6, 4, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(40 * x, 60 * y, 200, 255));
    }
    return image;
}

inline const QString& richText()
{
    static const QString html = QStringLiteral("<p>Long <b>bold</b> notes &amp; more</p>");
    return html;
}

// Field UUID → stored value: one of each type.
inline QList<std::pair<QString, QVariant>> values()
{
    const QImage picture = swatch();
    return {
        {Title, QVariantList{QStringLiteral("Typed title")}},
        {field("f-date"), QDate(1996, 4, 30)},
        {field("f-time"), QTime(0, 3, 25, 500)},
        {field("f-datetime"), QDateTime(QDate(2012, 6, 19), QTime(15, 16, 0, 123))},
        {field("f-utc"), QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6, 7), Qt::UTC)},
        {field("f-int64"), QVariant(qint64(5000000000LL))},
        {field("f-int"), QVariant(qint32(1971))},
        {field("f-uint"), QVariant(quint32(4000000000U))},
        {field("f-uint64"), QVariant(quint64(18000000000000000000ULL))},
        {field("f-double"), QVariant(2.75)},
        {field("f-float"), QVariant(1.5f)},
        {field("f-bool"), QVariant(true)},
        {field("f-list"), QStringList{QStringLiteral("Sci-fi"), QStringLiteral("Drama")}},
        {field("f-rich"), QVariantList{richText()}},
        {field("f-colour"), QColor(18, 52, 86, 120)},
        {field("f-picture"), picture},
        {field("f-bytes"), QByteArray("\0\1zm", 4)},
        {field("f-decorated"), QVariantList{QStringLiteral("Decorated"), picture, picture, picture}},
        {field("f-web"), QVariantList{QStringList{QStringLiteral("Site"), QStringLiteral("https://x.test")}}},
        // A picture stored as QImage, where DataTag pictures are QPixmap.
        {field("f-image"), picture},
        {field("f-blank"), QVariantList{QString(QLatin1String(""))}},
        // A value with the null pictures a DataTag tree pads lists with.
        {field("f-undecorated"), QVariantList{QStringLiteral("Plain"), QImage(), QImage(), QImage()}},
    };
}

// The values writeWithPyQt6 adds with `more`: a font, an address, and whole
// numbers that no JSON reader holding doubles keeps exactly (2^53 + 1).
inline QList<std::pair<QString, QVariant>> moreValues()
{
    return {
        {field("f-font"), QFont(QStringLiteral("DejaVu Serif"), 13)},
        {field("f-url"), QUrl(QStringLiteral("https://example.org/a?b=1"))},
        {field("f-int64-big"), QVariant(qint64(9007199254740993LL))},
        {field("f-uint64-big"), QVariant(quint64(9007199254740995ULL))},
    };
}

inline QList<std::pair<QString, QVariant>> settings()
{
    return {
        {QStringLiteral("mediaStart"), QTime(0, 1, 30, 250)},
        {QStringLiteral("volume"), QVariant(0.5)},
        {QStringLiteral("playCount"), QVariant(qint32(12))},
        {QStringLiteral("isLink"), QVariant(false)},
        {QStringLiteral("opened"), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5, 678))},
        {QStringLiteral("inputParameters"), QStringLiteral("--fast")},
    };
}

// The item our writer stores; its template reference is a null string.
inline ZItem typedItem(const QString& name)
{
    ZItem item;
    item.filename = name;
    item.label = QStringLiteral("Label ") + name;
    item.hasLabel = true;
    item.target = QStringLiteral("https://example.org/") + name;
    item.targetType = QStringLiteral("website/webvideo");
    item.datatagFilename = QStringLiteral("standard");
    for (const auto& [key, value] : values())
        item.datatagValues.insert(key, value);
    item.valuePictureTypes.insert(field("f-image"), QMetaType::QImage);
    for (const auto& [key, value] : settings())
        item.settings.insert(key, value);
    return item;
}

// Runs Python with the arguments (a "-c" script and its own) where PyQt6
// finds no display. Empty when it ended well, else what went wrong.
inline QString runPyQt6(const QStringList& args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess python;
    python.setProcessEnvironment(env);
    // Debian's interpreter, the one python3-pyqt6 installs PyQt6 for.
    python.start(QStringLiteral("/usr/bin/python3"), args);
    if (!python.waitForFinished(120000))
        return QStringLiteral("the PyQt6 writer did not finish");
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return QString::fromUtf8(python.readAllStandardError());
    return QString();
}

// Writes <dir>/<name>.itm for each name with Qt's own QDataStream through
// PyQt6: the same values as typedItem (with `more`, moreValues too), laid
// out by hand in the item format, with the title `titles` holds for the
// name where it holds one and, as one-line texts, the values `texts` holds
// for it (field UUID to text; they replace the typed value of that field).
// Empty when done, else what went wrong.
inline QString writeWithPyQt6(const QString& dir, const QStringList& names, const QVariantHash& titles = {},
    const QVariantHash& texts = {}, bool more = false)
{
    const QString script = QStringLiteral(R"PY(
import sys
from PyQt6.QtCore import QByteArray, QDataStream, QIODevice, QDate, QTime, QDateTime, Qt, QUrl
from PyQt6.QtGui import QGuiApplication, QColor, QFont, QImage, qRgba

app = QGuiApplication(sys.argv[:1])
import json
folder, version, F, T, X, more, names = (sys.argv[1], int(sys.argv[2]), json.loads(sys.argv[3]),
    json.loads(sys.argv[4]), json.loads(sys.argv[5]), sys.argv[6] == "more", sys.argv[7:])
title = "Typed title"

def swatch():
    image = QImage(6, 4, QImage.Format.Format_ARGB32)
    for y in range(4):
        for x in range(6):
            image.setPixel(x, y, qRgba(40 * x, 60 * y, 200, 255))
    return image

# A QVariant as Qt streams it: type id, null flag, value.
def var(s, type_id, write):
    s.writeUInt32(type_id)
    s.writeInt8(0)
    write(s)

def put(obj):
    return lambda s: s.__lshift__(obj)

def vlist(items):
    def write(s):
        s.writeUInt32(len(items))
        for type_id, w in items:
            var(s, type_id, w)
    return write

def vhash(s, pairs):
    s.writeUInt32(len(pairs))
    for key, (type_id, w) in pairs:
        s.writeQString(key)
        var(s, type_id, w)

PIXMAP = 4097
IMAGE = 4102
picture = swatch()
utc = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6, 7), Qt.TimeSpec.UTC)
values = [
    ("cd76c8f0-7c32-45cd-b325-9b26e57f08be", (9, vlist([(10, lambda s: s.writeQString(title))]))),
    (F["f-date"], (14, put(QDate(1996, 4, 30)))),
    (F["f-time"], (15, put(QTime(0, 3, 25, 500)))),
    (F["f-datetime"], (16, put(QDateTime(QDate(2012, 6, 19), QTime(15, 16, 0, 123))))),
    (F["f-utc"], (16, put(utc))),
    (F["f-int64"], (4, lambda s: s.writeInt64(5000000000))),
    (F["f-int"], (2, lambda s: s.writeInt32(1971))),
    (F["f-uint"], (3, lambda s: s.writeUInt32(4000000000))),
    (F["f-uint64"], (5, lambda s: s.writeUInt64(18000000000000000000))),
    (F["f-double"], (6, lambda s: s.writeDouble(2.75))),
    (F["f-float"], (38, lambda s: s.writeFloat(1.5))),
    (F["f-bool"], (1, lambda s: s.writeBool(True))),
    (F["f-list"], (11, lambda s: s.writeQStringList(["Sci-fi", "Drama"]))),
    (F["f-rich"],
        (9, vlist([(10, lambda s: s.writeQString("<p>Long <b>bold</b> notes &amp; more</p>"))]))),
    (F["f-colour"], (4099, put(QColor(18, 52, 86, 120)))),
    (F["f-picture"], (PIXMAP, put(picture))),
    (F["f-bytes"], (12, put(QByteArray(b"\x00\x01zm")))),
    (F["f-decorated"], (9, vlist([(10, lambda s: s.writeQString("Decorated"))] + [(PIXMAP, put(picture))] * 3))),
    (F["f-web"], (9, vlist([(11, lambda s: s.writeQStringList(["Site", "https://x.test"]))]))),
    (F["f-image"], (IMAGE, put(picture))),
    (F["f-blank"], (9, vlist([(10, lambda s: s.writeQString(""))]))),
    (F["f-undecorated"], (9, vlist([(10, lambda s: s.writeQString("Plain"))] + [(PIXMAP, put(QImage()))] * 3))),
]
if more:
    values += [
        (F["f-font"], (4096, put(QFont("DejaVu Serif", 13)))),
        (F["f-url"], (17, put(QUrl("https://example.org/a?b=1")))),
        (F["f-int64-big"], (4, lambda s: s.writeInt64(9007199254740993))),
        (F["f-uint64-big"], (5, lambda s: s.writeUInt64(9007199254740995))),
    ]
settings = [
    ("mediaStart", (15, put(QTime(0, 1, 30, 250)))),
    ("volume", (6, lambda s: s.writeDouble(0.5))),
    ("playCount", (2, lambda s: s.writeInt32(12))),
    ("isLink", (1, lambda s: s.writeBool(False))),
    ("opened", (16, put(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5, 678))))),
    ("inputParameters", (10, lambda s: s.writeQString("--fast"))),
]

for name in names:
    title = T.get(name, "Typed title")
    data = QByteArray()
    s = QDataStream(data, QIODevice.OpenModeFlag.WriteOnly)
    s.writeUInt32(0x5A49544D)          # ZITM
    s.writeUInt32(4)                   # item format
    s.writeUInt32(version)             # stream version of the body
    s.setVersion(version)
    for _ in range(8):                 # tier table: no picture
        s.writeInt64(0)
    s.writeQString("website/webvideo")
    s.writeQString("https://example.org/" + name)
    s.writeQString("Label " + name)
    s << QFont()
    s << QColor()
    s << QColor()
    s.writeInt32(0x84)                 # centred
    s.writeInt32(1)
    s.writeInt8(0)
    s.writeQString("standard")
    texts = X.get(name, {})
    own = [(key, (9, vlist([(10, lambda s, t=texts[key]: s.writeQString(t))]))) if key in texts else (key, value)
           for key, value in values]
    own += [(key, (9, vlist([(10, lambda s, t=text: s.writeQString(t))])))
            for key, text in texts.items() if key not in dict(values)]
    vhash(s, own)
    s.writeInt8(0)                     # no picture
    s.writeInt8(1)                     # label shown
    vhash(s, settings)
    s.writeQString(None)               # no template: a null string
    open(folder + "/" + name + ".itm", "wb").write(bytes(data))
)PY");
    QStringList args{QStringLiteral("-c"), script, dir, QString::number(ZFileHeader::writtenStreamVersion()),
        QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantHash(uuidTable())).toJson(QJsonDocument::Compact)),
        QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantHash(titles)).toJson(QJsonDocument::Compact)),
        QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantHash(texts)).toJson(QJsonDocument::Compact)),
        more ? QStringLiteral("more") : QStringLiteral("plain")};
    args += names;
    return runPyQt6(args);
}

// A value as its type and its stored bytes: equal only for the same type
// and content. With `place`, a picture is stored as the type `pictureTypes`
// names for it (else `pictureType`), as an item file stores it.
inline QString describe(const QVariant& value, const QString& place = QString(),
    const QHash<QString, int>& pictureTypes = {}, int pictureType = QMetaType::QPixmap)
{
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(ZFileHeader::writtenStreamVersion());
        if (place.isEmpty())
            ZStoredValueWriter::writeVariant(stream, value);
        else
            ZStoredValueWriter::writeVariantHash(stream, {{place, value}}, pictureType, pictureTypes);
    }
    QString shown = value.toString();
    if (shown.size() > 40)
        shown = shown.left(40) + QStringLiteral("...");
    return QLatin1String(value.typeName() ? value.typeName() : "invalid") + QLatin1Char('(') + shown
        + QStringLiteral(") ") + QString::fromLatin1(bytes.toBase64());
}

inline QString describeText(const QString& text)
{
    return text.isNull() ? QStringLiteral("null") : QLatin1Char('"') + text + QLatin1Char('"');
}

// Every member, value and setting of an item by name, each described with
// its type.
inline QJsonObject typedState(const ZItem& item)
{
    QJsonObject state{{QStringLiteral("target"), describeText(item.target)},
        {QStringLiteral("targetType"), describeText(item.targetType)},
        {QStringLiteral("label"), describeText(item.label)}, {QStringLiteral("labelFont"), item.labelFont.toString()},
        {QStringLiteral("labelForeground"), describe(item.labelForeground)},
        {QStringLiteral("labelBackground"), describe(item.labelBackground)},
        {QStringLiteral("labelAlignment"), int(item.labelAlignment.toInt())},
        {QStringLiteral("labelPosition"), item.labelPosition},
        {QStringLiteral("lockAspectRatio"), item.lockAspectRatio},
        {QStringLiteral("datatagFilename"), describeText(item.datatagFilename)},
        {QStringLiteral("templateRef"), describeText(item.templateRef)}, {QStringLiteral("hasLabel"), item.hasLabel},
        {QStringLiteral("hasImage"), item.hasImage}};
    // Each value as the item file stores it, pictures in their stored type.
    for (auto it = item.datatagValues.cbegin(); it != item.datatagValues.cend(); ++it)
        state.insert(QStringLiteral("value:") + it.key(),
            describe(it.value(), it.key(), item.valuePictureTypes, QMetaType::QPixmap));
    for (auto it = item.settings.cbegin(); it != item.settings.cend(); ++it)
        state.insert(QStringLiteral("setting:") + it.key(),
            describe(it.value(), it.key(), item.settingPictureTypes, QMetaType::QImage));
    return state;
}

// What differs between two items, member by member with types, leaving out
// the keys of typedState named in `except`; empty when nothing does.
inline QStringList differences(const ZItem& before, const ZItem& after, const QStringList& except = {})
{
    const QJsonObject a = typedState(before);
    const QJsonObject b = typedState(after);
    QStringList keys = a.keys();
    for (const QString& key : b.keys()) {
        if (!keys.contains(key))
            keys.append(key);
    }
    QStringList out;
    for (const QString& key : keys) {
        if (!except.contains(key) && a.value(key) != b.value(key)) {
            out.append(key + QStringLiteral(": ") + a.value(key).toVariant().toString() + QStringLiteral(" -> ")
                + b.value(key).toVariant().toString());
        }
    }
    return out;
}

} // namespace TypedItems
