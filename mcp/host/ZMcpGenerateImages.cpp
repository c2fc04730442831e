/*
 * Turns a list of item names into pictures made from each item's own file and has them stored as
 * the items' images. toolGenerateItemImage first sorts the names into jobs and items left as they
 * are, writing nothing while it does so. It then builds a command list, a preview text and a work
 * function, and hands them to submit. The work function draws each job's picture through
 * makePicture, stores it, and reports one result per item it reached. The entries for skipped
 * items have the same shape as those results, so both travel in one array.
 */
#include "ZMcpHost.h"

#include "ZAgentRunProgress.h"
#include "ZCanvasImages.h"
#include "ZDocumentCover.h"
#include "ZEnvJsonApi.h"
#include "ZItemJsonApi.h"
#include "ZMcpProtocol.h"
#include "ZMcpToolNames.h"
#include "ZPictureReader.h"
#include "ZTargetResolve.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

// What one picture needs, settled while the call is checked, so that the work function can draw
// from its own copy without loading the item again.
struct ImageJob
{
    enum Source { CanvasCard = 0, EpubCover = 1, MobiCover = 2, PdfPage = 3, ImageFile = 4 };

    QString name;
    QString title;
    Source source = ImageFile;
    QString path;
    // Counted from zero, unlike the call's "page" argument, which counts from one.
    int page = 0;
    // Stays invalid except for canvas cards, whose drawing is the one that takes a size.
    QSize size = QSize(-1, -1);
    QHash<QString, QVariant> settings;
};

// Worded to follow the item's title and a colon, as appendLeftAsIs joins them. It holds a
// non-ASCII dash, so it is read with fromUtf8.
const char* const kViewerReason
    = "its picture is captured from the viewer — the user can do that with Generate Image in the item's edit dialog";

// Looks for the size at which the item is placed on a board, from the nearest source to the
// farthest: the named environment's open window, that environment's file, the open windows, then
// each environment on disk. The first valid size wins.
QSize findCardSize(const QString& env, const QString& name)
{
    // An empty list gives the invalid size, which the steps below take as "not found yet".
    QSize size = placementSizeFor(QJsonArray(), name);
    const auto boardItems = [](ZMcpWindow* window) {
        return window ? window->liveEnvData().value(QStringLiteral("items")).toArray() : QJsonArray();
    };
    // The open board comes before its file, so a size in the window's live data wins over the
    // saved one.
    if (!env.isEmpty()) {
        size = placementSizeFor(boardItems(ZMcpHost::windowForEnv(env)), name);
        if (!size.isValid() && environmentExists(env))
            size = placementSizeFor(ZEnvJsonApi::loadEnv(env).value(QStringLiteral("items")).toArray(), name);
    }
    if (!size.isValid() && ZMcpHost::windowSource()) {
        for (ZMcpWindow* window : ZMcpHost::windowSource()->windows()) {
            size = placementSizeFor(boardItems(window), name);
            if (size.isValid())
                break;
        }
    }
    // The costliest step, since it loads environments one by one until one has the item; it runs
    // when no earlier source knew a size.
    if (!size.isValid()) {
        for (const QJsonValue& other : ZEnvJsonApi::listEnvironments()) {
            size = placementSizeFor(
                ZEnvJsonApi::loadEnv(other.toString()).value(QStringLiteral("items")).toArray(), name);
            if (size.isValid())
                break;
        }
    }
    // An item placed nowhere still gets a card, 400 by 300.
    return size.isValid() ? size : QSize(400, 300);
}

// `why`: the picture reader's reason when a picture file does not read.
QImage makePicture(const ImageJob& job, QString* why)
{
    switch (job.source) {
    case ImageJob::CanvasCard:
        return ZCanvasImages::cardForItem(job.path, job.size, job.settings);
    case ImageJob::EpubCover:
        return ZDocumentCover::epub(job.path);
    case ImageJob::MobiCover:
        return ZDocumentCover::mobi(job.path);
    case ImageJob::PdfPage:
        return ZDocumentCover::pdf(job.path, job.page, 1200);
    case ImageJob::ImageFile:
        break;
    }
    // Reached for picture files alone; the other sources have returned above and leave `why`
    // empty.
    const ZPictureReader::Result read = ZPictureReader::readFile(job.path);
    if (read.image.isNull())
        *why = read.error;
    return read.image;
}

} // namespace

// Takes the suffix without its dot, in either case: "PNG" matches, ".png" does not.
bool isImageSuffix(const QString& suffix)
{
    static const QStringList suffixes
        = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("tif"),
            QStringLiteral("tiff"), QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("webp")};
    return suffixes.contains(suffix.toLower());
}

