/*
 * Opens an EPUB's zip archive and fills the reader document's title fields, spine and contents
 * from it. The steps run in a fixed order because each feeds the next: the container names the
 * package document, the package fills the manifest and spine, and the contents are then looked up
 * among the manifest's items. Failing at the container or the package fails the open, while a book
 * without usable contents still opens. The parsers get their bytes through readFile, which bounds
 * the size, and turn links into paths from the archive root, so these can be looked up and
 * compared directly.
 */
#include "ZEpubBook.h"

#include "ZLogging.h"

#include <QIODevice>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

namespace {

const QString kOpsNamespace = QStringLiteral("http://www.idpf.org/2007/ops");

// Links are percent-encoded but archive names are looked up plain, so "Chapter%201.xhtml" has to
// become "Chapter 1.xhtml" first.
QString decodeHref(const QString& value)
{
    return QUrl::fromPercentEncoding(value.toUtf8());
}

// The trailing slash is kept so that resolveHref can join folder and reference by plain
// concatenation: "OEBPS/content.opf" gives "OEBPS/", and a file at the archive root gives an empty
// string.
QString dirOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

// A book path that names a place above the archive root or an absolute
// path is never looked up.
bool leavesBook(const QString& bookPath)
{
    if (bookPath.startsWith(QLatin1Char('/')) || bookPath.startsWith(QLatin1Char('\\')))
        return true;
    // Both kinds of slash split the path, so "a\..\b" is refused too. Whole parts are compared,
    // which lets a name such as "a..b.xhtml" through.
    const QStringList parts = bookPath.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    return parts.contains(QStringLiteral(".."));
}

// resolveHref drops the fragment, so it is cut out before and put back after: from "text/",
// "../notes.xhtml#n1" becomes "notes.xhtml#n1".
QString linkHref(const QString& baseDir, const QString& raw)
{
    const QString decoded = decodeHref(raw);
    const qsizetype hash = decoded.indexOf(QLatin1Char('#'));
    const QString fragment = hash < 0 ? QString() : decoded.mid(hash + 1);
    QString href = ZEpubBook::resolveHref(baseDir, decoded);
    if (!fragment.isEmpty())
        href += QLatin1Char('#') + fragment;
    return href;
}

// Reads through the element's end tag, so the caller's loop goes on after the link. Text inside
// child elements counts, and line breaks and runs of spaces shrink to one space.
QString linkText(QXmlStreamReader& xml)
{
    return xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
}

} // namespace

ZEpubBook::ZEpubBook() = default;

ZEpubBook::~ZEpubBook()
{
    close();
}

bool ZEpubBook::open(const QString& path)
{
    close();
    return openArchive(new QuaZip(path), path);
}

// The device belongs to the book from the call on: when opening fails, close() has already deleted
// it by the time false comes back.
bool ZEpubBook::openDevice(QIODevice* device, const QString& nameForLog)
{
    // Must come before the new device is stored, since close() deletes whatever ownedDevice points
    // to.
    close();
    ownedDevice = device;
    return openArchive(new QuaZip(device), nameForLog);
}

bool ZEpubBook::openArchive(QuaZip* archive, const QString& nameForLog)
{
    // Stored before anything can fail, so that each failure below can free the archive through
    // close().
    zip = archive;
    if (!zip->open(QuaZip::mdUnzip)) {
        qCWarning(lcEpub) << "Failed to open EPUB:" << nameForLog;
        close();
        return false;
    }
    if (!parseContainer()) {
        qCWarning(lcEpub) << "Invalid container.xml";
        close();
        return false;
    }
    if (!parseOpf()) {
        qCWarning(lcEpub) << "Invalid OPF";
        close();
        return false;
    }
    // The result is ignored on purpose of the flow here: without contents, toc stays empty and the
    // chapters can still be read.
    parseToc();
    buildSpineLengths();
    return true;
}

// Also the clean-up for a half-finished open, so it copes with either pointer being null. A second
// call finds both null and only clears empty fields again.
void ZEpubBook::close()
{
    if (zip) {
        if (zip->isOpen())
            zip->close();
        delete zip;
        zip = nullptr;
    }
    // Deleted after the archive, which reads from this device until it is closed.
    delete ownedDevice;
    ownedDevice = nullptr;
    opfPath.clear();
    opfDir.clear();
    manifest.clear();
    manifestOrder.clear();
    clearDocument();
}

bool ZEpubBook::isOpen() const
{
    return zip && zip->isOpen();
}

