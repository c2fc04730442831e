#pragma once

// Item fixtures written by ZItem itself (the library's writer), byte helpers.
#include "ZDataRoot.h"
#include "ZItem.h"
#include "ZItemJsonApi.h"
#include "ZItemJsonInternal.h"
#include "ZPathUtils.h"
#include "ZTestSupport.h"
#include "tst_items_support.h"

#include <QBuffer>
#include <QFile>
#include <QJsonDocument>

namespace ExchangeTest {

inline const QString Title = QString::fromLatin1(ZItemJsonApi::TitleFieldUuid);
inline const QString Description = QString::fromLatin1(ZItemJsonApi::DescriptionFieldUuid);
inline const QString Notes = QString::fromLatin1(ZItemJsonApi::NotesFieldUuid);

inline QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline QByteArray jpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

inline QString templatePath(const QString& name)
{
    return ZItem::templateDir().filePath(name + QStringLiteral(".itm"));
}

// A fully populated item: label style, flags, target, DataTag values (one
// decorated title, a date), settings (a time, a custom icon) and a picture
// larger than the display tier, so all four tiers differ.
inline ZItem richItem(const QString& name, const QImage& picture = ItemTest::picture(900, 600))
{
    ZItem item;
    item.filename = name;
    item.label = QStringLiteral("Label of ") + name;
    item.hasLabel = true;
    item.labelFont = QFont(QStringLiteral("DejaVu Sans"), 13, QFont::Bold);
    item.labelForeground = QColor(10, 20, 30, 200);
    item.labelBackground = QColor(200, 210, 220);
    item.labelAlignment = Qt::AlignLeft | Qt::AlignBottom;
    item.labelPosition = 3;
    item.lockAspectRatio = true;
    item.target = QStringLiteral("https://example.org/") + name;
    item.targetType = QStringLiteral("website/webvideo");
    item.datatagFilename = QStringLiteral("standard");
    item.templateRef = QStringLiteral("films");
    const QImage deco = ItemTest::picture(300, 200);
    item.datatagValues.insert(Title,
        QVariantList{QStringLiteral("Dune"), deco, deco.scaled(120, 120, Qt::KeepAspectRatio),
            deco.scaled(48, 48, Qt::KeepAspectRatio)});
    item.datatagValues.insert(Description, QVariantList{QStringLiteral("Sand")});
    item.datatagValues.insert(QStringLiteral("f-date"), QDate(2021, 10, 22));
    item.datatagValues.insert(QStringLiteral("f-count"), 7);
    item.datatagValues.insert(QStringLiteral("f-list"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
    item.settings.insert(QStringLiteral("mediaStart"), QTime(0, 1, 30, 250));
    item.settings.insert(QStringLiteral("volume"), 0.5);
    item.settings.insert(QStringLiteral("isLink"), false);
    item.settings.insert(QStringLiteral("customIcon"), ItemTest::picture(64, 64, true));
    if (!picture.isNull()) {
        item.image = picture;
        item.hasImage = true;
        item.imageChanged = true;
    }
    return item;
}

inline bool writeItem(ZItem item)
{
    return item.saveToFile();
}

inline bool writeTemplate(ZItem item)
{
    return item.saveToDir(ZItem::templateDir());
}

inline QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace ExchangeTest
