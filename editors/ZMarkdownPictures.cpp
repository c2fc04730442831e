/*
 * Finds the pictures a Markdown text names and copies them from the original file's folder to the
 * same relative places beside its copy. localSources gathers the names by running md4c with
 * callbacks that fill one Collected, then searches the raw HTML the parser passed on, and keeps
 * the relative ones. copyAlong takes that list, checks each name and its resolved path, and sorts
 * each into copied, present, renamed or skipped. Pictures are written first and the Markdown is
 * rewritten last, so a failed rewrite can still be undone by removing the extra files.
 */
#include "ZMarkdownPictures.h"

#include "ZAtomicFile.h"
#include "ZLogging.h"
#include "ZPathUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <md4c.h>

namespace {

// The dialect the reader renders with, so the same spans are pictures.
constexpr unsigned GithubDialect = 0x0F0C;
// 1 << 20 is 1048576 bytes. copyThrough holds one such chunk at a time, so memory use does not
// grow with the picture.
constexpr qint64 ChunkBytes = 1 << 20;

// Passed to md4c as the user pointer and filled by the callbacks. The list keeps the order of
// first sight, which the set alone would lose.
struct Collected
{
    QStringList sources;
    QSet<QString> seen;
    QByteArray html;

    // Trims before comparing, so " a.png" and "a.png" count as one source; an empty one is
    // dropped.
    void add(const QString& source)
    {
        const QString trimmed = source.trimmed();
        if (!trimmed.isEmpty() && !seen.contains(trimmed)) {
            seen.insert(trimmed);
            sources.append(trimmed);
        }
    }
};

// md4c calls its callbacks without testing for null, so unused ones still need a function.
// Returning 0 lets the parse go on; any other value stops it.
int noBlock(MD_BLOCKTYPE, void*, void*)
{
    return 0;
}

int noSpan(MD_SPANTYPE, void*, void*)
{
    return 0;
}

int enterSpan(MD_SPANTYPE type, void* detail, void* user)
{
    if (type == MD_SPAN_IMG) {
        const MD_ATTRIBUTE& src = static_cast<MD_SPAN_IMG_DETAIL*>(detail)->src;
        // The attribute text need not end in a zero byte, so its length has to come from size.
        static_cast<Collected*>(user)->add(QString::fromUtf8(src.text, qsizetype(src.size)));
    }
    return 0;
}

int text(MD_TEXTTYPE type, const MD_CHAR* chars, MD_SIZE size, void* user)
{
    if (type == MD_TEXT_HTML) {
        QByteArray& html = static_cast<Collected*>(user)->html;
        // Raw HTML can arrive in pieces. The line break added after each keeps neighbours apart,
        // and a tag spread over lines still matches later because [^>] also accepts line breaks.
        html.append(chars, qsizetype(size));
        html.append('\n');
    }
    return 0;
}

// A scheme ("https:", "data:", also a drive letter), a rooted path or a
// bare anchor: nothing to carry along.
bool isLocalRelative(const QString& source)
{
    // The class holds no slash, so "https:" and "C:" match at the start while "img/a:b.png" does
    // not and stays relative.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return !source.startsWith(QLatin1Char('/')) && !source.startsWith(QLatin1Char('\\'))
        && !source.startsWith(QLatin1Char('#')) && !source.startsWith(QLatin1Char('?'))
        && !scheme.match(source).hasMatch();
}

// The relative file path a source names, as the reader reads it (query and
// anchor dropped, percent escapes decoded), cleaned; empty when it leaves
// its folder or a part of it is not a name a library folder may hold.
QString safeRelativePath(const QString& source)
{
    QString path = source;
    // The cut comes before decoding, so an escaped "#" stays in the name: "a%23b.png?x=1" becomes
    // "a%23b.png" and then "a#b.png".
    const qsizetype cut = path.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (cut >= 0)
        path.truncate(cut);
    // Cleaning after decoding lets an escaped ".." be resolved as well: "img/%2E%2E/a.png" becomes
    // "a.png". A leading ".." survives cleanPath and goes on to the check of each part.
    path = QDir::cleanPath(QUrl::fromPercentEncoding(path.toUtf8()));
    if (path.isEmpty() || path == QLatin1String(".") || QDir::isAbsolutePath(path) || path.contains(QLatin1Char('\\')))
        return QString();
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (!ZPathUtils::isSafeFileName(part))
            return QString();
    }
    return path;
}

