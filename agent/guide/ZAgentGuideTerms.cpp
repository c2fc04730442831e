// How any text becomes guide search terms: lower case, a few multi-word forms
// joined, stop words dropped, synonyms mapped onto one word and common
// English endings stripped. Questions and passages share every step, so
// "settings" in a question meets "Preferences" in the guide.

#include "ZAgentKnowledge.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

// The rules run in list order on the whole lower-case text, before it is split into tokens.
struct PhraseRule
{
    QString hint; // a literal every match contains, to skip the pattern cheaply
    QRegularExpression pattern;
    QString replacement;
};

// Lookups in these tables use tokens as they appear in the text, before any ending is stripped. A
// plural or other form that should hit an entry therefore has to be listed itself.
struct TermTables
{
    QList<PhraseRule> phrases;
    QSet<QString> stopWords;
    QHash<QString, QString> synonyms;
    QSet<QString> buttonWords;
};

const TermTables& tables()
{
    static const TermTables t = [] {
        TermTables made;
        // The hint must be lower case and occur in every text the pattern matches; otherwise
        // tokenize skips the rule for that text.
        const auto rule = [&](const char* hint, const char* pattern, const char* replacement) {
            made.phrases.append({QString::fromLatin1(hint), QRegularExpression(QString::fromLatin1(pattern)),
                QString::fromLatin1(replacement)});
        };
        rule("set", "\\bset\\s+up\\b", "setup");
        rule("full", "\\bfull[\\s-]+screen\\b", "fullscreen");
        // Left apart, the "d" would be a lone letter, which queryTerms drops.
        rule("pad", "\\bd[\\s-]+pad\\b", "dpad");
        rule("data", "\\bdata\\s+tags?\\b", "datatag");
        // No boundary at the end, so "play lists" becomes "playlists" and loses its plural later
        // in normalizeTerm.
        rule("play", "\\bplay\\s*list", "playlist");
        // "way" is a stop word, so "way point" has to be joined before the split or only "point"
        // would remain.
        rule("way", "\\bway\\s*point", "waypoint");

        // Contractions are listed without their apostrophe because tokenize removes it first:
        // "don't" arrives as "dont".
        const char* stops[] = {"a", "an", "the", "and", "or", "but", "of", "to", "in", "on", "at", "for", "with", "by",
            "from", "into", "about", "as", "is", "are", "was", "were", "be", "been", "am", "it", "its", "this", "that",
            "these", "those", "there", "here", "i", "me", "my", "mine", "you", "your", "we", "our", "they", "them",
            "do", "does", "did", "doing", "done", "can", "could", "should", "would", "will", "may", "might", "must",
            "what", "whats", "which", "who", "why", "when", "where", "wheres", "how", "if", "then", "so", "not", "no",
            "any", "some", "just", "only", "also", "please", "tell", "explain", "show", "know", "want", "need", "get",
            "use", "using", "way", "thing", "things", "work", "works", "dont", "doesnt", "cant", "im", "zelmor", "app",
            "mean", "means", "meaning", "happen", "happens", "called", "supposed", "possible", "able", "anyway",
            "exactly", "there", "find", "go", "goes", "going"};
        for (const char* s : stops)
            made.stopWords.insert(QString::fromLatin1(s));

        // The target is not the final term: normalizeTerm still strips its ending. "settings"
        // becomes "preference" and then "preferenc", the same as a literal "preference" in a
        // passage.
        const auto map = [&](std::initializer_list<const char*> tokens, const char* term) {
            for (const char* token : tokens)
                made.synonyms.insert(QString::fromLatin1(token), QString::fromLatin1(term));
        };
        map({"controller", "controllers", "gamepads", "joypad", "joystick"}, "gamepad");
        map({"setting", "settings", "preferences", "option", "options", "config", "configuration"}, "preference");
        map({"board", "boards", "env", "envs", "environments"}, "environment");
        map({"picture", "pictures", "photo", "photos", "thumbnail", "thumbnails"}, "image");
        map({"shortcuts", "hotkey", "hotkeys", "keybinding", "keybindings"}, "shortcut");
        map({"delete", "erase"}, "remove");
        map({"metadata", "datatags", "tag", "tags"}, "datatag");
        map({"assistant", "chatbot"}, "agent");
        map({"bookmark", "bookmarks"}, "waypoint");
        map({"begin"}, "start");
        map({"appearance", "themes"}, "theme");
        map({"make", "makes", "making", "new"}, "create");

        // Compared with raw neighbouring tokens in queryTerms, which is why the inflected forms
        // appear here.
        for (const char* w : {"button", "buttons", "press", "pressing", "pressed", "key", "trigger"})
            made.buttonWords.insert(QString::fromLatin1(w));
        return made;
    }();
    return t;
}

