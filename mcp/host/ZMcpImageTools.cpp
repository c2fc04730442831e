/*
 * Answers three picture requests from an outside application: setting an item's image from a file,
 * copying one item's icon to others, and exporting a picture as PNG. The two that change items
 * check their arguments first, then pack the writing into a closure and hand it to submit with a
 * preview text, so nothing is written to an item while the request itself is handled. The closure
 * reports through a shared result builder and a shared counter, which also decides when a batch
 * stops. Export goes through no panel: it writes into the export folder at once and returns the
 * picture along with its path.
 */
#include "ZMcpHost.h"

#include "ZAgentRunProgress.h"
#include "ZAtomicFile.h"
#include "ZItemJsonApi.h"
#include "ZMcpProtocol.h"
#include "ZMcpToolNames.h"
#include "ZPictureReader.h"
#include "ZStandardFields.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QUrl>

namespace {

QJsonObject error(const QString& text)
{
    return ZMcpProtocol::errorResult(text);
}

// An empty reason is what marks success: status becomes "ok" and no "reason" key is added. Callers
// must therefore pass some text for a failure, or it is reported as done.
QJsonObject workResult(const QString& verb, const QString& target, const QString& reason = QString())
{
    QJsonObject result{{QStringLiteral("verb"), verb}, {QStringLiteral("target"), target},
        {QStringLiteral("status"), reason.isEmpty() ? QStringLiteral("ok") : QStringLiteral("error")}};
    if (!reason.isEmpty())
        result.insert(QStringLiteral("reason"), reason);
    return result;
}

// Counts one handled item; true when the run should stop now.
bool countItem(ZAgentRunProgress* progress)
{
    // Without a progress object there is no counter and no way to stop, so the batch runs to its
    // end.
    if (!progress)
        return false;
    // The item is counted after it was handled, so the limit is inclusive: with a limit of 3 the
    // third call makes done 3, sets stop and returns true. A negative limit means no limit, but
    // stop is still returned, so a stop set elsewhere also ends the run.
    const int done = ++progress->done;
    if (progress->limit >= 0 && done >= progress->limit)
        progress->stop = true;
    return progress->stop;
}

} // namespace

// Checks go from cheap to costly: the name, the item, the path, then the file's readability and
// the item's present image. Each refusal returns before submit, so the user is never asked about a
// request that fails one of them.
QJsonObject ZMcpHost::toolSetItemImageFromFile(const QJsonObject& args, const QString& client)
{
    const QString name = trimmedBaseName(args.value(QStringLiteral("item")).toString(), QStringLiteral(".itm"));
    const QString rawPath = args.value(QStringLiteral("path")).toString().trimmed();
    const QString path = rawPath.isEmpty() ? QString() : QDir::cleanPath(rawPath);
    const bool replace = args.value(QStringLiteral("replaceExisting")).toBool(false);
    if (!isValidBaseName(name))
        return invalidNameResult(name, QStringLiteral("item"));
    if (!itemExists(name))
        return error(tr("No item named '%1'.").arg(ZMcpProtocol::clipped(name)));
    const QString problem = outsideFileProblem(rawPath, path, tr("Give an absolute path to the image file."));
    if (!problem.isEmpty())
        return error(problem);
    // canRead only probes the format here. The closure passes the path on again after approval, so
    // a file that was removed or damaged in between still ends as an error result there.
    QImageReader reader(path);
    if (!reader.canRead())
        return error(tr("'%1' is not an image Zelmor can read.").arg(ZMcpProtocol::clipped(path)));
    // An existing image is refused unless replaceExisting was passed, and the same flag picks
    // "Replace" or "Set" in the preview, so the user sees which of the two happens.
    const bool has = ZItemJsonApi::loadItem(name, false).value(QStringLiteral("hasImage")).toBool(false);
    if (has && !replace)
        return error(tr("'%1' already has an image. Pass replaceExisting: true only if the user asked to replace it.")
                         .arg(ZMcpProtocol::clipped(name)));

    const QString title = itemTitleFor(name);
    const QString preview
        = (has ? tr("Replace the image of %1 with the file %2") : tr("Set the image of %1 from the file %2"))
              .arg(title, QDir::toNativeSeparators(path))
        + QStringLiteral("\n\n") + tr("Cannot be undone.");
    // Describes the change as a command, while the closure below does the work. Full encoding
    // keeps the url valid for paths with special characters: a space in the file name becomes %20.
    const QJsonArray commands{
        QJsonObject{{QStringLiteral("verb"), QStringLiteral("setItemImage")}, {QStringLiteral("target"), name},
            {QStringLiteral("url"), QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)}}};
    // Name and path are captured by value because the closure runs later and off the GUI thread,
    // when this function's locals are gone.
    auto work = [name, path](ZAgentRunProgress* progress) {
        const bool ok = ZItemJsonApi::setItemImageFromFile(name, path);
        countItem(progress);
        return QJsonArray{workResult(QStringLiteral("setItemImage"), name,
            ok ? QString() : QStringLiteral("the image could not be read or the item could not be written"))};
    };
    // The flags here are needsConfirmation true and restorable false, in line with the "Cannot be
    // undone." of the preview. The two must change together.
    return submit(panelFor(QString()), client, tr("set the image of %1 from a file").arg(title), commands,
        QJsonObject(), true, preview, false, work);
}

