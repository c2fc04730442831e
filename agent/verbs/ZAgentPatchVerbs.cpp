// The verbs that write a JSON patch straight into one item or environment
// file, and the notes and label style guards they share with other verbs.
#include "ZAgentContext.h"
#include "ZAgentDispatcher.h"
#include "ZAgentVerbHandlers.h"

#include "ZEnvJsonApi.h"
#include "ZItemJsonApi.h"
#include "ZStandardFields.h"

namespace {

// File scope keeps one QString of the notes field's key, since both applyAgentNotes and patchItem
// look it up in datatagValues.
const QString NotesUuid = QString::fromLatin1(ZItemJsonApi::NotesFieldUuid);

// applyLabelStyleFrom copies these keys from the source and patchItem reports them. A style key
// left out of this list would not be taken over from another item, nor shown in the result.
const char* const LabelStyleKeys[]
    = {"labelFont", "labelForeground", "labelBackground", "labelAlignment", "labelPosition"};

// A base replaces what the file holds, so it may only be applied while the
// file still holds what the run read; a board saved since would lose its
// placements otherwise. The run's board may differ from its file without
// the file having changed (unsaved moves, the size a new picture gave a
// placement), so the file is compared with the file as the run read it.
bool baseIsCurrent(const QString& envName, const QJsonObject& base)
{
    const QJsonObject onDisk = ZEnvJsonApi::loadEnv(envName);
    if (onDisk.isEmpty())
        return true; // a new environment has nothing to lose
    const QJsonValue read = base.value(QLatin1String(ZAgentContext::FileStateKey));
    // This comparison runs both ways: a key that the file's state has gained or lost since the run
    // read it counts as a change, just as a different value does.
    if (read.isObject())
        return read.toObject() == ZAgentContext::fileState(onDisk);
    // A context that does not say what the file held is taken as the file.
    const QJsonObject given = ZAgentContext::fileState(base);
    const QJsonObject now = ZAgentContext::fileState(onDisk);
    // Only the keys the context gives are compared, so something extra in the file does not block
    // the write. A given key that the file lacks reads as undefined, differs from the given value
    // and makes the base outdated.
    for (auto it = given.begin(); it != given.end(); ++it) {
        if (it.value() != now.value(it.key()))
            return false;
    }
    return true;
}

// Picks the part of the run's context that a patch may use as its base. The context describes one
// environment, so a command aimed at another gets an empty object, and patchEnv then skips its
// check against the file.
QJsonObject contextBase(const QJsonObject& command, const QJsonObject& context, const char* member)
{
    const QString target = command.value(QStringLiteral("target")).toString();
    const QString name = contextEnvName(context);
    // The test for an empty name matters because a command without a target would otherwise match
    // a context without a name.
    if (name.isEmpty() || target != name)
        return {};
    return context.value(QLatin1String(member)).toObject();
}

} // namespace

// Turns the notes in a patch into HTML and stamps them with a fingerprint under
// settings.agentNotes. A patch without notes comes back unchanged, so it gets no stamp. The notes
// must still be in the form notesFormat names, so a patch should pass through here once.
QJsonObject applyAgentNotes(const QJsonObject& patch, const QString& notesFormat)
{
    QJsonObject values = patch.value(QStringLiteral("datatagValues")).toObject();
    if (!values.contains(NotesUuid))
        return patch;
    QJsonObject out = patch;
    // The same HTML string is stored and fingerprinted. A fingerprint of the text as it came in
    // would not describe what the item holds.
    const QString html = ZItemJsonApi::notesHtml(values.value(NotesUuid).toString(), notesFormat);
    values.insert(NotesUuid, html);
    out.insert(QStringLiteral("datatagValues"), values);
    // The stamp is added to the settings already in the patch, so other settings sent with the
    // notes are kept.
    QJsonObject settings = out.value(QStringLiteral("settings")).toObject();
    settings.insert(QStringLiteral("agentNotes"), ZItemJsonApi::notesFingerprint(html));
    out.insert(QStringLiteral("settings"), settings);
    return out;
}

