/*
 * Holds what the viewers share: which suffixes each one takes, where an open begins, how a file is
 * recognised and how floating controls look. The suffix lists feed both the dialog filter and the
 * routing, since ZTargetRoute::viewerFor reads the reader's list and ZWebVideo::isDirectMediaFile
 * the media player's. An item's settings decide the start position and the clip range, which
 * ZTargetResolve::url also writes into a web address. Most style sheets are templates whose colour
 * markers two helpers fill in.
 */
#include "ZViewerCommons.h"

#include "ZWebVideo.h"

#include <QColor>
#include <QCryptographicHash>
#include <QFile>
#include <QTime>
#include <QUrl>
#include <QtEndian>

namespace {

constexpr qint64 FingerprintHeadBytes = 8192;

QString withAccent(QString format)
{
    const QColor accent(QStringLiteral("#20A4F3"));
    // Each arg() fills the lowest marker left, at every place it occurs, so a template may use %1
    // to %3 repeatedly. The accent gives 32, 164 and 243.
    return format.arg(accent.red()).arg(accent.green()).arg(accent.blue());
}

// %1..%3 the navy, %4..%6 the accent, where present.
QString withNavyAndAccent(const QString& format)
{
    const QColor navy(QStringLiteral("#0A2239"));
    const QColor accent(QStringLiteral("#20A4F3"));
    // Plain replacement copes with a template that lacks %4 to %6, as the label's does; arg()
    // would warn about the missing markers.
    QString text = format;
    const int components[6] = {navy.red(), navy.green(), navy.blue(), accent.red(), accent.green(), accent.blue()};
    // Replaced from the highest marker down, so "%1" never eats the start of a longer one.
    for (int i = 6; i >= 1; --i)
        text.replace(QStringLiteral("%") + QString::number(i), QString::number(components[i - 1]));
    return text;
}

qint64 msSinceMidnight(const QVariant& value)
{
    const QTime time = value.toTime();
    // A missing or unreadable time counts as 0, the same as midnight; 00:01:30 gives 90000.
    return time.isValid() ? qint64(time.msecsSinceStartOfDay()) : 0;
}

} // namespace

ZViewerDescriptor pdfViewerDescriptor()
{
    // viewerFor compares with pdf itself, so a suffix added here does not change the routing.
    return {QStringLiteral("PdfViewer"), QStringLiteral("ZelmorPdfViewer"), QStringLiteral("Zelmor PDF Viewer"),
        QStringLiteral("View PDF documents with Zelmor."), QStringLiteral("PDF documents"), {QStringLiteral("pdf")}};
}

ZViewerDescriptor readerViewerDescriptor()
{
    return {QStringLiteral("Reader"), QStringLiteral("ZelmorReader"), QStringLiteral("Zelmor Reader"),
        QStringLiteral("Read EPUB books and Markdown documents with Zelmor."), QStringLiteral("Books and documents"),
        {QStringLiteral("epub"), QStringLiteral("md"), QStringLiteral("markdown")}};
}

ZViewerDescriptor mediaViewerDescriptor()
{
    // This list also sends a web address to the media player, so a suffix added here or in
    // videoExtensions changes the routing too.
    QStringList suffixes = videoExtensions();
    suffixes << QStringLiteral("mp3") << QStringLiteral("m4a") << QStringLiteral("aac") << QStringLiteral("flac")
             << QStringLiteral("wav") << QStringLiteral("ogg") << QStringLiteral("oga") << QStringLiteral("opus")
             << QStringLiteral("wma") << QStringLiteral("aiff") << QStringLiteral("aif");
    return {QStringLiteral("MediaPlayer"), QStringLiteral("ZelmorMediaPlayer"), QStringLiteral("Zelmor Media Player"),
        QStringLiteral("Play video and audio files with Zelmor."), QStringLiteral("Video and audio"), suffixes};
}

QString viewerFileDialogFilter(const ZViewerDescriptor& descriptor)
{
    QStringList patterns;
    for (const QString& suffix : descriptor.suffixes)
        patterns.append(QStringLiteral("*.") + suffix);
    // The reader's descriptor gives "Books and documents (*.epub *.md *.markdown);;All files (*)".
    return descriptor.typeLabel + QStringLiteral(" (") + patterns.join(QLatin1Char(' '))
        + QStringLiteral(");;All files (*)");
}

