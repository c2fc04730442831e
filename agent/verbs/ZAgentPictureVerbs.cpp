// Item pictures, board backgrounds and field decorations from files, links
// and art searches.
#include "ZAgentCreationCommon.h"
#include "ZAgentDispatcher.h"
#include "ZAgentPicture.h"
#include "ZAgentVerbHandlers.h"
#include "ZEnvJsonApi.h"
#include "ZItemJsonApi.h"
#include "ZMetaFetcher.h"
#include "ZPathUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

const QString TitleUuid = QString::fromLatin1(ZItemJsonApi::TitleFieldUuid);

// A missing key or a value that is not text gives an empty string, which the verbs below treat as
// not given.
QString str(const QJsonObject& command, const char* key)
{
    return command.value(QLatin1String(key)).toString();
}

QString sizeText(const QSize& size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// Builds an ok result with a single entry in patchedValues, the text that tells what the verb did.
QJsonObject okWith(const QJsonObject& command, const QString& key, const QString& value)
{
    QJsonObject result = makeOkResult(command);
    result.insert(QStringLiteral("patchedValues"), QJsonObject{{key, value}});
    return result;
}

const QString KeptText = QStringLiteral("kept existing (already set) — ask to \"replace the image\" to change it");

// Gives the title a decoration only when it has none, so one already chosen is kept. The outcome
// is not passed back, so a decoration that fails does not turn a saved picture into an error.
void decorateTitleOnce(const QString& target, const QString& url)
{
    if (!ZItemJsonApi::hasFieldDecoration(target, TitleUuid))
        ZItemJsonApi::setTitleDecorationFromUrl(target, url);
}

} // namespace

// Sets the picture from a local file or a URL; the path wins when both are given. The item must
// exist already, and its present picture is kept unless replaceExisting is true.
QJsonObject ZAgentVerbs::setItemImage(const QJsonObject& command)
{
    const QString target = str(command, "target");
    const QString path = str(command, "path");
    const QString url = str(command, "url");
    // Only the file name goes into the message, not the folders before it.
    const QString pathFailure
        = QStringLiteral("setItemImage failed — could not read '%1'").arg(QFileInfo(path).fileName());
    const QString urlFailure = QStringLiteral("setItemImage failed — check URL or item file");
    if (!ZAgentCreation::itemFileExists(target))
        return makeErrorResult(command, path.isEmpty() ? urlFailure : pathFailure);
    const QJsonObject item = ZItemJsonApi::loadItem(target, false);
    // Decided before any file is read or downloaded, so a kept picture costs no such work. Keeping
    // it is an ok result with a text that says so.
    if (!command.value(QStringLiteral("replaceExisting")).toBool() && item.value(QStringLiteral("hasImage")).toBool())
        return okWith(command, QStringLiteral("item image"), KeptText);
    if (!path.isEmpty()) {
        // decodeFile gives a null image for a relative path, a file that is not regular, an
        // unreadable picture or one over the pixel cap. All of these end in the same message.
        const QImage image = ZAgentPicture::decodeFile(path);
        if (image.isNull() || !ZItemJsonApi::setItemImage(target, image))
            return makeErrorResult(command, pathFailure);
    } else if (!ZItemJsonApi::setItemImageFromUrl(target, url)) {
        return makeErrorResult(command, urlFailure);
    }
    return okWith(command, QStringLiteral("item image"), QStringLiteral("set"));
}

