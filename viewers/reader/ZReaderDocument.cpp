#include "ZReaderDocument.h"

#include <QMimeDatabase>

#include <cmath>

QString ZReaderDocument::mimeTypeFor(const QString& bookPath, const QByteArray& bytes) const
{
    return QMimeDatabase().mimeTypeForFileNameAndData(bookPath, bytes).name();
}

bool ZReaderDocument::pagesAreStyled() const
{
    return false;
}

QUrl ZReaderDocument::urlForPath(const QString& bookPath, const QString& fragment) const
{
    QUrl url;
    url.setScheme(QStringLiteral("epub"));
    url.setHost(host, QUrl::DecodedMode);
    url.setPath(QLatin1Char('/') + bookPath, QUrl::DecodedMode);
    if (!fragment.isEmpty())
        url.setFragment(fragment, QUrl::TolerantMode);
    return url;
}

QUrl ZReaderDocument::urlForSpineIndex(int index) const
{
    const QString path = spineItemPath(index);
    return path.isEmpty() ? QUrl() : urlForPath(path, QString());
}

QString ZReaderDocument::bookPathForUrl(const QUrl& url)
{
    QString path = url.path(QUrl::FullyDecoded);
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return QUrl::fromPercentEncoding(path.toUtf8());
}

int ZReaderDocument::spineIndexForUrl(const QUrl& url) const
{
    if (url.scheme() != QLatin1String("epub"))
        return -1;
    const QString path = bookPathForUrl(url);
    for (int i = 0; i < spine.size(); ++i) {
        if (spineItemPath(i) == path)
            return i;
    }
    return -1;
}

static int locationsFor(qint64 chars)
{
    return int(qMax<qint64>(1, (chars + 149) / 150));
}

int ZReaderDocument::totalLocations() const
{
    return locationsFor(totalChars);
}

int ZReaderDocument::locationAt(int spineIndex, double fraction) const
{
    qint64 chars = 0;
    const int end = qMin<qsizetype>(qMax(spineIndex, 0), spineLengths.size());
    for (int i = 0; i < end; ++i)
        chars += spineLengths[i];
    if (spineIndex >= 0 && spineIndex < spineLengths.size())
        chars += qint64(std::round(fraction * spineLengths[spineIndex]));
    return locationsFor(chars);
}

int ZReaderDocument::chapterLocations(int spineIndex) const
{
    if (spineIndex < 0 || spineIndex >= spineLengths.size())
        return 1;
    return locationsFor(spineLengths[spineIndex]);
}

void ZReaderDocument::clearDocument()
{
    title.clear();
    creator.clear();
    language.clear();
    identifier.clear();
    spine.clear();
    toc.clear();
    spineLengths.clear();
    totalChars = 0;
}

void ZReaderDocument::buildSpineLengths()
{
    spineLengths = QList<int>(spine.size(), 0);
    totalChars = 0;
    for (int i = 0; i < spine.size(); ++i) {
        const QString path = spineItemPath(i);
        QByteArray bytes;
        if (path.isEmpty() || !readFile(path, bytes))
            continue;
        spineLengths[i] = countTextChars(bytes);
        totalChars += spineLengths[i];
    }
}

static bool isCountedSpace(QChar c)
{
    const ushort u = c.unicode();
    if ((u >= 9 && u <= 13) || u == 32 || u == 0x85 || u == 0xA0)
        return true;
    return u >= 0x80 && c.isSpace();
}

int ZReaderDocument::countTextChars(const QByteArray& page)
{
    const QString text = QString::fromUtf8(page);
    const qsizetype n = text.size();
    bool inTag = false;
    bool inRaw = false;
    bool afterSpace = true;
    int count = 0;
    const QChar* units = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = units[i];
        if (inRaw) {
            if (c == QLatin1Char('<') && i + 8 < n) {
                const QStringView head = QStringView(text).mid(i, 9);
                if (head.startsWith(QLatin1String("</script"), Qt::CaseInsensitive)
                    || head.startsWith(QLatin1String("</style"), Qt::CaseInsensitive)) {
                    inRaw = false;
                    inTag = true;
                }
            }
        } else if (inTag) {
            if (c == QLatin1Char('>'))
                inTag = false;
        } else if (c == QLatin1Char('&')) {
            ++count;
            afterSpace = false;
            qsizetype j = i + 1;
            while (j < n && text.at(j) != QLatin1Char(';') && text.at(j) != QLatin1Char('<'))
                ++j;
            if (j >= n)
                break;
            // The loop's ++i moves past a ";"; a "<" is seen again as a tag.
            i = text.at(j) == QLatin1Char(';') ? j : j - 1;
        } else if (c == QLatin1Char('<')) {
            inTag = true;
            if (i + 6 < n) {
                const QStringView name = QStringView(text).mid(i + 1, 6);
                if (name.startsWith(QLatin1String("script"), Qt::CaseInsensitive)
                    || name.startsWith(QLatin1String("style"), Qt::CaseInsensitive))
                    inRaw = true;
            }
        } else if (isCountedSpace(c)) {
            if (!afterSpace)
                ++count;
            afterSpace = true;
        } else {
            ++count;
            afterSpace = false;
        }
    }
    return count;
}
