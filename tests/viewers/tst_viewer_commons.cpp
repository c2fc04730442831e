// The pieces every viewer shares: descriptors and dialog filters, the file
// fingerprint (checked against sha1sum), the open context, media suffixes,
// clip ranges and the overlay style sheets.
#include "ZTestSupport.h"
#include "ZViewerCommons.h"
#include "ZWebVideo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTime>
#include <QtEndian>

namespace {

using Settings = QHash<QString, QVariant>;

// Returns the path so that a file can be written inside an initialiser list or an assignment.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    ZTest::writeAll(path, bytes);
    return path;
}

// The fingerprint as an outside tool computes it: sha1sum over the first
// 8192 bytes followed by the size as 8 little-endian bytes.
QString sha1sumFingerprint(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // A file shorter than 8192 bytes simply gives all it has, so an empty file contributes nothing
    // but its size.
    QByteArray input = file.read(8192);
    char size[8];
    // The byte order is fixed so that the hash is the same on every machine. A size of 5 becomes
    // 05 followed by seven zero bytes.
    qToLittleEndian<qint64>(file.size(), size);
    input.append(size, 8);
    const QString fed = ZTest::scratchDir(QStringLiteral("sha")) + QStringLiteral("/input");
    ZTest::writeAll(fed, input);
    QProcess sha;
    sha.start(QStringLiteral("sha1sum"), {fed});
    sha.waitForFinished();
    // sha1sum prints the hash, blanks and the file name, and the part before the first blank is
    // the hash. If the program cannot be started the result is empty, which then fails the
    // comparison with a 40 digit fingerprint.
    return QString::fromLatin1(sha.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
}

} // namespace

TEST(ViewerCommons, DescriptorsAndFilters)
{
    // The two semicolons separate the entries of a Qt file dialog filter, with the viewer's own
    // suffixes ahead of the catch-all.
    EXPECT_EQ(viewerFileDialogFilter(pdfViewerDescriptor()), QStringLiteral("PDF documents (*.pdf);;All files (*)"));
    EXPECT_EQ(viewerFileDialogFilter(readerViewerDescriptor()),
        QStringLiteral("Books and documents (*.epub *.md *.markdown);;All files (*)"));
    const QStringList media = mediaViewerDescriptor().suffixes;
    // Stops here on a wrong count, as the indexed checks below rely on it. The order matters too:
    // 16 video suffixes come first, then 27 - 16 = 11 more starting with mp3.
    ASSERT_EQ(media.size(), 27);
    EXPECT_EQ(media.mid(0, 16), videoExtensions());
    EXPECT_EQ(media.first(), QStringLiteral("mp4"));
    EXPECT_EQ(media.at(16), QStringLiteral("mp3"));
    EXPECT_EQ(media.last(), QStringLiteral("aif"));
    EXPECT_EQ(mediaViewerDescriptor().displayName, QStringLiteral("Zelmor Media Player"));
}

TEST(ViewerCommons, FingerprintMatchesSha1sumOfHeadAndSize)
{
    const QString dir = ZTest::scratchDir(QStringLiteral("fingerprint"));
    QByteArray big(20000, '\0');
    // Gives neighbouring bytes different values. The pattern wraps at a byte and repeats after
    // 256, so a head read from a wrong nearby offset would hash differently.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + 3);
    // The sizes 0, 5, 8192 and 20000 cover no head at all, a short head, a head that is the whole
    // file and a head that is cut off.
    const QList<QString> files = {
        writeFile(dir + QStringLiteral("/empty"), QByteArray()),
        writeFile(dir + QStringLiteral("/small"), QByteArray("hello")),
        writeFile(dir + QStringLiteral("/exact"), big.left(8192)),
        writeFile(dir + QStringLiteral("/big"), big),
    };
    for (const QString& path : files) {
        const QString fingerprint = fileFingerprint(path);
        // Also rules out two empty strings passing as a match when both sides fail.
        EXPECT_EQ(fingerprint.size(), 40);
        EXPECT_EQ(fingerprint, sha1sumFingerprint(path)) << path.toStdString();
    }
    // A file that cannot be opened gives an empty string, which callers can tell from the
    // fingerprint of an empty file.
    EXPECT_TRUE(fileFingerprint(dir + QStringLiteral("/missing")).isEmpty());
}

