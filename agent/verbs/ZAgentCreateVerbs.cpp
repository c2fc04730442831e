// New items placed on a board, new boards with a background, templates
// applied, suggested and created, and item renames every board follows.
// Every name a command gives becomes a file name only after the checks of
// ZAgentCreation, made before anything is read or written.
#include "ZAgentCreationCommon.h"
#include "ZAgentDispatcher.h"
#include "ZAgentPicture.h"
#include "ZAgentVerbHandlers.h"
#include "ZDataRoot.h"
#include "ZEnvJsonApi.h"
#include "ZItem.h"
#include "ZItemJsonApi.h"
#include "ZItemRename.h"
#include "ZPathUtils.h"
#include "ZStandardFields.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QSettings>

#include <cmath>

namespace {

// Used to take a label from the command's own DataTag values when the command gives no label.
const QString TitleUuid = QString::fromLatin1(ZItemJsonApi::TitleFieldUuid);
const QString RoleUuid = QLatin1String(ZStandardFields::Role);

// A missing member and one that is not a string both read as an empty string, so the verbs below
// treat "not given" and "given empty" alike unless they test contains() themselves.
QString str(const QJsonObject& command, const char* key)
{
    return command.value(QLatin1String(key)).toString();
}

// The extension is appended here, so the name must arrive without one: "photo.itm" would be looked
// up as "photo.itm.itm". refuseNewName calls this only after isUsableNewName has turned such names
// away.
bool itemExists(const QString& name)
{
    return QFileInfo::exists(libraryFolder(QStringLiteral("itm")).filePath(name + QStringLiteral(".itm")));
}

bool envExists(const QString& name)
{
    return QFileInfo::exists(libraryFolder(QStringLiteral("env")).filePath(name + QStringLiteral(".env")));
}

// A name counts as taken when either source knows it: the template list, or a direct load that
// returns something. The load runs only when the list lacks the name.
bool templateExists(const QString& name)
{
    return ZItemJsonApi::listTemplateNames().contains(name) || !ZItemJsonApi::loadTemplate(name, false).isEmpty();
}

// An optional name naming another file: empty, or usable.
bool optionalNameUsable(const QJsonObject& command, const char* key)
{
    const QString name = str(command, key).trimmed();
    return name.isEmpty() || ZAgentCreation::isUsableNewName(name);
}

// Picks the DataTag file used most among the context's items, so a new item matches its
// neighbours. Without context items, or when none names a file, the answer is "standard".
QString defaultDatatagFile(const QJsonObject& context)
{
    QHash<QString, int> counts;
    QString best = QStringLiteral("standard");
    int bestCount = 0;
    for (const QJsonValue& entry : context.value(QStringLiteral("items")).toArray()) {
        const QString name = entry.toObject().value(QStringLiteral("datatagFilename")).toString();
        if (name.isEmpty())
            continue;
        const int count = ++counts[name];
        // Strictly greater, so on a tie the name that reached the count first stays. For the names
        // A, B, B, A the best goes from A at 1 to B at 2, and the second A, also reaching 2, does
        // not replace it.
        if (count > bestCount) {
            best = name;
            bestCount = count;
        }
    }
    return best;
}

// Fits an item's size to longEdge while keeping the picture's proportions. Only the picture's
// header size is read here, already turned to its display orientation, so a portrait photo stored
// sideways still gets a portrait item.
QSize itemSizeFor(const QString& imagePath, int longEdge)
{
    // The size for an item without a picture, or with one whose header gives no size, is 4:3
    // landscape: a longEdge of 480 gives 480 x 360.
    QSize size(longEdge, int(unsigned(3 * longEdge) / 4u));
    if (imagePath.isEmpty())
        return size;
    const QSize header = ZAgentPicture::orientedHeaderSize(imagePath);
    const int w = header.width();
    const int h = header.height();
    if (w <= 0 || h <= 0)
        return size;
    // The longer side becomes longEdge and the other is scaled and rounded: with 480, a 600 x 1200
    // picture gives 240 x 480 and a 1600 x 900 one gives 480 x 270. The lower bound of 1 matters
    // for extreme strips, where 1 x 10000 would round to a width of 0; createItem divides by this
    // width.
    if (w < h)
        return QSize(std::max(1, int(std::lround(double(longEdge) * w / h))), longEdge);
    return QSize(longEdge, std::max(1, int(std::lround(double(longEdge) * h / w))));
}

// The key goes into the message beside the value, so a command with several names tells its sender
// which one was refused.
QJsonObject refuseName(const QJsonObject& command, const QString& key, const QString& value)
{
    return makeErrorResult(command, QStringLiteral("'%1' is not a usable file name: '%2'").arg(key, value));
}

// The first of the command's name members that is not a usable name.
QJsonObject checkNames(const QJsonObject& command, std::initializer_list<const char*> required,
    std::initializer_list<const char*> optional)
{
    for (const char* key : required) {
        if (!ZAgentCreation::isUsableNewName(str(command, key)))
            return refuseName(command, QLatin1String(key), str(command, key));
    }
    for (const char* key : optional) {
        if (!optionalNameUsable(command, key))
            return refuseName(command, QLatin1String(key), str(command, key));
    }
    return {};
}

// The refusal of a creating command whose new name is unusable, or names a
// file that already exists (`taken` gets the name as %1); empty when the
// name is free.
QJsonObject refuseNewName(const QJsonObject& command, std::initializer_list<const char*> optional,
    bool (*exists)(const QString&), const QString& taken)
{
    const QJsonObject refused = checkNames(command, {"filename"}, optional);
    if (!refused.isEmpty())
        return refused;
    const QString filename = str(command, "filename");
    if (exists(filename))
        return makeErrorResult(command, taken.arg(filename));
    return {};
}

} // namespace

