// Requests that set or clear one value of an item: its label or one of its
// DataTag fields.
#include "ZAgentParserRules.h"
#include "ZAgentScope.h"

#include <QRegularExpression>

namespace ZAgentParserRules {

namespace {

// Splits a request at its first 'to' into the words that name a field and the value typed after
// them, then writes patch, fetch or clarification commands to the shared result. The handlers
// notesEdit and fieldValue return false with the result untouched when the request is not their
// kind, and true once they claim it, even if no command follows. Scope words are read around the
// typed value and choose between the active item, the selection, an environment and everything.
// Wording that cannot be written as it stands may leave the field's uuid in requestedFields
// instead.
const QRegularExpression::PatternOption Ci = QRegularExpression::CaseInsensitiveOption;

// One word a request may use for a field, with the rules for writing that field. Rows may share a
// uuid ('tags' and 'keywords' do), so fields must be compared by uuid and not by name.
struct FieldWord
{
    QString name;
    QString uuid;
    // When false, fieldValue answers a request to clear the field with an explanation and writes
    // nothing.
    bool clearable = true;
    // When true, a value goes to the active item only. Selections and widening words are not
    // followed, and without an active item the user is asked for one.
    bool singleItemOnly = false;
    // A date field is patched only with text that passes isIsoDate; other wording is never stored
    // as typed.
    bool isDate = false;
};

// Built on first use and shared by reference. fieldWords copies the list before adding rows, so
// the fields of one context do not leak into the next request.
const QList<FieldWord>& fixedFieldWords()
{
    static const QList<FieldWord> rows{
        {QStringLiteral("title"), TitleUuid, false, true, false},
        {QStringLiteral("description"), DescriptionUuid, true, false, false},
        {QStringLiteral("keywords"), KeywordsUuid, true, false, false},
        {QStringLiteral("keyword"), KeywordsUuid, true, false, false},
        {QStringLiteral("tags"), KeywordsUuid, true, false, false},
        {QStringLiteral("tag"), KeywordsUuid, true, false, false},
        {QStringLiteral("date"), DateUuid, true, false, true},
        {QStringLiteral("role"), RoleUuid, true, false, false},
        {QStringLiteral("flag"), FlaggedUuid, true, false, false},
        {QStringLiteral("flagged"), FlaggedUuid, true, false, false},
    };
    return rows;
}

// The fixed rows plus one per field of the library the context names.
QList<FieldWord> fieldWords(const QJsonObject& context)
{
    // The fixed rows stay in front because fieldValue keeps the earlier row when two names start
    // at the same position. A library field also called 'date' under another uuid therefore does
    // not displace the built-in one.
    QList<FieldWord> rows = fixedFieldWords();
    for (const QJsonValue& value : context.value(QLatin1String("datatagFields")).toArray()) {
        const QJsonObject field = value.toObject();
        FieldWord row;
        row.name = field.value(QLatin1String("name")).toString().toLower().trimmed();
        row.uuid = field.value(QLatin1String("uuid")).toString().trimmed();
        row.isDate = field.value(QLatin1String("type")).toString().toLower() == QLatin1String("date");
        // A row without a name could not be found in a request, and one without a uuid could not
        // be written.
        if (row.name.isEmpty() || row.uuid.isEmpty())
            continue;
        // The first row for a uuid wins. Otherwise a library entry for the title would add a
        // second row with the default flags, and the title could then be cleared or written to
        // many items through that name.
        bool known = false;
        for (const FieldWord& existing : std::as_const(rows))
            known = known || existing.uuid == row.uuid;
        if (!known)
            rows.append(row);
    }
    return rows;
}

// Accepts a year, a year and month, or a full date: '1999', '1999-05' and '1999-05-17' pass, 'May
// 1999' and '1999-5' do not. Only the shape is tested, not the range of month or day.
bool isIsoDate(const QString& value)
{
    // The pattern ends in \z because $ would also match before a trailing newline.
    static const QRegularExpression iso(QStringLiteral("^\\d{4}(?:-\\d{2}(?:-\\d{2})?)?\\z"));
    return iso.match(value).hasMatch();
}

// Separates a value that asks for text to be written from one that is the text. Only the first
// word counts and it must equal a listed verb: 'explain the ending' is an instruction, 'Explained:
// the ending' is not.
bool readsAsInstruction(const QString& value)
{
    static const QStringList verbs{QStringLiteral("explain"), QStringLiteral("describe"), QStringLiteral("summarize"),
        QStringLiteral("summarise"), QStringLiteral("mention"), QStringLiteral("include"), QStringLiteral("match"),
        QStringLiteral("reflect"), QStringLiteral("capture"), QStringLiteral("say"), QStringLiteral("tell"),
        QStringLiteral("talk"), QStringLiteral("discuss"), QStringLiteral("list"), QStringLiteral("highlight"),
        QStringLiteral("focus"), QStringLiteral("emphasize"), QStringLiteral("emphasise"), QStringLiteral("note"),
        QStringLiteral("expand"), QStringLiteral("shorten"), QStringLiteral("rewrite"), QStringLiteral("improve"),
        QStringLiteral("clarify"), QStringLiteral("make"), QStringLiteral("be"), QStringLiteral("sound"),
        QStringLiteral("read"), QStringLiteral("point"), QStringLiteral("use"), QStringLiteral("add"),
        QStringLiteral("give"), QStringLiteral("show"), QStringLiteral("write")};
    const QString first = value.trimmed().section(QLatin1Char(' '), 0, 0).toLower();
    return verbs.contains(first);
}

// Captures from the first standalone 'to' to the end of the line. Later ones stay in the value, so
// 'set title to Here to Stay' captures 'Here to Stay'.
const QRegularExpression& valueExpression()
{
    static const QRegularExpression value(QStringLiteral("\\bto\\s+(.+)"), Ci);
    return value;
}

// Builds a lookup of one field on one item. It takes no typed value, so the words of a request
// such as 'set the date to last spring' do not travel with it.
QJsonObject fetchField(const QString& target, const QString& field)
{
    return QJsonObject{{QStringLiteral("verb"), QStringLiteral("fetchMeta")}, {QStringLiteral("target"), target},
        {QStringLiteral("query"), QString()}, {QStringLiteral("source"), QStringLiteral("auto")},
        {QStringLiteral("fields"), QJsonArray{field}}};
}

QJsonObject patchItem(const QString& target, const QJsonObject& patch)
{
    return QJsonObject{{QStringLiteral("verb"), QStringLiteral("patchItem")}, {QStringLiteral("target"), target},
        {QStringLiteral("patch"), patch}};
}

// Leaves the key out when no environment is known, so the filter never carries an empty file name.
QJsonObject envFilter(const Request& request)
{
    QJsonObject filter;
    if (!request.env.isEmpty())
        filter.insert(QStringLiteral("envFilename"), request.env);
    return filter;
}

// Either kind of widening counts here. Code that must tell global from environment scope asks
// ZAgentScope directly, as the end of fieldValue does.
bool widens(const QString& text)
{
    return ZAgentScope::promptWidensToEnvironment(text) || ZAgentScope::promptWidensToGlobal(text);
}

// A typed value after "to", cut from the request where its scope is read, so
// 'set the description to Found everywhere in Europe' stays on one item.
struct TypedValue
{
    // True once a 'to' with text after it is found, even if value ends up empty when the scope
    // phrase is cut off. fieldValue treats the two cases differently: no value may start a lookup,
    // an empty one ends without a command.
    bool given = false;
    QString value;
    QString scopeText; // the request without the value
};

// Without a 'to' the scope text is the whole of request.match. With one, it is the words before
// the value plus whatever was cut from its end.
TypedValue typedValue(const Request& request)
{
    TypedValue typed;
    typed.scopeText = request.match;
    const QRegularExpressionMatch found = valueExpression().match(request.value);
    if (!found.hasMatch())
        return typed;
    typed.given = true;
    const QString captured = found.captured(1);
    typed.value = ZAgentScope::stripTrailingScopePhrase(captured);
    // Finds the kept value inside the captured text to recover the part that was cut off. If 'Dune
    // in all environments' was reduced to 'Dune', the tail ' in all environments' goes back into
    // the scope text. When the value is empty or cannot be found, the whole capture counts as
    // scope.
    const qsizetype at = captured.indexOf(typed.value);
    const QString tail = typed.value.isEmpty() || at < 0 ? captured : captured.mid(at + typed.value.size());
    typed.scopeText = request.value.left(found.capturedStart(1)) + QLatin1Char(' ') + tail;
    return typed;
}

// Handles the label, which is patched under its own key and not among the datatagValues. It always
// claims the request. Only the active item is renamed; a selection without an active item still
// leads to the question which one is meant.
bool labelMode(const Request& request, AgentParseResult& result, bool setting)
{
    if (!setting) {
        result.answer = QStringLiteral("Clearing the label is not valid \u2014 items must always have a label. Use "
                                       "'rename to [name]' to change it.");
        result.trace.append(QStringLiteral("intent=invalidClear label"));
        return true;
    }
    const TypedValue typed = typedValue(request);
    // A rename without a new name is claimed but adds no command.
    if (!typed.given || typed.value.isEmpty())
        return true;
    if (!request.activeItem.isEmpty()) {
        result.commands.append(patchItem(request.activeItem, QJsonObject{{QStringLiteral("label"), typed.value}}));
        result.trace.append(QStringLiteral("intent=setLabel target=") + request.activeItem);
    } else {
        result.commands.append(makeClarification(QStringLiteral("MISSING_TARGET"),
            QStringLiteral("Which item should I rename?"), QString(), QJsonObject(), QStringLiteral("item")));
    }
    return true;
}

// Shared by fieldValueStart and fieldValue, so that both agree on which words open a set request.
const QStringList& fieldSetWords()
{
    static const QStringList words{
        QStringLiteral("set"), QStringLiteral("change"), QStringLiteral("rename"), QStringLiteral("update")};
    return words;
}

} // namespace

// Returns the offset in request.value where the typed value begins, or -1 unless a set word and a
// field, or the label, stand before it. For 'set title to Dune' that is 13.
qsizetype fieldValueStart(const Request& request)
{
    const QRegularExpressionMatch typedAt = valueExpression().match(request.value);
    if (!typedAt.hasMatch())
        return -1;
    // Typos are corrected only in the words before the value, and only for matching. The returned
    // offset belongs to the uncorrected request.value, as a correction may change the length.
    const QString naming = fixTypos(request.value.left(typedAt.capturedStart(1)));
    if (!hasAnyWord(naming, fieldSetWords()))
        return -1;
    // 'rename' is a set word and also names the label, so 'rename to Dune' needs no field word and
    // gives 10.
    bool named = hasWord(naming, QStringLiteral("label")) || hasWord(naming, QStringLiteral("rename"));
    for (const FieldWord& row : fieldWords(request.context))
        named = named || hasWord(naming, row.name);
    return named ? typedAt.capturedStart(1) : -1;
}

// Gives word tests a text free of the typed value, so a title that happens to contain a command
// word is not read as one. Without a field value it is the full request.match.
QString wordsBeforeFieldValue(const Request& request)
{
    const qsizetype at = fieldValueStart(request);
    return at < 0 ? request.match : fixTypos(request.value.left(at));
}

// Only marks the request as a notes edit and sets the category; it adds no command itself.
bool notesEdit(const Request& request, AgentParseResult& result)
{
    static const QStringList clearWords{QStringLiteral("clear"), QStringLiteral("remove"), QStringLiteral("delete"),
        QStringLiteral("erase"), QStringLiteral("reset")};
    static const QStringList setWords{
        QStringLiteral("set"), QStringLiteral("change"), QStringLiteral("rename"), QStringLiteral("update")};
    static const QStringList editWords{QStringLiteral("optimiz"), QStringLiteral("improv"), QStringLiteral("rewrite"),
        QStringLiteral("edit"), QStringLiteral("write"), QStringLiteral("add"), QStringLiteral("clean")};
    const QString& m = request.match;
    // Only the words around a typed value count, so 'set the title to Notes
    // from Underground' is no notes edit.
    QString outside = request.value;
    const QRegularExpressionMatch found = valueExpression().match(request.value);
    if (found.hasMatch())
        outside = request.value.left(found.capturedStart(1));
    if (!hasWord(outside, QStringLiteral("note")) && !hasWord(outside, QStringLiteral("notes")))
        return false;
    // The note word must stand before the typed value, but the action word may be anywhere in the
    // request. 'Show my notes' has no action word and is left to others.
    if (!containsAny(m, clearWords) && !hasAnyWord(m, setWords) && !containsAny(m, editWords))
        return false;
    result.wantsNotesEdit = true;
    result.category = AgentTaskCategory::Enrichment;
    return true;
}

// Works in stages: find the action and the field, take the value, divert what cannot be written as
// typed, then choose the targets. The diversions return early, so the code that builds the patch
// sees only values ready to be stored.
bool fieldValue(const Request& request, AgentParseResult& result)
{
    static const QStringList clearWords{QStringLiteral("clear"), QStringLiteral("remove"), QStringLiteral("delete"),
        QStringLiteral("erase"), QStringLiteral("reset")};
    const QStringList& setWords = fieldSetWords();
    static const QStringList derivePhrases{QStringLiteral("based on"), QStringLiteral("to match"),
        QStringLiteral("to reflect"), QStringLiteral("to suit"), QStringLiteral("to capture"),
        QStringLiteral("to closely"), QStringLiteral("more specific"), QStringLiteral("more accurate"),
        QStringLiteral("accurately"), QStringLiteral("to more")};
    static const QStringList fetchEditWords{QStringLiteral("reset"), QStringLiteral("change"), QStringLiteral("rename"),
        QStringLiteral("rewrite"), QStringLiteral("edit"), QStringLiteral("enhance")};
    static const QStringList updateEditWords{QStringLiteral("change"), QStringLiteral("rename"),
        QStringLiteral("rewrite"), QStringLiteral("edit"), QStringLiteral("enhance")};
    static const QRegularExpression secondValue(QStringLiteral("^\\s*(?:to|=|:)\\s+(.+)"), Ci);
    static const QRegularExpression connector(QStringLiteral("[\\s,;]*(?:and|then|,)?[\\s,;]*(?:the\\s+)?\\z"), Ci);

    const QString& m = request.match;
    const bool clear = containsAny(m, clearWords);
    const bool set = hasAnyWord(m, setWords);
    if (!clear && !set)
        return false;
    // A set word wins over a clear word: 'remove the old role and set it to Editor' sets the role.
    const bool setting = set || !clear;

    const QList<FieldWord> rows = fieldWords(request.context);
    // The field is named before the typed value: 'rename to The Date Night'
    // renames and looks up no date.
    const QRegularExpressionMatch typedAt = valueExpression().match(request.value);
    const QString naming = typedAt.hasMatch() ? fixTypos(request.value.left(typedAt.capturedStart(1))) : m;
    // Points into rows, as second does further down, so rows must outlive both and stay unchanged.
    const FieldWord* named = nullptr;
    qint64 namedAt = -1;
    for (const FieldWord& row : rows) {
        const qint64 at = findWord(naming, row.name);
        // Position in the text decides, not row order. In 'set role and title to X' the role at 4
        // beats the title at 13, although the title is the earlier row.
        if (at >= 0 && (namedAt < 0 || at < namedAt)) {
            named = &row;
            namedAt = at;
        }
    }
    // The label is tried only when no field is named, so 'rename the title to Dune' changes the
    // title field and 'rename to Dune' the label.
    if (!named) {
        if (hasWord(m, QStringLiteral("label")) || hasWord(m, QStringLiteral("rename"))) {
            result.category = AgentTaskCategory::Enrichment;
            return labelMode(request, result, setting);
        }
        return false;
    }
    const FieldWord& field = *named;
    result.category = AgentTaskCategory::Enrichment;

    QString value;
    QString scopeText = m;
    const FieldWord* second = nullptr;
    QString secondText;
    if (!setting) {
        if (!field.clearable) {
            result.answer
                = QStringLiteral("Clearing %1 is not valid \u2014 it must always have a value. Use 'set %1 to "
                                 "[value]' to change it.")
                      .arg(field.name);
            result.trace.append(QStringLiteral("intent=invalidClear field=") + field.name);
            return true;
        }
        // The flag is cleared by storing the word None; other fields are cleared by storing an
        // empty string.
        value = field.uuid == FlaggedUuid ? QStringLiteral("None") : QString();
    } else {
        const TypedValue typed = typedValue(request);
        if (!typed.given) {
            // A request for a derived value, such as 'update the keywords based on the plot', gets
            // neither a lookup nor a requestedFields entry here; it is claimed with just its
            // category.
            const bool derive = containsAny(m, derivePhrases);
            const bool setFetch
                = m.contains(QLatin1String("set"), Qt::CaseInsensitive) && !containsAny(m, fetchEditWords) && !derive;
            const bool updateFetch = m.contains(QLatin1String("update"), Qt::CaseInsensitive)
                && !containsAny(m, updateEditWords) && !derive;
            const bool fetchable
                = field.uuid == DescriptionUuid || field.uuid == KeywordsUuid || field.uuid == LinkUuid;
            // 'Update the keywords' starts a lookup, while 'change the keywords' only lists the
            // field in requestedFields, because 'change' is among the excluded edit words.
            if (fetchable && (setFetch || updateFetch)) {
                // The name comes from the uuid and not from the matched row, since the request may
                // have said 'tag' where the command needs 'keywords'.
                const QString name = field.uuid == DescriptionUuid ? QStringLiteral("description")
                    : field.uuid == KeywordsUuid                   ? QStringLiteral("keywords")
                                                                   : QStringLiteral("link");
                // A fetch names a single target, so a widened request, or one with no item at all,
                // lists the field instead of building commands.
                if (widens(m)) {
                    result.requestedFields = QStringList{field.uuid};
                } else if (!request.activeItem.isEmpty()) {
                    result.commands.append(fetchField(request.activeItem, name));
                    result.trace.append(
                        QStringLiteral("intent=fetchField:") + name + QStringLiteral(" target=") + request.activeItem);
                } else if (!request.hasSelection()) {
                    result.requestedFields = QStringList{field.uuid};
                } else {
                    for (const QString& target : request.selectionNames)
                        result.commands.append(fetchField(target, name));
                    result.trace.append(
                        QStringLiteral("intent=fetchFieldMulti:%1 count=%2").arg(name).arg(request.selection.size()));
                }
            } else if (!derive) {
                result.requestedFields = QStringList{field.uuid};
            }
            return true;
        }
        value = typed.value;
        scopeText = typed.scopeText;
        if (value.isEmpty())
            return true;

        // Looks for a second field inside the value. With the role set to 'Editor and the date to
        // 2020', 'date' is found at 15 and followed by 'to 2020'; the connector then trims 'Editor
        // and the ' to 'Editor', leaving two values.
        for (const FieldWord& row : rows) {
            if (row.uuid == field.uuid)
                continue;
            const qint64 k = findWord(value, row.name);
            if (k < 0)
                continue;
            // A field name counts only if 'to', '=' or ':' and more text follow it, so 'Editor
            // with a date' stays one value.
            const QRegularExpressionMatch next = secondValue.match(value.mid(k + row.name.size()));
            if (!next.hasMatch())
                continue;
            QString first = value.left(k);
            const QRegularExpressionMatch joint = connector.match(first);
            if (joint.hasMatch())
                first = first.left(joint.capturedStart());
            first = first.trimmed();
            const QString captured = next.captured(1);
            const QString rest = ZAgentScope::stripTrailingScopePhrase(captured).trimmed();
            if (!first.isEmpty() && !rest.isEmpty()) {
                // One unreadable date holds back both values, so the request is never half
                // applied.
                if ((field.isDate && !isIsoDate(first)) || (row.isDate && !isIsoDate(rest))) {
                    result.requestedFields = QStringList{field.uuid, row.uuid};
                    result.trace.append(QStringLiteral("compound set with a non-ISO date \u2192 T2"));
                    return true;
                }
                // The scope is read around both values.
                const qsizetype at = captured.indexOf(rest);
                const QRegularExpressionMatch whole = valueExpression().match(request.value);
                scopeText = request.value.left(whole.capturedStart(1)) + QLatin1Char(' ')
                    + (at < 0 ? captured : captured.mid(at + rest.size()));
                value = first;
                second = &row;
                secondText = rest;
                result.trace.append(QStringLiteral("compound set: %1 + %2").arg(field.name, row.name));
            }
            // At most one extra field is split off. If either side came out empty, second stays
            // null and the value is kept whole.
            break;
        }

        // 'Set the description to explain the ending' must not store the words 'explain the
        // ending', so the field is listed for a written answer.
        if ((field.uuid == DescriptionUuid || field.uuid == NotesUuid) && readsAsInstruction(value)) {
            result.requestedFields = QStringList{field.uuid};
            result.trace.append(QStringLiteral("value reads as instruction \u2192 T2 with field scope"));
            return true;
        }
        // Only a lone value can get here with a non-ISO date, because a compound set has checked
        // both of its dates above.
        if (field.isDate && !isIsoDate(value)) {
            if (widens(scopeText)) {
                result.requestedFields = QStringList{field.uuid};
                result.trace.append(QStringLiteral("intent=dateNaturalLanguage widened \u2192 T2"));
            } else if (!request.activeItem.isEmpty()) {
                result.commands.append(fetchField(request.activeItem, QStringLiteral("date")));
                result.trace.append(QStringLiteral("intent=dateNaturalLanguage \u2192 fetchMeta(dateOnly)"));
            } else if (!request.hasSelection()) {
                result.commands.append(makeClarification(QStringLiteral("MISSING_TARGET"),
                    QStringLiteral("Which item should I look up the %1 for?").arg(field.name), QString(), QJsonObject(),
                    QStringLiteral("item")));
                result.trace.append(QStringLiteral("intent=dateNaturalLanguage \u2192 fetchMeta(dateOnly)"));
            } else {
                for (const QString& target : request.selectionNames)
                    result.commands.append(fetchField(target, QStringLiteral("date")));
                result.trace.append(countLine(QStringLiteral("intent=dateNaturalLanguageMulti count=%1"), request));
            }
            return true;
        }
    }

    // A value that belongs to one item (the title) is written to the
    // active item only, whatever scope words the request holds.
    const FieldWord* single = field.singleItemOnly ? &field : (second && second->singleItemOnly ? second : nullptr);
    // The title may also be the second field. Its limit then covers the whole patch, so a role set
    // in the same request goes to the active item too.
    if (single && request.activeItem.isEmpty()) {
        result.commands.append(makeClarification(QStringLiteral("MISSING_TARGET"),
            QStringLiteral("Which item should I update %1 for?").arg(single->name), QString(), QJsonObject(),
            QStringLiteral("item")));
        return true;
    }
    // Both values of a compound set share one patch, so each target receives them together.
    QJsonObject values{{field.uuid, value}};
    if (second)
        values.insert(second->uuid, secondText);
    const QJsonObject patch{{QStringLiteral("datatagValues"), values}};
    auto batch = [&](const QJsonObject& filter, const QString& line) {
        result.commands.append(QJsonObject{{QStringLiteral("verb"), QStringLiteral("batchPatch")},
            {QStringLiteral("filter"), filter}, {QStringLiteral("patch"), patch}});
        result.trace.append(line);
    };
    // Widening words are tested before the active item, so they win over it, and global is tested
    // before environment. The scope comes from scopeText, which leaves out the typed values.
    if (!single && ZAgentScope::promptWidensToGlobal(scopeText)) {
        batch(QJsonObject{{QStringLiteral("isGlobal"), true}}, QStringLiteral("intent=datatagBatch scope=global"));
    } else if (!single && ZAgentScope::promptWidensToEnvironment(scopeText)) {
        batch(envFilter(request), QStringLiteral("intent=datatagBatch scope=env widened"));
    } else if (!request.activeItem.isEmpty()) {
        result.commands.append(patchItem(request.activeItem, patch));
        result.trace.append(QStringLiteral("intent=datatagSet target=") + request.activeItem);
    } else if (!request.hasSelection()) {
        // With nothing active or selected, the patch goes out with the environment filter even
        // though no word widened the scope.
        batch(envFilter(request), QStringLiteral("intent=datatagBatch scope=env"));
    } else {
        for (const QString& target : request.selectionNames)
            result.commands.append(patchItem(target, patch));
        result.trace.append(countLine(QStringLiteral("intent=datatagSet multiTarget count=%1"), request));
    }
    return true;
}

} // namespace ZAgentParserRules