// Gives the first usable size among the placements of this name, or an invalid QSize when there is
// none.
QSize placementSizeFor(const QJsonArray& placements, const QString& name)
{
    for (const QJsonValue& value : placements) {
        const QJsonObject placement = value.toObject();
        if (placement.value(QStringLiteral("filename")).toString() != name)
            continue;
        // A missing or non-numeric value becomes 0. Such a placement is passed over and the search
        // goes on, so with sizes 0x200 and then 300x200 for the same name the answer is 300x200.
        const int width = placement.value(QStringLiteral("width")).toInt(0);
        const int height = placement.value(QStringLiteral("height")).toInt(0);
        if (width > 0 && height > 0)
            return QSize(width, height);
    }
    return QSize(-1, -1);
}

void appendLeftAsIs(QJsonArray& leftAsIs, const QString& name, const QString& reason)
{
    leftAsIs.append(QJsonObject{{QStringLiteral("verb"), QStringLiteral("setItemImage")},
        {QStringLiteral("target"), name}, {QStringLiteral("status"), QStringLiteral("error")},
        {QStringLiteral("reason"), itemTitleFor(name) + QStringLiteral(": ") + reason}});
}

QJsonObject ZMcpHost::toolGenerateItemImage(const QJsonObject& args, const QString& client)
{
    const bool replace = args.value(QStringLiteral("replaceExisting")).toBool(false);
    const QJsonValue pageValue = args.value(QStringLiteral("page"));
    const double page = pageValue.isDouble() ? pageValue.toDouble() : 1.0;
    // Page 1, anything below 2 and a missing page give index 0; page 3 gives 2. The cap is applied
    // while the value is still a double, because converting one beyond the int range is undefined.
    const int pageIndex = page < 2 ? 0 : int(std::min(page, 2147483647.0)) - 1;
    const QString env = trimmedBaseName(args.value(QStringLiteral("env")).toString(), QStringLiteral(".env"));
    if (!env.isEmpty() && !isValidBaseName(env))
        return invalidNameResult(env, QStringLiteral("environment"));

    QList<ImageJob> jobs;
    QJsonArray leftAsIs;
    // Names already accepted. A repeated name is skipped, so an item gets one job or one skip
    // entry.
    QStringList seen;
    for (const QJsonValue& value : args.value(QStringLiteral("items")).toArray()) {
        const QString name = trimmedBaseName(value.toString(), QStringLiteral(".itm"));
        if (name.isEmpty() || seen.contains(name))
            continue;
        // One bad or unknown name refuses the whole call, even after good ones; nothing has been
        // submitted by then.
        if (!isValidBaseName(name))
            return invalidNameResult(name, QStringLiteral("item"));
        if (!itemExists(name))
            return ZMcpProtocol::errorResult(tr("No item named '%1'.").arg(ZMcpProtocol::clipped(name)));
        seen.append(name);
        const QJsonObject json = ZItemJsonApi::loadItem(name, false);
        if (json.value(QStringLiteral("hasImage")).toBool(false) && !replace) {
            appendLeftAsIs(leftAsIs, name,
                QStringLiteral("it already has an image (pass replaceExisting only if the user asked to replace it)"));
            continue;
        }
        const QString targetType = json.value(QStringLiteral("targetType")).toString();
        const QHash<QString, QVariant> settings = json.value(QStringLiteral("settings")).toObject().toVariantHash();
        const QUrl url = ZTargetResolve::url(json.value(QStringLiteral("target")).toString(), targetType, settings);
        // A target that is not a local file leaves the path empty, and with it the suffix.
        const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
        const QString suffix = QFileInfo(path).suffix().toLower();

        ImageJob job;
        job.name = name;
        job.title = itemTitleFor(name);
        job.path = path;
        bool isJob = true;
        if (targetType == QLatin1String("document/e-book")) {
            // Asked before the suffixes, so a canvas card is drawn as a card whatever its file is
            // called.
            if (ZCanvasImages::isCanvasCard(settings, path)) {
                job.source = ImageJob::CanvasCard;
                job.settings = settings;
            } else if (suffix == QLatin1String("epub")) {
                job.source = ImageJob::EpubCover;
            } else if (suffix == QLatin1String("mobi")) {
                job.source = ImageJob::MobiCover;
            } else if (suffix == QLatin1String("pdf")) {
                job.source = ImageJob::PdfPage;
                job.page = pageIndex;
            } else {
                isJob = false;
                appendLeftAsIs(leftAsIs, name, QString::fromUtf8(kViewerReason));
            }
        } else if (targetType == QLatin1String("file") && isImageSuffix(suffix)) {
            job.source = ImageJob::ImageFile;
        } else if (targetType == QLatin1String("item search") || targetType == QLatin1String("none")) {
            isJob = false;
            appendLeftAsIs(leftAsIs, name, QStringLiteral("it has no content to make a picture from"));
        } else {
            isJob = false;
            appendLeftAsIs(leftAsIs, name, QString::fromUtf8(kViewerReason));
        }
        if (!isJob)
            continue;
        // Checked after the kind of source, so an item with no content gets that reason and not
        // one about a missing file.
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            appendLeftAsIs(
                leftAsIs, name, QStringLiteral("its file is missing (%1)").arg(QDir::toNativeSeparators(path)));
            continue;
        }
        // Left until the job is certain, as the lookup may read many environments.
        if (job.source == ImageJob::CanvasCard)
            job.size = findCardSize(env, name);
        jobs.append(job);
    }
    if (seen.isEmpty())
        return ZMcpProtocol::errorResult(tr("Name at least one item."));
    // Each accepted name is in one of the two lists, so with no jobs there is at least one reason
    // to show.
    if (jobs.isEmpty()) {
        QStringList reasons;
        for (const QJsonValue& entry : leftAsIs)
            reasons.append(entry.toObject().value(QStringLiteral("reason")).toString());
        return ZMcpProtocol::errorResult(tr("Nothing to generate — %1.").arg(reasons.join(QStringLiteral("; "))));
    }

    QJsonArray commands;
    QStringList titles;
    for (const ImageJob& job : jobs) {
        commands.append(QJsonObject{{QStringLiteral("verb"), QStringLiteral("setItemImage")},
            {QStringLiteral("target"), job.name}, {QStringLiteral("url"), QUrl::fromLocalFile(job.path).toString()}});
        // The preview names five titles at most; with 7 jobs it lists 5 and adds "and 2 more".
        if (titles.size() < 5)
            titles.append(job.title);
    }
    const int count = int(jobs.size());
    QString preview = tr("Make the image of %n item(s) from its own content", nullptr, count) + QStringLiteral(":\n")
        + titles.join(QStringLiteral(", "));
    if (count > 5)
        preview += tr(", and %1 more").arg(count - 5);
    if (!leftAsIs.isEmpty())
        preview += QStringLiteral("\n") + tr("%n item(s) left as they are.", nullptr, int(leftAsIs.size()));
    preview += QStringLiteral("\n\n") + tr("Cannot be undone.");

    // Captures copies, so it does not depend on this call's locals when it runs after the return.
    auto work = [jobs, leftAsIs](ZAgentRunProgress* progress) {
        QJsonArray results = leftAsIs;
        for (const ImageJob& job : jobs) {
            QString why;
            const QImage picture = makePicture(job, &why);
            QString reason;
            if (picture.isNull()) {
                // The reader's `why` is filled for picture files alone, so a book without a cover
                // gets its own wording.
                reason = job.source == ImageJob::EpubCover || job.source == ImageJob::MobiCover
                    ? QStringLiteral("the book has no cover image — capture a page with Generate Image in the item's "
                                     "edit dialog")
                    : why.isEmpty() ? QStringLiteral("the file could not be read")
                                    : QStringLiteral("the file could not be read (%1)").arg(why);
            } else if (!ZItemJsonApi::setItemImage(job.name, picture)) {
                reason = QStringLiteral("the item could not be written");
            }
            // An empty reason means success; it decides the status here and whether a reason is
            // added below.
            QJsonObject result{{QStringLiteral("verb"), QStringLiteral("setItemImage")},
                {QStringLiteral("target"), job.name},
                {QStringLiteral("status"), reason.isEmpty() ? QStringLiteral("ok") : QStringLiteral("error")}};
            if (!reason.isEmpty())
                result.insert(QStringLiteral("reason"), job.title + QStringLiteral(": ") + reason);
            results.append(result);
            if (progress) {
                const int done = ++progress->done;
                // A negative limit means no limit. With a limit of 2, the second job sets stop,
                // failed jobs counting too.
                if (progress->limit >= 0 && done >= progress->limit)
                    progress->stop = true;
                // Looked at after a job, so the picture in hand is finished and recorded first;
                // jobs not reached have no entry in the results.
                if (progress->stop)
                    break;
            }
        }
        return results;
    };
    return submit(panelFor(env), client, tr("generate the image of %n item(s) from its source", nullptr, count),
        commands, QJsonObject(), true, preview, false, work);
}