// Works in two stages. Up to saveItem a failure returns an error and no item is written; after it
// the item exists, so a picture or placement that fails only adds a warning and turns the status
// into "partial".
QJsonObject ZAgentVerbs::createItem(const QJsonObject& command, const QJsonObject& context)
{
    const QJsonObject refused = refuseNewName(command, {"env", "templateRef", "labelStyleFrom"}, itemExists,
        QStringLiteral("an item named '%1' already exists — creating it would overwrite it. Choose another name, or "
                       "edit the existing item."));
    if (!refused.isEmpty())
        return refused;
    const QString filename = str(command, "filename");
    const QString imagePath = str(command, "imagePath");
    const QString templateRef = str(command, "templateRef");
    // The setting is held at 1 or more, since a zero or negative edge would give an item no size
    // and break the scale division further down.
    const int longEdge = std::max(1, QSettings().value(QStringLiteral("display/defaultItemLongEdge"), 480).toInt());
    // A picture anywhere in the template chain counts as the item's picture, which changes both
    // the label default and hasImage below.
    const bool templatePicture = !templateRef.isEmpty() && ZItem::templateChainHasImage(templateRef);

    QString label = str(command, "label");
    bool derived = false;
    // An item with no template picture must show some text, so an empty label falls back to the
    // title among the DataTag values and then to the file name. With a template picture the label
    // stays empty and hasLabel stays false unless the command says otherwise.
    if (label.isEmpty() && !templatePicture) {
        label = command.value(QStringLiteral("datatagValues")).toObject().value(TitleUuid).toString();
        if (label.isEmpty())
            label = filename;
        derived = true;
    }
    const bool hasImage = templatePicture || !imagePath.isEmpty();
    bool hasLabel = derived || !label.isEmpty();
    // The command may switch the label off only when there is a picture to show. Without one,
    // hasLabel keeps its computed value, which is true there because a label was given or derived.
    if (command.contains(QStringLiteral("hasLabel")) && hasImage)
        hasLabel = command.value(QStringLiteral("hasLabel")).toBool();
    const QSize size = itemSizeFor(imagePath, longEdge);

    const QString target = str(command, "target");
    QJsonObject settings = command.value(QStringLiteral("settings")).toObject();
    // A remote address always marks the item as a link, replacing any isLink the command sent.
    // This must happen before the settings are handed to applyAgentNotes, whose result is what
    // gets saved.
    if (ZPathUtils::isRemoteUrl(target))
        settings.insert(QStringLiteral("isLink"), true);
    const QString datatagFile = str(command, "datatagFilename");
    QJsonObject item{{QStringLiteral("filename"), filename}, {QStringLiteral("label"), label},
        {QStringLiteral("hasLabel"), hasLabel}, {QStringLiteral("hasImage"), hasImage},
        {QStringLiteral("target"), target}, {QStringLiteral("targetType"), str(command, "targetType")},
        {QStringLiteral("lockAspectRatio"), true},
        {QStringLiteral("datatagFilename"), datatagFile.isEmpty() ? defaultDatatagFile(context) : datatagFile},
        {QStringLiteral("templateRef"), templateRef}};
    applyLabelStyleFrom(item, command);
    // Notes handling takes the DataTag values and the settings together and returns both, so both
    // are copied back into the item. Saving the command's own objects instead would lose what it
    // changed.
    const QJsonObject notes = applyAgentNotes(
        QJsonObject{{QStringLiteral("datatagValues"), command.value(QStringLiteral("datatagValues")).toObject()},
            {QStringLiteral("settings"), settings}},
        str(command, "notesFormat"));
    item.insert(QStringLiteral("datatagValues"), notes.value(QStringLiteral("datatagValues")).toObject());
    item.insert(QStringLiteral("settings"), notes.value(QStringLiteral("settings")).toObject());
    if (!ZItemJsonApi::saveItem(item))
        return makeErrorResult(command, QStringLiteral("createItem failed — could not write item file"));
    // Decorations are copied to the item by its file name, so this has to follow the save.
    if (!templateRef.isEmpty())
        ZItemJsonApi::copyTemplateFieldDecorations(filename, templateRef);

    QJsonObject result = makeOkResult(command);
    result.insert(QStringLiteral("itemFilename"), filename);
    QJsonObject patched{{QStringLiteral("created"), filename}};
    QJsonArray warnings;
    if (!imagePath.isEmpty()) {
        QString why;
        // The picture is decoded in full only now; the earlier sizing read just the header. A file
        // with a readable header can therefore still fail here, and the reason, when there is one,
        // is added to the warning in brackets.
        const QImage picture = ZAgentPicture::decodeFile(imagePath, &why);
        if (picture.isNull() || !ZItemJsonApi::setItemImage(filename, picture))
            warnings.append(QStringLiteral("the picture '%1' could not be read%2 — the item has none")
                                .arg(QFileInfo(imagePath).fileName(),
                                    why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why)));
    }
    const QString env = str(command, "env");
    // Without a board name the item is only created in the library and the result carries no
    // placement.
    if (!env.isEmpty()) {
        result.insert(QStringLiteral("env"), env);
        const QJsonObject given = command.value(QStringLiteral("placement")).toObject();
        QJsonObject record{{QStringLiteral("filename"), filename}, {QStringLiteral("width"), size.width()},
            {QStringLiteral("height"), size.height()}};
        // A missing placement and an empty one are the same: the item goes to the origin at scale
        // 1, and placementGiven below reports false so that the receiver can tell this default
        // from a chosen position.
        if (given.isEmpty()) {
            record.insert(QStringLiteral("x"), 0.0);
            record.insert(QStringLiteral("y"), 0.0);
            record.insert(QStringLiteral("scale"), 1.0);
        } else {
            record.insert(QStringLiteral("x"), given.value(QStringLiteral("x")).toDouble());
            record.insert(QStringLiteral("y"), given.value(QStringLiteral("y")).toDouble());
            // A placement gives a width on the board, while the record stores a scale relative to
            // the item's own width. A placement width of 240 for an item 480 wide becomes a scale
            // of 0.5; height follows from the same scale.
            record.insert(QStringLiteral("scale"), given.value(QStringLiteral("width")).toDouble() / size.width());
        }
        // The patch lists just the new placement. boardBase supplies the context's board as the
        // base only if it still covers what the file holds, so placements added to the file in the
        // meantime are not dropped.
        if (ZEnvJsonApi::patchEnv(env, QJsonObject{{QStringLiteral("items"), QJsonArray{record}}},
                ZAgentCreation::boardBase(env, context))) {
            result.insert(QStringLiteral("placement"), record);
            result.insert(QStringLiteral("placementGiven"), !given.isEmpty());
            patched.insert(QStringLiteral("placed on"), env);
        } else {
            warnings.append(QStringLiteral("could not place it on '%1'").arg(env));
        }
    }
    result.insert(QStringLiteral("patchedValues"), patched);
    if (!warnings.isEmpty()) {
        result.insert(QStringLiteral("status"), QStringLiteral("partial"));
        result.insert(QStringLiteral("warnings"), warnings);
    }
    return result;
}