TEST(ViewerCommons, FingerprintFollowsHeadAndSizeNotNameOrTail)
{
    const QString dir = ZTest::scratchDir(QStringLiteral("fingerprint2"));
    QByteArray a(10000, 'a');
    QByteArray b = a;
    b[9000] = 'b'; // differs after the first 8192 bytes only
    const QString pa = writeFile(dir + QStringLiteral("/a"), a);
    const QString pb = writeFile(dir + QStringLiteral("/b"), b);
    // Both files have 10000 bytes and the same first 8192, so they share a fingerprint although
    // they differ. Equal fingerprints therefore do not prove equal contents.
    EXPECT_EQ(fileFingerprint(pa), fileFingerprint(pb));
    const QString before = fileFingerprint(pa);
    QFile::rename(pa, dir + QStringLiteral("/moved"));
    EXPECT_EQ(fileFingerprint(dir + QStringLiteral("/moved")), before);
    // Same head, other length.
    const QString longer = writeFile(dir + QStringLiteral("/c"), a + "x");
    // Lengths 10001 and 10000 with one head: only the appended size bytes tell them apart.
    EXPECT_NE(fileFingerprint(longer), before);
}

TEST(ViewerCommons, OpenContextFromItemSettings)
{
    struct Case
    {
        const char* name;
        Settings settings;
        ZViewerOpenContext::Source source;
        int page;
        int zoom;
    };
    const QVariantMap pdfState{{QStringLiteral("page"), 7}, {QStringLiteral("zoom"), 150},
        {QStringLiteral("scrollFrac"), 0.25}, {QStringLiteral("playbackMs"), qint64(5000)}};
    const QVariantMap foreignState{{QStringLiteral("youtubeStartSec"), 3}};
    // A captured state wins only when useThumbPosition is on and the state is not empty. Otherwise
    // isPageNum or isNamedDest selects the item settings, and with neither of them the stored
    // position is used. Page 1 and zoom 100 are the defaults, so they also show that a capture
    // which is switched off was not read.
    const QList<Case> cases = {
        {"nothing", {}, ZViewerOpenContext::Stored, 1, 100},
        {"captured", {{QStringLiteral("useThumbPosition"), true}, {QStringLiteral("thumbState"), pdfState}},
            ZViewerOpenContext::Thumbnail, 7, 150},
        {"captured but off", {{QStringLiteral("thumbState"), pdfState}, {QStringLiteral("isPageNum"), true}},
            ZViewerOpenContext::ItemSettings, 1, 100},
        {"empty capture falls through",
            {{QStringLiteral("useThumbPosition"), true}, {QStringLiteral("thumbState"), QVariantMap()}},
            ZViewerOpenContext::Stored, 1, 100},
        {"other viewer's keys",
            {{QStringLiteral("useThumbPosition"), true}, {QStringLiteral("thumbState"), foreignState}},
            ZViewerOpenContext::Thumbnail, 1, 100},
        {"named destination", {{QStringLiteral("isNamedDest"), true}}, ZViewerOpenContext::ItemSettings, 1, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZViewerOpenContext context = ZViewerOpenContext::resolve(c.settings);
        EXPECT_EQ(context.source, c.source);
        // Only a viewer opened at its stored position may save a new one. Opening from a thumbnail
        // or from item settings leaves the remembered place as it was.
        EXPECT_EQ(context.persistPosition, c.source == ZViewerOpenContext::Stored);
        EXPECT_EQ(context.page, c.page);
        EXPECT_EQ(context.zoomPercent, c.zoom);
    }
    const ZViewerOpenContext captured = ZViewerOpenContext::resolve(
        {{QStringLiteral("useThumbPosition"), true}, {QStringLiteral("thumbState"), pdfState}});
    EXPECT_FLOAT_EQ(captured.scrollFrac, 0.25f);
    EXPECT_EQ(captured.playbackMs, 5000);
    // The captured state has no such key, so the field keeps its default.
    EXPECT_EQ(captured.spineIndex, 0);
}

TEST(ViewerCommons, DirectMediaLooksAtThePathSuffixOnly)
{
    // The suffix is matched without regard to case.
    EXPECT_TRUE(ZWebVideo::isDirectMediaFile(QStringLiteral("https://x.org/a/clip.MP4")));
    // The query and the fragment are cut off before the suffix is read, and an escaped blank in
    // the name does no harm.
    EXPECT_TRUE(ZWebVideo::isDirectMediaFile(QStringLiteral("https://x.org/song%20one.flac?sig=1#t")));
    // A media name inside the query does not count, since the path here ends in play.
    EXPECT_FALSE(ZWebVideo::isDirectMediaFile(QStringLiteral("https://x.org/play?file=clip.mp4")));
    EXPECT_FALSE(ZWebVideo::isDirectMediaFile(QStringLiteral("https://x.org/page.html")));
    EXPECT_FALSE(ZWebVideo::isDirectMediaFile(QStringLiteral("https://x.org/")));
}

TEST(ViewerCommons, ClipRangeFromStartAndStopTimes)
{
    // A null argument leaves the key out altogether, which is a different case from storing an
    // invalid time.
    const auto range = [](const char* start, const char* stop) {
        Settings s;
        if (start)
            s.insert(QStringLiteral("mediaStart"), QTime::fromString(QString::fromLatin1(start), Qt::ISODateWithMs));
        if (stop)
            s.insert(QStringLiteral("mediaStop"), QTime::fromString(QString::fromLatin1(stop), Qt::ISODateWithMs));
        return mediaClipRange(s);
    };
    // Times become milliseconds: 1 min 30 s is 90 * 1000 = 90000. A stop of -1 means that the clip
    // has no end.
    EXPECT_EQ(range("00:01:30.000", nullptr), std::make_pair(qint64(90000), qint64(-1)));
    // A stop equal to the start, or before it as in the next case, is dropped and the start is
    // kept, so a range is never empty or reversed.
    EXPECT_EQ(range("00:01:30.000", "00:01:30.000"), std::make_pair(qint64(90000), qint64(-1)));
    EXPECT_EQ(range("00:01:30.000", "00:01:00.000"), std::make_pair(qint64(90000), qint64(-1)));
    EXPECT_EQ(range(nullptr, "00:00:02.500"), std::make_pair(qint64(0), qint64(2500)));
    EXPECT_EQ(range(nullptr, nullptr), std::make_pair(qint64(0), qint64(-1)));
    // Text that cannot be read as a time counts as no start at all.
    EXPECT_EQ(mediaClipRange({{QStringLiteral("mediaStart"), QStringLiteral("not a time")}}),
        std::make_pair(qint64(0), qint64(-1)));
}

TEST(ViewerCommons, StyleSheetsCarryTheAccentAndNavyComponents)
{
    // The same accent colour must appear at two strengths, with alpha 64 and 128.
    EXPECT_TRUE(flatButtonStyleSheet().contains(QStringLiteral("rgba(32,164,243,64)")));
    EXPECT_TRUE(flatButtonStyleSheet().contains(QStringLiteral("rgba(32,164,243,128)")));
    // Compared as a whole, so even the double blank before border-radius and the missing one
    // before QToolButton:hover count. A harmless change of spacing in the style sheet fails here.
    EXPECT_EQ(overlayCloseButtonStyleSheet(),
        QStringLiteral("QToolButton { background: rgba(10,34,57,200); color: white; border: none;  border-radius: "
                       "12px; padding: 4px 10px; font-size: 14px; font-weight: bold; }QToolButton:hover { "
                       "background: rgba(32,164,243,220); }"));
    EXPECT_TRUE(overlayButtonStyleSheet().contains(QStringLiteral("padding: 4px 8px; font-size: 12px; }")));
    EXPECT_EQ(overlayLabelStyleSheet(),
        QStringLiteral("QLabel { background: rgba(10,34,57,200); color: white;  border-radius: 12px; padding: 4px "
                       "8px; font-size: 12px; }"));
}
