// Patching items and templates from partial JSON objects, the check that a
// patch from outside is whole and sound before anything is read or written,
// and the guard of the item's notes.
#include "ZItemJsonApi.h"

#include "ZItemJsonInternal.h"
#include "ZItemSettingTypes.h"
#include "ZStandardFields.h"
#include "ZStoredValueReader.h"
#include "ZStoredValueWriter.h"
#include "ZTemplateApply.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QFont>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// The JSON shape memberFault asks of a member. Colour and Picture are strings too, but their text
// must also parse as a colour or decode to a picture.
enum class Kind { String, Bool, Whole, Object, Colour, Picture };

struct Member
{
    const char* key;
    Kind kind;
};

// checkItemObject walks this table in order, so when two members are wrong the one listed first
// here is reported. A member that applyPatch learns to read needs a row here as well, or its value
// arrives there with no check of its type.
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

// Comparing with floor lets 3.0 pass and refuses 3.5. The range test matters as much: wholeOrZero
// casts to int on the strength of this answer, and casting a double outside the int range is
// undefined.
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
        // An empty array passes, since there is no element to object to. One number among texts
        // refuses the whole array.
        for (const QJsonValue& element : value.toArray()) {
            if (!element.isString())
                return QStringLiteral("an array may hold strings only");
        }
        return QString();
    // Objects end here. A setting declared as a map is the exception, and checkItemObject lets it
    // through before asking this function.
    default:
        return QStringLiteral("must be a bool, a number, a string or an array of strings");
    }
}

// Null fits every kind, because applyPatch reads it as a reset: texts become null, flags false,
// and the label's font, colours, alignment and position return to those of a blank item. A null
// picture changes nothing there.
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
        // Strict decoding refuses stray characters instead of skipping them. applyPatch later
        // decodes the same text with the lenient fromBase64, which gives the same bytes only
        // because this check came first.
        const auto decoded = QByteArray::fromBase64Encoding(
            value.toString().toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.isEmpty())
            return QStringLiteral("is not Base64");
        // The picture is really decoded here, and once more in applyPatch. The double work buys a
        // refusal before the item file is opened.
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

// Reduces notes to their visible words, the common ground of notesBlank, notesFingerprint and
// notesWritableByAgent. A change here alters the fingerprints computed from now on, so ones
// already stored in items may stop matching and those notes would count as the user's.
QString notesPlainText(const QString& html)
{
    static const QRegularExpression blocks(notesHeadStylePattern(),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QString text = html;
    // Head and style blocks must go with their content before the tags do. Stripping the tags
    // first would leave the style rules behind as if they were words of the notes.
    text.remove(blocks);
    // A space instead of nothing keeps neighbouring blocks apart: "<p>a</p><p>b</p>" ends as "a
    // b", not "ab". The surplus spaces are folded by simplified() at the end.
    text.replace(tags, QStringLiteral(" "));
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    // The ampersand has to come last. "&amp;lt;" stands for the literal text "&lt;"; decoding the
    // ampersand earlier would turn it into "<" in a second step.
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text.simplified();
}

} // namespace

namespace ZItemJson {

// Judges a patch by itself, without the item, so it can run before any file is read. Whether a
// value suits the type its field or setting holds is left to typedValue, which applyPatch calls
// once the item is loaded.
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
    // The comparison is exact and `addressed` has already lost its suffix: for a call on "a.itm"
    // the patch may say "a", while "a.itm" is refused. A null filename passed the table check
    // above but reads as an empty text here, so it is refused too.
    if (!addressed.isEmpty() && object.contains(QStringLiteral("filename"))
        && object.value(QStringLiteral("filename")).toString() != addressed)
        return QStringLiteral("filename: names another item than \"%1\"; items are renamed in the library")
            .arg(addressed);
    // An absent or null member turns into an empty object, so its loop does nothing.
    for (const char* objectKey : {"datatagValues", "settings"}) {
        const QJsonObject inner = object.value(QLatin1String(objectKey)).toObject();
        for (auto it = inner.constBegin(); it != inner.constEnd(); ++it) {
            const QString where = QLatin1String(objectKey) + QLatin1Char('.') + it.key() + QStringLiteral(": ");
            // Null is let through, and applyPatch then removes the icon setting.
            if (qstrcmp(objectKey, "settings") == 0 && it.key() == QLatin1String("customIcon") && !it.value().isNull())
                return where + QStringLiteral("the custom icon is set through the icon functions, not a patch");
            // valueFault refuses objects, so a setting declared as a map has to skip it.
            // typedValue converts the object later.
            if (qstrcmp(objectKey, "settings") == 0 && it.value().isObject()
                && ZItemSettingTypes::declaredType(it.key()) == QMetaType::QVariantMap)
                continue;
            const QString fault = valueFault(it.value());
            if (!fault.isEmpty())
                return where + fault;
        }
    }
    return QString();
}