// The board is saved first with no background, because the background setters address it by name.
// A background that cannot be set leaves the new board in place and is reported as "partial".
QJsonObject ZAgentVerbs::createEnv(const QJsonObject& command)
{
    const QJsonObject refused = refuseNewName(command, {}, envExists,
        QStringLiteral("an environment named '%1' already exists — creating it would overwrite it."));
    if (!refused.isEmpty())
        return refused;
    const QString filename = str(command, "filename");
    const QJsonObject env{{QStringLiteral("filename"), filename}, {QStringLiteral("bgFilename"), QString()},
        {QStringLiteral("takeOffPct"), 100.0}, {QStringLiteral("landingPct"), 25.0},
        {QStringLiteral("items"), QJsonArray()}};
    if (!ZEnvJsonApi::saveEnv(env))
        return makeErrorResult(command, QStringLiteral("createEnv failed — could not write env file"));
    QJsonObject result = makeOkResult(command);
    QJsonObject patched{{QStringLiteral("created"), filename}};
    const QString path = str(command, "backgroundPath");
    const QString url = str(command, "backgroundUrl");
    bool asked = false;
    bool set = false;
    // A local path wins over an address: when both are given, backgroundUrl is not looked at, even
    // if the path turns out to be unusable.
    if (!path.isEmpty()) {
        asked = true;
        const QString source = ZAgentCreation::backgroundSource(path);
        // The order matters: an empty source stops the chain before any decoding, and a file that
        // does not decode as a picture stops it before the board is touched.
        set = !source.isEmpty() && !ZAgentPicture::decodeFile(source).isNull()
            && ZEnvJsonApi::setEnvBgFromFile(filename, source, {});
        if (set)
            patched.insert(QStringLiteral("background"), QFileInfo(path).fileName());
    } else if (!url.isEmpty()) {
        asked = true;
        set = ZEnvJsonApi::setEnvBgFromUrl(filename, url, {});
        if (set)
            patched.insert(QStringLiteral("background"), url);
    }
    // Not asking for a background is no failure, so the two flags are kept apart; only one that
    // was asked for and not set lowers the status.
    if (asked && !set) {
        result.insert(QStringLiteral("status"), QStringLiteral("partial"));
        result.insert(QStringLiteral("warnings"),
            QJsonArray{QStringLiteral("the environment was created, but its background could not be set")});
    }
    result.insert(QStringLiteral("patchedValues"), patched);
    return result;
}