// Both paths must be canonical, with links resolved. An empty one, which Qt returns for a path
// that does not exist, counts as outside.
bool inside(const QString& canonicalRoot, const QString& canonicalPath)
{
    if (canonicalRoot.isEmpty() || canonicalPath.isEmpty())
        return false;
    // The closing slash keeps "/a/library/x.png" from passing as inside "/a/lib". A root of "/"
    // already ends with it.
    const QString prefix = canonicalRoot.endsWith(QLatin1Char('/')) ? canonicalRoot : canonicalRoot + QLatin1Char('/');
    return canonicalPath.startsWith(prefix);
}

bool copyThrough(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    return writeFileAtomically(to, [&in](QIODevice* out) {
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(ChunkBytes);
            // An empty chunk counts as a failure only together with a device error.
            if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
                return false;
            if (out->write(chunk) != chunk.size())
                return false;
        }
        return true;
    });
}

// `name` in `folder`, else name_2, name_3 ... (before the suffix), the
// first without a file or link.
QString freeName(const QDir& folder, const QString& name)
{
    // The number goes before the last suffix: "a.tar.gz" gives "a.tar_2.gz", and "README" gives
    // "README_2".
    const QFileInfo info(name);
    const QString stem = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 2;; ++n) {
        const QString candidate = stem + QLatin1Char('_') + QString::number(n) + suffix;
        // exists() follows links and is false for a dangling one, so isSymLink() is needed to see
        // that the name is taken.
        const QFileInfo at(folder.filePath(candidate));
        if (!at.exists() && !at.isSymLink())
            return candidate;
    }
}

// Replaces `from` where it stands as a link destination or attribute value
// (after "(", "<", a quote or white space, before ")", ">", a quote or
// white space); returns how many places changed.
int replaceSource(QString& text, const QString& from, const QString& to)
{
    // The neighbouring characters are looked at but not replaced, and "a.png" is left alone inside
    // "img/a.png" because a slash precedes it. Escaping makes the dot literal.
    const QRegularExpression at(
        QStringLiteral("(?<=[(<\"'\\s])") + QRegularExpression::escape(from) + QStringLiteral("(?=[)>\"'\\s])"));
    // Counted beforehand because QString::replace does not tell how many places it changed.
    int count = 0;
    for (QRegularExpressionMatchIterator it = at.globalMatch(text); it.hasNext(); it.next())
        ++count;
    if (count > 0)
        text.replace(at, to);
    return count;
}

} // namespace

// Goes by the last suffix in either case: "notes.MD" passes, "notes.md.txt" does not.
bool ZMarkdownPictures::isMarkdownPath(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("md") || suffix == QLatin1String("markdown");
}

