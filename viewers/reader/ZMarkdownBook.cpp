/*
 * Presents a Markdown file as a book with a single spine item, rendered to HTML. `open` and
 * `openEntry` fix the folder first, because `setEntry` and `readFile` find files through
 * `resolve`, which needs it and refuses paths that lead outside. `setEntry` renders the file once,
 * cuts it to the page limit and builds the contents list. `readFile` serves that kept rendering
 * while the file is unchanged, and reads or renders other files of the folder on request.
 */
#include "ZMarkdownBook.h"

#include "ZMarkdownRenderer.h"
#include "ZPathUtils.h"
#include "ZTestHooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace {

// Returns a reference to the one hook, so that the setter below and the render read the same
// object. An empty hook is simply not run.
std::function<void()>& renderStarting()
{
    static std::function<void()> hook;
    return hook;
}

// Markdown over the cap is refused rather than rendered.
bool readWhole(const QString& path, bool capped, QByteArray& out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (capped && file.size() > ZReaderDocument::MaxFileBytes)
        return false;
    // Asks for one byte more than allowed: if the file grew after the size test above, that byte
    // shows it and the file is refused. `out` is untouched on failure.
    QByteArray bytes = capped ? file.read(ZReaderDocument::MaxFileBytes + 1) : file.readAll();
    if (capped && bytes.size() > ZReaderDocument::MaxFileBytes)
        return false;
    out = bytes;
    return true;
}

// Cuts `result` to the first MaxPageBytes of its html: before the last
// heading that starts in them when that keeps at least half, else after
// the last line break; the headings after the cut go too, and a note says
// how much is shown.
void cutToPage(ZMarkdownRenderer::Result& result)
{
    QByteArray& html = result.html;
    const qsizetype whole = html.size();
    if (whole <= ZMarkdownBook::MaxPageBytes)
        return;
    constexpr qsizetype cap = ZMarkdownBook::MaxPageBytes;
    auto& headings = result.headings;
    // Relies on the headings being sorted by position. The search finds the first heading past the
    // cap, so the one before it is the last that starts within the cap.
    const auto past = std::upper_bound(headings.cbegin(), headings.cend(), cap,
        [](qsizetype at, const ZMarkdownRenderer::Heading& h) { return at < h.at; });
    qsizetype cut = past == headings.cbegin() ? 0 : (past - 1)->at;
    // The cap is 4,194,304 bytes. A last heading at 3,000,000 is the cut; one at 1,000,000 would
    // lose too much, so the last line break is used. With no line break the search gives -1, `cut`
    // becomes 0, and the cap itself is taken.
    if (cut < cap / 2) {
        cut = html.lastIndexOf('\n', cap - 1) + 1;
        if (cut <= 0)
            cut = cap;
    }
    // A heading exactly at the cut goes as well, since its tag is the first thing removed. The
    // contents list is built from what remains and so points only at anchors on the page.
    headings.erase(std::lower_bound(headings.begin(), headings.end(), cut,
                       [](const ZMarkdownRenderer::Heading& h, qsizetype at) { return h.at < at; }),
        headings.end());
    html.truncate(cut);
    const QLocale locale;
    html += QStringLiteral("\n<hr><p><em>This file is too long to show whole: the first %1 of its %2 are shown.</em></p>\n")
                .arg(locale.formattedDataSize(cut), locale.formattedDataSize(whole))
                .toUtf8();
}

} // namespace

void ZTestHooks::setMarkdownRenderStarting(std::function<void()> starting)
{
    renderStarting() = std::move(starting);
}

bool ZMarkdownBook::mayOpen(const QString& path)
{
    const QFileInfo info(path);
    return isMarkdownPath(path) && info.isFile() && info.isReadable() && info.size() <= MaxFileBytes;
}

bool ZMarkdownBook::isMarkdownPath(const QString& path)
{
    // Only the part after the last dot counts, in any case: `README.MD` is Markdown,
    // `notes.md.txt` is not.
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("md") || suffix == QLatin1String("markdown");
}

bool ZMarkdownBook::open(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile() || !info.isReadable()) {
        // Empty arguments make `openEntry` clear the previous book and refuse, so a failed open
        // does not leave the old one in place.
        openEntry(QString(), QString());
        return false;
    }
    return openEntry(info.absolutePath(), info.fileName());
}

bool ZMarkdownBook::openEntry(const QString& folder, const QString& relativePath)
{
    clearDocument();
    rootDir.clear();
    entryPath.clear();
    entry = Rendered();
    if (folder.isEmpty())
        return false;
    // The canonical folder has its links resolved, as `resolve` compares it with canonical file
    // paths. It is empty when the folder does not exist. On failure the folder is cleared again,
    // which is what `isOpen` tests.
    rootDir = QFileInfo(folder).canonicalFilePath();
    if (!rootDir.isEmpty() && setEntry(relativePath))
        return true;
    rootDir.clear();
    return false;
}

QString ZMarkdownBook::folder() const
{
    return rootDir;
}