// Sets or clears an item's template. An empty name, or one of blanks alone, clears templateRef and
// skips the name check, the picture test and the decorations; values already on the item are not
// taken back.
QJsonObject ZAgentVerbs::applyTemplate(const QJsonObject& command)
{
    const QString target = str(command, "target");
    const QString templateName = str(command, "template").trimmed();
    const QString failure = QStringLiteral("applyTemplate failed — could not patch item");
    if (!isUsableItemName(target))
        return makeErrorResult(command, failure);
    if (!templateName.isEmpty() && !ZAgentCreation::isUsableNewName(templateName))
        return refuseName(command, QStringLiteral("template"), templateName);
    QJsonObject patch{{QStringLiteral("templateRef"), templateName}};
    // An item without a picture of its own has hasImage off, which would keep the template's
    // picture from showing, so it is switched on. It is never switched off here, not even when the
    // template is cleared.
    if (!templateName.isEmpty() && ZItem::templateChainHasImage(templateName)
        && !ZItemJsonApi::loadItem(target, false).value(QStringLiteral("hasImage")).toBool())
        patch.insert(QStringLiteral("hasImage"), true);
    if (!ZItemJsonApi::patchItem(target, patch))
        return makeErrorResult(command, failure);
    // Copied only after the patch succeeded, so a failed change leaves the item without
    // decorations of a template it does not use.
    if (!templateName.isEmpty())
        ZItemJsonApi::copyTemplateFieldDecorations(target, templateName);
    QJsonObject result = makeOkResult(command);
    result.insert(QStringLiteral("patchedValues"), QJsonObject{{QStringLiteral("template"), templateName}});
    return result;
}