namespace {

// A whole number of the 64-bit types from a JSON number, or from a decimal
// text where no JSON number holds it exactly.
std::optional<qint64> wholeInt64(const QJsonValue& value)
{
    // A double holds whole numbers without gaps only up to 2^53. 9007199254740993, one above that,
    // keeps its last digit only as text. A text with other characters, or one beyond the 64-bit
    // range, leaves `ok` false and yields nothing.
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    // toInteger gives the exact integer JSON text held, and a double only
    // when it is whole and in range; the two defaults tell a real 0 apart.
    const qint64 n = value.toInteger(1);
    // toInteger returns its default when the number does not fit. For 1.5 the two calls give 1 and
    // 2, so there is no value; for a real 1 both give 1, and it is kept.
    if (n == 1 && value.toInteger(2) == 2)
        return std::nullopt;
    return n;
}

std::optional<quint64> wholeUInt64(const QJsonValue& value)
{
    if (value.isString()) {
        bool ok = false;
        const QString text = value.toString();
        const quint64 n = text.toULongLong(&ok);
        // The sign is tested apart from `ok`, so a negative text is refused whatever the parser
        // makes of it.
        return ok && !text.startsWith(QLatin1Char('-')) ? std::optional<quint64>(n) : std::nullopt;
    }
    if (const std::optional<qint64> n = wholeInt64(value))
        return *n >= 0 ? std::optional<quint64>(quint64(*n)) : std::nullopt;
    // Above the signed range a JSON number is a double; whole doubles there
    // below 2^64 are exact.
    const double d = value.toDouble();
    // The bounds are 2^63 and 2^64. Smaller numbers were settled by wholeInt64 above; the upper
    // bound is exclusive because 2^64 itself no longer fits the target type and casting it would
    // be undefined.
    if (d == std::floor(d) && d >= 9223372036854775808.0 && d < 18446744073709551616.0)
        return quint64(d);
    return std::nullopt;
}

} // namespace