// Writes `out` only on success; after a failure the caller's bytes are as they were.
bool ZEpubBook::readFile(const QString& bookPath, QByteArray& out) const
{
    if (!isOpen() || bookPath.isEmpty() || leavesBook(bookPath))
        return false;
    // Selects the file inside the shared archive object. Both the size query and the QuaZipFile
    // below work on this selection, so nothing may select another file in between.
    if (!zip->setCurrentFile(bookPath, QuaZip::csDefault))
        return false;
    QuaZipFileInfo64 info;
    // Refuses a file by its declared size before any of it is inflated, which also keeps the
    // reserve below within the cap.
    if (!zip->getCurrentFileInfo(&info) || info.uncompressedSize > quint64(MaxFileBytes))
        return false;
    QuaZipFile file(zip);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The stored size may lie: inflate in steps and stop at the cap.
    QByteArray bytes;
    bytes.reserve(qsizetype(info.uncompressedSize));
    char chunk[65536];
    bool ok = true;
    for (;;) {
        const qint64 got = file.read(chunk, sizeof chunk);
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        // Checked before appending, so the buffer does not grow past the cap. A file of exactly
        // MaxFileBytes still passes.
        if (bytes.size() + got > MaxFileBytes) {
            ok = false;
            break;
        }
        bytes.append(chunk, got);
    }
    file.close();
    // Asked after close(), because the zip library compares the checksum there once the whole file
    // has been read.
    if (!ok || file.getZipError() != UNZ_OK)
        return false;
    out = bytes;
    return true;
}

// Gives an empty path for an index out of range or an idref the manifest lacks. readFile refuses
// an empty path, so the result can be handed on unchecked.
QString ZEpubBook::spineItemPath(int index) const
{
    if (index < 0 || index >= spine.size())
        return QString();
    const auto it = manifest.constFind(spine[index].idref);
    return it == manifest.constEnd() ? QString() : it->href;
}

// Joins and normalises by walking the parts: "OEBPS/text/" with "../images/a.png#x" gives
// "OEBPS/images/a.png". An empty or fragment-only reference gives the folder itself.
QString ZEpubBook::resolveHref(const QString& baseDir, const QString& reference)
{
    if (reference.isEmpty())
        return baseDir;
    const QString ref = reference.left(
        reference.indexOf(QLatin1Char('#')) < 0 ? reference.size() : reference.indexOf(QLatin1Char('#')));
    if (ref.isEmpty())
        return baseDir;
    // A leading slash means the archive root, so the base folder is left out. Dots in the rest
    // stay as they are, and readFile refuses a path with "..".
    if (ref.startsWith(QLatin1Char('/')))
        return ref.mid(1);
    QStringList taken;
    for (const QString& part : QString(baseDir + ref).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // A ".." at the root is dropped instead of climbing out: "OEBPS/" with "../../a.css"
            // gives "a.css".
            if (!taken.isEmpty())
                taken.removeLast();
            continue;
        }
        taken.append(part);
    }
    return taken.join(QLatin1Char('/'));
}

// Takes the first rootfile element and ignores later ones. Malformed XML ends the loop as well,
// since the reader counts as at its end after an error.
bool ZEpubBook::parseContainer()
{
    QByteArray bytes;
    if (!readFile(QStringLiteral("META-INF/container.xml"), bytes))
        return false;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("rootfile")) {
            opfPath = xml.attributes().value(QLatin1String("full-path")).toString();
            opfDir = dirOf(opfPath);
            return !opfPath.isEmpty();
        }
    }
    return false;
}

// Goes through the package once, and `section` says which block an element stands in, so an "item"
// outside the manifest is not taken for a book file.
bool ZEpubBook::parseOpf()
{
    QByteArray bytes;
    if (opfPath.isEmpty() || !readFile(opfPath, bytes))
        return false;
    QXmlStreamReader xml(bytes);
    QString section;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            const auto name = xml.name();
            if (name == QLatin1String("metadata") || name == QLatin1String("manifest")
                || name == QLatin1String("spine"))
                section.clear();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        if (name == QLatin1String("metadata") || name == QLatin1String("manifest") || name == QLatin1String("spine")) {
            section = name;
            continue;
        }
        const QXmlStreamAttributes attrs = xml.attributes();
        if (section == QLatin1String("metadata")) {
            QString* member = nullptr;
            if (name == QLatin1String("title"))
                member = &title;
            else if (name == QLatin1String("creator"))
                member = &creator;
            else if (name == QLatin1String("language"))
                member = &language;
            else if (name == QLatin1String("identifier"))
                member = &identifier;
            if (member) {
                // Read even when the member is already filled, so that the stream moves past the
                // element. The first non-empty value wins, as with a book that lists several
                // creators.
                const QString text = xml.readElementText();
                if (member->isEmpty())
                    *member = text;
            }
        } else if (section == QLatin1String("manifest") && name == QLatin1String("item")) {
            ManifestItem item;
            item.id = attrs.value(QLatin1String("id")).toString();
            // Resolved against the package's folder, so the path is ready for readFile:
            // "text/ch1.xhtml" in "OEBPS/content.opf" becomes "OEBPS/text/ch1.xhtml".
            item.href = resolveHref(opfDir, decodeHref(attrs.value(QLatin1String("href")).toString()));
            item.mediaType = attrs.value(QLatin1String("media-type")).toString();
            item.properties
                = attrs.value(QLatin1String("properties")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // A repeated id keeps its first place in the order, while the insert below replaces
            // its data with the later item's.
            if (!manifest.contains(item.id))
                manifestOrder.append(item.id);
            manifest.insert(item.id, item);
        } else if (section == QLatin1String("spine") && name == QLatin1String("itemref")) {
            SpineItem item;
            item.idref = attrs.value(QLatin1String("idref")).toString();
            // Only the exact value "no" makes an entry non-linear; a missing attribute counts as
            // linear.
            item.linear = attrs.value(QLatin1String("linear")) != QLatin1String("no");
            spine.append(item);
        }
    }
    // Idrefs are not checked against the manifest. An unknown one keeps its place in the spine, so
    // the indexes after it do not shift.
    return !manifest.isEmpty() && !spine.isEmpty();
}

