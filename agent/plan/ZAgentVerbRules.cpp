// The rule of each verb: a fixed sequence of tests on its arguments and on
// the library's files. The first failing test gives the refusal.
#include "ZAgentOutsideFiles.h"
#include "ZAgentSettingsRegistry.h"
#include "ZAgentValidatorChecks.h"
#include "ZDataRoot.h"
#include "ZEnvJsonApi.h"
#include "ZItemJsonApi.h"
#include "ZItemRename.h"
#include "ZPathUtils.h"
#include "ZPictureReader.h"
#include "ZStandardFields.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QLocale>
#include <QSettings>

#include <cmath>
#include <limits>

namespace AgentChecks {
namespace {

using Origin = ZAgentValidator::Origin;

const QString RoleField = QLatin1String(ZStandardFields::Role);
const QString FlaggedField = QLatin1String(ZStandardFields::Flagged);
const QString NotesField = QLatin1String(ZStandardFields::Notes);

QString shortestNumber(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString valueText(const QJsonValue& value)
{
    if (value.isDouble())
        return shortestNumber(value.toDouble());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isString())
        return value.toString();
    return {};
}

bool isWholeNonNegative32(const QJsonValue& value)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    return number >= 0 && number == std::floor(number) && number <= std::numeric_limits<qint32>::max();
}

// Keys of a patch that name files, checked before anything looks them up.
Result checkPatchNames(const QJsonObject& patch)
{
    for (const char* key : {"templateRef", "labelStyleFrom"}) {
        const QString name = trimmed(patch, key);
        if (!name.isEmpty()) {
            if (const QString error = plainNameError(key, name); !error.isEmpty())
                return refuse(error);
        }
    }
    return accept();
}

Result checkItemPatch(const QJsonObject& patch, bool notesAllowed)
{
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (!itemPatchFields().contains(it.key())) {
            return refuse(ZAgentValidator::appendDidYouMean(
                QStringLiteral("unknown patch field: '%1'").arg(it.key()), it.key(), itemPatchFields()));
        }
    }
    if (const Result names = checkPatchNames(patch); !names.ok)
        return names;
    if (const Result style = checkLabelStyle(patch); !style.ok)
        return style;
    if (patch.contains(QLatin1String("datatagValues"))) {
        const QJsonObject values = patch.value(QLatin1String("datatagValues")).toObject();
        if (values.isEmpty()) {
            return refuse(QStringLiteral("'datatagValues' must not be empty when present — omit the key entirely "
                                         "to make no DataTag changes"));
        }
        for (auto it = values.begin(); it != values.end(); ++it) {
            const QString& key = it.key();
            if (!ZAgentValidator::isUuid(key))
                return refuse(QStringLiteral("datatagValues key is not a valid UUID: '%1'").arg(key));
            if (key == RoleField || key == FlaggedField) {
                const QStringList options
                    = ZItemJsonApi::dtlOptions(key == RoleField ? QStringLiteral("standard_collection_role.dtl")
                                                                : QStringLiteral("standard_flagged.dtl"));
                const QString value = it.value().isString() ? it.value().toString().trimmed() : QString();
                if (!options.isEmpty() && !value.isEmpty() && !options.contains(value, Qt::CaseInsensitive)) {
                    return refuse(QStringLiteral("'%1' is not one of the available values for that field. Choose "
                                                 "from: %2")
                                      .arg(value, options.join(QStringLiteral(", "))));
                }
            }
            if (key == NotesField && !notesAllowed) {
                return refuse(QStringLiteral("the NOTES field is written only when the user explicitly asks for "
                                             "notes: add \"writeNotes\": true to the patchItem (Cloud AI only). "
                                             "Notes the user wrote are never replaced"));
            }
        }
    }
    if (patch.contains(QLatin1String("settings"))) {
        const QJsonValue settingsValue = patch.value(QLatin1String("settings"));
        if (!settingsValue.isObject())
            return refuse(QStringLiteral("'settings' must be an object"));
        const QJsonObject settings = settingsValue.toObject();
        for (auto it = settings.begin(); it != settings.end(); ++it) {
            const QString& key = it.key();
            if (!itemSettingsKeys().contains(key)) {
                return refuse(ZAgentValidator::appendDidYouMean(
                    QStringLiteral("unknown settings key: '%1'. Allowed: openWithZelmor, playInline, fullscreen, "
                                   "isLink, inputParameters, mediaStart, mediaStop")
                        .arg(key),
                    key, itemSettingsKeys()));
            }
            if (key == QLatin1String("mediaStart") || key == QLatin1String("mediaStop")) {
                const QJsonValue value = it.value();
                if (value.isNull() || isBlankString(value))
                    continue;
                if (!value.isString() || !parseMediaTime(value.toString()).isValid()) {
                    return refuse(QStringLiteral("'%1' must be a time as \"HH:MM:SS\" (e.g. \"00:21:13\"), got '%2'")
                                      .arg(key, valueText(value)));
                }
            }
        }
    }
    return accept();
}