// The type of `like` alone picks the case, and hardly anything is converted across JSON types: the
// text "5" does not fit an Int field, though the 64-bit types do take decimal texts. `out` is
// written just before a successful return, so after a fault it still holds what the caller put
// there.
QString typedValue(const QJsonValue& value, const QVariant& like, QVariant* out)
{
    const auto whole = [&value](double low, double high) {
        const double d = value.toDouble();
        return d == std::floor(d) && d >= low && d <= high;
    };
    switch (like.typeId()) {
    case QMetaType::UnknownType:
        *out = variantFromJson(value);
        return QString();
    case QMetaType::QDate: {
        const QString text = value.toString();
        // A date field has no room for a time, so the text must be exactly ten characters:
        // "2024-05-01" fits, "2024-05-01T08:00:00" is refused instead of losing its time part.
        const QDate date = value.isString() && text.size() == 10 ? QDate::fromString(text, Qt::ISODate) : QDate();
        if (!date.isValid())
            return QStringLiteral("must be a date text (yyyy-MM-dd)");
        *out = date;
        return QString();
    }
    case QMetaType::QTime: {
        const QTime time = value.isString() ? parseMediaTime(value.toString()) : QTime();
        if (!time.isValid())
            return QStringLiteral("must be a time text (HH:mm:ss or HH:mm:ss.zzz)");
        *out = time;
        return QString();
    }
    case QMetaType::QDateTime: {
        const QString text = value.toString();
        QDateTime moment;
        // A bare date means midnight: "2024-05-01" becomes 2024-05-01 00:00. Longer texts need the
        // "T" right after the date, so a blank as separator leaves `moment` invalid and is
        // refused.
        if (value.isString() && text.size() == 10) {
            const QDate date = QDate::fromString(text, Qt::ISODate);
            if (date.isValid())
                moment = QDateTime(date, QTime(0, 0));
        } else if (value.isString() && text.size() > 10 && text.at(10) == QLatin1Char('T')) {
            moment = QDateTime::fromString(text, Qt::ISODateWithMs);
        }
        if (!moment.isValid())
            return QStringLiteral("must be a date-time text (yyyy-MM-ddTHH:mm:ss, milliseconds optional) or a date "
                                  "text (yyyy-MM-dd)");
        *out = moment;
        return QString();
    }
    // A whole number stays the whole number type the field holds; a
    // fraction or a number out of that type's range does not fit it.
    case QMetaType::Int:
        if (!value.isDouble() || !whole(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()))
            return QStringLiteral("must be a whole number from -2147483648 to 2147483647");
        *out = QVariant(qint32(value.toDouble()));
        return QString();
    case QMetaType::UInt:
        if (!value.isDouble() || !whole(0, std::numeric_limits<quint32>::max()))
            return QStringLiteral("must be a whole number from 0 to 4294967295");
        *out = QVariant(quint32(value.toDouble()));
        return QString();
    case QMetaType::LongLong: {
        const std::optional<qint64> n
            = value.isDouble() || value.isString() ? wholeInt64(value) : std::optional<qint64>();
        if (!n)
            return QStringLiteral("must be a whole number from -9223372036854775808 to 9223372036854775807 (a "
                                  "number, or its decimal text)");
        *out = QVariant(*n);
        return QString();
    }
    case QMetaType::ULongLong: {
        const std::optional<quint64> n
            = value.isDouble() || value.isString() ? wholeUInt64(value) : std::optional<quint64>();
        if (!n)
            return QStringLiteral(
                "must be a whole number from 0 to 18446744073709551615 (a number, or its decimal text)");
        *out = QVariant(*n);
        return QString();
    }
    case QMetaType::Double:
        if (!value.isDouble())
            return QStringLiteral("must be a number");
        *out = QVariant(value.toDouble());
        return QString();
    case QMetaType::Float: {
        // A number too large for a float, such as 1e39, turns into infinity and is refused. One
        // within range is rounded to the nearest float without a fault.
        const float f = float(value.toDouble());
        if (!value.isDouble() || !std::isfinite(f))
            return QStringLiteral("must be a number within the range of a 32-bit decimal");
        *out = QVariant(f);
        return QString();
    }
    case QMetaType::Bool:
        if (!value.isBool())
            return QStringLiteral("must be true or false");
        *out = value.toBool();
        return QString();
    case QMetaType::QString:
        if (!value.isString())
            return QStringLiteral("must be a text");
        *out = value.toString();
        return QString();
    case QMetaType::QStringList:
        if (!value.isArray())
            return QStringLiteral("must be an array of texts");
        *out = variantFromJson(value);
        return QString();
    case QMetaType::QColor: {
        const QColor colour = value.isString() ? QColor::fromString(value.toString()) : QColor();
        if (!colour.isValid())
            return QStringLiteral("must be a colour text (#RRGGBB or #AARRGGBB)");
        *out = colour;
        return QString();
    }
    case QMetaType::QUrl: {
        // An empty text gives an invalid QUrl and is refused here. An address is taken away with
        // null, which applyPatch handles before it gets to this function.
        const QUrl url = value.isString() ? QUrl(value.toString(), QUrl::StrictMode) : QUrl();
        if (!url.isValid())
            return QStringLiteral("must be an address text");
        *out = url;
        return QString();
    }
    case QMetaType::QFont: {
        QFont font;
        if (!value.isString() || !font.fromString(value.toString()))
            return QStringLiteral("must be a font description (as answers show it)");
        *out = font;
        return QString();
    }
    case QMetaType::QByteArray: {
        // A value that is not a string is given a failed decoding result, so the single test below
        // covers both faults. Unlike a picture in memberFault, an empty text is accepted and gives
        // empty bytes.
        const auto decoded = value.isString()
            ? QByteArray::fromBase64Encoding(
                value.toString().toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors)
            : QByteArray::FromBase64Result{QByteArray(), QByteArray::Base64DecodingStatus::IllegalInputLength};
        if (!decoded)
            return QStringLiteral("must be bytes in Base64");
        *out = decoded.decoded;
        return QString();
    }
    case QMetaType::QVariantMap:
        if (!value.isObject())
            return QStringLiteral("must be an object");
        *out = value.toObject().toVariantMap();
        return QString();
    default:
        // Pictures and lists have no JSON form to set them from; the value
        // stays as it is stored.
        return QStringLiteral("holds a value of type %1, which a patch cannot set").arg(QLatin1String(like.typeName()));
    }
}