// Resolves labelStyleFrom into plain label keys in two passes, so keys given in the request win
// over those of the source. With labelStyleFrom "A" and a labelForeground of its own, a request
// takes A's font and keeps its own foreground. A name that is not usable, or loads nothing, adds
// no style and raises no error.
void applyLabelStyleFrom(QJsonObject& destination, const QJsonObject& request)
{
    // patchItem passes the same object as destination and request. Without this copy, the first
    // loop would overwrite the request's own keys before the second loop could put them back.
    const QJsonObject copy = request;
    const QString source = copy.value(QStringLiteral("labelStyleFrom")).toString().trimmed();
    if (!source.isEmpty() && ZAgentVerbs::isUsableItemName(source)) {
        // An item is looked up before a template, so an item wins when both have the name.
        QJsonObject from = ZItemJsonApi::loadItem(source, false);
        if (from.isEmpty())
            from = ZItemJsonApi::loadTemplate(source, false);
        for (const char* key : LabelStyleKeys) {
            if (from.contains(QLatin1String(key)))
                destination.insert(QLatin1String(key), from.value(QLatin1String(key)));
        }
    }
    for (const char* key : LabelStyleKeys) {
        if (copy.contains(QLatin1String(key)))
            destination.insert(QLatin1String(key), copy.value(QLatin1String(key)));
    }
    // labelStyleFrom is an instruction and not item data, so it is taken out before the patch is
    // written.
    destination.remove(QStringLiteral("labelStyleFrom"));
}