// A file an outside application names is looked at only inside the folders
// the user allows; elsewhere every path gets the same answer, whether or not
// anything is there.
QString outsidePathError(const QString& key, const QString& path, Origin origin)
{
    if (origin != Origin::OutsideClient || ZAgentOutsideFiles::mayRead(path))
        return QString();
    return QStringLiteral("'%1': %2").arg(key, ZAgentOutsideFiles::refusal(path));
}

// The image-path check, after the outside application's folder rule.
QString imageFileError(const QString& key, const QString& path, Origin origin)
{
    if (path.trimmed().isEmpty())
        return imagePathError(key, path);
    const QString outside = outsidePathError(key, path, origin);
    return outside.isEmpty() ? imagePathError(key, path) : outside;
}

// setItemImage and setEnvBg share everything but the target and one text.
Result checkImageSource(const QJsonObject& command, const QString& bothText, Origin origin)
{
    if (command.contains(QLatin1String("path"))) {
        if (command.contains(QLatin1String("url")))
            return refuse(bothText);
        if (const QString error = imageFileError(QStringLiteral("path"), str(command, "path"), origin);
            !error.isEmpty())
            return refuse(error);
        return accept();
    }
    if (const QString error = secureUrlError(str(command, "url")); !error.isEmpty())
        return refuse(error);
    return accept();
}

Result patchItemRule(const QJsonObject& command, int tier)
{
    if (const Result r = checkTarget(command, true, false); !r.ok)
        return r;
    if (const Result r = checkNonEmptyObject(command, "patch"); !r.ok)
        return r;
    if (const QString error = ZItemJsonApi::notesFormatError(command.value(QLatin1String("notesFormat")));
        !error.isEmpty())
        return refuse(error);
    const bool notes = tier >= 3 && command.value(QLatin1String("writeNotes")) == QJsonValue(true);
    return checkItemPatch(command.value(QLatin1String("patch")).toObject(), notes);
}

Result renameItemRule(const QJsonObject& command)
{
    if (const Result r = checkTarget(command, true, false); !r.ok)
        return r;
    if (!command.value(QLatin1String("newName")).isString())
        return refuse(QStringLiteral("'newName' is required — the item's new file name, without .itm"));
    const QString reason = ZItemRename::refusalReason(
        stripSuffix(trimmed(command, "target"), QStringLiteral(".itm")), str(command, "newName"));
    return reason.isEmpty() ? accept() : refuse(reason);
}

Result fetchMetaRule(const QJsonObject& command)
{
    if (const Result r = checkTarget(command, true, false); !r.ok)
        return r;
    if (trimmed(command, "query").isEmpty()) {
        const bool dateOnly = command.value(QLatin1String("dateOnly")) == QJsonValue(true)
            || command.value(QLatin1String("fields")).toArray().contains(QJsonValue(QStringLiteral("date")));
        if (!dateOnly)
            return refuse(QStringLiteral("'query' is required and must be non-empty for fetchMeta"));
    }
    const QString source = str(command, "source");
    if (!source.isEmpty() && !fetchMetaSources().contains(source)) {
        return refuse(ZAgentValidator::appendDidYouMean(
            QStringLiteral("unknown fetchMeta source: '%1'").arg(source), source, fetchMetaSources()));
    }
    if (source == QLatin1String("fandom")) {
        const QString wiki = trimmed(command, "fandomWiki");
        if (wiki.isEmpty())
            return refuse(QStringLiteral("'fandomWiki' is required when fetchMeta source is 'fandom'"));
        if (const QString error = fandomWikiError(wiki); !error.isEmpty())
            return refuse(error);
    }
    return accept();
}