QVariant listSpelling(const ZItem& item, const QString& fieldUuid, const QString& text)
{
    // The standard value-list fields store the list's own entry, whatever
    // the case the text was typed in.
    const char* suffix = fieldUuid == QLatin1String(ZStandardFields::Role) ? "collection_role"
        : fieldUuid == QLatin1String(ZStandardFields::Flagged)             ? "flagged"
                                                                           : nullptr;
    // Other fields, and an empty text, pass through without a list being looked up.
    if (!suffix || text.isEmpty())
        return text;
    const QString base = item.datatagFilename.isEmpty() ? QStringLiteral("standard") : item.datatagFilename;
    QStringList options = ZItemJsonApi::dtlOptions(QStringLiteral("%1_%2.dtl").arg(base, QLatin1String(suffix)));
    // An item whose own DataTag file brings no such list, or an empty one, falls back to the
    // standard list.
    if (options.isEmpty() && base != QLatin1String("standard"))
        options = ZItemJsonApi::dtlOptions(QStringLiteral("standard_%1.dtl").arg(QLatin1String(suffix)));
    // Blanks around the text are ignored for the comparison alone: with an entry "Red", " red " is
    // stored as "Red". A text without a match is returned as typed, blanks included, so the list
    // does not restrict what a field may hold.
    for (const QString& option : std::as_const(options)) {
        if (option.compare(text.trimmed(), Qt::CaseInsensitive) == 0)
            return option;
    }
    return text;
}

QVariant fieldTypeSample(const ZItem& item, const QString& fieldUuid)
{
    const QVariant own = plainValue(item.datatagValues.value(fieldUuid));
    // The held value can be invalid although the field exists, for instance after a patch cleared
    // the values and kept the pictures as [invalid, picture]. The registered default then decides
    // the type; without one the result is invalid and typedValue follows the JSON type.
    if (own.isValid())
        return own;
    return plainValue(ZItemJsonApi::dtgDefaults(item.datatagFilename).value(fieldUuid));
}

// The first list element is the edit value and the rest are decoration pictures. Setting "b" gives
// ["b"] for a new field, ["b", picture] for ["a", picture], and plain "b" for a field stored as
// plain "a".
void putFieldValue(QHash<QString, QVariant>& values, const QString& fieldUuid, const QVariant& value)
{
    const auto it = values.find(fieldUuid);
    if (it == values.end()) {
        values.insert(fieldUuid, QVariantList{value});
    } else if (it->typeId() == QMetaType::QVariantList) {
        QVariantList list = it->toList();
        // An empty list has no element 0 to assign to, so the value is appended.
        if (list.isEmpty())
            list.append(value);
        else
            list[0] = value;
        *it = list;
    } else {
        *it = value;
    }
}

namespace {

// A text member set from the patch: the same text keeps the stored string
// (a null reference stays null), an empty text clears it.
void setText(QString& member, const QJsonValue& value)
{
    const QString text = value.toString();
    // Qt treats a null and an empty string as equal, so an empty text on a null member changes
    // nothing. A JSON null reads as an empty text and so clears the member.
    if (member != text)
        member = text.isEmpty() ? QString() : text;
}

int wholeOrZero(const QJsonValue& value)
{
    return isWhole32(value) ? int(value.toDouble()) : 0;
}

// The display picture sent back unchanged is no new picture: the stored
// tiers, full size included, stay.
void takePicture(ZItem& item, const QImage& picture)
{
    // Both sides are brought to ARGB32 because the same pixels may be held in different formats,
    // and images of different formats would not compare as equal. The size test comes first and
    // spares the conversion when it already differs.
    const QImage held = item.picture();
    const bool same = !held.isNull() && held.size() == picture.size()
        && held.convertToFormat(QImage::Format_ARGB32) == picture.convertToFormat(QImage::Format_ARGB32);
    if (same)
        return;
    item.image = picture;
    // patchIn sets this flag to false before applying the patch, so after a patch it is true only
    // when the pixels really differ from the held picture.
    item.imageChanged = true;
}

} // namespace

