// Document covers: the EPUB cover rules on pandoc-made and hand-made books
// (nothing ever written to disk), the MOBI rules on calibre-made and
// hostile files, and PDF pages against poppler's rendering.
#include "ZDocumentCover.h"
#include "tst_capture_tools.h"
#include "../viewers/tst_pdf_fixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

using CaptureTest::runTool;

namespace {

QByteArray png(const QColor& colour, QSize size = QSize(30, 40))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool writeZip(const QString& path, const QList<QPair<QString, QByteArray>>& entries)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const auto& [name, bytes] : entries) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)))
            return false;
        file.write(bytes);
        file.close();
    }
    zip.close();
    return zip.getZipError() == 0;
}

QByteArray container(const QString& fullPath)
{
    return QStringLiteral("<?xml version=\"1.0\"?><container version=\"1.0\" "
                          "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
                          "<rootfile full-path=\"%1\" media-type=\"application/oebps-package+xml\"/>"
                          "</rootfiles></container>")
        .arg(fullPath)
        .toUtf8();
}

QByteArray package(const QString& metas, const QString& items)
{
    return QStringLiteral("<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
                          "<metadata>%1</metadata><manifest>%2</manifest></package>")
        .arg(metas, items)
        .toUtf8();
}

QColor colourAt(const QImage& image)
{
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

QStringList filesUnder(const QString& root)
{
    QStringList list;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        list.append(it.next());
    list.sort();
    return list;
}

class EpubCover : public ::testing::Test
{
protected:
    QString book(const QString& name, const QList<QPair<QString, QByteArray>>& entries)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(writeZip(path, entries));
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(EpubCover, PandocBooksOfBothVersionsGiveTheirCover)
{
    QImage cover(300, 450, QImage::Format_RGB32);
    cover.fill(QColor(40, 160, 90));
    ASSERT_TRUE(cover.save(dir.filePath("cover.png")));
    QFile md(dir.filePath("book.md"));
    ASSERT_TRUE(md.open(QIODevice::WriteOnly));
    md.write("# One\n\nSome text.\n");
    md.close();
    for (const char* format : {"epub2", "epub3"}) {
        const QString out = dir.filePath(QStringLiteral("%1.epub").arg(QLatin1String(format)));
        QByteArray log;
        ASSERT_TRUE(runTool(QStringLiteral("pandoc"),
            {md.fileName(), QStringLiteral("-t"), QLatin1String(format), QStringLiteral("-o"), out,
                QStringLiteral("--metadata"), QStringLiteral("title=Book"),
                QStringLiteral("--epub-cover-image=") + dir.filePath("cover.png")},
            &log))
            << log.constData();
        const QImage image = ZDocumentCover::epub(out);
        EXPECT_EQ(image.size(), QSize(300, 450)) << format;
        EXPECT_EQ(colourAt(image), QColor(40, 160, 90)) << format;
    }
}

TEST_F(EpubCover, TheMetaCoverWinsOverACoverImageProperty)
{
    const QString path = book("meta.epub",
        {{"META-INF/container.xml", container("OEBPS/content.opf")},
            {"OEBPS/content.opf",
                package("<meta name=\"cover\" content=\"cover-img\"/>",
                    "<item id=\"other\" href=\"Images/other.png\" media-type=\"image/png\" properties=\"cover-image\"/>"
                    "<item id=\"cover-img\" href=\"Images/text.xhtml\" media-type=\"application/xhtml+xml\"/>"
                    "<item id=\"cover-img\" href=\"Images/cover.jpg\" media-type=\"image/jpeg\"/>")},
            {"OEBPS/Images/other.png", png(Qt::red)}, {"OEBPS/Images/cover.jpg", png(Qt::blue)}});
    EXPECT_EQ(colourAt(ZDocumentCover::epub(path)), QColor(Qt::blue));
}

TEST_F(EpubCover, TheCoverImagePropertyIsTakenWhateverItsMediaType)
{
    const QString path = book("prop.epub",
        {{"META-INF/container.xml", container("content.opf")},
            {"content.opf",
                package("<meta name=\"cover\" content=\"missing\"/>",
                    "<item id=\"a\" href=\"pic\" media-type=\"application/octet-stream\" properties=\"nav "
                    "cover-image\"/>")},
            {"pic", png(Qt::green)}});
    EXPECT_EQ(colourAt(ZDocumentCover::epub(path)), QColor(Qt::green));
}

TEST_F(EpubCover, AnIdNamingTheCoverInAnyCaseOrFcviIsTheLastRule)
{
    const QString upper = book("id.epub",
        {{"META-INF/container.xml", container("OPS/p.opf")},
            {"OPS/p.opf",
                package("",
                    "<item id=\"MyCover\" href=\"c.xhtml\" media-type=\"text/html\"/>"
                    "<item id=\"TheCoverPic\" href=\"img/c.png\" media-type=\"image/png\"/>")},
            {"OPS/img/c.png", png(Qt::yellow)}});
    EXPECT_EQ(colourAt(ZDocumentCover::epub(upper)), QColor(Qt::yellow));
    const QString fcvi = book("fcvi.epub",
        {{"META-INF/container.xml", container("p.opf")},
            {"p.opf", package("", "<item id=\"fcvi\" href=\"f.png\" media-type=\"image/png\"/>")},
            {"f.png", png(Qt::cyan)}});
    EXPECT_EQ(colourAt(ZDocumentCover::epub(fcvi)), QColor(Qt::cyan));
    const QString none = book("none.epub",
        {{"META-INF/container.xml", container("p.opf")},
            {"p.opf", package("", "<item id=\"picture\" href=\"f.png\" media-type=\"image/png\"/>")},
            {"f.png", png(Qt::cyan)}});
    EXPECT_TRUE(ZDocumentCover::epub(none).isNull());
}

TEST_F(EpubCover, BrokenBooksGiveNullImages)
{
    const QString noContainer = book("nc.epub", {{"content.opf", package("", "")}});
    const QString noRootfile = book("nr.epub", {{"META-INF/container.xml", "<container><rootfiles/></container>"}});
    const QString badXml = book("bx.epub", {{"META-INF/container.xml", "<container><rootfile"}});
    const QString missingImage = book("mi.epub",
        {{"META-INF/container.xml", container("p.opf")},
            {"p.opf", package("", "<item id=\"cover\" href=\"gone.png\" media-type=\"image/png\"/>")}});
    QFile notZip(dir.filePath("nz.epub"));
    ASSERT_TRUE(notZip.open(QIODevice::WriteOnly));
    notZip.write("PK\x03\x04 this is no archive");
    notZip.close();
    for (const QString& path : {noContainer, noRootfile, badXml, missingImage, notZip.fileName(), dir.filePath("x")})
        EXPECT_TRUE(ZDocumentCover::epub(path).isNull()) << qPrintable(path);
}

TEST_F(EpubCover, EntriesNamedOutsideTheBookAreReadButNothingIsWritten)
{
    // The book sits deep in a private tree that is also the working and the
    // temporary folder during the call, so any file written by a name with
    // ".." would land inside it.
    ASSERT_TRUE(QDir(dir.path()).mkpath("a/b/c/tmp"));
    const QString path = book("a/b/c/dots.epub",
        {{"../../META-INF/container.xml", container("../../../evil/content.opf")},
            {"../../../evil/content.opf",
                package("", "<item id=\"cover\" href=\"../../../evil/cover.png\" media-type=\"image/png\"/>")},
            {"../../../evil/cover.png", png(Qt::magenta)}});
    const QStringList before = filesUnder(dir.path());
    const QString oldCurrent = QDir::currentPath();
    const QByteArray oldTmp = qgetenv("TMPDIR");
    ASSERT_TRUE(QDir::setCurrent(dir.filePath("a/b/c")));
    qputenv("TMPDIR", dir.filePath("a/b/c/tmp").toUtf8());
    const QImage image = ZDocumentCover::epub(path);
    if (oldTmp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);
    QDir::setCurrent(oldCurrent);
    EXPECT_EQ(colourAt(image), QColor(Qt::magenta));
    EXPECT_EQ(filesUnder(dir.path()), before);
}

TEST_F(EpubCover, AnEntryLargerThanTheCapIsNotRead)
{
    const QString path = book("big.epub",
        {{"META-INF/container.xml", container("p.opf")},
            {"p.opf", package("", "<item id=\"cover\" href=\"c.png\" media-type=\"image/png\"/>")},
            {"c.png", png(Qt::blue) + QByteArray(ZDocumentCover::MaxEntryBytes, '\0')}});
    EXPECT_TRUE(ZDocumentCover::epub(path).isNull());
}

TEST_F(EpubCover, ACoverAboveItsCapIsRefusedWithoutChangingTheProcessLimit)
{
    // A pixmap header announcing 9000 x 8000 RGB, 275 MiB once decoded:
    // above a cover's cap, below what the program allows any other picture.
    const QByteArray huge = "P6\n9000 8000\n255\n";
    const QString items = QStringLiteral("<item id=\"cover\" href=\"c.img\" media-type=\"image/png\"/>");
    const QString large = book(
        "large.epub", {{"META-INF/container.xml", container("p.opf")}, {"p.opf", package("", items)}, {"c.img", huge}});
    const QString small = book("small.epub",
        {{"META-INF/container.xml", container("p.opf")}, {"p.opf", package("", items)}, {"c.img", png(Qt::darkCyan)}});
    const int limit = QImageReader::allocationLimit();
    EXPECT_TRUE(ZDocumentCover::epub(large).isNull());
    EXPECT_EQ(QImageReader::allocationLimit(), limit);
    EXPECT_EQ(colourAt(ZDocumentCover::epub(small)), QColor(Qt::darkCyan));
    EXPECT_EQ(QImageReader::allocationLimit(), limit);
}

// A MOBI file as calibre lays it out: PalmDB header, record list, record 0
// with the MOBI header and an EXTH block, then image records.
struct MobiSpec
{
    quint32 flags = 0x50;
    bool exthMagic = true;
    QList<QByteArray> exthRecords;
    quint32 firstImage = 1;
    int images = 5;
    int recordCountDelta = 0;
};

QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

QByteArray exthRecord(quint32 type, const QByteArray& value)
{
    return be32(type) + be32(quint32(value.size() + 8)) + value;
}

QByteArray buildMobi(const MobiSpec& spec)
{
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta};
    QByteArray exth;
    for (const QByteArray& r : spec.exthRecords)
        exth += r;
    const quint32 headerLength = 232;
    QByteArray record0(16, '\0');
    QByteArray mobi = QByteArray("MOBI") + be32(headerLength);
    mobi.resize(headerLength, '\0');
    for (int i = 0; i < 4; ++i) {
        mobi[92 + i] = be32(spec.firstImage)[i];
        mobi[112 + i] = be32(spec.flags)[i];
    }
    record0 += mobi;
    record0 += (spec.exthMagic ? QByteArray("EXTH") : QByteArray("NOPE")) + be32(quint32(12 + exth.size()))
        + be32(quint32(spec.exthRecords.size())) + exth;

    QList<QByteArray> records{record0};
    for (int i = 0; i < spec.images; ++i)
        records.append(png(colours[i % 6]));
    const int count = int(records.size()) + spec.recordCountDelta;
    QByteArray file(76, '\0');
    file += char(count >> 8);
    file += char(count & 0xff);
    quint32 offset = quint32(78 + 8 * records.size() + 2);
    QByteArray list;
    for (const QByteArray& r : records) {
        list += be32(offset) + be32(0);
        offset += quint32(r.size());
    }
    file += list + QByteArray(2, '\0');
    for (const QByteArray& r : records)
        file += r;
    return file;
}

QImage mobiOf(const MobiSpec& spec)
{
    QByteArray bytes = buildMobi(spec);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return ZDocumentCover::mobi(&buffer);
}

TEST(MobiCover, CalibreBooksWithAndWithoutCover)
{
    const QImage cover = ZDocumentCover::mobi(QStringLiteral(ZM_CAPTURE_FILES "/calibre_cover.mobi"));
    ASSERT_EQ(cover.size(), QSize(300, 450)) << "calibre stores 0 as the offset of its cover";
    const QColor band = cover.pixelColor(150, 100);
    EXPECT_GT(band.red(), 200);
    EXPECT_LT(band.blue(), 60);
    EXPECT_TRUE(ZDocumentCover::mobi(QStringLiteral(ZM_CAPTURE_FILES "/calibre_nocover.mobi")).isNull());
}

TEST(MobiCover, TheCoverOffsetRecordSelectsAnImageRecordFromTheFirst)
{
    struct Case
    {
        const char* name;
        QList<QByteArray> exth;
        QColor expected; // invalid: null image
    };
    const QByteArray one3("\x03", 1);
    const Case cases[] = {
        {"one byte 3", {exthRecord(100, "author"), exthRecord(201, one3)}, Qt::yellow},
        {"two bytes 2", {exthRecord(201, QByteArray("\x00\x02", 2))}, Qt::blue},
        {"four bytes 0 is the first image", {exthRecord(201, be32(0))}, Qt::red},
        {"no cover then a later offset", {exthRecord(201, be32(0xFFFFFFFF)), exthRecord(201, one3)}, Qt::yellow},
        {"three-byte value", {exthRecord(201, QByteArray(3, '\0'))}, QColor()},
        {"only no cover", {exthRecord(201, be32(0xFFFFFFFF))}, QColor()},
        {"no cover record", {exthRecord(100, "a"), exthRecord(202, be32(1))}, QColor()},
        {"record after the list", {exthRecord(201, QByteArray("\x09", 1))}, QColor()},
        {"record shorter than its header", {be32(201) + be32(4) + be32(0)}, QColor()},
        {"record running past its block", {be32(201) + be32(4000) + be32(0)}, QColor()},
    };
    for (const Case& c : cases) {
        MobiSpec spec;
        spec.exthRecords = c.exth;
        const QImage image = mobiOf(spec);
        if (c.expected.isValid())
            EXPECT_EQ(colourAt(image), c.expected) << c.name;
        else
            EXPECT_TRUE(image.isNull()) << c.name;
    }
}

TEST(MobiCover, HeadersThatSayNoExthOrLieAboutTheFileGiveNull)
{
    MobiSpec noFlag;
    noFlag.flags = 0x10;
    noFlag.exthRecords = {exthRecord(201, be32(1))};
    EXPECT_TRUE(mobiOf(noFlag).isNull());

    MobiSpec noMagic;
    noMagic.exthMagic = false;
    noMagic.exthRecords = {exthRecord(201, be32(1))};
    EXPECT_TRUE(mobiOf(noMagic).isNull());

    MobiSpec fewRecords;
    fewRecords.exthRecords = {exthRecord(201, be32(4))};
    fewRecords.recordCountDelta = -2; // the list claims fewer records than the cover needs
    EXPECT_TRUE(mobiOf(fewRecords).isNull());

    MobiSpec lastRecord;
    lastRecord.exthRecords = {exthRecord(201, be32(4))};
    EXPECT_EQ(colourAt(mobiOf(lastRecord)), QColor(Qt::cyan)) << "the last record runs to the end of the file";

    MobiSpec good;
    good.exthRecords = {exthRecord(201, be32(1))};
    const QByteArray whole = buildMobi(good);
    for (int cut : {10, 80, 200, 300}) {
        QByteArray part = whole.left(cut);
        QBuffer buffer(&part);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_TRUE(ZDocumentCover::mobi(&buffer).isNull()) << "cut at " << cut;
    }
    EXPECT_TRUE(ZDocumentCover::mobi(QStringLiteral("/nonexistent.mobi")).isNull());
}

TEST(PdfCover, AnA4PageAtLongEdge1200MatchesPoppler)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("a4.pdf");
    ASSERT_TRUE(CaptureTest::writeA4Pdf(pdf, 2));
    const QImage page = ZDocumentCover::pdf(pdf, 0, 1200);
    ASSERT_EQ(page.size(), QSize(848, 1200));
    EXPECT_FALSE(page.hasAlphaChannel());

    QByteArray log;
    ASSERT_TRUE(runTool(QStringLiteral("pdftoppm"),
        {QStringLiteral("-png"), QStringLiteral("-singlefile"), QStringLiteral("-scale-to"), QStringLiteral("1200"),
            pdf, dir.filePath("poppler")},
        &log))
        << log.constData();
    QImage poppler(dir.filePath("poppler.png"));
    ASSERT_FALSE(poppler.isNull());
    poppler = poppler.scaled(page.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(CaptureTest::meanDifference(page, poppler), 6.0);
    EXPECT_EQ(page.pixelColor(5, 5), QColor(Qt::white)) << "the page's empty parts are white";

    EXPECT_EQ(ZDocumentCover::pdf(pdf, 1, 600).size(), QSize(424, 600));
    for (const auto& [pageIndex, edge] : QList<QPair<int, int>>{{0, 0}, {2, 1200}, {-1, 1200}, {0, -5}})
        EXPECT_TRUE(ZDocumentCover::pdf(pdf, pageIndex, edge).isNull()) << pageIndex << " " << edge;
    EXPECT_TRUE(ZDocumentCover::pdf(dir.filePath("missing.pdf"), 0, 1200).isNull());
}

// A page tree that loops makes Qt's engine spin for good: the cover is
// refused before the engine sees the file.
TEST(PdfCover, APageTreeThatLoopsGivesNoCoverAndReturns)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("looping-pages.pdf");
    ASSERT_TRUE(PdfFixture::writeBytes(pdf, PdfFixture::loopingPageTree()));
    EXPECT_TRUE(ZDocumentCover::pdf(pdf, 0, 600).isNull());
}

} // namespace