Result setFieldDecorationRule(const QJsonObject& command, Origin origin)
{
    if (const Result r = checkTarget(command, true, false); !r.ok)
        return r;
    const QString field = trimmed(command, "fieldUuid");
    if (field.isEmpty())
        return refuse(QStringLiteral("'fieldUuid' is required for setFieldDecoration"));
    if (!decorationFields().contains(field))
        return refuse(
            QStringLiteral("'fieldUuid' must be the TITLE or DESCRIPTION UUID — '%1' is not allowed").arg(field));
    const QString path = str(command, "path");
    const bool hasUrl = command.contains(QLatin1String("url"));
    if (command.value(QLatin1String("clear")).toBool(false)) {
        if (!path.isEmpty() || hasUrl)
            return refuse(QStringLiteral("setFieldDecoration with 'clear' takes no 'url' or 'path'"));
        return accept();
    }
    if (!path.isEmpty()) {
        if (hasUrl)
            return refuse(QStringLiteral("setFieldDecoration takes 'url' OR 'path', not both"));
        if (const QString error = outsidePathError(QStringLiteral("path"), path, origin); !error.isEmpty())
            return refuse(error);
        if (path.contains(QChar(0)) || !QFileInfo::exists(path))
            return refuse(QStringLiteral("'path' file not found: '%1'").arg(path));
        return accept();
    }
    if (const QString error = secureUrlError(str(command, "url")); !error.isEmpty())
        return refuse(error);
    return accept();
}

Result applyTemplateRule(const QJsonObject& command)
{
    if (const Result r = checkTarget(command, true, false); !r.ok)
        return r;
    const QString name = trimmed(command, "template");
    if (name.isEmpty())
        return refuse(QStringLiteral("'template' is required and must be non-empty"));
    if (const QString error = plainNameError("template", name); !error.isEmpty())
        return refuse(error);
    if (!templateFileExists(name))
        return refuse(QStringLiteral("template not found: '%1'").arg(name));
    return accept();
}

Result optimizeNotesRule(const QJsonObject& command)
{
    if (const Result r = checkTarget(command, true, false); !r.ok)
        return r;
    if (trimmed(command, "notes").isEmpty())
        return refuse(QStringLiteral("'notes' is required and must be non-empty for optimizeNotes"));
    if (const QString error = ZItemJsonApi::notesFormatError(command.value(QLatin1String("notesFormat")));
        !error.isEmpty())
        return refuse(error);
    return accept();
}

Result patchEnvRule(const QJsonObject& command)
{
    if (const Result r = checkTarget(command, false, true); !r.ok)
        return r;
    if (const Result r = checkNonEmptyObject(command, "patch"); !r.ok)
        return r;
    const QJsonObject patch = command.value(QLatin1String("patch")).toObject();
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (!envPatchFields().contains(it.key())) {
            return refuse(ZAgentValidator::appendDidYouMean(
                QStringLiteral("unknown env patch field: '%1'").arg(it.key()), it.key(), envPatchFields()));
        }
    }
    for (const QJsonValue& element : patch.value(QLatin1String("items")).toArray()) {
        const QJsonObject placement = element.toObject();
        const QString name = str(placement, "filename");
        if (const QString error = plainNameError("filename", name); !error.isEmpty())
            return refuse(error);
        if (placement.contains(QLatin1String("instance"))
            && !isWholeNonNegative32(placement.value(QLatin1String("instance")))) {
            return refuse(QStringLiteral("patchEnv items: 'instance' for '%1' must be a whole number from 0 (which "
                                         "copy of the item; get_environment lists it)")
                              .arg(name));
        }
    }
    if (patch.contains(QLatin1String("bgFilename"))) {
        const QString bg = str(patch, "bgFilename");
        if (bg.contains(QLatin1String("..")) || bg.startsWith(QLatin1Char('/')) || bg.startsWith(QLatin1Char('\\')))
            return refuse(QStringLiteral("'bgFilename' must not contain path traversal sequences"));
        // An empty name clears the background; any other must be one file name.
        if (!bg.isEmpty()) {
            if (const QString error = plainNameError("bgFilename", bg); !error.isEmpty())
                return refuse(error);
        }
    }
    return accept();
}