// Expects a patch that has passed checkItemObject. The plain members are applied first for a
// reason: a patch naming a new `datatagFilename` has its DataTag values typed, spelled and
// compared with defaults by the new file, not the old one.
QString applyPatch(ZItem& item, const QJsonObject& patch, bool stripDefaults)
{
    // Source of the values that a null font, colour, alignment or position goes back to.
    const ZItem blank;
    for (auto it = patch.constBegin(); it != patch.constEnd(); ++it) {
        const QString& key = it.key();
        const QJsonValue& value = it.value();
        if (key == QLatin1String("label"))
            setText(item.label, value);
        else if (key == QLatin1String("target"))
            setText(item.target, value);
        else if (key == QLatin1String("targetType"))
            setText(item.targetType, value);
        else if (key == QLatin1String("datatagFilename"))
            setText(item.datatagFilename, value);
        else if (key == QLatin1String("templateRef"))
            setText(item.templateRef, value);
        else if (key == QLatin1String("hasLabel"))
            item.hasLabel = value.toBool(false);
        else if (key == QLatin1String("hasImage"))
            item.hasImage = value.toBool(false);
        else if (key == QLatin1String("lockAspectRatio"))
            item.lockAspectRatio = value.toBool(false);
        else if (key == QLatin1String("labelFont")) {
            // A description equal to the present one leaves the font object alone, so sending an
            // item back unchanged does not rebuild its font from text.
            if (value.isNull())
                item.labelFont = blank.labelFont;
            else if (value.toString() != item.labelFont.toString())
                item.labelFont.fromString(value.toString());
        } else if (key == QLatin1String("labelForeground")) {
            item.labelForeground = value.isNull() ? blank.labelForeground : QColor::fromString(value.toString());
        } else if (key == QLatin1String("labelBackground")) {
            item.labelBackground = value.isNull() ? blank.labelBackground : QColor::fromString(value.toString());
        } else if (key == QLatin1String("labelAlignment")) {
            item.labelAlignment = value.isNull() ? blank.labelAlignment : Qt::Alignment(wholeOrZero(value));
        } else if (key == QLatin1String("labelPosition")) {
            item.labelPosition = value.isNull() ? blank.labelPosition : wholeOrZero(value);
        } else if (key == QLatin1String("imageBase64") && value.isString()) {
            const QImage picture = decodeImage(QByteArray::fromBase64(value.toString().toLatin1()));
            if (!picture.isNull())
                takePicture(item, picture);
        }
    }

    // DataTag values: only the fields the patch names change. A named value
    // takes the type its field holds (or the field's registered default), so
    // a date stays a date and a whole number stays whole.
    const QJsonValue values = patch.value(QStringLiteral("datatagValues"));
    // True for an explicit null only. A patch without `datatagValues` yields an undefined value
    // here, which is not null, so the stored values stay.
    if (values.isNull()) {
        // Every value goes; a field with decoration pictures keeps them.
        QHash<QString, QVariant> kept;
        for (auto it = item.datatagValues.cbegin(); it != item.datatagValues.cend(); ++it) {
            QVariantList list = it.value().toList();
            // ["a", picture] becomes [invalid, picture], while ["a"] and a bare value are dropped.
            // The type test is needed because toList also converts other types, such as a list of
            // texts, whose further elements are no pictures.
            if (it.value().typeId() == QMetaType::QVariantList && list.size() > 1) {
                list[0] = QVariant();
                kept.insert(it.key(), list);
            }
        }
        item.datatagValues = kept;
    }
    const QJsonObject changes = values.toObject();
    // Without `stripDefaults` the hash stays empty and the removal at the end of the loop does not
    // happen, so a value equal to its default is stored.
    const QHash<QString, QVariant> defaults
        = stripDefaults ? ZItemJsonApi::dtgDefaults(item.datatagFilename) : QHash<QString, QVariant>();
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        // Null for a single field removes the whole entry, decoration pictures with it. A null for
        // all of `datatagValues`, handled above, keeps the pictures.
        if (it.value().isNull()) {
            item.datatagValues.remove(it.key());
            continue;
        }
        // A value given back as answers show it is no change: it stays as
        // stored (an empty text too, which the default rule would drop).
        const QVariant held = plainValue(item.datatagValues.value(it.key()));
        // This must come before typedValue, which refuses some types outright. A picture value
        // shown as its size can be sent back as it was shown and passes here, where typedValue
        // would refuse the entire patch.
        if (held.isValid() && answerValue(held) == it.value())
            continue;
        QVariant typed;
        const QString fault = typedValue(it.value(), fieldTypeSample(item, it.key()), &typed);
        if (!fault.isEmpty())
            return QStringLiteral("datatagValues.") + it.key() + QStringLiteral(": ") + fault;
        if (typed.typeId() == QMetaType::QString)
            typed = listSpelling(item, it.key(), typed.toString());
        // The value goes in before the comparison with the default, because that comparison takes
        // the entry in its stored shape, decoration pictures included.
        putFieldValue(item.datatagValues, it.key(), typed);
        // A value equal to its registered default is not written; the item
        // then inherits the default.
        if (!defaults.isEmpty()
            && ZTemplateApply::matchesDefault(item.datatagValues.value(it.key()), defaults.value(it.key())))
            item.datatagValues.remove(it.key());
    }

    // Settings: the stored ones, every type and the custom icon included,
    // with the patch's members applied. A named setting takes its declared
    // type, else the type it holds, else its JSON type; a blank text for a
    // time setting removes it, as null does.
    const QJsonObject settings = patch.value(QStringLiteral("settings")).toObject();
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) {
        const QVariant declared = ZItemSettingTypes::sample(it.key());
        // A blank text counts as removal only for settings declared as times, since it could not
        // be read as a time. For a text setting a blank is a value like any other.
        const bool blankTime = declared.typeId() == QMetaType::QTime && it.value().isString()
            && it.value().toString().trimmed().isEmpty();
        if (it.value().isNull() || blankTime) {
            item.settings.remove(it.key());
            continue;
        }
        const QVariant held = item.settings.value(it.key());
        if (held.isValid() && answerValue(held) == it.value())
            continue;
        QVariant typed;
        // The declared type wins over the held one, so a setting stored in another type moves to
        // its declared type when a patch changes it. With neither, `like` is invalid and the JSON
        // type is taken.
        const QVariant like = declared.isValid() ? declared : item.settings.value(it.key());
        if (const QString fault = typedValue(it.value(), like, &typed); !fault.isEmpty())
            return QStringLiteral("settings.") + it.key() + QStringLiteral(": ") + fault;
        if (typed.isValid())
            item.settings.insert(it.key(), typed);
    }
    return QString();
}

