// The pure text rules of the look-ups: which phrases to search for, which hit
// is the article, whether a title is the thing asked for, how much lead text
// becomes the description and which categories become keywords.
#include "ZMetaFetcher.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace {

const QSet<QString>& abbreviations()
{
    static const QSet<QString> table{QStringLiteral("Bros"), QStringLiteral("Inc"), QStringLiteral("Ltd"),
        QStringLiteral("Co"), QStringLiteral("Corp"), QStringLiteral("Mt"), QStringLiteral("St"), QStringLiteral("Ft"),
        QStringLiteral("Mr"), QStringLiteral("Mrs"), QStringLiteral("Ms"), QStringLiteral("Dr"), QStringLiteral("Prof"),
        QStringLiteral("Rev"), QStringLiteral("Sr"), QStringLiteral("Jr"), QStringLiteral("vs"), QStringLiteral("etc"),
        QStringLiteral("eg"), QStringLiteral("ie"), QStringLiteral("al"), QStringLiteral("approx"),
        QStringLiteral("est"), QStringLiteral("No"), QStringLiteral("Vol"), QStringLiteral("Ed")};
    return table;
}

const QSet<QString>& stopWords()
{
    static const QSet<QString> table{QStringLiteral("the"), QStringLiteral("a"), QStringLiteral("an"),
        QStringLiteral("of"), QStringLiteral("and"), QStringLiteral("or"), QStringLiteral("in"), QStringLiteral("on"),
        QStringLiteral("at"), QStringLiteral("to"), QStringLiteral("for"), QStringLiteral("by"), QStringLiteral("is")};
    return table;
}

const QStringList& disqualifyingFragments()
{
    static const QStringList table{QStringLiteral("wikipedia"), QStringLiteral("articles"), QStringLiteral("pages"),
        QStringLiteral("use "), QStringLiteral("cs1 "), QStringLiteral("webarchive"), QStringLiteral("all "),
        QStringLiteral("good article"), QStringLiteral("featured article"), QStringLiteral("directed by"),
        QStringLiteral("produced by"), QStringLiteral("written by"), QStringLiteral("score by"),
        QStringLiteral("films based on"), QStringLiteral("television based on"), QStringLiteral("films set in"),
        QStringLiteral("films shot in"), QStringLiteral("films featuring"), QStringLiteral("television episodes"),
        QStringLiteral("television series based"), QStringLiteral("language films"),
        QStringLiteral("english-language")};
    return table;
}

const QStringList& nationalityPrefixes()
{
    static const QStringList table{QStringLiteral("american "), QStringLiteral("british "), QStringLiteral("french "),
        QStringLiteral("german "), QStringLiteral("australian "), QStringLiteral("canadian "),
        QStringLiteral("japanese "), QStringLiteral("italian "), QStringLiteral("spanish "), QStringLiteral("indian ")};
    return table;
}

const QSet<QString>& genreWords()
{
    static const QSet<QString> table{QStringLiteral("comedy"), QStringLiteral("drama"), QStringLiteral("thriller"),
        QStringLiteral("horror"), QStringLiteral("action"), QStringLiteral("romance"), QStringLiteral("fantasy"),
        QStringLiteral("documentary"), QStringLiteral("animation"), QStringLiteral("animated"), QStringLiteral("buddy"),
        QStringLiteral("crime"), QStringLiteral("mystery"), QStringLiteral("western"), QStringLiteral("musical"),
        QStringLiteral("adventure"), QStringLiteral("family"), QStringLiteral("sports"), QStringLiteral("war"),
        QStringLiteral("historical"), QStringLiteral("biography"), QStringLiteral("road"), QStringLiteral("satire"),
        QStringLiteral("martial"), QStringLiteral("romantic")};
    return table;
}