Result placementRule(const QJsonObject& command, const QString& env)
{
    if (env.isEmpty())
        return refuse(QStringLiteral("'placement' needs the environment the item is placed on"));
    const QJsonValue value = command.value(QLatin1String("placement"));
    const QJsonObject placement = value.toObject();
    if (!value.isObject() || !placement.value(QLatin1String("x")).isDouble()
        || !placement.value(QLatin1String("y")).isDouble() || !placement.value(QLatin1String("width")).isDouble()) {
        return refuse(QStringLiteral("'placement' must be {\"x\": number, \"y\": number, \"width\": number} — the "
                                     "top-left corner on the board and the item's width there, in background "
                                     "pixels"));
    }
    const double x = placement.value(QLatin1String("x")).toDouble();
    const double y = placement.value(QLatin1String("y")).toDouble();
    const double width = placement.value(QLatin1String("width")).toDouble();
    if (width < 8)
        return refuse(QStringLiteral("'placement.width' must be at least 8 pixels"));
    for (auto it = placement.begin(); it != placement.end(); ++it) {
        if (it.key() != QLatin1String("x") && it.key() != QLatin1String("y") && it.key() != QLatin1String("width")) {
            return refuse(QStringLiteral("unknown placement field: '%1' (use x, y, width — height follows the "
                                         "picture)")
                              .arg(it.key()));
        }
    }
    const QString bg = str(ZEnvJsonApi::loadEnv(env), "bgFilename");
    if (bg.isEmpty()) {
        return refuse(QStringLiteral("environment '%1' has no background yet — set it first (createEnv with "
                                     "backgroundPath/backgroundUrl, or setEnvBg), then place items in its pixel "
                                     "coordinates")
                          .arg(env));
    }
    // A background name that is not one plain file name is not looked at.
    if (!ZPathUtils::isSafeFileName(bg))
        return accept();
    const QSize size = ZPictureReader::declaredSize(libraryFolder(QStringLiteral("env")).filePath(bg));
    if (!size.isValid())
        return accept();
    if (x < 0 || y < 0 || x + width > size.width() || y >= size.height()) {
        return refuse(QStringLiteral("placement x=%1 y=%2 width=%3 falls outside the board — its background is "
                                     "%4×%5 pixels")
                          .arg(shortestNumber(x), shortestNumber(y), shortestNumber(width))
                          .arg(size.width())
                          .arg(size.height()));
    }
    return accept();
}

Result createItemRule(const QJsonObject& command, Origin origin)
{
    const QString name = str(command, "filename");
    if (const QString error = fileNameError(name); !error.isEmpty())
        return refuse(error);
    if (itemFileExists(name)) {
        return refuse(QStringLiteral("an item named '%1' already exists — creating it would overwrite it. Choose "
                                     "another name, or edit the existing item.")
                          .arg(name));
    }
    if (command.contains(QLatin1String("datatagValues"))) {
        const QJsonObject values = command.value(QLatin1String("datatagValues")).toObject();
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (!ZAgentValidator::isUuid(it.key()))
                return refuse(QStringLiteral("datatagValues key is not a valid UUID: '%1'").arg(it.key()));
        }
    }
    if (const QString error = ZItemJsonApi::notesFormatError(command.value(QLatin1String("notesFormat")));
        !error.isEmpty())
        return refuse(error);
    if (const Result r = checkLabelStyle(command); !r.ok)
        return r;
    if (command.contains(QLatin1String("settings"))) {
        QJsonObject onlySettings;
        onlySettings.insert(QStringLiteral("settings"), command.value(QLatin1String("settings")));
        if (const Result r = checkItemPatch(onlySettings, false); !r.ok)
            return r;
    }
    if (command.contains(QLatin1String("hasLabel")) && !command.value(QLatin1String("hasLabel")).isBool())
        return refuse(QStringLiteral("'hasLabel' must be true or false"));
    const QString env = str(command, "env");
    if (!env.isEmpty()) {
        if (const QString error = plainNameError("env", env); !error.isEmpty())
            return refuse(error);
        if (!envFileExists(env))
            return refuse(
                QStringLiteral("environment not found: '%1' — create it first (createEnv, applied in its own plan)")
                    .arg(env));
    }
    if (command.contains(QLatin1String("placement"))) {
        if (const Result r = placementRule(command, env); !r.ok)
            return r;
    }
    if (command.contains(QLatin1String("imagePath"))) {
        if (const QString error = imageFileError(QStringLiteral("imagePath"), str(command, "imagePath"), origin);
            !error.isEmpty())
            return refuse(error);
    }
    return accept();
}