// The shared body of patchItem and patchTemplate: the stored item is
// changed in what the patch names and nothing else, so every value it does
// not name keeps its stored type and content.
bool patchIn(const QDir& dir, const char* kind, const QString& name, const QJsonObject& patch, bool stripDefaults,
    QString* error)
{
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const QString base = reduceName(name);
    // Runs before any file is opened, so a badly formed patch costs no disk access.
    const QString problem = checkItemObject(patch, base);
    if (!problem.isEmpty())
        return fail(problem);
    ZItem current;
    // This first read is there for its answer, and `current` is not used again. loadForWriteIn
    // gives a new item when no file exists, so without this test a patch for an unknown name would
    // create an item instead of failing.
    if (!readItemIn(dir, base, current, false))
        return fail(QStringLiteral("\"%1\" cannot be read").arg(base));
    ZItem stored;
    if (!loadForWriteIn(dir, base, stored, kind))
        return fail(QStringLiteral("\"%1\" exists but cannot be read; it is not replaced").arg(base));
    // From here on takePicture alone can raise the flag, so a patch without a new picture leaves
    // the stored tiers to be copied.
    stored.imageChanged = false;
    const QString fault = applyPatch(stored, patch, stripDefaults);
    // `stored` may be half changed by now. Returning before saveToDir discards it, so the file
    // keeps its old content.
    if (!fault.isEmpty())
        return fail(fault);
    if (!stored.saveToDir(dir))
        return fail(QStringLiteral("\"%1\" could not be written").arg(base));
    return true;
}

} // namespace ZItemJson