// Finds a picture first and then chooses between three outcomes. With replaceExisting and a
// picture present, the new one must be larger; with a picture and no replaceExisting, the old one
// is kept; with no picture, the found one is simply set. The title decoration follows only after a
// picture was saved.
QJsonObject ZAgentVerbs::searchImage(const QJsonObject& command)
{
    const QString target = str(command, "target");
    const QString url = bestArtUrlFor(target, command);
    if (url.isEmpty())
        return makeErrorResult(command, QStringLiteral("searchImage: no image found from the specified sources"));
    const bool replace = command.value(QStringLiteral("replaceExisting")).toBool();
    const bool hasImage = ZItemJsonApi::loadItem(target, false).value(QStringLiteral("hasImage")).toBool();
    // replaceExisting on an item without a picture skips this block, as there is no old size to
    // compare with, and goes on to the plain write below.
    if (replace && hasImage) {
        const ZItemJsonApi::ImageUpgradeResult outcome = ZItemJsonApi::setItemImageFromUrlIfLarger(target, url);
        switch (outcome.status) {
        case ZItemJsonApi::ImageUpgradeResult::Replaced:
            decorateTitleOnce(target, url);
            return okWith(command, QStringLiteral("item image"),
                QStringLiteral("replaced — %1 (was %2)").arg(sizeText(outcome.newSize), sizeText(outcome.oldSize)));
        // Finding nothing larger is reported as ok, with both sizes, because the item keeps a
        // picture and nothing failed.
        case ZItemJsonApi::ImageUpgradeResult::NotLarger:
            return okWith(command, QStringLiteral("item image"),
                QStringLiteral("no change — the best match found is %1, not larger than the current %2")
                    .arg(sizeText(outcome.newSize), sizeText(outcome.oldSize)));
        case ZItemJsonApi::ImageUpgradeResult::DownloadFailed:
            return makeErrorResult(command, QStringLiteral("searchImage: the image could not be downloaded"));
        default:
            return makeErrorResult(command, QStringLiteral("searchImage: failed to save image to item"));
        }
    }
    if (hasImage)
        return okWith(command, QStringLiteral("item image"), KeptText);
    // The existence test comes first, so the download is not started for an item that has no file.
    if (!ZAgentCreation::itemFileExists(target) || !ZItemJsonApi::setItemImageFromUrl(target, url))
        return makeErrorResult(command, QStringLiteral("searchImage: failed to save image to item"));
    decorateTitleOnce(target, url);
    return okWith(command, QStringLiteral("item image"), QStringLiteral("set"));
}

// Sets the background from a file or a URL, then reads the environment again to report the file
// name it now holds. The result carries that name in bgFilename for both forms.
QJsonObject ZAgentVerbs::setEnvBg(const QJsonObject& command, const QJsonObject& context)
{
    const QString target = str(command, "target");
    // The presence of the key decides the form, not its value. An empty path is therefore a failed
    // file command and does not fall back to the URL.
    const bool fileForm = command.contains(QStringLiteral("path"));
    const QString fileFailure
        = QStringLiteral("setEnvBg failed — could not copy the image into the environment folder");
    const QString urlFailure = QStringLiteral("setEnvBg failed — check URL or env file");
    if (!ZAgentCreation::isUsableEnvName(target))
        return makeErrorResult(command, fileForm ? fileFailure : urlFailure);
    // Both forms hand this base to the write, so it is fetched once before they part.
    const QJsonObject base = ZAgentCreation::boardBase(target, context);
    QJsonObject result;
    QString shown;
    if (fileForm) {
        const QString path = ZAgentCreation::backgroundSource(str(command, "path"));
        // The order counts: the picture must decode before the environment is touched, so a file
        // that is no picture changes nothing.
        if (path.isEmpty() || ZAgentPicture::decodeFile(path).isNull()
            || !ZEnvJsonApi::setEnvBgFromFile(target, path, base))
            return makeErrorResult(command, fileFailure);
    } else {
        if (!ZEnvJsonApi::setEnvBgFromUrl(target, str(command, "url"), base))
            return makeErrorResult(command, urlFailure);
        shown = str(command, "url");
    }
    const QString bgFilename = ZEnvJsonApi::loadEnv(target).value(QStringLiteral("bgFilename")).toString();
    result = makeOkResult(command);
    result.insert(QStringLiteral("env"), target);
    result.insert(QStringLiteral("bgFilename"), bgFilename);
    // The file form shows the stored name, while the URL form shows the address that was asked
    // for.
    result.insert(
        QStringLiteral("patchedValues"), QJsonObject{{QStringLiteral("background"), fileForm ? bgFilename : shown}});
    return result;
}