Result createEnvRule(const QJsonObject& command, Origin origin)
{
    const QString name = str(command, "filename");
    if (const QString error = fileNameError(name); !error.isEmpty())
        return refuse(error);
    if (envFileExists(name))
        return refuse(
            QStringLiteral("an environment named '%1' already exists — creating it would overwrite it.").arg(name));
    const bool hasPath = command.contains(QLatin1String("backgroundPath"));
    const bool hasUrl = command.contains(QLatin1String("backgroundUrl"));
    if (hasPath && hasUrl)
        return refuse(QStringLiteral("createEnv takes 'backgroundPath' OR 'backgroundUrl', not both"));
    if (hasPath) {
        if (const QString error
            = imageFileError(QStringLiteral("backgroundPath"), str(command, "backgroundPath"), origin);
            !error.isEmpty())
            return refuse(error);
    }
    if (hasUrl) {
        if (const QString error = secureUrlError(str(command, "backgroundUrl")); !error.isEmpty())
            return refuse(error);
    }
    return accept();
}

Result createTemplateRule(const QJsonObject& command, Origin origin)
{
    const QString name = str(command, "filename");
    if (const QString error = fileNameError(name); !error.isEmpty())
        return refuse(error);
    if (trimmed(command, "label").isEmpty())
        return refuse(QStringLiteral("'label' is required for createTemplate"));
    if (const Result r = checkLabelStyle(command); !r.ok)
        return r;
    const QString parent = trimmed(command, "templateRef");
    if (!parent.isEmpty()) {
        if (parent == name.trimmed())
            return refuse(QStringLiteral("createTemplate: a template cannot be its own parent (templateRef)"));
        if (const QString error = plainNameError("templateRef", parent); !error.isEmpty())
            return refuse(error);
        if (!templateFileExists(parent))
            return refuse(QStringLiteral("createTemplate: parent template not found: '%1'").arg(parent));
    }
    if (command.contains(QLatin1String("datatagValues"))) {
        const QJsonObject values = command.value(QLatin1String("datatagValues")).toObject();
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (!ZAgentValidator::isUuid(it.key()))
                return refuse(QStringLiteral("datatagValues key is not a valid UUID: '%1'").arg(it.key()));
        }
    }
    if (command.contains(QLatin1String("imagePath"))) {
        const QString path = str(command, "imagePath");
        if (!path.trimmed().isEmpty()) {
            if (const QString error = outsidePathError(QStringLiteral("imagePath"), path, origin); !error.isEmpty())
                return refuse(error);
        }
        if (path.trimmed().isEmpty() || path.contains(QChar(0)) || !QFileInfo::exists(path))
            return refuse(QStringLiteral("'imagePath' file not found: '%1'").arg(path));
    }
    if (command.contains(QLatin1String("fieldDecorations"))) {
        const QJsonObject decorations = command.value(QLatin1String("fieldDecorations")).toObject();
        for (auto it = decorations.begin(); it != decorations.end(); ++it) {
            if (!decorationFields().contains(it.key())) {
                return refuse(QStringLiteral("fieldDecorations key must be the TITLE or DESCRIPTION UUID — '%1' is "
                                             "not allowed")
                                  .arg(it.key()));
            }
            const QString file = it.value().isString() ? it.value().toString() : QString();
            if (!file.trimmed().isEmpty()) {
                if (const QString error = outsidePathError(QStringLiteral("fieldDecorations"), file, origin);
                    !error.isEmpty())
                    return refuse(error);
            }
            if (file.trimmed().isEmpty() || file.contains(QChar(0)) || !QFileInfo::exists(file))
                return refuse(QStringLiteral("fieldDecorations file not found for '%1': '%2'").arg(it.key(), file));
        }
    }
    return accept();
}

