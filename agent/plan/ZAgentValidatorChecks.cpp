#include "ZAgentValidatorChecks.h"

#include "ZDataRoot.h"
#include "ZItem.h"
#include "ZPathUtils.h"
#include "ZPathVariables.h"
#include "ZStandardFields.h"

#include <QColor>
#include <QFileInfo>
#include <QFont>
#include <QImageReader>
#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>

namespace AgentChecks {

QString str(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

QString trimmed(const QJsonObject& object, const char* key)
{
    return str(object, key).trimmed();
}

const QStringList& itemPatchFields()
{
    static const QStringList keys{QStringLiteral("label"), QStringLiteral("hasLabel"), QStringLiteral("target"),
        QStringLiteral("targetType"), QStringLiteral("lockAspectRatio"), QStringLiteral("imageWidth"),
        QStringLiteral("imageHeight"), QStringLiteral("datatagFilename"), QStringLiteral("templateRef"),
        QStringLiteral("datatagValues"), QStringLiteral("settings"), QStringLiteral("labelFont"),
        QStringLiteral("labelForeground"), QStringLiteral("labelBackground"), QStringLiteral("labelAlignment"),
        QStringLiteral("labelPosition"), QStringLiteral("labelStyleFrom")};
    return keys;
}

const QStringList& envPatchFields()
{
    static const QStringList keys{QStringLiteral("bgFilename"), QStringLiteral("takeOffPct"),
        QStringLiteral("landingPct"), QStringLiteral("items")};
    return keys;
}

const QStringList& filterKeys()
{
    static const QStringList keys{QStringLiteral("keywords"), QStringLiteral("role"), QStringLiteral("hasImage"),
        QStringLiteral("hasLabel"), QStringLiteral("templateRef"), QStringLiteral("targetType"),
        QStringLiteral("envFilename"), QStringLiteral("isGlobal"), QStringLiteral("filename"),
        QStringLiteral("activeItems")};
    return keys;
}

const QStringList& itemSettingsKeys()
{
    static const QStringList keys{QStringLiteral("openWithZelmor"), QStringLiteral("playInline"),
        QStringLiteral("fullscreen"), QStringLiteral("isLink"), QStringLiteral("inputParameters"),
        QStringLiteral("mediaStart"), QStringLiteral("mediaStop")};
    return keys;
}

const QStringList& searchSources()
{
    static const QStringList keys{QStringLiteral("wikipedia"), QStringLiteral("fandom"), QStringLiteral("openlibrary"),
        QStringLiteral("tmdb"), QStringLiteral("auto")};
    return keys;
}

const QStringList& fetchMetaSources()
{
    static const QStringList keys{QStringLiteral("auto"), QStringLiteral("wikipedia"), QStringLiteral("openlibrary"),
        QStringLiteral("fandom"), QStringLiteral("tmdb")};
    return keys;
}

const QStringList& decorationFields()
{
    static const QStringList keys{QLatin1String(ZStandardFields::Title), QLatin1String(ZStandardFields::Description)};
    return keys;
}

QString stripSuffix(const QString& text, const QString& suffix)
{
    return text.endsWith(suffix, Qt::CaseInsensitive) ? text.left(text.size() - suffix.size()) : text;
}

bool isBlankString(const QJsonValue& value)
{
    return value.isString() && value.toString().trimmed().isEmpty();
}

namespace {
// An unsafe name never reaches the file system, not even for a look.
bool fileIn(const QDir& folder, const QString& name, const QString& suffix)
{
    const QString file = stripSuffix(name, suffix) + suffix;
    return ZPathUtils::isSafeFileName(file) && QFileInfo::exists(folder.filePath(file));
}
} // namespace

bool itemFileExists(const QString& name)
{
    return fileIn(libraryFolder(QStringLiteral("itm")), name, QStringLiteral(".itm"));
}

bool envFileExists(const QString& name)
{
    return fileIn(libraryFolder(QStringLiteral("env")), name, QStringLiteral(".env"));
}

bool templateFileExists(const QString& name)
{
    return fileIn(ZItem::templateDir(), name, QStringLiteral(".itm"));
}

QString plainNameError(const char* key, const QString& name)
{
    if (ZPathUtils::isSafeFileName(name))
        return {};
    return QStringLiteral("'%1' must be a plain file name: '%2'").arg(QLatin1String(key), name);
}

Result checkTarget(const QJsonObject& command, bool needsItem, bool needsEnv)
{
    const QString target = trimmed(command, "target");
    if (target.isEmpty())
        return refuse(QStringLiteral("'target' is required and must be non-empty"));
    if (const QString error = plainNameError("target", target); !error.isEmpty())
        return refuse(error);
    if (needsItem && !itemFileExists(target))
        return refuse(QStringLiteral("item not found: '%1'").arg(target));
    if (needsEnv && !envFileExists(target))
        return refuse(QStringLiteral("environment not found: '%1'").arg(target));
    return accept();
}

Result checkNonEmptyObject(const QJsonObject& command, const char* key)
{
    const QJsonValue value = command.value(QLatin1String(key));
    if (!value.isObject())
        return refuse(QStringLiteral("'%1' must be an object").arg(QLatin1String(key)));
    if (value.toObject().isEmpty())
        return refuse(QStringLiteral("'%1' must not be empty").arg(QLatin1String(key)));
    return accept();
}

QString fileNameError(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("'filename' is required and must be non-empty");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("'filename' must not be '.' or '..'");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QStringLiteral("'filename' must not contain path separators");
    if (name.contains(QChar(0)))
        return QStringLiteral("'filename' must not contain null bytes");
    if (name.endsWith(QLatin1String(".itm")) || name.endsWith(QLatin1String(".env")))
        return QStringLiteral("'filename' must not include the file extension");
    return plainNameError("filename", name);
}

QString secureUrlError(const QString& url)
{
    if (url.isEmpty())
        return QStringLiteral("URL is empty");
    if (!url.startsWith(QLatin1String("https://")))
        return QStringLiteral("URL must start with 'https://'");
    if (url.contains(QLatin1Char('\n')) || url.contains(QLatin1Char('\r')) || url.contains(QChar(0)))
        return QStringLiteral("URL contains invalid characters");
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("https") || parsed.host().isEmpty())
        return QStringLiteral("URL is malformed: %1").arg(parsed.errorString());
    return {};
}

QString imagePathError(const QString& key, const QString& path)
{
    if (path.trimmed().isEmpty())
        return QStringLiteral("'%1' must be a local image file").arg(key);
    if (!ZPathVariables::instance()->networkPathAllowed(path))
        return QStringLiteral("'%1' is a network path outside your configured shares: '%2'").arg(key, path);
    if (!path.contains(QChar(0)) && QFileInfo(path).isFile()) {
        QImageReader reader(path);
        if (reader.canRead())
            return {};
    }
    return QStringLiteral("'%1' is not a readable image: '%2'").arg(key, path);
}

QString fandomWikiError(const QString& name)
{
    static const QRegularExpression wiki(QStringLiteral("\\A[a-z0-9]([a-z0-9-]*[a-z0-9])?\\z"));
    if (name.isEmpty() || wiki.match(name).hasMatch())
        return {};
    return QStringLiteral("'fandomWiki' must be a valid Fandom wiki name (lowercase letters, digits, hyphens "
                          "only): '%1'")
        .arg(name);
}

Result checkSources(const QJsonObject& command)
{
    const QJsonValue value = command.value(QLatin1String("sources"));
    if (!value.isArray())
        return refuse(QStringLiteral("'sources' must be an array"));
    const QJsonArray sources = value.toArray();
    if (sources.isEmpty())
        return refuse(QStringLiteral("'sources' must not be empty"));
    bool fandom = false;
    for (const QJsonValue& element : sources) {
        const QString source = element.isString() ? element.toString() : QString();
        if (!searchSources().contains(source)) {
            return refuse(ZAgentValidator::appendDidYouMean(
                QStringLiteral("unknown source: '%1'").arg(source), source, searchSources()));
        }
        fandom = fandom || source == QLatin1String("fandom");
    }
    if (fandom) {
        const QString wiki = trimmed(command, "fandomWiki");
        if (wiki.isEmpty())
            return refuse(QStringLiteral("'fandomWiki' is required when sources contains 'fandom'"));
        if (const QString error = fandomWikiError(wiki); !error.isEmpty())
            return refuse(error);
    }
    return accept();
}

Result checkFilter(const QJsonObject& command)
{
    if (const Result check = checkNonEmptyObject(command, "filter"); !check.ok)
        return check;
    const QJsonObject filter = command.value(QLatin1String("filter")).toObject();
    for (auto it = filter.begin(); it != filter.end(); ++it) {
        if (!filterKeys().contains(it.key())) {
            return refuse(ZAgentValidator::appendDidYouMean(
                QStringLiteral("unknown filter key: '%1'").arg(it.key()), it.key(), filterKeys()));
        }
    }
    // The filter's names pick files, so each must be one plain file name.
    for (const char* key : {"filename", "envFilename", "templateRef"}) {
        const QString name = trimmed(filter, key);
        if (!name.isEmpty()) {
            if (const QString error = plainNameError(key, name); !error.isEmpty())
                return refuse(error);
        }
    }
    return accept();
}

Result checkLabelStyle(const QJsonObject& object)
{
    if (object.contains(QLatin1String("labelFont"))) {
        const QJsonValue value = object.value(QLatin1String("labelFont"));
        QFont font;
        if (!value.isString() || !font.fromString(value.toString())) {
            return refuse(QStringLiteral("'labelFont' must be a font as get_item shows it, e.g. \"Open "
                                         "Sans,18,-1,5,700,0,0,0,0,0,0,0,0,0,0,1\""));
        }
    }
    for (const char* key : {"labelForeground", "labelBackground"}) {
        if (!object.contains(QLatin1String(key)))
            continue;
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isString() || !QColor::fromString(value.toString()).isValid()) {
            return refuse(QStringLiteral("'%1' must be a colour like \"#ffaa0000\" (#AARRGGBB; alpha 00 = "
                                         "transparent)")
                              .arg(QLatin1String(key)));
        }
    }
    if (object.contains(QLatin1String("labelAlignment"))) {
        const QJsonValue value = object.value(QLatin1String("labelAlignment"));
        if (!value.isDouble() || value.toInt(0) < 0) {
            return refuse(QStringLiteral("'labelAlignment' must be a number (Qt alignment flags, e.g. 132 = "
                                         "centred), as get_item shows it"));
        }
    }
    if (object.contains(QLatin1String("labelPosition"))) {
        const QJsonValue value = object.value(QLatin1String("labelPosition"));
        const double position = value.toDouble(-1);
        if (!value.isDouble() || position != std::floor(position) || position < 0 || position > 3)
            return refuse(QStringLiteral("'labelPosition' must be 0 (above), 1 (below), 2 (left) or 3 (right)"));
    }
    if (object.contains(QLatin1String("labelStyleFrom"))) {
        const QString from = trimmed(object, "labelStyleFrom");
        if (!from.isEmpty()) {
            if (const QString error = plainNameError("labelStyleFrom", from); !error.isEmpty())
                return refuse(error);
        }
        if (from.isEmpty() || (!itemFileExists(from) && !templateFileExists(from)))
            return refuse(QStringLiteral("'labelStyleFrom' names no item or template: '%1'").arg(from));
    }
    return accept();
}

} // namespace AgentChecks
