#include "ZAgentPicture.h"

#include "ZNetworkAccess.h"
#include "ZPictureReader.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>

namespace {

// The one picture reader (content-detected format, EXIF orientation, the
// process's allocation limit), then the agent's own pixel cap.
QImage bounded(const ZPictureReader::Result& read)
{
    if (read.image.isNull() || qint64(read.image.width()) * read.image.height() > ZAgentPicture::MaxPixels)
        return QImage();
    return read.image;
}

} // namespace

bool ZAgentPicture::isRegularLocalFile(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isAbsolute())
        return false;
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

QImage ZAgentPicture::decodeBytes(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > MaxDownloadBytes)
        return QImage();
    return bounded(ZPictureReader::readBytes(bytes));
}

QImage ZAgentPicture::decodeFile(const QString& path)
{
    if (!isRegularLocalFile(path))
        return QImage();
    return bounded(ZPictureReader::readFile(path));
}

QSize ZAgentPicture::orientedHeaderSize(const QString& path)
{
    if (!isRegularLocalFile(path))
        return QSize();
    // The stored picture is turned upright, so a quarter turn swaps the sides.
    return ZPictureReader::declaredSize(path, true);
}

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