bool ZItemJsonApi::patchItem(const QString& name, const QJsonObject& patch, QString* error)
{
    return ZItemJson::patchIn(ZItemJson::dataSubdir(QStringLiteral("itm")), "item", name, patch, true, error);
}

QJsonValue ZItemJsonApi::valueRecord(const QVariant& value, const QString& settingKey, bool bare)
{
    // restoreStoredValues reads an invalid value as "remove", so null records that the field or
    // setting was not there.
    if (!value.isValid())
        return QJsonValue(QJsonValue::Null);
    const QJsonValue json = ZItemJson::jsonFromVariant(value);
    // A patch drops an empty DataTag text (the item then inherits its
    // default), so only the stored form gives one back.
    const bool emptyText = settingKey.isEmpty() && value.typeId() == QMetaType::QString && value.toString().isEmpty();
    if (!json.isUndefined() && !bare && !emptyText) {
        const QVariant back
            = settingKey.isEmpty() ? ZItemJson::variantFromJson(json) : ZItemJson::settingFromJson(settingKey, json);
        // Both tests are needed: QVariant compares numbers across types, so a whole 5 equals a
        // double 5.0. Without the type test such a value would be recorded as plain JSON and come
        // back as another type.
        if (back.typeId() == value.typeId() && back == value)
            return json;
    }
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        // Must be the version storedValueOfRecord reads with. The record does not name it, so
        // changing one side alone could make the bytes read back wrongly or not at all.
        stream.setVersion(QDataStream::Qt_6_4);
        ZStoredValueWriter::writeVariant(stream, value);
    }
    // Restoring uses `storedValue`; `shown` is there for the reader of the record and
    // storedValueOfRecord does not look at it.
    QJsonObject record{{QStringLiteral("storedValue"), QString::fromLatin1(bytes.toBase64())},
        {QStringLiteral("shown"), json.isUndefined() ? QJsonValue(QJsonValue::Null) : json}};
    if (bare)
        record.insert(QStringLiteral("bare"), true);
    return record;
}

bool ZItemJsonApi::storedValueOfRecord(const QJsonValue& record, QVariant* value, bool* bare)
{
    // A record that is no object reads as an empty one, so plain JSON values and null end at the
    // next test with false. The caller then has to treat them as the JSON form itself.
    const QJsonValue encoded = record.toObject().value(QStringLiteral("storedValue"));
    if (!encoded.isString())
        return false;
    const auto decoded = QByteArray::fromBase64Encoding(
        encoded.toString().toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    QDataStream stream(decoded.decoded);
    stream.setVersion(QDataStream::Qt_6_4);
    const QVariant read = ZStoredValueReader::readVariant(stream);
    // Bytes left over after the value count as damage, just as a stream that ended early does.
    // Both outputs are written after this test, so a false result leaves them untouched.
    if (stream.status() != QDataStream::Ok || !stream.atEnd() || !read.isValid())
        return false;
    if (value)
        *value = read;
    if (bare)
        *bare = record.toObject().value(QStringLiteral("bare")).toBool(false);
    return true;
}

bool ZItemJsonApi::restoreStoredValues(const QString& name, const QHash<QString, QVariant>& values,
    const QSet<QString>& bare, const QHash<QString, QVariant>& settings, QString* error)
{
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const QDir dir = ZItemJson::dataSubdir(QStringLiteral("itm"));
    const QString base = ZItemJson::reduceName(name);
    ZItem current;
    // As in patchIn, a missing item has to fail here, before loadForWriteIn would offer a new one
    // under that name.
    if (!ZItemJson::readItemIn(dir, base, current, false))
        return fail(QStringLiteral("\"%1\" cannot be read").arg(base));
    ZItem stored;
    if (!ZItemJson::loadForWriteIn(dir, base, stored, "item"))
        return fail(QStringLiteral("\"%1\" exists but cannot be read; it is not replaced").arg(base));
    stored.imageChanged = false;
    // Values go in without typing, list spelling or the comparison with defaults that applyPatch
    // makes. An empty text or a value equal to its default therefore comes back as it was stored.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QVariant held = stored.datatagValues.value(it.key());
        // Asked of the field as it is now, not as it was when recorded. If it has gained pictures
        // since, storing the bare value would drop them, so putFieldValue replaces just the first
        // element.
        const bool decorated = held.typeId() == QMetaType::QVariantList && held.toList().size() > 1;
        if (!it.value().isValid())
            stored.datatagValues.remove(it.key());
        else if (bare.contains(it.key()) && !decorated)
            stored.datatagValues.insert(it.key(), it.value());
        else
            ZItemJson::putFieldValue(stored.datatagValues, it.key(), it.value());
    }
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        if (it.value().isValid())
            stored.settings.insert(it.key(), it.value());
        else
            stored.settings.remove(it.key());
    }
    if (!stored.saveToDir(dir))
        return fail(QStringLiteral("\"%1\" could not be written").arg(base));
    return true;
}

