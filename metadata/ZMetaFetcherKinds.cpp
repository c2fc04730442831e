// What kind of thing an item is, for choosing the services to ask.
#include "ZMetaFetcher.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

QSet<QString> setOf(std::initializer_list<const char*> words)
{
    QSet<QString> set;
    for (const char* w : words)
        set.insert(QString::fromLatin1(w));
    return set;
}

const QSet<QString>& musicExtensions()
{
    static const QSet<QString> s = setOf({"mp3", "flac", "m4a", "ogg", "opus", "wav", "wma", "aac", "aiff", "ape"});
    return s;
}
const QSet<QString>& videoExtensions()
{
    static const QSet<QString> s
        = setOf({"mp4", "mkv", "avi", "mov", "webm", "m4v", "wmv", "mpg", "mpeg", "ts", "flv"});
    return s;
}
const QSet<QString>& bookExtensions()
{
    static const QSet<QString> s = setOf({"epub", "mobi", "azw", "azw3", "pdf", "cbz", "cbr", "djvu"});
    return s;
}
const QSet<QString>& gameExtensions()
{
    static const QSet<QString> s = setOf({"nes", "sfc", "smc", "z64", "n64", "v64", "gba", "gb", "gbc", "nds", "3ds",
        "md", "gen", "sms", "gg", "pce", "chd", "rvz", "gcm", "wbfs", "cue", "gdi", "xiso"});
    return s;
}

const QHash<QString, QString>& keywordTable()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        const auto add = [&t](std::initializer_list<const char*> words, const char* type) {
            for (const char* w : words)
                t.insert(QString::fromLatin1(w), QString::fromLatin1(type));
        };
        add({"movie", "film", "documentary"}, "movie");
        add({"tv-show", "tv show", "tv", "series", "episode", "sitcom"}, "tv");
        add({"music", "album", "song", "soundtrack"}, "music");
        add({"book", "novel", "textbook", "ebook", "comic", "audiobook"}, "book");
        add({"game", "video-game", "video game", "videogame"}, "game");
        return t;
    }();
    return table;
}

const QRegularExpression& episodePattern()
{
    static const QRegularExpression re(
        QStringLiteral("\\bs\\d{1,2}e\\d{1,3}\\b|\\bseason\\b|\\bseries\\s+\\d|\\b\\d{1,2}x\\d{2}\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

QString keywordContentType(const QString& text)
{
    if (text.trimmed().isEmpty())
        return {};
    for (const QString& part : text.toLower().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const auto it = keywordTable().constFind(part.trimmed());
        if (it != keywordTable().constEnd())
            return it.value();
    }
    return {};
}

} // namespace

QString ZMetaFetcher::mediaKindForExtension(const QString& extension)
{
    QString e = extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
    e = e.toLower();
    if (musicExtensions().contains(e))
        return QStringLiteral("music");
    if (videoExtensions().contains(e))
        return QStringLiteral("video");
    if (bookExtensions().contains(e))
        return QStringLiteral("book");
    if (gameExtensions().contains(e))
        return QStringLiteral("game");
    return {};
}

QString ZMetaFetcher::contentTypeForTarget(
    const QString& target, const QString& targetType, const QString& keywords, const QString& collectionRole)
{
    const QString t = target.trimmed().toLower();
    QString hint = keywordContentType(keywords);
    if (hint.isEmpty())
        hint = keywordContentType(collectionRole);

    QString p = t;
    if (const qsizetype hash = p.indexOf(QLatin1Char('#')); hash >= 0)
        p.truncate(hash);
    if (const qsizetype question = p.indexOf(QLatin1Char('?')); question >= 0)
        p.truncate(question);
    bool hasExtension = true;
    if (p.startsWith(QLatin1String("http"))) {
        const qsizetype slashes = p.indexOf(QLatin1String("//"));
        const qsizetype hostStart = slashes >= 0 ? slashes + 2 : 0;
        if (hostStart >= p.size()) {
            hasExtension = false;
        } else {
            const qsizetype slash = p.indexOf(QLatin1Char('/'), hostStart);
            if (slash < 0)
                hasExtension = false;
            else
                p = p.mid(slash);
        }
    }
    QString kind;
    if (hasExtension) {
        const qsizetype dot = p.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0)
            kind = mediaKindForExtension(p.mid(dot + 1));
    }
    // A Markdown page or canvas text card is a document, not a game image
    // that happens to share the "md" extension.
    const bool document = targetType.compare(QLatin1String("document/e-book"), Qt::CaseInsensitive) == 0;
    if (kind == QLatin1String("game") && document && p.endsWith(QLatin1String(".md")))
        kind.clear();

    if (kind == QLatin1String("book") || kind == QLatin1String("game") || kind == QLatin1String("music"))
        return kind;
    if (kind == QLatin1String("video")) {
        if (episodePattern().match(t).hasMatch())
            return QStringLiteral("tv");
        if (hint == QLatin1String("movie") || hint == QLatin1String("tv"))
            return hint;
        return QStringLiteral("movie");
    }
    if (!hint.isEmpty())
        return hint;
    if (document)
        return QStringLiteral("book");
    return QStringLiteral("auto");
}