namespace ZAgentVerbs {

// Gives the readable name used in patchItem's report. An unknown field is shown by its UUID, so it
// still appears there.
QString fieldDisplayName(const QString& fieldUuid)
{
    static const QHash<QString, QString> names = {
        {QLatin1String(ZStandardFields::Title), QStringLiteral("title")},
        {QLatin1String(ZStandardFields::Description), QStringLiteral("description")},
        {QLatin1String(ZStandardFields::Keywords), QStringLiteral("keywords")},
        {QLatin1String(ZStandardFields::Link), QStringLiteral("link")},
        {QLatin1String(ZStandardFields::Date), QStringLiteral("date")},
        {QLatin1String(ZStandardFields::Role), QStringLiteral("role")},
        {QLatin1String(ZStandardFields::Flagged), QStringLiteral("flagged")},
        {QLatin1String(ZStandardFields::Notes), QStringLiteral("notes")},
    };
    return names.value(fieldUuid, fieldUuid);
}

// Checks the name and the notes permission, resolves notes and label style into plain values,
// writes once and then builds the report. `given` stays as the command sent it, because the report
// is made from it and not from the converted patch.
QJsonObject patchItem(const QJsonObject& command)
{
    const QString target = command.value(QStringLiteral("target")).toString();
    const QJsonObject given = command.value(QStringLiteral("patch")).toObject();
    if (!isUsableItemName(target))
        return makeErrorResult(command, QStringLiteral("patchItem failed — check item file"));
    QJsonObject patch = given;
    if (patch.value(QStringLiteral("datatagValues")).toObject().contains(NotesUuid)) {
        // toBool gives false for anything but a JSON boolean, so a text value "true" does not
        // count as permission.
        if (command.value(QStringLiteral("writeNotes")).toBool() != true)
            return makeErrorResult(command, QStringLiteral("notes are written only when asked for (writeNotes: true)"));
        QString why;
        // Asked of the item as it is on disk, so it has to come before the write replaces the
        // notes and their stamp.
        if (!ZItemJsonApi::notesWritableByAgent(ZItemJsonApi::loadItem(target, false), &why))
            return makeErrorResult(command, why);
        patch = applyAgentNotes(patch, command.value(QStringLiteral("notesFormat")).toString());
    }
    applyLabelStyleFrom(patch, patch);
    QString why;
    if (!ZItemJsonApi::patchItem(target, patch, &why)) {
        // A refused value is named with its fault; a file that cannot be
        // read or written keeps the general text.
        const bool refusedValue = why.startsWith(QLatin1String("datatagValues."))
            || why.startsWith(QLatin1String("settings.")) || why.contains(QLatin1String(": must"));
        // For example, a reason starting with "settings." is passed on in full after "patchItem
        // refused", while one that matches none of the three patterns is replaced by the general
        // text.
        return makeErrorResult(command,
            refusedValue ? QStringLiteral("patchItem refused — ") + why
                         : QStringLiteral("patchItem failed — check item file"));
    }

    QJsonObject result = makeOkResult(command);
    QJsonObject shown;
    const QJsonObject values = given.value(QStringLiteral("datatagValues")).toObject();
    for (auto it = values.begin(); it != values.end(); ++it)
        shown.insert(fieldDisplayName(it.key()), it.value());
    for (const char* key : {"label", "hasLabel"}) {
        if (given.contains(QLatin1String(key)))
            shown.insert(QLatin1String(key), given.value(QLatin1String(key)));
    }
    // A borrowed style is reported by its source alone; label keys sent along with it are still
    // written but not listed.
    if (given.contains(QStringLiteral("labelStyleFrom"))) {
        shown.insert(QStringLiteral("label style"),
            QStringLiteral("from ") + given.value(QStringLiteral("labelStyleFrom")).toString());
    } else {
        for (const char* key : LabelStyleKeys) {
            if (given.contains(QLatin1String(key)))
                shown.insert(QLatin1String(key), given.value(QLatin1String(key)));
        }
    }
    if (!shown.isEmpty())
        result.insert(QStringLiteral("patchedValues"), shown);
    const QJsonObject settings = given.value(QStringLiteral("settings")).toObject();
    if (!settings.isEmpty())
        result.insert(QStringLiteral("settingsApplied"), settings);
    return result;
}

// The base is checked against the file before anything is written. An empty base, as for an
// environment other than the run's own, skips that check and is passed on empty.
QJsonObject patchEnv(const QJsonObject& command, const QJsonObject& context)
{
    const QString target = command.value(QStringLiteral("target")).toString();
    const QJsonObject base = contextBase(command, context, "env");
    if (!base.isEmpty() && !baseIsCurrent(target, base)) {
        return makeErrorResult(command,
            QStringLiteral(
                "patchEnv: the environment was changed on disk after this run read it; nothing was written"));
    }
    if (!ZEnvJsonApi::patchEnv(target, command.value(QStringLiteral("patch")).toObject(), base))
        return makeErrorResult(command, QStringLiteral("patchEnv failed — check env file"));
    return makeOkResult(command);
}

// The base is the context's "waypoints" member, and it is empty when the target is not the
// environment of the run.
QJsonObject patchWaypoints(const QJsonObject& command, const QJsonObject& context)
{
    const QString target = command.value(QStringLiteral("target")).toString();
    const QJsonObject base = contextBase(command, context, "waypoints");
    if (!ZEnvJsonApi::patchWaypoints(target, command.value(QStringLiteral("patch")).toObject(), base))
        return makeErrorResult(command, QStringLiteral("patchWaypoints failed"));
    return makeOkResult(command);
}

QJsonObject patchPlaylists(const QJsonObject& command, const QJsonObject& context)
{
    const QString target = command.value(QStringLiteral("target")).toString();
    const QJsonObject base = contextBase(command, context, "playlists");
    if (!ZEnvJsonApi::patchPlaylists(target, command.value(QStringLiteral("patch")).toObject(), base))
        return makeErrorResult(command, QStringLiteral("patchPlaylists failed"));
    return makeOkResult(command);
}

} // namespace ZAgentVerbs
