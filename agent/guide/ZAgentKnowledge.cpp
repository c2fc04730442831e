// Questions about the application itself: whether a request is one, whether
// it is about the user's own items, the ranking of passages against it
// (Okapi BM25 with a heading bonus), and the prompt and reply cleaning for a
// language model that phrases the answer from the ranked passages.

#include "ZAgentKnowledge.h"

#include "ZAgentAnswerLimit.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// The entries are matched against the output of normalizeQuestion, so they must be lower case with
// straight apostrophes. The trailing space of an opener makes it match a whole word: "is " does
// not match "island".
struct QuestionTables
{
    // These also begin with a question opener such as "how ", so isQuestion has to test them
    // first.
    QStringList exclusions{QStringLiteral("how about "), QStringLiteral("what about ")};
    QStringList questionOpeners;
    QStringList howToOpeners;
    QRegularExpression ownContent{QStringLiteral("\\b(this|these|those|my|mine|selected|missing)\\b")};
    QRegularExpression ownCount{QStringLiteral("\\b(how many|which items?|which of)\\b")};

    QuestionTables()
    {
        for (const char* s : {"what ", "what's ", "whats ", "how ", "where ", "where's ", "wheres ", "which ", "why ",
                 "when ", "who ", "is ", "are ", "does ", "do i ", "do you ", "can i ", "can zelmor ", "could i ",
                 "should i ", "tell me about ", "explain ", "show me how "})
            questionOpeners.append(QString::fromLatin1(s));
        for (const char* s : {"how do i ", "how can i ", "how to ", "how do you ", "how does ", "where do i ",
                 "where can i ", "can i ", "could i ", "should i ", "is there ", "is it possible", "what does ",
                 "what is a ", "what is an ", "what are ", "tell me about ", "explain how ", "show me how "})
            howToOpeners.append(QString::fromLatin1(s));
    }
};

const QuestionTables& questionTables()
{
    static const QuestionTables t;
    return t;
}

// The prompt asks for this exact word and modelAnswer looks for it, so both must take it from
// here.
const QString& notCovered()
{
    static const QString s = QStringLiteral("NOT_COVERED");
    return s;
}

QString normalizeQuestion(const QString& request)
{
    QString t = request.trimmed().toLower();
    t.replace(QChar(0x2019), QChar(u'\''));
    return t;
}

bool startsWithAny(const QString& text, const QStringList& prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& p) { return text.startsWith(p); });
}

QString lastHeadingPart(const QString& source)
{
    static const QString separator = QStringLiteral(" \u203A ");
    const qsizetype at = source.lastIndexOf(separator);
    return at < 0 ? source : source.mid(at + separator.size());
}

} // namespace

// Judged by the opening words alone; a question mark plays no part. "Can you remove it?" is not a
// question here, because "can you " is not among the openers.
bool ZAgentKnowledge::isQuestion(const QString& request)
{
    const QuestionTables& t = questionTables();
    const QString text = normalizeQuestion(request);
    if (startsWithAny(text, t.exclusions))
        return false;
    return startsWithAny(text, t.questionOpeners);
}

bool ZAgentKnowledge::asksAboutOwnContent(const QString& request)
{
    const QuestionTables& t = questionTables();
    const QString text = normalizeQuestion(request);
    if (startsWithAny(text, t.howToOpeners))
        return false;
    return t.ownContent.match(text).hasMatch() || t.ownCount.match(text).hasMatch();
}