Result searchItemsRule(const QJsonObject& command)
{
    if (trimmed(command, "query").isEmpty())
        return refuse(QStringLiteral("searchItems requires 'query' (the text to find)"));
    const QString scope = str(command, "scope");
    if (scope != QLatin1String("env") && scope != QLatin1String("global"))
        return refuse(QStringLiteral("searchItems 'scope' must be 'env' or 'global'"));
    const QString target = trimmed(command, "target");
    if (scope == QLatin1String("env") && target.isEmpty())
        return refuse(QStringLiteral("searchItems with scope 'env' requires 'target' (the environment)"));
    if (!target.isEmpty()) {
        if (const QString error = plainNameError("target", target); !error.isEmpty())
            return refuse(error);
    }
    return accept();
}

// The keys a command of that origin may change: a near miss is never
// pointed at a safeguard its sender may not touch.
QStringList registryKeys(bool withSafeguards)
{
    QStringList keys;
    for (const ZAgentSettingsRegistry::Entry& entry : ZAgentSettingsRegistry::all()) {
        if (withSafeguards || !ZAgentSettingsRegistry::isSafeguardKey(entry.key))
            keys.append(entry.key);
    }
    return keys;
}

Result adjustSettingRule(const QJsonObject& command, Origin origin)
{
    const QString key = trimmed(command, "key");
    if (key.isEmpty())
        return refuse(QStringLiteral("'key' is required for adjustSetting"));
    if (origin != Origin::UserTyped && ZAgentSettingsRegistry::isSafeguardKey(key)) {
        return refuse(QStringLiteral("setting '%1' guards the agent itself and is changed only in Preferences, never "
                                     "by an agent command")
                          .arg(key));
    }
    if (!ZAgentSettingsRegistry::isValidKey(key)) {
        static const QStringList all = registryKeys(true);
        static const QStringList open = registryKeys(false);
        return refuse(ZAgentValidator::appendDidYouMean(
            QStringLiteral("setting key not allowed: '%1'").arg(key), key, origin == Origin::UserTyped ? all : open));
    }
    const QJsonValue value = command.value(QLatin1String("value"));
    if (value.isUndefined() || value.isNull())
        return refuse(QStringLiteral("'value' is required for adjustSetting"));
    QString error;
    if (!ZAgentSettingsRegistry::isValidValue(key, value.toVariant(), &error))
        return refuse(error);
    return accept();
}

Result importFolderRule(const QJsonObject& command)
{
    const QSettings settings;
    if (!settings.value(QStringLiteral("agent/allowFolderScan"), true).toBool())
        return refuse(QStringLiteral("importFolder: folder scanning is disabled. It can be enabled in Preferences."));
    const QString folder = trimmed(command, "folderPath");
    if (folder.isEmpty())
        return refuse(QStringLiteral("importFolder: 'folderPath' is required and must be non-empty"));
    if (folder.contains(QChar(0)) || folder.contains(QLatin1Char('\n')) || folder.contains(QLatin1Char('\r')))
        return refuse(QStringLiteral("importFolder: 'folderPath' contains invalid characters"));
    const QString root = ZAgentOutsideFiles::folderScanRoot();
    const QString canonicalRoot = root.contains(QChar(0)) ? QString() : QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return refuse(QStringLiteral("importFolder: configured folder scan root does not exist: '%1'").arg(root));
    // The area is judged before the folder is looked for, so a folder outside
    // it gets the same answer whether it exists or not.
    const QFileInfo folderInfo(folder);
    if (!ZPathUtils::isInsideFolder(folderInfo.absoluteFilePath(), canonicalRoot)) {
        return refuse(QStringLiteral("importFolder: '%1' is outside the allowed folder scan area ('%2'). The area "
                                     "is set in Preferences.")
                          .arg(folder, root));
    }
    if (!folderInfo.isDir())
        return refuse(QStringLiteral("importFolder: folder not found: '%1'").arg(folder));
    if (str(command, "topicLabel").size() > 100)
        return refuse(QStringLiteral("importFolder: 'topicLabel' must not exceed 100 characters"));
    const QString templ = trimmed(command, "templateRef");
    if (!templ.isEmpty()) {
        if (const QString error = plainNameError("templateRef", templ); !error.isEmpty())
            return refuse(error);
        if (!templateFileExists(templ))
            return refuse(QStringLiteral("importFolder: template not found: '%1'").arg(templ));
    }
    return accept();
}