QString ZItemJsonApi::notesHtmlFromText(const QString& text)
{
    // Escaping comes first, or the tags added below would be escaped as well. Double line breaks
    // must be replaced before single ones: "a\n\nb\nc" gives "<p>a</p><p>b<br>c</p>", while the
    // other order would leave no paragraph break to find.
    QString html = text.trimmed().toHtmlEscaped();
    html.replace(QLatin1String("\n\n"), QLatin1String("</p><p>"));
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QStringLiteral("<p>") + html + QStringLiteral("</p>");
}

QString ZItemJsonApi::notesHtml(const QString& notes, const QString& format)
{
    const bool html = format == QLatin1String("html");
    // Any format other than the two names is taken as plain text without complaint. Telling the
    // caller about an unknown name is the job of notesFormatError.
    if (!html && format != QLatin1String("markdown"))
        return notesHtmlFromText(notes);
    static const QRegularExpression images(QStringLiteral("<img\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    QTextDocument document;
    if (html) {
        QString cleaned = notes;
        // Images are cut before setHtml, so the document is never given their addresses.
        cleaned.remove(images);
        document.setHtml(cleaned);
    } else {
        document.setMarkdown(notes.trimmed());
    }
    QString out = document.toHtml();
    // Needed although the HTML input was cleaned above: Markdown has its own image syntax, which
    // toHtml writes out as img tags.
    out.remove(images);
    return out;
}

QString ZItemJsonApi::notesFormatError(const QJsonValue& format)
{
    // An absent or null format is valid and stands for the default, plain text.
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
    // Markup without words counts as blank, such as "<p><br></p>" or notes holding nothing but an
    // image.
    return notesPlainText(html).isEmpty();
}

// The hash covers the visible words, not the markup: "<p>a</p>" and "<b>a</b>" share a
// fingerprint, so reformatting does not change it while editing a word does.
QString ZItemJsonApi::notesFingerprint(const QString& html)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(notesPlainText(html).toUtf8(), QCryptographicHash::Sha1).toHex());
}

bool ZItemJsonApi::notesWritableByAgent(const QJsonObject& item, QString* error)
{
    const QString notes
        = item.value(QStringLiteral("datatagValues")).toObject().value(QLatin1String(NotesFieldUuid)).toString();
    // Blank notes may be written whoever left them, and an item without the notes field reads as
    // blank too.
    if (notesPlainText(notes).isEmpty())
        return true;
    const QString stored
        = item.value(QStringLiteral("settings")).toObject().value(QStringLiteral("agentNotes")).toString();
    // The `agentNotes` setting has to hold the fingerprint of the notes as they stand now. Once a
    // word is edited the two differ and the notes count as the user's. Code that writes notes for
    // the agent must therefore store the matching fingerprint, or its next write is refused.
    const bool writable = !stored.isEmpty() && stored == notesFingerprint(notes);
    if (!writable && error)
        *error = QStringLiteral("the notes on this item were written by the user, so they are not replaced. Clear them "
                                "first if you want new notes written here.");
    return writable;
}
