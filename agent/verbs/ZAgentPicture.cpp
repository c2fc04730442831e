/*
 * Turns paths, raw bytes and URLs into decoded pictures while holding them to the size caps. The
 * decoders for files and bytes both go through bounded, which checks the announced size, runs the
 * reader and checks the result again. A download is decoded by the same route as raw bytes, so its
 * limits are the same. Failure is a null image, an invalid size or false, and `why` is optional.
 */
#include "ZAgentPicture.h"

#include "ZNetworkAccess.h"
#include "ZPictureReader.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <functional>

#include <sys/stat.h>

namespace {

// The one picture reader (content-detected format, EXIF orientation, its
// decode cap), then the agent's own pixel cap, checked on the header first
// so that a larger picture is never decoded; `why` gets the reason.
QString tooManyPixels(const QSize& size)
{
    return QStringLiteral("the picture has %1 x %2 pixels, more than the %3 million allowed")
        .arg(size.width())
        .arg(size.height())
        .arg(ZAgentPicture::MaxPixels / (1024 * 1024));
}

bool fitsPixels(const QSize& size)
{
    // An unknown size passes here, leaving the reader to decide. 8192 x 8192 is exactly the cap
    // and passes; 8193 x 8192 does not. The product is taken in 64 bits because two int sides can
    // overflow.
    return !size.isValid() || qint64(size.width()) * size.height() <= ZAgentPicture::MaxPixels;
}

// The reader comes as a function so that nothing is decoded until the announced size has passed.
QImage bounded(const QSize& declared, const std::function<ZPictureReader::Result()>& read, QString* why)
{
    if (!fitsPixels(declared)) {
        if (why)
            *why = tooManyPixels(declared);
        return QImage();
    }
    const ZPictureReader::Result result = read();
    // The second size check catches a picture whose header gave no valid size.
    if (result.image.isNull() || !fitsPixels(result.image.size())) {
        if (why)
            *why = result.image.isNull() ? result.error : tooManyPixels(result.image.size());
        return QImage();
    }
    return result.image;
}

} // namespace

bool ZAgentPicture::isRegularLocalFile(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isAbsolute())
        return false;
    struct stat info;
    // stat looks at the file without opening it, which is why a FIFO cannot block here. It follows
    // links, so a link to a regular file is accepted.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

QImage ZAgentPicture::decodeBytes(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > MaxDownloadBytes)
        return QImage();
    return bounded(ZPictureReader::declaredSize(bytes, true), [&bytes] { return ZPictureReader::readBytes(bytes); },
        nullptr);
}

QImage ZAgentPicture::decodeFile(const QString& path, QString* why)
{
    // This early return leaves `why` untouched.
    if (!isRegularLocalFile(path))
        return QImage();
    return bounded(ZPictureReader::declaredSize(path, true), [&path] { return ZPictureReader::readFile(path); }, why);
}

QSize ZAgentPicture::orientedHeaderSize(const QString& path)
{
    if (!isRegularLocalFile(path))
        return QSize();
    // The stored picture is turned upright, so a quarter turn swaps the sides.
    return ZPictureReader::declaredSize(path, true);
}

// The outputs are written only after the body has decoded, so a failed download leaves them as
// they were.
bool ZAgentPicture::download(const QString& url, QByteArray* bytes, QImage* image)
{
    const ZNetworkAccess::Reply reply = ZNetworkAccess::fetch(QUrl(url, QUrl::TolerantMode), MaxDownloadBytes);
    if (!reply.ok || reply.body.isEmpty())
        return false;
    const QImage decoded = decodeBytes(reply.body);
    if (decoded.isNull())
        return false;
    if (bytes)
        *bytes = reply.body;
    if (image)
        *image = decoded;
    return true;
}