// Passages from index guideCount on are taken as the user's preferences, so the guide passages
// must come first in the list. The terms must be distinct and normalized, as queryTerms returns
// them: a repeated term would be counted twice in df and in the score. With no term, no passage or
// no match, the result stays as constructed.
GuideLookupResult ZAgentKnowledge::rankPassages(
    const QStringList& terms, const QList<GuidePassage>& passages, qsizetype guideCount)
{
    GuideLookupResult result;
    const qsizetype n = passages.size();
    if (terms.isEmpty() || n == 0)
        return result;

    // Per passage: term frequencies of the body followed by the heading
    // twice, the document length, and the terms of the heading's last part.
    struct Doc
    {
        QHash<QString, int> tf;
        qsizetype length = 0;
        QStringList lastHeadingTerms;
    };
    QList<Doc> docs(n);
    QHash<QString, int> df;
    double totalLength = 0;
    // Many passages share a heading (a section's rows and chunks, all the
    // settings): its terms are derived once per lookup.
    struct HeadingTerms
    {
        QStringList all;
        QStringList last;
    };
    QHash<QString, HeadingTerms> headings;
    for (qsizetype i = 0; i < n; ++i) {
        Doc& doc = docs[i];
        const QStringList body = passageTerms(passages.at(i).text);
        const QString& source = passages.at(i).source;
        auto cached = headings.find(source);
        if (cached == headings.end())
            cached = headings.insert(source, {passageTerms(source), passageTerms(lastHeadingPart(source))});
        const QStringList& heading = cached->all;
        for (const QString& term : body)
            ++doc.tf[term];
        // The heading counts double here and so must count double in the length below: 10 body
        // terms and 3 heading terms give a length of 16.
        for (const QString& term : heading)
            doc.tf[term] += 2;
        doc.length = body.size() + 2 * heading.size();
        totalLength += double(doc.length);
        doc.lastHeadingTerms = cached->last;
        for (const QString& term : terms) {
            if (doc.tf.contains(term))
                ++df[term];
        }
    }
    const double avgdl = totalLength / double(n);

    QHash<QString, double> idf;
    for (const QString& term : terms) {
        const double d = df.value(term);
        // The 1 added inside the logarithm keeps the weight above zero even for a term found in
        // every passage. With 10 passages, a term in 1 of them weighs about 1.99, one in all 10
        // about 0.05 and one in none about 3.09.
        idf.insert(term, std::log((double(n) - d + 0.5) / (d + 0.5) + 1.0));
    }

    QList<double> scores(n, 0.0);
    for (qsizetype i = 0; i < n; ++i) {
        const Doc& doc = docs.at(i);
        // An empty passage list of terms gives avgdl 0; such documents hold no
        // term and never reach the division.
        for (const QString& term : terms) {
            const int tf = doc.tf.value(term);
            if (tf <= 0)
                continue;
            const double w = idf.value(term);
            // BM25 with k1 = 1.2 and b = 0.5; 2.2 is k1 + 1. In a passage of average length one
            // occurrence gives exactly w and three give about 1.57 w, so repetition soon stops
            // paying. Longer passages gain less per occurrence.
            scores[i] += tf * 2.2 * w / (tf + 1.2 * (0.5 + 0.5 * double(doc.length) / avgdl));
            // A term in the innermost heading earns its weight once more, which lifts the section
            // that is about the term over those that merely mention it.
            if (doc.lastHeadingTerms.contains(term))
                scores[i] += w;
        }
    }

    QList<qsizetype> order(n);
    for (qsizetype i = 0; i < n; ++i)
        order[i] = i;
    // The stable sort keeps list order for equal scores, so a guide passage goes ahead of a
    // preference that ties with it.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return scores.at(a) > scores.at(b); });
    const qsizetype best = order.first();
    const double bestScore = scores.at(best);
    if (!(bestScore > 0))
        return result;

    // Measures how much of the question's weight the best passage covers. Terms found nowhere
    // count in full: with the weights above, one matched term of 1.99 beside an unknown one of
    // 3.09 covers only 0.39.
    double total = 0;
    double covered = 0;
    for (const QString& term : terms) {
        total += idf.value(term);
        if (docs.at(best).tf.value(term) > 0)
            covered += idf.value(term);
    }

    const GuidePassage& top = passages.at(best);
    result.source = top.source;
    result.fromPreferences = best >= guideCount;
    for (const qsizetype i : order) {
        // Scores fall along order, so the first one too low ends the list: with a best score of
        // 10, a passage at 3.4 is out.
        if (result.passages.size() >= 6 || scores.at(i) < 0.35 * bestScore)
            break;
        result.passages.append(QJsonObject{
            {QStringLiteral("source"), passages.at(i).source}, {QStringLiteral("text"), passages.at(i).text}});
    }

    // Below this share no direct answer is set, but the passages found above are still returned.
    if (total > 0 && covered / total >= 0.6) {
        QStringList parts{top.text};
        // Position 0 is the top passage, already in parts. At most two more join it, from the same
        // source and scoring at least 90 percent of the best.
        for (qsizetype k = 1; k < order.size() && parts.size() < 3; ++k) {
            const qsizetype i = order.at(k);
            if (scores.at(i) < 0.9 * bestScore)
                break;
            const GuidePassage& candidate = passages.at(i);
            if (candidate.source != top.source)
                continue;
            // A table row is stored as its own passage and again inside a prose chunk of the same
            // section, so without this test the answer could repeat it.
            const bool overlaps = std::any_of(parts.begin(), parts.end(),
                [&](const QString& held) { return held.contains(candidate.text) || candidate.text.contains(held); });
            if (!overlaps)
                parts.append(candidate.text);
        }
        result.answer = parts.join(u'\n');
    }
    return result;
}