// Expects a token from tokenize, which is already lower case.
bool isButtonLetter(const QString& token)
{
    if (token.size() != 1)
        return false;
    const QChar c = token.at(0);
    return c == u'a' || c == u'b' || c == u'x' || c == u'y';
}

} // namespace

QStringList ZAgentKnowledge::tokenize(const QString& text)
{
    const TermTables& t = tables();
    QString lower = text.toLower();
    // Both the straight and the typographic apostrophe go, so that "can't" stays one token instead
    // of splitting into "can" and "t".
    lower.remove(QChar(u'\'')).remove(QChar(0x2019));
    for (const PhraseRule& rule : t.phrases) {
        if (lower.contains(rule.hint))
            lower.replace(rule.pattern, rule.replacement);
    }
    // The separator is every run of characters other than a-z and 0-9, so
    // letters outside a-z split words too.
    QStringList tokens;
    const qsizetype n = lower.size();
    qsizetype start = -1;
    // Runs one step past the end, where a made-up space closes a token that reaches the end of the
    // text. In "press f5" the token "f5" starts at 6 and is closed at 8.
    for (qsizetype i = 0; i <= n; ++i) {
        const char16_t c = i < n ? lower.at(i).unicode() : u' ';
        const bool word = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        if (word && start < 0)
            start = i;
        else if (!word && start >= 0) {
            tokens.append(lower.mid(start, i - start));
            start = -1;
        }
    }
    return tokens;
}

// Synonym first, then the plural, then "ing" or "ed", then a final "e". "move", "moves", "moved"
// and "moving" all end as "mov". The result need not be a word; it only has to come out alike for
// questions and passages, so a change here affects both sides at once. The length checks keep
// short words such as "bring" and "red" whole.
QString ZAgentKnowledge::normalizeTerm(const QString& token)
{
    QString w = tables().synonyms.value(token, token);
    if (w.size() >= 5 && w.endsWith(QLatin1String("ies"))) {
        w.chop(3);
        w.append(u'y');
    } else if (w.size() >= 5
        && (w.endsWith(QLatin1String("ses")) || w.endsWith(QLatin1String("xes")) || w.endsWith(QLatin1String("ches"))
            || w.endsWith(QLatin1String("shes")))) {
        // Removes "es", as in "boxes" to "box". The next branch takes a plain "s" but spares
        // endings such as those of "class", "status" and "axis".
        w.chop(2);
    } else if (w.size() >= 4 && w.endsWith(u's') && !w.endsWith(QLatin1String("ss")) && !w.endsWith(QLatin1String("us"))
        && !w.endsWith(QLatin1String("is"))) {
        w.chop(1);
    }
    if (w.size() >= 6 && w.endsWith(QLatin1String("ing")))
        w.chop(3);
    else if (w.size() >= 5 && w.endsWith(QLatin1String("ed")))
        w.chop(2);
    if (w.size() >= 4 && w.endsWith(u'e'))
        w.chop(1);
    return w;
}

// Repeats are kept, since rankPassages counts them as term frequency.
QStringList ZAgentKnowledge::passageTerms(const QString& text)
{
    const TermTables& t = tables();
    QStringList terms;
    for (const QString& token : tokenize(text)) {
        // Single letters stay, even "a", so that a question about the A button can find its
        // passage.
        if (token.size() >= 2 && t.stopWords.contains(token))
            continue;
        terms.append(normalizeTerm(token));
    }
    return terms;
}

// Each term comes out once, in order of first appearance; rankPassages relies on that. "What does
// the A button do?" gives "a" and "button". A question made only of stop words gives an empty
// list.
QStringList ZAgentKnowledge::queryTerms(const QString& question)
{
    const TermTables& t = tables();
    const QStringList tokens = tokenize(question);
    QStringList terms;
    for (qsizetype k = 0; k < tokens.size(); ++k) {
        const QString& token = tokens.at(k);
        if (token.size() == 1) {
            // A lone letter is a search term only when it names a gamepad
            // button: "the A button", "press B".
            const bool nextToButtonWord = (k > 0 && t.buttonWords.contains(tokens.at(k - 1)))
                || (k + 1 < tokens.size() && t.buttonWords.contains(tokens.at(k + 1)));
            // Only the direct neighbours count: "press b" keeps the letter, "press the b" does
            // not. Single digits are dropped here too, as they are no button letter.
            if (!isButtonLetter(token) || !nextToButtonWord)
                continue;
        } else if (t.stopWords.contains(token)) {
            continue;
        }
        const QString term = normalizeTerm(token);
        // Compared after normalizing, so "options" and "settings" in one question count as one
        // term.
        if (!terms.contains(term))
            terms.append(term);
    }
    return terms;
}