QString fileFingerprint(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray head = file.read(FingerprintHeadBytes);
    // An empty file can also yield a null array, so the error state decides; such a file still
    // gets a fingerprint.
    if (head.isNull() && file.error() != QFileDevice::NoError)
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(head);
    char size[8];
    // The size tells apart files that share their first 8192 bytes but differ in length; the fixed
    // byte order gives the same digest on every platform.
    qToLittleEndian<qint64>(file.size(), size);
    hash.addData(QByteArrayView(size, sizeof size));
    return QString::fromLatin1(hash.result().toHex());
}

ZViewerOpenContext ZViewerOpenContext::resolve(const QHash<QString, QVariant>& settings)
{
    ZViewerOpenContext context;
    const QVariantMap state = settings.value(QStringLiteral("thumbState")).toMap();
    // A captured position wins over a page or destination set on the item. With the flag set but
    // no state, the checks below still apply.
    if (settings.value(QStringLiteral("useThumbPosition")).toBool() && !state.isEmpty()) {
        context.source = Thumbnail;
        context.persistPosition = false;
        context.page = state.value(QStringLiteral("page"), 1).toInt();
        context.spineIndex = state.value(QStringLiteral("spineIndex"), 0).toInt();
        context.scrollFrac = state.value(QStringLiteral("scrollFrac"), 0).toFloat();
        context.scrollFracX = state.value(QStringLiteral("scrollFracX"), 0).toFloat();
        context.zoomPercent = state.value(QStringLiteral("zoom"), 100).toInt();
        context.playbackMs = state.value(QStringLiteral("playbackMs"), 0).toLongLong();
        return context;
    }
    if (settings.value(QStringLiteral("isPageNum")).toBool()
        || settings.value(QStringLiteral("isNamedDest")).toBool()) {
        // No position is copied here: page stays 1 and the other position fields keep their
        // defaults.
        context.source = ItemSettings;
        context.persistPosition = false;
    }
    return context;
}

QStringList videoExtensions()
{
    return {QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("mov"), QStringLiteral("webm"),
        QStringLiteral("mkv"), QStringLiteral("ogv"), QStringLiteral("ogm"), QStringLiteral("avi"),
        QStringLiteral("ts"), QStringLiteral("m2ts"), QStringLiteral("mts"), QStringLiteral("flv"),
        QStringLiteral("wmv"), QStringLiteral("3gp"), QStringLiteral("mpg"), QStringLiteral("mpeg")};
}

bool ZWebVideo::isDirectMediaFile(const QString& address)
{
    static const QStringList suffixes = mediaViewerDescriptor().suffixes;
    // The path leaves out query and fragment, so /a/clip.MP4?x=1 yields mp4.
    const QString path = QUrl(address, QUrl::TolerantMode).path(QUrl::FullyDecoded);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    // A dot in a folder name does not mislead this: /v1.2/clip yields 2/clip, which matches no
    // suffix.
    return suffixes.contains(path.mid(dot + 1).toLower(), Qt::CaseSensitive);
}

std::pair<qint64, qint64> mediaClipRange(const QHash<QString, QVariant>& settings)
{
    const qint64 start = msSinceMidnight(settings.value(QStringLiteral("mediaStart")));
    const qint64 stop = msSinceMidnight(settings.value(QStringLiteral("mediaStop")));
    // A stop left unset is 0 and so becomes -1; likewise start 60000 with stop 30000 gives 60000
    // and -1.
    return {start, stop > start ? stop : -1};
}

QString flatButtonStyleSheet()
{
    return withAccent(QStringLiteral("QPushButton { border: none; border-radius: 4px; background: transparent; }"
                                     "QPushButton:hover { background: rgba(%1,%2,%3,64); }"
                                     "QPushButton:pressed { background: rgba(%1,%2,%3,128); }"));
}

QString overlayCloseButtonStyleSheet()
{
    return withNavyAndAccent(
        QStringLiteral("QToolButton { background: rgba(%1,%2,%3,200); color: white; border: none;  "
                       "border-radius: 12px; padding: 4px 10px; font-size: 14px; font-weight: bold; }"
                       "QToolButton:hover { background: rgba(%4,%5,%6,220); }"));
}

QString overlayButtonStyleSheet()
{
    return withNavyAndAccent(
        QStringLiteral("QToolButton { background: rgba(%1,%2,%3,200); color: white; border: none;  "
                       "border-radius: 12px; padding: 4px 8px; font-size: 12px; }"
                       "QToolButton:hover { background: rgba(%4,%5,%6,220); }"));
}

QString overlayLabelStyleSheet()
{
    // Only the navy markers appear, as the label has no hover rule.
    return withNavyAndAccent(QStringLiteral("QLabel { background: rgba(%1,%2,%3,200); color: white;  "
                                            "border-radius: 12px; padding: 4px 8px; font-size: 12px; }"));
}