// Looks for the commonest pair of target type and role among a board's items and proposes a
// template for it. It writes nothing: the names in the plan are suggestions, and createTemplate
// makes its own checks when the plan is carried out.
QJsonObject ZAgentVerbs::suggestTemplate(const QJsonObject& command)
{
    const QString target = str(command, "target");
    const QJsonObject env = ZAgentCreation::isUsableEnvName(target) ? ZEnvJsonApi::loadEnv(target) : QJsonObject();
    if (env.isEmpty())
        return makeErrorResult(command, QStringLiteral("environment not found: '%1'").arg(target));
    struct Cluster
    {
        int count = 0;
        QStringList samples;
    };
    QHash<QPair<QString, QString>, Cluster> clusters;
    QPair<QString, QString> best;
    int bestCount = 0;
    // Keeps each item once loaded, so a board that places the same item many times reads its file
    // once. A failed load is kept as an empty object and is not tried again.
    QHash<QString, QJsonObject> loaded;
    for (const QJsonValue& entry : env.value(QStringLiteral("items")).toArray()) {
        const QString name = entry.toObject().value(QStringLiteral("filename")).toString();
        if (name.isEmpty() || !isUsableItemName(name))
            continue;
        if (!loaded.contains(name))
            loaded.insert(name, ZItemJsonApi::loadItem(name, false));
        const QJsonObject item = loaded.value(name);
        if (item.isEmpty())
            continue;
        const QString type = item.value(QStringLiteral("targetType")).toString();
        const QString role
            = item.value(QStringLiteral("datatagValues")).toObject().value(RoleUuid).toString().trimmed();
        // Both halves of the pair are needed; an item with a type but no role says nothing about a
        // shared structure and is left out of every count.
        if (type.isEmpty() || role.isEmpty())
            continue;
        Cluster& cluster = clusters[{type, role}];
        ++cluster.count;
        cluster.samples.append(name);
        // The best pair is tracked while counting, so no second pass over the hash is needed. On a
        // tie the pair that reached the count first wins, which keeps the answer independent of
        // hash order.
        if (cluster.count > bestCount) {
            bestCount = cluster.count;
            best = {type, role};
        }
    }
    // A largest cluster of 4 is refused and one of 5 is accepted. A board with no usable items
    // ends here too, with a reported count of 0, so best is known to be filled in below this
    // point.
    if (bestCount < 5)
        return makeErrorResult(command,
            QStringLiteral("No structural pattern detected — need ≥5 items sharing the same type and role (best "
                           "cluster has %1)")
                .arg(bestCount));
    const auto& [type, role] = best;
    const QString label
        = str(command, "label").isEmpty() ? QStringLiteral("%1 (%2)").arg(role, type) : str(command, "label");
    // The default file name comes from the role in lower case with blanks replaced: "Site Plan"
    // gives "tmpl_site_plan". A name in the command is used as given.
    const QString filename = str(command, "filename").isEmpty()
        ? QStringLiteral("tmpl_%1").arg(role.toLower().replace(QLatin1Char(' '), QLatin1Char('_')))
        : str(command, "filename");
    QJsonObject result = makeOkResult(command);
    result.insert(QStringLiteral("plan"),
        QJsonObject{{QStringLiteral("suggestedLabel"), label}, {QStringLiteral("suggestedFilename"), filename},
            {QStringLiteral("targetType"), type}, {QStringLiteral("role"), role},
            {QStringLiteral("candidateCount"), bestCount},
            {QStringLiteral("sampleItems"), QJsonArray::fromStringList(clusters.value(best).samples.mid(0, 5))}});
    // The count fills %1 first, then the four texts go in with one arg call. Chained calls would
    // look for markers again in text already inserted, so a label holding "%5" would be altered.
    result.insert(QStringLiteral("description"),
        QStringLiteral("Found %1 %2 items with role '%3'. Suggested template: '%4' (filename: '%5').\nTo create "
                       "it, say: create the template.")
            .arg(bestCount)
            .arg(type, role, label, filename));
    return result;
}

