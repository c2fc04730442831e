/*
 * Turns a typed prompt into commands or a guide answer. A prompt that reads as a question is
 * looked up in the guide first; if that gives no usable answer, it goes through the same intent
 * chain as other requests, but keeps only read-only commands. The chain packs prompt and context
 * into one Request and offers it to each rule in a fixed order until one accepts. The text helpers
 * here serve those rules: they mend typing errors, find whole words or loose phrases, and build
 * the command that asks the user something.
 */
#include "ZAgentParser.h"

#include "ZAgentKnowledge.h"
#include "ZAgentParserRules.h"
#include "ZAgentValidator.h"
#include "ZAgentVerbs.h"

#include <QSet>

namespace ZAgentParserRules {

namespace {

// Words whose near misses are corrected before the rules look at a request.
const QStringList& typoWords()
{
    static const QStringList words{QStringLiteral("update"), QStringLiteral("fetch"), QStringLiteral("icon"),
        QStringLiteral("image"), QStringLiteral("title"), QStringLiteral("poster"), QStringLiteral("favicon"),
        QStringLiteral("artwork"), QStringLiteral("keywords"), QStringLiteral("keyword"), QStringLiteral("metadata"),
        QStringLiteral("description"), QStringLiteral("decoration")};
    return words;
}

// A letter or digit of any script, or "_"; surrogate pairs count as their
// code point.
bool isWordCodePoint(char32_t code)
{
    return code == U'_' || QChar::isLetter(code) || QChar::isDigit(code);
}

// The start of the text counts as a boundary. A surrogate pair is joined before the test, because
// half a pair is never a letter and a word in such a script would seem to end there.
bool wordCharBefore(const QString& text, qsizetype index)
{
    if (index <= 0)
        return false;
    const QChar c = text.at(index - 1);
    if (c.isLowSurrogate() && index >= 2 && text.at(index - 2).isHighSurrogate())
        return isWordCodePoint(QChar::surrogateToUcs4(text.at(index - 2), c));
    return isWordCodePoint(c.unicode());
}

bool wordCharAt(const QString& text, qsizetype index)
{
    if (index >= text.size())
        return false;
    const QChar c = text.at(index);
    if (c.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return isWordCodePoint(QChar::surrogateToUcs4(c, text.at(index + 1)));
    return isWordCodePoint(c.unicode());
}

QString stringOf(const QJsonObject& object, const char* key)
{
    return object.value(QLatin1String(key)).toString();
}

} // namespace

Request Request::from(const QString& prompt, const QJsonObject& context)
{
    Request r;
    // The request keeps both texts: `value` with the user's own spelling, `match` with typing
    // errors mended, for comparing with the rules' word lists.
    r.value = prompt.trimmed();
    r.match = fixTypos(r.value);
    r.activeItem = stringOf(context, "activeItem");
    r.selection = context.value(QLatin1String("activeItems")).toArray();
    // An entry that is not a string becomes an empty name instead of being skipped, so names and
    // selection keep the same length and order.
    for (const QJsonValue& value : std::as_const(r.selection))
        r.selectionNames.append(value.toString());
    r.env = stringOf(context, "activeEnv");
    r.context = context;
    return r;
}

QString Request::foundList() const
{
    QStringList names;
    for (const QJsonValue& value : context.value(QLatin1String("availableEnvs")).toArray())
        names.append(value.toString());
    return names.isEmpty() ? QStringLiteral("(no environments found)")
                           : QStringLiteral("Found: ") + names.join(QStringLiteral(", "));
}

// Replaces a word that is one edit away from a listed word, a swap of neighbouring letters
// included: "updaet" becomes "update". Plurals are folded too, so "images" becomes "image". The
// replacement is lower case.
QString fixTypos(const QString& text)
{
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList out;
    out.reserve(words.size());
    bool changed = false;
    for (const QString& word : words) {
        QString kept = word;
        if (word.size() > 2) {
            const QString lower = word.toLower();
            for (const QString& entry : typoWords()) {
                if (lower == entry)
                    break;
                // Cheap tests that spare most distance calculations. They also mean that a wrong
                // first letter is never mended: "ipdate" stays as it is.
                if (lower.at(0) != entry.at(0) || qAbs(lower.size() - entry.size()) > 2 || lower.size() > 19
                    || entry.size() > 19)
                    continue;
                if (optimalAlignmentDistance(lower, entry) == 1) {
                    kept = entry;
                    changed = true;
                    break;
                }
            }
        }
        out.append(kept);
    }
    // Joining again reduces runs of spaces to one, so text without a correction is returned
    // untouched.
    return changed ? out.join(QLatin1Char(' ')) : text;
}

// Returns the index of the first whole-word match, ignoring case, or -1. For "cover" in "recovers
// cover" the hit at 2 is rejected because letters surround it, the search resumes at 3, and 9 is
// returned.
qint64 findWord(const QString& text, const QString& word)
{
    if (word.isEmpty())
        return -1;
    qsizetype from = 0;
    while (true) {
        const qsizetype i = text.indexOf(word, from, Qt::CaseInsensitive);
        if (i < 0)
            return -1;
        if (!wordCharBefore(text, i) && !wordCharAt(text, i + word.size()))
            return i;
        from = i + 1;
    }
}

bool hasWord(const QString& text, const QString& word)
{
    return findWord(text, word) != -1;
}

bool hasAnyWord(const QString& text, const QStringList& words)
{
    for (const QString& word : words)
        if (hasWord(text, word))
            return true;
    return false;
}

// Unlike hasAnyWord this ignores word boundaries, so the phrase "update tag" also matches "update
// tags".
bool containsAny(const QString& text, const QStringList& phrases)
{
    for (const QString& phrase : phrases)
        if (text.contains(phrase, Qt::CaseInsensitive))
            return true;
    return false;
}

QJsonObject makeClarification(const QString& gapType, const QString& question, const QString& pendingVerb,
    const QJsonObject& pendingFields, const QString& answerRole)
{
    QJsonObject command{{QStringLiteral("verb"), QStringLiteral("needsClarification")},
        {QStringLiteral("gapType"), gapType}, {QStringLiteral("context"), question}};
    // The pending fields are stored only together with a pending verb; without one they are
    // dropped.
    if (!pendingVerb.isEmpty()) {
        command.insert(QStringLiteral("pendingVerb"), pendingVerb);
        command.insert(QStringLiteral("pendingFields"), pendingFields);
    }
    if (!answerRole.isEmpty())
        command.insert(QStringLiteral("answerRole"), answerRole);
    return command;
}

QJsonArray stringArray(const QStringList& list)
{
    QJsonArray array;
    for (const QString& s : list)
        array.append(s);
    return array;
}

QString countLine(const QString& pattern, const Request& request)
{
    return pattern.arg(request.selection.size());
}

} // namespace ZAgentParserRules

using namespace ZAgentParserRules;

AgentParseResult ZAgentParser::parse(const QString& prompt, const QJsonObject& context)
{
    const QString trimmed = prompt.trimmed();
    const QString matching = fixTypos(trimmed);
    // parseIntents receives the raw prompt because Request::from trims and mends it again.
    if (!ZAgentKnowledge::isQuestion(matching))
        return parseIntents(prompt, context);

    const GuideLookupResult found
        = ZAgentKnowledge::lookup(trimmed, context.value(QLatin1String("preferences")).toArray());
    const bool own = ZAgentKnowledge::asksAboutOwnContent(matching);
    // For a question about the user's own content, only an answer from the preferences is
    // accepted; general guide text would not answer it.
    if (found.answer.isEmpty() || (own && !found.fromPreferences)) {
        AgentParseResult result = parseIntents(prompt, context);
        result.isQuestion = true;
        if (!own)
            result.passages = found.passages;
        // The list is held in a variable because both iterators must come from the same container.
        static const QStringList readOnlyList = readOnlyVerbs();
        static const QSet<QString> readOnly(readOnlyList.cbegin(), readOnlyList.cend());
        QJsonArray kept;
        qsizetype dropped = 0;
        for (const QJsonValue& value : std::as_const(result.commands)) {
            if (readOnly.contains(value.toObject().value(QLatin1String("verb")).toString()))
                kept.append(value);
            else
                ++dropped;
        }
        // A question must not write anything, so the flags that lead to later edits are cleared
        // along with the write commands. verifyLinks stays as the rules set it.
        result.commands = kept;
        result.wantsEnrichment = false;
        result.wantsNotesEdit = false;
        result.requestedFields.clear();
        result.trace.append(QStringLiteral("intent=question (not in the guide; %1 write command%2 dropped)")
                                .arg(dropped)
                                .arg(dropped == 1 ? QString() : QStringLiteral("s")));
        return result;
    }

    AgentParseResult result;
    result.isQuestion = true;
    result.answer = found.answer;
    result.answerSource = found.source;
    result.passages = found.passages;
    result.category = AgentTaskCategory::GuideQuestion;
    result.trace.append(QStringLiteral("intent=question answered from ") + found.source);
    return result;
}

AgentParseResult ZAgentParser::parseIntents(const QString& prompt, const QJsonObject& context)
{
    AgentParseResult result;
    const Request request = Request::from(prompt, context);
    ImageWords seen;
    // The || chain stops at the first rule that returns true, so the order decides between rules
    // that both match: "audit and check links" is a link check. titleDecoration must stay ahead of
    // imageSearch, which takes the `seen` it was handed.
    if (auditBatchSize(request, result) || settingsRequest(request, result) || imageSourcePreference(request, result)
        || linkCheck(request, result) || metadataAndAudit(request, result) || titleDecoration(request, result, &seen)
        || imageSearch(request, result, seen) || notesEdit(request, result) || fieldValue(request, result)
        || favicons(request, result) || openWithDefault(request, result) || itemSettings(request, result)
        || itemSearch(request, result) || creative(request, result))
        return result;
    result.trace.append(QStringLiteral("intent=unknown"));
    return result;
}