QJsonObject ZMcpHost::toolCopyItemIcon(const QJsonObject& args, const QString& client)
{
    const QString source = trimmedBaseName(args.value(QStringLiteral("source")).toString(), QStringLiteral(".itm"));
    if (!isValidBaseName(source))
        return invalidNameResult(source, QStringLiteral("item"));
    if (!itemExists(source))
        return error(tr("No item named '%1'.").arg(ZMcpProtocol::clipped(source)));
    // The icon is read once, before approval, and the closure keeps this copy. Every target thus
    // gets the same picture, even if the source item's icon changes while the user decides.
    const QImage icon = ZItemJsonApi::itemIcon(source);
    if (icon.isNull())
        return error(tr("'%1' has no custom icon to copy.").arg(ZMcpProtocol::clipped(source)));

    QStringList targets;
    QStringList missing;
    for (const QJsonValue& value : args.value(QStringLiteral("targets")).toArray()) {
        const QString target = trimmedBaseName(value.toString(), QStringLiteral(".itm"));
        // Blank entries, the source itself and repeats are dropped silently: source A with targets
        // B, B, A and an empty string leaves just B. The later count and the preview rely on this
        // list being free of repeats.
        if (target.isEmpty() || target == source || targets.contains(target))
            continue;
        if (!isValidBaseName(target))
            return invalidNameResult(target, QStringLiteral("item"));
        if (itemExists(target))
            targets.append(target);
        else
            missing.append(target);
    }
    // One unknown target refuses the whole batch, and all unknown names are gathered first so that
    // the client can correct them in one go.
    if (!missing.isEmpty())
        return error(tr("No item named: %1.").arg(ZMcpProtocol::clipped(missing.join(QStringLiteral(", ")))));
    if (targets.isEmpty())
        return error(tr("No targets besides the source item."));

    // Undo takes an added icon away again; an icon that was replaced is not
    // kept anywhere, so such a batch cannot be restored.
    QJsonArray commands;
    bool restorable = true;
    for (const QString& target : targets) {
        commands.append(QJsonObject{{QStringLiteral("verb"), QStringLiteral("setItemIcon")},
            {QStringLiteral("target"), target}, {QStringLiteral("url"), QStringLiteral("zelmor-item-icon:") + source}});
        if (ZItemJsonApi::hasCustomIcon(target))
            restorable = false;
    }
    QStringList titles;
    // Titles are looked up for the first five targets at most, which keeps the card short: with 7
    // targets it shows five titles and "and 2 more".
    for (qsizetype i = 0; i < targets.size() && i < 5; ++i)
        titles.append(itemTitleFor(targets.at(i)));
    const QString sourceTitle = itemTitleFor(source);
    const int count = int(targets.size());
    QString preview = tr("Give %n item(s) the icon of %1", nullptr, count).arg(sourceTitle) + QStringLiteral(":\n")
        + titles.join(QStringLiteral(", "));
    if (count > 5)
        preview += tr(", and %1 more").arg(count - 5);
    preview += QStringLiteral("\n\n")
        + (restorable ? tr("Can be restored with undo.")
                      : tr("Items that already had an icon cannot get it back with undo."));

    // Results hold one entry per target handled. A failed write is recorded and the loop goes on,
    // while a stop leaves the remaining targets out of the array.
    auto work = [targets, icon](ZAgentRunProgress* progress) {
        QJsonArray results;
        for (const QString& target : targets) {
            const bool ok = ZItemJsonApi::setItemIconFromImage(target, icon);
            results.append(workResult(QStringLiteral("setItemIcon"), target,
                ok ? QString() : QStringLiteral("the item could not be written")));
            if (countItem(progress) || (progress && progress->stop))
                break;
        }
        return results;
    };
    return submit(panelFor(QString()), client, tr("copy the icon of %1 to %n item(s)", nullptr, count).arg(sourceTitle),
        commands, QJsonObject(), false, preview, restorable, work);
}

