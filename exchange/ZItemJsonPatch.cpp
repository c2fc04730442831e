// Patching items and templates from partial JSON objects, the check that a
// patch from outside is whole and sound before anything is read or written,
// and the guard of the item's notes.
#include "ZItemJsonApi.h"

#include "ZItemJsonInternal.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTextDocument>

#include <cmath>
#include <limits>

namespace {

enum class Kind { String, Bool, Whole, Object, Colour, Picture };

struct Member
{
    const char* key;
    Kind kind;
};

constexpr Member ItemMembers[] = {
    {"filename", Kind::String},
    {"label", Kind::String},
    {"target", Kind::String},
    {"targetType", Kind::String},
    {"datatagFilename", Kind::String},
    {"templateRef", Kind::String},
    {"labelFont", Kind::String},
    {"labelForeground", Kind::Colour},
    {"labelBackground", Kind::Colour},
    {"imageBase64", Kind::Picture},
    {"hasLabel", Kind::Bool},
    {"hasImage", Kind::Bool},
    {"lockAspectRatio", Kind::Bool},
    {"labelAlignment", Kind::Whole},
    {"labelPosition", Kind::Whole},
    {"datatagValues", Kind::Object},
    {"settings", Kind::Object},
};

bool isWhole32(const QJsonValue& value)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    return d == std::floor(d) && d >= std::numeric_limits<qint32>::min() && d <= std::numeric_limits<qint32>::max();
}

// A DataTag value or setting must have a form the item keeps: the reader
// would otherwise drop an object silently and blank non-string elements.
QString valueFault(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Bool:
    case QJsonValue::Double:
    case QJsonValue::String:
        return QString();
    case QJsonValue::Array:
        for (const QJsonValue& element : value.toArray()) {
            if (!element.isString())
                return QStringLiteral("an array may hold strings only");
        }
        return QString();
    default:
        return QStringLiteral("must be a bool, a number, a string or an array of strings");
    }
}

QString memberFault(const Member& member, const QJsonValue& value)
{
    if (value.isNull())
        return QString();
    switch (member.kind) {
    case Kind::String:
        return value.isString() ? QString() : QStringLiteral("must be a string");
    case Kind::Bool:
        return value.isBool() ? QString() : QStringLiteral("must be true or false");
    case Kind::Whole:
        return isWhole32(value) ? QString() : QStringLiteral("must be a whole 32-bit number");
    case Kind::Object:
        return value.isObject() ? QString() : QStringLiteral("must be an object");
    case Kind::Colour:
        if (!value.isString())
            return QStringLiteral("must be a string");
        return QColor::fromString(value.toString()).isValid() ? QString() : QStringLiteral("is not a colour");
    case Kind::Picture: {
        if (!value.isString())
            return QStringLiteral("must be a string");
        const auto decoded = QByteArray::fromBase64Encoding(
            value.toString().toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.isEmpty())
            return QStringLiteral("is not Base64");
        return ZItemJson::decodeImage(decoded.decoded).isNull() ? QStringLiteral("is not a picture") : QString();
    }
    }
    return QString();
}

const QString& notesHeadStylePattern()
{
    static const QString p = QStringLiteral("<(head|style)[^>]*>.*?</\\1>");
    return p;
}

QString notesPlainText(const QString& html)
{
    static const QRegularExpression blocks(notesHeadStylePattern(),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QString text = html;
    text.remove(blocks);
    text.replace(tags, QStringLiteral(" "));
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text.simplified();
}

} // namespace

namespace ZItemJson {

QString checkItemObject(const QJsonObject& object, const QString& addressed)
{
    for (const Member& member : ItemMembers) {
        const QString key = QLatin1String(member.key);
        const auto it = object.constFind(key);
        if (it == object.constEnd())
            continue;
        const QString fault = memberFault(member, it.value());
        if (!fault.isEmpty())
            return key + QStringLiteral(": ") + fault;
    }
    if (!addressed.isEmpty() && object.contains(QStringLiteral("filename"))
        && object.value(QStringLiteral("filename")).toString() != addressed)
        return QStringLiteral("filename: names another item than \"%1\"; items are renamed in the library")
            .arg(addressed);
    for (const char* objectKey : {"datatagValues", "settings"}) {
        const QJsonObject inner = object.value(QLatin1String(objectKey)).toObject();
        for (auto it = inner.constBegin(); it != inner.constEnd(); ++it) {
            const QString where = QLatin1String(objectKey) + QLatin1Char('.') + it.key() + QStringLiteral(": ");
            if (qstrcmp(objectKey, "settings") == 0 && it.key() == QLatin1String("customIcon") && !it.value().isNull())
                return where + QStringLiteral("the custom icon is set through the icon functions, not a patch");
            const QString fault = valueFault(it.value());
            if (!fault.isEmpty())
                return where + fault;
        }
    }
    return QString();
}

QJsonObject mergePatch(QJsonObject current, const QJsonObject& patch, QSet<QString>* removed)
{
    for (auto it = patch.constBegin(); it != patch.constEnd(); ++it) {
        const QString& key = it.key();
        if (it.value().isNull()) {
            current.remove(key);
            continue;
        }
        const bool inner = key == QLatin1String("datatagValues") || key == QLatin1String("settings");
        if (inner && current.contains(key)) {
            QJsonObject merged = current.value(key).toObject();
            const QJsonObject changes = it.value().toObject();
            for (auto change = changes.constBegin(); change != changes.constEnd(); ++change) {
                if (change.value().isNull()) {
                    merged.remove(change.key());
                    if (removed && key == QLatin1String("datatagValues"))
                        removed->insert(change.key());
                } else {
                    merged.insert(change.key(), change.value());
                }
            }
            current.insert(key, merged);
            continue;
        }
        current.insert(key, it.value());
    }
    return current;
}

void restoreFromStored(ZItem& fresh, const ZItem& stored, const QJsonObject& patch, const QSet<QString>& removed)
{
    QHash<QString, QVariant> settings = stored.settings;
    const QJsonObject changes = patch.value(QStringLiteral("settings")).toObject();
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        if (it.value().isNull())
            settings.remove(it.key());
        else
            settings.insert(it.key(), settingFromJson(it.key(), it.value()));
    }
    fresh.settings = settings;

