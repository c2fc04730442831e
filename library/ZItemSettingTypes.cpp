/*
 * Looks up the type a setting is declared with, then makes or stores values to match. Both
 * sample() and put() go through declaredType(), which asks a hash built from one constant list.
 * Nothing but that hash outlives a call; put() writes into the caller's settings.
 */
#include "ZItemSettingTypes.h"

#include <QImage>
#include <QTime>
#include <QVariantMap>

namespace {

struct Declared
{
    const char* key;
    int type;
};

// Every setting the item editor's form writes, with the type it writes.
constexpr Declared Table[] = {
    {"route", QMetaType::QString},
    {"waypoint", QMetaType::QString},
    {"envDisplayMode", QMetaType::QString},
    {"customIcon", QMetaType::QImage},
    {"isPDF", QMetaType::Bool},
    {"isPageNum", QMetaType::Bool},
    {"pageNum", QMetaType::Int},
    {"isNamedDest", QMetaType::Bool},
    {"namedDest", QMetaType::QString},
    {"fullscreen", QMetaType::Bool},
    {"minimized", QMetaType::Bool},
    {"mediaStart", QMetaType::QTime},
    {"mediaStop", QMetaType::QTime},
    {"searchLimitScope", QMetaType::Bool},
    {"openWithZelmor", QMetaType::Bool},
    {"playInline", QMetaType::Bool},
    {"thumbState", QMetaType::QVariantMap},
    {"useThumbPosition", QMetaType::Bool},
    {"isLink", QMetaType::Bool},
    {"keepImageInMemory", QMetaType::Bool},
    {"inputParameters", QMetaType::QString},
    {"isMount", QMetaType::Bool},
};

const QHash<QString, int>& table()
{
    // Filled by the first call, which the language makes thread-safe, and only read afterwards.
    static const QHash<QString, int> types = [] {
        QHash<QString, int> out;
        for (const Declared& entry : Table)
            out.insert(QLatin1String(entry.key), entry.type);
        return out;
    }();
    return types;
}

} // namespace

int ZItemSettingTypes::declaredType(const QString& key)
{
    return table().value(key, QMetaType::UnknownType);
}

QVariant ZItemSettingTypes::sample(const QString& key)
{
    // A type newly used in Table needs a case here, or its keys give the same invalid variant as
    // undeclared ones.
    switch (declaredType(key)) {
    case QMetaType::Bool:
        return QVariant(false);
    case QMetaType::Int:
        return QVariant(qint32(0));
    case QMetaType::QString:
        return QVariant(QString());
    case QMetaType::QTime:
        // Midnight, because a default-built QTime is not a valid time.
        return QVariant(QTime(0, 0));
    case QMetaType::QVariantMap:
        return QVariant(QVariantMap());
    case QMetaType::QImage:
        return QVariant(QImage());
    default:
        return QVariant();
    }
}

void ZItemSettingTypes::put(QHash<QString, QVariant>& settings, const QString& key, const QVariant& value)
{
    const int type = declaredType(key);
    if (type == QMetaType::UnknownType || value.typeId() == type) {
        settings.insert(key, value);
        return;
    }
    // convert() changes the variant even when it fails, so it works on a copy. For pageNum the
    // text "12" is stored as the number 12, while "abc" fails and is stored as the text it was.
    QVariant converted = value;
    if (converted.convert(QMetaType(type)))
        settings.insert(key, converted);
    else
        settings.insert(key, value);
}