QJsonObject ZMcpHost::toolExportImage(const QJsonObject& args)
{
    const QString name = trimmedBaseName(args.value(QStringLiteral("name")).toString(), QStringLiteral(".itm"));
    const bool isTemplate = args.value(QStringLiteral("template")).toBool(false);
    QString kind = args.value(QStringLiteral("kind")).toString();
    if (kind.isEmpty())
        kind = QStringLiteral("image");
    if (!isValidBaseName(name))
        return invalidNameResult(name, isTemplate ? QStringLiteral("template") : QStringLiteral("item"));

    QByteArray bytes;
    QString base;
    if (kind == QLatin1String("decoration")) {
        QString field = args.value(QStringLiteral("field")).toString().trimmed();
        // Blank or "title", in any letter case, selects the standard title field, and
        // "description" is mapped likewise. Any other field name is passed on exactly as given.
        if (field.isEmpty() || field.compare(QLatin1String("title"), Qt::CaseInsensitive) == 0)
            field = QLatin1String(ZStandardFields::Title);
        else if (field.compare(QLatin1String("description"), Qt::CaseInsensitive) == 0)
            field = QLatin1String(ZStandardFields::Description);
        bytes = ZItemJsonApi::getFieldDecorationBytes(name, field, isTemplate);
        base = name + QStringLiteral("_decoration");
    } else if (kind == QLatin1String("image")) {
        // Loading the item first tells a missing item apart from one that exists but has no image;
        // the latter is caught by the empty bytes check below.
        const QJsonObject json
            = isTemplate ? ZItemJsonApi::loadTemplate(name, false) : ZItemJsonApi::loadItem(name, false);
        if (json.isEmpty())
            return error(
                tr("No %1 named '%2'.").arg(isTemplate ? tr("template") : tr("item"), ZMcpProtocol::clipped(name)));
        bytes = ZItemJsonApi::getFullImageBytes(name, isTemplate);
        base = name + QStringLiteral("_image");
    } else {
        return error(tr("kind must be \"image\" or \"decoration\"."));
    }
    if (bytes.isEmpty())
        return error(tr("'%1' has no %2.").arg(ZMcpProtocol::clipped(name), kind));

    const QDir folder = dataSubdir(QStringLiteral("mcp_exports"));
    const QString file = folder.filePath(base + QStringLiteral(".png"));
    // A second guard behind the name check: if the base name held a separator or a parent step,
    // the file's folder would differ from the export folder and the write is refused.
    if (QFileInfo(file).absolutePath() != folder.absolutePath())
        return error(tr("Refusing to write outside the export folder."));
    // The stored bytes are decoded and saved anew, so the file really is PNG whatever format they
    // had. Bytes that cannot be decoded give a null image, which skips the write and ends in the
    // same error as a failed one.
    const QImage image = ZPictureReader::readBytes(bytes).image;
    const bool written = !image.isNull()
        && writeFileAtomically(file, [&image](QIODevice* device) { return image.save(device, "PNG"); });
    if (!written)
        return error(tr("Could not write %1.").arg(QDir::toNativeSeparators(file)));
    const QJsonObject result = ZMcpProtocol::structuredResult(
        {{QStringLiteral("path"), QDir::toNativeSeparators(file)}, {QStringLiteral("width"), image.width()},
            {QStringLiteral("height"), image.height()}, {QStringLiteral("kind"), kind}});
    return appendContentBlock(result, imageContentBlock(image));
}