// Everything that can be refused from the command alone, including an unreadable picture, is
// settled before saveTemplate. Field decorations come last because they are attached to the saved
// template by its name.
QJsonObject ZAgentVerbs::createTemplate(const QJsonObject& command)
{
    const QJsonObject refused = refuseNewName(command, {"templateRef", "labelStyleFrom"}, templateExists,
        QStringLiteral("a template named '%1' already exists — creating it would overwrite it. Choose another name."));
    if (!refused.isEmpty())
        return refused;
    const QString filename = str(command, "filename");
    const QString label = str(command, "label");
    const QString imagePath = str(command, "imagePath");
    // Where contains() is used, an explicit value wins even when it is empty or false, and the
    // default serves only for an absent member. An empty datatagFilename thus stays empty, while
    // leaving it out gives "standard".
    QJsonObject tmpl{{QStringLiteral("filename"), filename},
        {QStringLiteral("templateRef"), str(command, "templateRef").trimmed()}, {QStringLiteral("label"), label},
        {QStringLiteral("hasLabel"),
            command.contains(QStringLiteral("hasLabel")) ? command.value(QStringLiteral("hasLabel")).toBool()
                                                         : !label.isEmpty()},
        {QStringLiteral("target"), str(command, "target")}, {QStringLiteral("targetType"), str(command, "targetType")},
        {QStringLiteral("datatagFilename"),
            command.contains(QStringLiteral("datatagFilename")) ? str(command, "datatagFilename")
                                                                : QStringLiteral("standard")},
        {QStringLiteral("datatagValues"), command.value(QStringLiteral("datatagValues")).toObject()},
        {QStringLiteral("settings"), command.value(QStringLiteral("settings")).toObject()},
        {QStringLiteral("lockAspectRatio"),
            command.contains(QStringLiteral("lockAspectRatio"))
                ? command.value(QStringLiteral("lockAspectRatio")).toBool()
                : true}};
    applyLabelStyleFrom(tmpl, command);
    const QJsonObject decorations = command.value(QStringLiteral("fieldDecorations")).toObject();
    if (!imagePath.isEmpty()) {
        // Unlike createItem, which keeps the item and warns, a bad picture here ends the command
        // before anything is written.
        const QImage image = ZAgentPicture::decodeFile(imagePath);
        if (image.isNull())
            return makeErrorResult(
                command, QStringLiteral("createTemplate: imagePath could not be read: '%1'").arg(imagePath));
        // The picture travels inside the template's JSON as base64 text, re-encoded as PNG
        // whatever format the source file had. The buffer writes into png, so png must outlive it.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        tmpl.insert(QStringLiteral("imageBase64"), QString::fromLatin1(png.toBase64()));
    }
    // An explicit hasImage overrides the picture, so a template may carry a picture and still have
    // it switched off.
    tmpl.insert(QStringLiteral("hasImage"),
        command.contains(QStringLiteral("hasImage")) ? command.value(QStringLiteral("hasImage")).toBool()
                                                     : !imagePath.isEmpty());
    if (!ZItemJsonApi::saveTemplate(tmpl))
        return makeErrorResult(command, QStringLiteral("createTemplate failed — could not write template file"));
    for (auto it = decorations.begin(); it != decorations.end(); ++it) {
        const QString path = it.value().toString();
        // Each file is decoded as a test before it is handed on, so one that is not a picture is
        // never attached. The first failure ends the loop and names its field and path.
        if (ZAgentPicture::decodeFile(path).isNull()
            || !ZItemJsonApi::setTemplateFieldDecorationFromFile(filename, it.key(), path))
            return makeErrorResult(command,
                QStringLiteral("createTemplate: field decoration failed for '%1' from '%2'").arg(it.key(), path));
    }
    return makeOkResult(command);
}