QString ZMarkdownBook::resolve(const QString& relativePath) const
{
    if (rootDir.isEmpty() || relativePath.isEmpty() || !QDir::isRelativePath(relativePath))
        return QString();
    // Cleaning folds `..` parts and the canonical path follows links, so both are judged by where
    // they end: in the folder `/books/a`, `../b.md` becomes `/books/b.md` and is refused. A file
    // that does not exist has no canonical path and is refused too.
    const QString joined = QDir::cleanPath(rootDir + QLatin1Char('/') + relativePath);
    const QString canonical = QFileInfo(joined).canonicalFilePath();
    if (canonical.isEmpty() || canonical == rootDir || !ZPathUtils::isInsideFolder(canonical, rootDir))
        return QString();
    return canonical;
}

QString ZMarkdownBook::entryFilePath() const
{
    if (entryPath.isEmpty())
        return QString();
    // A book in the root folder already ends with a slash, and a second one would make the path
    // differ from the canonical form.
    return rootDir.endsWith(QLatin1Char('/')) ? rootDir + entryPath : rootDir + QLatin1Char('/') + entryPath;
}

// Each check that can fail comes before the first change, so a refused file leaves the current
// entry, title and contents list as they were.
bool ZMarkdownBook::setEntry(const QString& relativePath)
{
    const QString file = resolve(relativePath);
    if (file.isEmpty() || !isMarkdownPath(file))
        return false;
    const QFileInfo info(file);
    QByteArray bytes;
    if (!readWhole(file, true, bytes))
        return false;
    // A copy: a test may take its hook back while this thread runs it.
    if (const std::function<void()> starting = renderStarting())
        starting();
    entry = Rendered{file, info.size(), info.lastModified(), ZMarkdownRenderer::render(bytes), {}, false};
    cutToPage(entry.result);
    const ZMarkdownRenderer::Result& rendered = entry.result;

    clearDocument();
    entryPath = QDir(rootDir).relativeFilePath(file);
    title = rendered.title.isEmpty() ? QFileInfo(file).completeBaseName() : rendered.title;
    spine.append(SpineItem{entryPath, true});

    // Each heading hangs below the nearest earlier one of a lower level.
    struct Open
    {
        int level;
        QList<TocEntry>* children;
    };
    QList<Open> stack;
    int listed = 0;
    for (const ZMarkdownRenderer::Heading& h : rendered.headings) {
        if (h.level > 3 || h.text.isEmpty())
            continue;
        if (++listed > MaxTocEntries)
            break;
        // Levels 1, 2, 3, 2 show the rule: the last heading removes the 3 and the earlier 2 and
        // becomes the second child of the 1. A file that starts with level 3 gets it at the top.
        while (!stack.isEmpty() && stack.last().level >= h.level)
            stack.removeLast();
        QList<TocEntry>& siblings = stack.isEmpty() ? toc : *stack.last().children;
        siblings.append(TocEntry{h.text, entryPath + QLatin1Char('#') + h.id, {}});
        // The stack holds pointers into lists that grow. They stay valid because a list is
        // appended to only after the loop above has dropped the pointers to its own items'
        // children.
        stack.append(Open{h.level, &siblings.last().children});
    }
    entry.result.headings = {};
    buildSpineLengths();
    return true;
}

bool ZMarkdownBook::isOpen() const
{
    return !rootDir.isEmpty();
}

bool ZMarkdownBook::readFile(const QString& bookPath, QByteArray& out) const
{
    const QString file = resolve(bookPath);
    if (file.isEmpty())
        return false;
    const bool markdown = isMarkdownPath(file);
    const QString title = QFileInfo(file).completeBaseName();
    // Size and modification time tell whether the file is still the one rendered. The finished
    // page is rebuilt only when none is kept or the theme has changed since.
    if (markdown && file == entry.file) {
        const QFileInfo info(file);
        if (info.size() == entry.size && info.lastModified() == entry.modified) {
            if (entry.page.isEmpty() || entry.pageDark != dark) {
                entry.page = ZMarkdownRenderer::page(entry.result, title, dark);
                entry.pageDark = dark;
            }
            out = entry.page;
            return true;
        }
    }
    // Reached by the book's other files and by an entry changed on disk, which is rendered anew on
    // each request and not kept. The size cap applies to Markdown only.
    QByteArray bytes;
    if (!readWhole(file, markdown, bytes))
        return false;
    if (markdown) {
        ZMarkdownRenderer::Result rendered = ZMarkdownRenderer::render(bytes);
        cutToPage(rendered);
        bytes = ZMarkdownRenderer::page(rendered, title, dark);
    }
    out = bytes;
    return true;
}

QString ZMarkdownBook::mimeTypeFor(const QString& bookPath, const QByteArray& bytes) const
{
    // `readFile` hands out Markdown already rendered, so its type is that of the result and not of
    // the file.
    if (isMarkdownPath(bookPath))
        return QStringLiteral("text/html");
    return ZReaderDocument::mimeTypeFor(bookPath, bytes);
}

QString ZMarkdownBook::spineItemPath(int index) const
{
    return index == 0 ? entryPath : QString();
}

bool ZMarkdownBook::pagesAreStyled() const
{
    // Each rendered page carries the style sheet that `ZMarkdownRenderer::page` writes into it.
    return true;
}