// Returns the system prompt first and the user prompt second. Each entry of passages needs the
// "source" and "text" keys that rankPassages writes.
QPair<QString, QString> ZAgentKnowledge::buildAnswerPrompt(const QString& question, const QJsonArray& passages)
{
    const QString system = QStringLiteral(
        "You answer questions about Zelmor, a desktop app, using ONLY the reference passages you are given. "
        "They come from the Zelmor user guide and from the user's own Preferences, with current values.\n"
        "Rules:\n"
        "- Answer in one to three short sentences of plain text. No headings, no lists unless the answer is a "
        "short list of steps.\n"
        "- Use the exact names of buttons, keys, menus and settings as the passages write them.\n"
        "- Never add a step, button, key, menu or setting that is not in the passages.\n"
        "- If the passages do not answer the question, reply with exactly: %1")
                               .arg(notCovered());
    QString user = QStringLiteral("Reference passages:\n");
    int number = 0;
    for (const QJsonValue& value : passages) {
        const QJsonObject passage = value.toObject();
        // One simultaneous substitution, so a "%" in a source or text is
        // never read as a placeholder.
        user += QStringLiteral("[%1] (%2) %3\n")
                    .arg(QString::number(++number), passage.value(QStringLiteral("source")).toString(),
                        passage.value(QStringLiteral("text")).toString());
    }
    user += QStringLiteral("\nQuestion: ") + question.trimmed();
    return {system, user};
}

// An empty result means that the reply holds no usable answer.
QString ZAgentKnowledge::modelAnswer(const QString& reply)
{
    if (agentAnswerTooLong(reply, "modelAnswer"))
        return {};
    // Reasoning blocks go, shortest match first. A plain search keeps this
    // linear: once an opening tag has no closing one, no later one has either.
    QString text;
    text.reserve(reply.size());
    static const QString open = QStringLiteral("<think>");
    static const QString close = QStringLiteral("</think>");
    qsizetype from = 0;
    while (true) {
        const qsizetype start = reply.indexOf(open, from, Qt::CaseInsensitive);
        const qsizetype end = start < 0 ? -1 : reply.indexOf(close, start + open.size(), Qt::CaseInsensitive);
        if (end < 0)
            break;
        text += QStringView(reply).mid(from, start - from);
        from = end + close.size();
    }
    text += QStringView(reply).mid(from);
    text = text.trimmed();
    // Tested once the reasoning is gone, so the word does no harm inside a think block. Any
    // occurrence in the remaining text discards the reply, since a model may wrap the word in a
    // sentence.
    if (text.isEmpty() || text.contains(notCovered()))
        return {};
    // 7 is the length of the label. A reply that holds nothing but the label ends up empty.
    if (text.startsWith(QLatin1String("Answer:"), Qt::CaseInsensitive))
        text = text.mid(7).trimmed();
    return text;
}