// Checks both names and leaves the work to ZItemRename, then reports which boards were rewritten.
// Undo and redo in applyDeltas send their renames as commands of this verb, so member names and
// statuses here matter to them as well.
QJsonObject ZAgentVerbs::renameItem(const QJsonObject& command)
{
    QString current = str(command, "target").trimmed();
    // The target may be written with its extension in any case: "photo.ITM" becomes "photo". The
    // check that follows sees the shortened name, which is the one used for the rename.
    if (current.size() > 3 && current.endsWith(QLatin1String(".itm"), Qt::CaseInsensitive))
        current.chop(4);
    const QString newName = str(command, "newName");
    if (!isUsableItemName(current))
        return refuseName(command, QStringLiteral("target"), current);
    // The new name gets no such trimming: one that ends in ".itm" is refused, not shortened.
    if (!ZAgentCreation::isUsableNewName(newName))
        return refuseName(command, QStringLiteral("newName"), newName);
    const ZItemRename::Result outcome = ZItemRename::renameFiles(current, newName);
    if (!outcome.ok)
        return makeErrorResult(command, outcome.error);
    // Warnings mean that the rename itself went through but something beside it did not, so the
    // status is "partial" and not an error, with the warnings joined into the reason.
    QJsonObject result
        = makeResult(command, outcome.warnings.isEmpty() ? QStringLiteral("ok") : QStringLiteral("partial"));
    result.insert(QStringLiteral("target"), current);
    result.insert(QStringLiteral("newName"), newName);
    result.insert(QStringLiteral("envsRewritten"), QJsonArray::fromStringList(outcome.envsRewritten));
    QJsonObject patched{{QStringLiteral("file name"), newName}};
    if (!outcome.envsRewritten.isEmpty())
        patched.insert(QStringLiteral("environments updated"), outcome.envsRewritten.join(QStringLiteral(", ")));
    result.insert(QStringLiteral("patchedValues"), patched);
    if (!outcome.warnings.isEmpty())
        result.insert(QStringLiteral("reason"), outcome.warnings.join(QStringLiteral("; ")));
    // Read under the new name, since the file has moved by now. It is reported only when it
    // differs from the file name, to show that the visible title is a separate thing from the
    // name.
    const QString title = itemDisplayTitle(newName);
    if (!title.isEmpty() && title != newName)
        result.insert(QStringLiteral("itemLabel"), title);
    return result;
}