namespace {

// A page as a viewer shows it: paper (with a dark rule near its foot) on
// the viewer's backdrop, which shows `below` rows under the page and
// `side` columns beside it, with a darker shadow row under the page, and
// then `next` rows of the next page's top.
QImage viewerGrab(int side, int below, int next = 0)
{
    QImage grab(QSize(200 + 2 * side, 280 + below + next), QImage::Format_RGB32);
    grab.fill(QColor(82, 86, 89));
    QPainter painter(&grab);
    painter.fillRect(QRect(side, 0, 200, 280), Qt::white);
    painter.fillRect(QRect(side + 20, 250, 160, 3), Qt::black);
    if (below > 0)
        painter.fillRect(QRect(side, 280, 200, 1), QColor(40, 42, 44));
    if (next > 0)
        painter.fillRect(QRect(side, 280 + below, 200, next), Qt::white);
    return grab;
}

} // namespace

// A viewer's grab keeps the page alone: the backdrop below and beside the
// page goes, the page's own dark marks stay, a grab of paper only is kept
// whole, and a page dark to its edges loses no more than a quarter.
TEST(DocumentCover, AViewersGrabKeepsThePageAlone)
{
    struct Case
    {
        int side;
        int below;
        int next;
    };
    for (const Case& c :
        {Case{0, 24, 0}, Case{12, 0, 0}, Case{12, 40, 0}, Case{0, 0, 0}, Case{0, 6, 3}, Case{10, 8, 12}}) {
        const QImage page = ZDocumentCover::pageAlone(viewerGrab(c.side, c.below, c.next));
        EXPECT_EQ(page.size(), QSize(200, 280)) << c.side << " " << c.below << " " << c.next;
        EXPECT_EQ(page.pixelColor(100, 251), QColor(Qt::black)) << "the page's own rule stays";
        EXPECT_EQ(page.pixelColor(100, 279), QColor(Qt::white));
    }
    QImage dark(QSize(100, 100), QImage::Format_RGB32);
    dark.fill(QColor(30, 30, 30));
    const QImage kept = ZDocumentCover::pageAlone(dark);
    EXPECT_GE(kept.width(), 50);
    EXPECT_GE(kept.height(), 50);
    EXPECT_TRUE(ZDocumentCover::pageAlone(QImage()).isNull());
}