const QRegularExpression& trailingParenthetical()
{
    static const QRegularExpression re(QStringLiteral("\\s*\\([^)]*\\)\\s*$"));
    return re;
}
const QRegularExpression& punctuation()
{
    static const QRegularExpression re(QStringLiteral("[^\\w\\s]"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}
const QRegularExpression& significantWord()
{
    static const QRegularExpression re(
        QStringLiteral("\\b(\\w{4,})\\b"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}
const QRegularExpression& anyWord()
{
    static const QRegularExpression re(QStringLiteral("\\b(\\w+)\\b"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}
const QRegularExpression& episodeCode()
{
    static const QRegularExpression re(
        QStringLiteral("\\bS\\d{1,2}E\\d{1,2}\\b"), QRegularExpression::CaseInsensitiveOption);
    return re;
}
const QRegularExpression& dashAtEnd()
{
    static const QRegularExpression re(QStringLiteral(" (?:-|\u2013|\u2014)$"));
    return re;
}
const QRegularExpression& separator()
{
    static const QRegularExpression re(QStringLiteral(" (?:-|\u2013|\u2014|_) "));
    return re;
}
const QRegularExpression& yearCategory()
{
    static const QRegularExpression re(QStringLiteral("^(\\d{4}) "));
    return re;
}

QString normalizeTitle(const QString& text)
{
    QString s = text;
    s.replace(trailingParenthetical(), QString());
    s.remove(punctuation());
    return s.simplified().toLower();
}

bool isSentenceEnd(const QString& text, qsizetype p)
{
    if (p < 0 || p >= text.size() || text.at(p) != QLatin1Char('.'))
        return false;
    if (p == text.size() - 1)
        return true;
    const QChar after = text.at(p + 1);
    if (after != QLatin1Char(' ') && after != QLatin1Char('\n'))
        return false;
    qsizetype start = p;
    while (start > 0) {
        const QChar c = text.at(start - 1);
        if (c.isLetter() || c == QLatin1Char('.'))
            --start;
        else
            break;
    }
    const QString word = text.mid(start, p - start);
    if (word.size() == 1 && word.at(0).isLetter() && word.at(0).isUpper())
        return false;
    if (abbreviations().contains(word))
        return false;
    if (word.contains(QLatin1Char('.')))
        return false;
    qsizetype q = p + 1;
    while (q < text.size() && (text.at(q) == QLatin1Char(' ') || text.at(q) == QLatin1Char('\n')))
        ++q;
    if (q >= text.size())
        return true;
    const QChar next = text.at(q);
    if ((next.isLetter() && next.isLower()) || next.isDigit())
        return false;
    return true;
}

// Index of the n-th sentence end from index 20 on, or -1.
qsizetype nthSentenceEnd(const QString& text, int n)
{
    int seen = 0;
    for (qsizetype p = 20; p < text.size(); ++p) {
        if (isSentenceEnd(text, p) && ++seen == n)
            return p;
    }
    return -1;
}

void addCandidate(QStringList& list, const QString& phrase)
{
    if (phrase.isEmpty() || list.contains(phrase, Qt::CaseInsensitive))
        return;
    list.append(phrase);
}

} // namespace

bool ZMetaFetcher::articleMatchesQuery(const QString& query, const QString& title)
{
    if (query.isEmpty() || title.isEmpty())
        return true;
    const QString nq = normalizeTitle(query);
    if (!nq.isEmpty() && nq == normalizeTitle(title))
        return true;
    const QString lq = query.toLower();
    const QString lt = title.toLower();
    QStringList significant;
    for (auto it = significantWord().globalMatch(lq); it.hasNext();)
        significant.append(it.next().captured(1));
    if (!significant.isEmpty()) {
        for (const QString& word : significant) {
            if (lt.contains(word))
                return true;
        }
        return false;
    }
    bool sawWord = false;
    for (auto it = anyWord().globalMatch(lq); it.hasNext();) {
        const QString word = it.next().captured(1);
        if (stopWords().contains(word))
            continue;
        sawWord = true;
        // Without the Unicode option on purpose: the boundary knows only
        // ASCII word characters.
        const QRegularExpression whole(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(word)));
        if (whole.match(lt).hasMatch())
            return true;
    }
    if (sawWord)
        return false;
    return lt.contains(lq.trimmed());
}

QString ZMetaFetcher::bestMediaWikiTitle(const QJsonArray& results)
{
    if (results.isEmpty())
        return {};
    for (const QJsonValue& value : results) {
        const QString title = value.toObject().value(QLatin1String("title")).toString();
        if (!title.contains(QLatin1String("disambiguation"), Qt::CaseInsensitive)
            && !title.startsWith(QLatin1String("List of"), Qt::CaseInsensitive))
            return title;
    }
    return results.first().toObject().value(QLatin1String("title")).toString();
}

QString ZMetaFetcher::firstNSentences(const QString& text, int n)
{
    if (text.isEmpty())
        return {};
    if (text.size() <= 20)
        return text.trimmed();
    const qsizetype end = nthSentenceEnd(text, n);
    if (end >= 0)
        return text.left(end + 1).trimmed();
    if (text.size() > 400)
        return text.left(400).trimmed();
    return text.trimmed();
}

QString ZMetaFetcher::leadDescription(const QString& extract, const QString& shortDescription, bool preferShort)
{
    if (extract.trimmed().isEmpty())
        return shortDescription;
    if (preferShort && !shortDescription.isEmpty()) {
        QString rest;
        const qsizetype end = extract.size() > 20 ? nthSentenceEnd(extract, 1) : -1;
        if (end >= 0) {
            qsizetype q = end + 1;
            while (q < extract.size() && (extract.at(q) == QLatin1Char(' ') || extract.at(q) == QLatin1Char('\n')))
                ++q;
            rest = extract.mid(q);
        }
        const QString second = firstNSentences(rest, 1);
        if (!second.isEmpty()) {
            const QString glue
                = shortDescription.endsWith(QLatin1Char('.')) ? QStringLiteral(" ") : QStringLiteral(". ");
            return shortDescription + glue + second;
        }
    }
    const QString first = firstNSentences(extract, 1);
    if (first.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() < 12)
        return firstNSentences(extract, 2);
    return first;
}

QStringList ZMetaFetcher::cleanWikipediaCategories(const QJsonDocument& answer)
{
    const QJsonObject pages
        = answer.object().value(QLatin1String("query")).toObject().value(QLatin1String("pages")).toObject();
    QJsonArray categories;
    for (auto it = pages.begin(); it != pages.end(); ++it)
        categories = it.value().toObject().value(QLatin1String("categories")).toArray();

    static const QStringList suffixes{QStringLiteral(" films"), QStringLiteral(" film"),
        QStringLiteral(" television series"), QStringLiteral(" series")};
    QStringList keywords;
    QString decade;
    bool sawFilms = false;
    for (const QJsonValue& value : categories) {
        if (keywords.size() >= 5)
            break;
        QString name = value.toObject().value(QLatin1String("title")).toString();
        if (name.startsWith(QLatin1String("Category:"), Qt::CaseInsensitive))
            name = name.mid(9).trimmed();
        const QString lower = name.toLower();
        bool disqualified = false;
        for (const QString& fragment : disqualifyingFragments()) {
            if (lower.contains(fragment)) {
                disqualified = true;
                break;
            }
        }
        if (disqualified)
            continue;
        if (lower.endsWith(QLatin1String(" films")))
            sawFilms = true;
        const QRegularExpressionMatch year = yearCategory().match(lower);
        if (year.hasMatch()) {
            decade = QString::number(year.captured(1).toInt() / 10 * 10) + QLatin1Char('s');
            continue;
        }
        QString s = lower;
        for (const QString& suffix : suffixes) {
            if (s.endsWith(suffix)) {
                s.chop(suffix.size());
                break;
            }
        }
        s = s.trimmed();
        if (s.size() < 3)
            continue;
        for (const QString& prefix : nationalityPrefixes()) {
            if (s.startsWith(prefix)) {
                s = s.mid(prefix.size());
                break;
            }
        }
        s = s.trimmed();
        if (s.size() < 3)
            continue;
        s.replace(QLatin1Char(' '), QLatin1Char('-'));
        const QStringList parts = s.split(QLatin1Char('-'));
        if (parts.size() > 2)
            continue;
        if (parts.size() == 2 && !genreWords().contains(parts.at(0)) && !genreWords().contains(parts.at(1)))
            continue;
        if (!keywords.contains(s))
            keywords.append(s);
    }
    if (!decade.isEmpty()) {
        keywords.prepend(decade);
        if (sawFilms && !keywords.contains(QLatin1String("movie")))
            keywords.insert(1, QStringLiteral("movie"));
    }
    return keywords.mid(0, 8);
}

QStringList ZMetaFetcher::wikipediaQueryCandidates(const QString& query, const QString& contentType)
{
    QString base = query;
    for (const QString& dash :
        {QStringLiteral(" - "), QStringLiteral(" \u2013 "), QStringLiteral(" \u2014 "), QStringLiteral(" _ ")})
        base.replace(dash, QStringLiteral(" "));
    base = base.simplified();
    QStringList candidates{base};

    const QRegularExpressionMatch code = episodeCode().match(query);
    if (code.hasMatch()) {
        QString withoutCode = base;
        withoutCode.remove(episodeCode());
        addCandidate(candidates, withoutCode.simplified());
        if (code.capturedStart() > 0) {
            QString before = query.left(code.capturedStart()).trimmed();
            before.remove(dashAtEnd());
            addCandidate(candidates, before.simplified());
        }
    }
    const QRegularExpressionMatch sep = separator().match(query);
    if (sep.hasMatch() && sep.capturedStart() > 0)
        addCandidate(candidates, query.left(sep.capturedStart()).trimmed());

    QString stripped = base;
    stripped.replace(trailingParenthetical(), QString());
    stripped = stripped.simplified();
    if (contentType == QLatin1String("tv"))
        addCandidate(candidates, stripped + QStringLiteral(" TV series"));
    else if (contentType == QLatin1String("movie"))
        addCandidate(candidates, stripped + QStringLiteral(" film"));
    else if (contentType == QLatin1String("game"))
        addCandidate(candidates, stripped + QStringLiteral(" video game"));
    return candidates;
}