    for (auto it = stored.datatagValues.cbegin(); it != stored.datatagValues.cend(); ++it) {
        if (removed.contains(it.key()) || it.value().typeId() != QMetaType::QVariantList)
            continue;
        QVariantList list = it.value().toList();
        if (list.size() <= 1)
            continue;
        list[0] = plainValue(fresh.datatagValues.value(it.key()));
        fresh.datatagValues.insert(it.key(), list);
    }
}

// The shared body of patchItem and patchTemplate.
bool patchIn(const QDir& dir, const char* kind, const QString& name, const QJsonObject& patch, bool stripDefaults,
    QString* error)
{
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const QString base = reduceName(name);
    const QString problem = checkItemObject(patch, base);
    if (!problem.isEmpty())
        return fail(problem);
    ZItem current;
    if (!readItemIn(dir, base, current, false))
        return fail(QStringLiteral("\"%1\" cannot be read").arg(base));
    QSet<QString> removed;
    const QJsonObject merged = mergePatch(ZItemJsonApi::toJson(current, false), patch, &removed);

    ZItem stored;
    if (!loadForWriteIn(dir, base, stored, kind))
        return fail(QStringLiteral("\"%1\" exists but cannot be read; it is not replaced").arg(base));
    ZItem fresh = ZItemJsonApi::fromJson(merged);
    restoreFromStored(fresh, stored, patch, removed);
    if (stripDefaults)
        stripRegisteredDefaults(fresh);
    adoptFields(stored, fresh);
    if (!stored.saveToDir(dir))
        return fail(QStringLiteral("\"%1\" could not be written").arg(base));
    return true;
}

} // namespace ZItemJson

bool ZItemJsonApi::patchItem(const QString& name, const QJsonObject& patch, QString* error)
{
    return ZItemJson::patchIn(ZItemJson::dataSubdir(QStringLiteral("itm")), "item", name, patch, true, error);
}

QString ZItemJsonApi::notesHtmlFromText(const QString& text)
{
    QString html = text.trimmed().toHtmlEscaped();
    html.replace(QLatin1String("\n\n"), QLatin1String("</p><p>"));
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QStringLiteral("<p>") + html + QStringLiteral("</p>");
}

QString ZItemJsonApi::notesHtml(const QString& notes, const QString& format)
{
    const bool html = format == QLatin1String("html");
    if (!html && format != QLatin1String("markdown"))
        return notesHtmlFromText(notes);
    static const QRegularExpression images(QStringLiteral("<img\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    QTextDocument document;
    if (html) {
        QString cleaned = notes;
        cleaned.remove(images);
        document.setHtml(cleaned);
    } else {
        document.setMarkdown(notes.trimmed());
    }
    QString out = document.toHtml();
    out.remove(images);
    return out;
}

QString ZItemJsonApi::notesFormatError(const QJsonValue& format)
{
    if (format.isUndefined() || format.isNull())
        return QString();
    if (format.isString()) {
        const QString text = format.toString();
        if (text == QLatin1String("text") || text == QLatin1String("markdown") || text == QLatin1String("html"))
            return QString();
    }
    return QStringLiteral("'notesFormat' must be \"text\" (the default), \"markdown\" or \"html\"");
}

bool ZItemJsonApi::notesBlank(const QString& html)
{
    return notesPlainText(html).isEmpty();
}

QString ZItemJsonApi::notesFingerprint(const QString& html)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(notesPlainText(html).toUtf8(), QCryptographicHash::Sha1).toHex());
}

bool ZItemJsonApi::notesWritableByAgent(const QJsonObject& item, QString* error)
{
    const QString notes
        = item.value(QStringLiteral("datatagValues")).toObject().value(QLatin1String(NotesFieldUuid)).toString();
    if (notesPlainText(notes).isEmpty())
        return true;
    const QString stored
        = item.value(QStringLiteral("settings")).toObject().value(QStringLiteral("agentNotes")).toString();
    const bool writable = !stored.isEmpty() && stored == notesFingerprint(notes);
    if (!writable && error)
        *error = QStringLiteral("the notes on this item were written by the user, so they are not replaced. Clear them "
                                "first if you want new notes written here.");
    return writable;
}