// Sources from image syntax come first, then those of HTML img tags, wherever the tags stand in
// the text.
QStringList ZMarkdownPictures::localSources(const QByteArray& markdown)
{
    Collected collected;
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = GithubDialect;
    parser.enter_block = noBlock;
    parser.leave_block = noBlock;
    parser.enter_span = enterSpan;
    parser.leave_span = noSpan;
    parser.text = text;
    // The callbacks run inside this call, so collected is filled when it returns.
    md_parse(markdown.constData(), MD_SIZE(markdown.size()), &parser, &collected);

    // One group for each way of quoting: double, single or none. <IMG src='a.png'> fills the
    // second.
    static const QRegularExpression img(
        QStringLiteral("<img\\b[^>]*?\\bsrc\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    const QString html = QString::fromUtf8(collected.html);
    for (QRegularExpressionMatchIterator it = img.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        for (int group = 1; group <= 3; ++group) {
            // A group that took no part starts at -1, which tells it from an empty value such as
            // src="".
            if (m.capturedStart(group) >= 0) {
                collected.add(m.captured(group));
                break;
            }
        }
    }

    QStringList local;
    for (const QString& source : std::as_const(collected.sources)) {
        if (isLocalRelative(source))
            local.append(source);
    }
    return local;
}

// Names are read from the copy but resolved against the original's folder. If the copy cannot be
// opened or is over the limit, the outcome comes back empty, with nothing in skipped.
ZMarkdownPictures::Outcome ZMarkdownPictures::copyAlong(
    const QString& sourcePath, const QString& copyPath, bool mayRewrite)
{
    Outcome outcome;
    QFile markdownFile(copyPath);
    if (!markdownFile.open(QIODevice::ReadOnly))
        return outcome;
    // One byte past the limit is enough to tell a file that is too large from one exactly at it.
    const QByteArray markdown = markdownFile.read(MaxPictureBytes + 1);
    markdownFile.close();
    if (markdown.size() > MaxPictureBytes)
        return outcome;

    // Empty when the original's folder is gone; inside() then refuses every picture.
    const QString sourceRoot = QFileInfo(QFileInfo(sourcePath).absolutePath()).canonicalFilePath();
    const QDir copyDir = QFileInfo(copyPath).absoluteDir();
    const QString copyRoot = copyDir.canonicalPath();
    // Renaming means rewriting the copy, which only text that reads as UTF-8
    // survives unchanged.
    mayRewrite = mayRewrite && QByteArrayView(markdown).isValidUtf8();

    const QStringList sources = localSources(markdown);
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const QString& source = sources.at(i);
        const QString relative = safeRelativePath(source);
        const QFileInfo from(sourceRoot + QLatin1Char('/') + relative);
        // Resolving links here means a link in the folder that points out of it is refused by
        // inside().
        const QString canonicalFrom = from.canonicalFilePath();
        if (i >= MaxPictures || relative.isEmpty() || !inside(sourceRoot, canonicalFrom)
            || !QFileInfo(canonicalFrom).isFile() || QFileInfo(canonicalFrom).size() > MaxPictureBytes) {
            outcome.skipped.append(source);
            continue;
        }
        const QString folderPart = QFileInfo(relative).path();
        // The folder has to exist before the check below, as canonicalPath() is empty for a
        // missing one.
        if (folderPart != QLatin1String(".") && !copyDir.mkpath(folderPart)) {
            outcome.skipped.append(source);
            continue;
        }
        const QDir targetDir(copyDir.filePath(folderPart));
        // A folder beside the copy that is a link to elsewhere is not
        // written through.
        if (targetDir.canonicalPath() != copyRoot && !inside(copyRoot, targetDir.canonicalPath())) {
            outcome.skipped.append(source);
            continue;
        }
        const QString fileName = QFileInfo(relative).fileName();
        const QFileInfo to(targetDir.filePath(fileName));
        // Equal bytes need no second file, so copying again does not pile up numbered names.
        if (to.exists() && !to.isSymLink() && to.isFile()
            && ZPathUtils::sameFileContent(canonicalFrom, to.filePath())) {
            outcome.present.append(source);
            continue;
        }
        if (!to.exists() && !to.isSymLink()) {
            if (copyThrough(canonicalFrom, to.filePath()))
                outcome.copied.append(source);
            else
                outcome.skipped.append(source);
            continue;
        }
        // From here the name is held by other bytes, a folder or a link.
        if (!mayRewrite) {
            outcome.skipped.append(source);
            continue;
        }
        // With "img/a.png" taken, freeFile is "a_2.png" and freeRelative "img/a_2.png".
        const QString freeFile = freeName(targetDir, fileName);
        const QString freeRelative
            = folderPart == QLatin1String(".") ? freeFile : folderPart + QLatin1Char('/') + freeFile;
        if (!copyThrough(canonicalFrom, targetDir.filePath(freeFile))) {
            outcome.skipped.append(source);
            continue;
        }
        // The key stays as written, since replaceSource searches for it. The value is
        // percent-encoded apart from slashes, because a space would end a link destination: "my
        // pic_2.png" becomes "my%20pic_2.png".
        outcome.renamed.insert(source, QString::fromUtf8(QUrl::toPercentEncoding(freeRelative, "/")));
    }

    if (!outcome.renamed.isEmpty()) {
        QString text = QString::fromUtf8(markdown);
        for (auto it = outcome.renamed.begin(); it != outcome.renamed.end();) {
            if (replaceSource(text, it.key(), it.value()) > 0) {
                ++it;
                continue;
            }
            // Written in a way the copy cannot be matched against (escapes,
            // entities): the extra file would be named by nothing.
            const QString relative = QUrl::fromPercentEncoding(it.value().toUtf8());
            QFile::remove(copyDir.filePath(relative));
            outcome.skipped.append(it.key());
            // erase() returns the next entry, so this path must not advance the iterator itself.
            it = outcome.renamed.erase(it);
        }
        const QByteArray rewritten = text.toUtf8();
        const bool written = writeFileAtomically(
            copyPath, [&rewritten](QIODevice* out) { return out->write(rewritten) == rewritten.size(); });
        // The Markdown does not name the new files, so they are removed and their sources move to
        // skipped.
        if (!written) {
            for (auto it = outcome.renamed.cbegin(); it != outcome.renamed.cend(); ++it) {
                QFile::remove(copyDir.filePath(QUrl::fromPercentEncoding(it.value().toUtf8())));
                outcome.skipped.append(it.key());
            }
            outcome.renamed.clear();
        }
    }
    if (!outcome.skipped.isEmpty())
        qCInfo(lcFileIO).noquote() << "Markdown pictures not copied with" << QFileInfo(copyPath).fileName() << ":"
                                   << outcome.skipped.join(QStringLiteral(", "));
    return outcome;
}