// Tries navigation documents first and turns to NCX files only when none of them gave an entry.
bool ZEpubBook::parseToc()
{
    for (const QString& id : std::as_const(manifestOrder)) {
        // Each id in manifestOrder was also inserted in the manifest, so this lookup adds nothing
        // to the hash.
        const ManifestItem& item = manifest[id];
        if (item.properties.contains(QStringLiteral("nav")) && parseNavDoc(item.href))
            return true;
    }
    for (const QString& id : std::as_const(manifestOrder)) {
        const ManifestItem& item = manifest[id];
        if (item.mediaType == QLatin1String("application/x-dtbncx+xml") && parseNcx(item.href))
            return true;
    }
    return false;
}

bool ZEpubBook::parseNavDoc(const QString& bookPath)
{
    QByteArray bytes;
    if (!readFile(bookPath, bytes))
        return false;
    const QString baseDir = dirOf(bookPath);
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("nav"))
            continue;
        const QXmlStreamAttributes attrs = xml.attributes();
        const QString plainType = attrs.value(QLatin1String("type")).toString();
        const QString epubType = attrs.value(kOpsNamespace, QLatin1String("type")).toString();
        // A nav without a type is accepted, as is one whose type contains "toc"; "page-list", for
        // example, is passed over.
        const auto notToc = [](const QString& type) { return !type.isEmpty() && !type.contains(QLatin1String("toc")); };
        if (notToc(plainType) || notToc(epubType))
            continue; // its inner elements are scanned on, so a nested nav is still seen
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("nav"))
                break;
            if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("ol")) {
                // The first list decides: when it turns out empty, the rest of this document is
                // not searched.
                toc = parseNavList(xml, baseDir, 1);
                return !toc.isEmpty();
            }
        }
    }
    return false;
}

// Called just after an "ol" start tag, and reads through the matching end tag. Nested lists are
// consumed by the recursive call, so an "ol" end tag seen here is this list's own.
QList<ZReaderDocument::TocEntry> ZEpubBook::parseNavList(QXmlStreamReader& xml, const QString& baseDir, int depth)
{
    QList<TocEntry> entries;
    while (!xml.atEnd()) {
        auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("ol"))
            break;
        if (token != QXmlStreamReader::StartElement || xml.name() != QLatin1String("li"))
            continue;
        TocEntry entry;
        while (!xml.atEnd()) {
            token = xml.readNext();
            if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("li"))
                break;
            if (token != QXmlStreamReader::StartElement)
                continue;
            const auto name = xml.name();
            if (name == QLatin1String("span")) {
                // A heading without a link keeps an empty href, and clicking it in the contents
                // tree does nothing.
                entry.title = linkText(xml);
            } else if (name == QLatin1String("ol")) {
                // The nested list is skipped as a whole, up to its end tag, so this item's own end
                // is still recognised. The limit also bounds the recursion.
                if (depth >= MaxTocDepth)
                    xml.skipCurrentElement();
                else
                    entry.children = parseNavList(xml, baseDir, depth + 1);
            } else if (name == QLatin1String("a")) {
                // The attribute has to be taken first, because linkText moves the stream past the
                // link's start tag.
                entry.href = linkHref(baseDir, xml.attributes().value(QLatin1String("href")).toString());
                entry.title = linkText(xml);
            }
        }
        entries.append(entry);
    }
    return entries;
}

// The first loop runs up to the navMap; without one it reaches the end of the data, the second
// loop has nothing to read and the result is false.
bool ZEpubBook::parseNcx(const QString& bookPath)
{
    QByteArray bytes;
    if (!readFile(bookPath, bytes))
        return false;
    const QString baseDir = dirOf(bookPath);
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("navMap"))
            break;
    }
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("navMap"))
            break;
        if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("navPoint"))
            toc.append(parseNavPoint(xml, baseDir, 1));
    }
    return !toc.isEmpty();
}

// Starts after a "navPoint" start tag and reads through its end tag, with nested points taken by
// recursion. Wrapper elements around the label text are simply walked through.
ZReaderDocument::TocEntry ZEpubBook::parseNavPoint(QXmlStreamReader& xml, const QString& baseDir, int depth)
{
    TocEntry entry;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("navPoint"))
            break;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("navPoint")) {
            if (depth >= MaxTocDepth)
                xml.skipCurrentElement();
            else
                entry.children.append(parseNavPoint(xml, baseDir, depth + 1));
        } else if (name == QLatin1String("content")) {
            entry.href = linkHref(baseDir, xml.attributes().value(QLatin1String("src")).toString());
        } else if (name == QLatin1String("text")) {
            entry.title = linkText(xml);
        }
    }
    return entry;
}