// Looks for a picture by the trimmed query and sets it as the background. The search comes before
// the check of the target name, so a query without a match is reported as such even when the name
// is unusable.
QJsonObject ZAgentVerbs::searchEnvBg(const QJsonObject& command, const QJsonObject& context)
{
    const QString target = str(command, "target");
    const QString query = str(command, "query").trimmed();
    const QString url = ZMetaFetcher::fetchImageUrl(query, QStringLiteral("auto"), QString());
    if (url.isEmpty())
        return makeErrorResult(command, QStringLiteral("searchEnvBg: no image found for '%1'").arg(query));
    if (!ZAgentCreation::isUsableEnvName(target)
        || !ZEnvJsonApi::setEnvBgFromUrl(target, url, ZAgentCreation::boardBase(target, context)))
        return makeErrorResult(command, QStringLiteral("searchEnvBg: failed to save background image"));
    return okWith(command, QStringLiteral("background"), url);
}

// Clears or sets the decoration of one field. A true `clear` is handled first and returns, so a
// path or URL sent along with it is ignored.
QJsonObject ZAgentVerbs::setFieldDecoration(const QJsonObject& command)
{
    const QString target = str(command, "target");
    const QString field = str(command, "fieldUuid");
    if (command.value(QStringLiteral("clear")).toBool()) {
        if (!ZAgentCreation::itemFileExists(target) || !ZItemJsonApi::clearFieldDecoration(target, field))
            return makeErrorResult(command, QStringLiteral("setFieldDecoration clear failed — check item file"));
        return makeOkResult(command);
    }
    const QString failure = QStringLiteral("setFieldDecoration failed — check URL/path or item file");
    if (!ZAgentCreation::itemFileExists(target))
        return makeErrorResult(command, failure);
    const QString path = str(command, "path");
    bool ok = false;
    // decodeFile serves only as a check here; its image is dropped and the writer gets the path. A
    // path that is given but fails does not fall back to the URL.
    if (!path.isEmpty())
        ok = !ZAgentPicture::decodeFile(path).isNull() && ZItemJsonApi::setFieldDecorationFromFile(target, field, path);
    else
        ok = ZItemJsonApi::setFieldDecorationFromUrl(target, field, str(command, "url"));
    return ok ? makeOkResult(command) : makeErrorResult(command, failure);
}

// Writes a title decoration back from Base64 text. An empty or absent pngBase64 returns ok and
// leaves the item as it is.
QJsonObject ZAgentVerbs::restoreDecoration(const QJsonObject& command)
{
    const QString target = str(command, "target");
    if (target.isEmpty())
        return makeErrorResult(command, QStringLiteral("restoreDecoration: missing target"));
    // With this flag a bad character makes the decoding fail as a whole. By default Qt skips such
    // characters, which could yield bytes other than those that were encoded.
    const auto decoded
        = QByteArray::fromBase64Encoding(str(command, "pngBase64").toUtf8(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray bytes = decoded ? decoded.decoded : QByteArray();
    if (bytes.isEmpty())
        return makeOkResult(command);
    const QString failure = QStringLiteral("restoreDecoration: failed to write decoration bytes");
    // The bytes must decode as a picture within the caps before they are written. The writer then
    // gets the bytes themselves, not the decoded image.
    if (!ZAgentCreation::itemFileExists(target) || ZAgentPicture::decodeBytes(bytes).isNull())
        return makeErrorResult(command, failure);
    return ZItemJsonApi::setTitleDecorationFromBytes(target, bytes) ? makeOkResult(command)
                                                                    : makeErrorResult(command, failure);
}