Result cleanTitlesRule(const QJsonObject& command)
{
    const QString target = trimmed(command, "target");
    if (target.isEmpty())
        return refuse(QStringLiteral("'target' (environment filename) is required for cleanTitles"));
    if (const QString error = plainNameError("target", target); !error.isEmpty())
        return refuse(error);
    if (!envFileExists(target))
        return refuse(QStringLiteral("environment not found: '%1'").arg(target));
    return accept();
}

template <typename Next> Result after(const Result& first, Next next)
{
    return first.ok ? next() : first;
}

} // namespace

Result runVerbRule(const QString& verb, const QJsonObject& command, int tier, Origin origin)
{
    enum class Rule {
        PatchItem,
        PatchEnv,
        EnvPatchOnly,
        FetchMeta,
        SetItemImage,
        SetEnvBg,
        SearchEnvBg,
        SetItemIcon,
        ItemOnly,
        SearchImage,
        SetFieldDecoration,
        BatchPatch,
        BatchSearchImage,
        BatchFetchFavicon,
        AuditEnv,
        CleanTitles,
        SearchItems,
        AdjustSetting,
        ImportFolder,
        ApplyTemplate,
        CreateItem,
        CreateEnv,
        OptimizeNotes,
        EnvOnly,
        CreateTemplate,
        RenameItem,
        NeedsClarification,
        Always,
        Chat
    };
    static const QHash<QString, Rule> rules{
        {QStringLiteral("patchItem"), Rule::PatchItem},
        {QStringLiteral("patchEnv"), Rule::PatchEnv},
        {QStringLiteral("patchWaypoints"), Rule::EnvPatchOnly},
        {QStringLiteral("patchPlaylists"), Rule::EnvPatchOnly},
        {QStringLiteral("fetchMeta"), Rule::FetchMeta},
        {QStringLiteral("setItemImage"), Rule::SetItemImage},
        {QStringLiteral("setEnvBg"), Rule::SetEnvBg},
        {QStringLiteral("searchEnvBg"), Rule::SearchEnvBg},
        {QStringLiteral("setItemIcon"), Rule::SetItemIcon},
        {QStringLiteral("clearItemIcon"), Rule::ItemOnly},
        {QStringLiteral("searchImage"), Rule::SearchImage},
        {QStringLiteral("setFieldDecoration"), Rule::SetFieldDecoration},
        {QStringLiteral("batchPatch"), Rule::BatchPatch},
        {QStringLiteral("batchSearchImage"), Rule::BatchSearchImage},
        {QStringLiteral("batchFetchFavicon"), Rule::BatchFetchFavicon},
        {QStringLiteral("auditEnv"), Rule::AuditEnv},
        {QStringLiteral("cleanTitles"), Rule::CleanTitles},
        {QStringLiteral("searchItems"), Rule::SearchItems},
        {QStringLiteral("adjustSetting"), Rule::AdjustSetting},
        {QStringLiteral("importFolder"), Rule::ImportFolder},
        {QStringLiteral("applyTemplate"), Rule::ApplyTemplate},
        {QStringLiteral("createItem"), Rule::CreateItem},
        {QStringLiteral("createEnv"), Rule::CreateEnv},
        {QStringLiteral("optimizeNotes"), Rule::OptimizeNotes},
        {QStringLiteral("suggestTemplate"), Rule::EnvOnly},
        {QStringLiteral("createTemplate"), Rule::CreateTemplate},
        {QStringLiteral("renameItem"), Rule::RenameItem},
        {QStringLiteral("needsClarification"), Rule::NeedsClarification},
        {QStringLiteral("notice"), Rule::Always},
        {QStringLiteral("restoreDecoration"), Rule::Always},
        {QStringLiteral("chat"), Rule::Chat},
    };
    const auto found = rules.constFind(verb);
    if (found == rules.constEnd())
        return refuse(QStringLiteral("unhandled verb: '%1'").arg(verb));
    const auto itemTarget = [&command] { return checkTarget(command, true, false); };
    const auto envTarget = [&command] { return checkTarget(command, false, true); };
    switch (*found) {
    case Rule::PatchItem:
        return patchItemRule(command, tier);
    case Rule::PatchEnv:
        return patchEnvRule(command);
    case Rule::EnvPatchOnly:
        return after(envTarget(), [&] { return checkNonEmptyObject(command, "patch"); });
    case Rule::FetchMeta:
        return fetchMetaRule(command);
    case Rule::SetItemImage:
        return after(itemTarget(), [&] {
            return checkImageSource(command, QStringLiteral("setItemImage takes 'url' OR 'path', not both"), origin);
        });
    case Rule::SetEnvBg:
        return after(envTarget(), [&] {
            return checkImageSource(command, QStringLiteral("setEnvBg takes 'url' OR 'path', not both"), origin);
        });
    case Rule::SearchEnvBg:
        return after(envTarget(), [&] {
            return trimmed(command, "query").isEmpty()
                ? refuse(QStringLiteral("searchEnvBg requires 'query' (descriptive search string)"))
                : accept();
        });
    case Rule::SetItemIcon:
        return after(itemTarget(), [&] {
            const QString error = secureUrlError(str(command, "url"));
            return error.isEmpty() ? accept() : refuse(error);
        });
    case Rule::ItemOnly:
        return itemTarget();
    case Rule::SearchImage:
        return after(itemTarget(), [&] { return checkSources(command); });
    case Rule::SetFieldDecoration:
        return setFieldDecorationRule(command, origin);
    case Rule::BatchPatch:
        return after(checkFilter(command), [&] {
            return after(checkNonEmptyObject(command, "patch"),
                [&] { return checkItemPatch(command.value(QLatin1String("patch")).toObject(), false); });
        });
    case Rule::BatchSearchImage:
        return after(checkFilter(command), [&] { return checkSources(command); });
    case Rule::BatchFetchFavicon:
        return command.contains(QLatin1String("filter")) ? checkFilter(command) : accept();
    case Rule::AuditEnv:
        return checkTarget(command, false, false);
    case Rule::CleanTitles:
        return cleanTitlesRule(command);
    case Rule::SearchItems:
        return searchItemsRule(command);
    case Rule::AdjustSetting:
        return adjustSettingRule(command, origin);
    case Rule::ImportFolder:
        return importFolderRule(command);
    case Rule::ApplyTemplate:
        return applyTemplateRule(command);
    case Rule::CreateItem:
        return createItemRule(command, origin);
    case Rule::CreateEnv:
        return createEnvRule(command, origin);
    case Rule::OptimizeNotes:
        return optimizeNotesRule(command);
    case Rule::EnvOnly:
        return envTarget();
    case Rule::CreateTemplate:
        return createTemplateRule(command, origin);
    case Rule::RenameItem:
        return renameItemRule(command);
    case Rule::NeedsClarification:
        return trimmed(command, "gapType").isEmpty()
            ? refuse(QStringLiteral("'gapType' is required for needsClarification"))
            : accept();
    case Rule::Always:
        return accept();
    case Rule::Chat:
        return trimmed(command, "message").isEmpty()
            ? refuse(QStringLiteral("'message' is required and must be non-empty for chat"))
            : accept();
    }
    return refuse(QStringLiteral("unhandled verb: '%1'").arg(verb));
}

} // namespace AgentChecks
