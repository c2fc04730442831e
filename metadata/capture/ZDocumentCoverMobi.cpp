// MOBI covers. Every offset and length comes from the file, so each is
// checked against the file size and the record count before it is read,
// and nothing is allocated by a length the file has not shown it holds.
#include "ZDocumentCover.h"

#include "ZPictureReader.h"

#include <QFile>

namespace {

class Reader
{
public:
    explicit Reader(QIODevice* device)
        : m_device(device)
        , m_size(device->size())
    { }

    qint64 size() const { return m_size; }

    bool read(qint64 offset, int count, quint32* value)
    {
        if (offset < 0 || count < 1 || count > 4 || offset > m_size - count)
            return false;
        if (!m_device->seek(offset))
            return false;
        uchar bytes[4];
        if (m_device->read(reinterpret_cast<char*>(bytes), count) != count)
            return false;
        quint32 v = 0;
        for (int i = 0; i < count; ++i)
            v = (v << 8) | bytes[i];
        *value = v;
        return true;
    }

    bool magic(qint64 offset, const char* text)
    {
        if (offset < 0 || offset > m_size - 4 || !m_device->seek(offset))
            return false;
        return m_device->read(4) == QByteArray(text, 4);
    }

    QByteArray bytes(qint64 offset, qint64 count)
    {
        if (offset < 0 || count <= 0 || offset > m_size - count || !m_device->seek(offset))
            return {};
        return m_device->read(count);
    }

private:
    QIODevice* m_device;
    qint64 m_size;
};

constexpr quint32 NoCover = 0xFFFFFFFFu;

} // namespace

QImage ZDocumentCover::mobi(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return mobi(&file);
}

QImage ZDocumentCover::mobi(QIODevice* device)
{
    Reader in(device);
    quint32 recordCount = 0;
    quint32 record0 = 0;
    if (!in.read(76, 2, &recordCount) || recordCount == 0 || !in.read(78, 4, &record0))
        return {};
    const auto recordOffset = [&](quint64 index, quint32* offset) {
        return index < recordCount && in.read(78 + 8 * qint64(index), 4, offset);
    };

    const qint64 r = record0;
    if (!in.magic(r + 16, "MOBI"))
        return {};
    quint32 headerLength = 0;
    quint32 firstImage = 0;
    quint32 exthFlags = 0;
    if (!in.read(r + 20, 4, &headerLength) || !in.read(r + 108, 4, &firstImage) || !in.read(r + 128, 4, &exthFlags))
        return {};
    if (!(exthFlags & 0x40))
        return {};
    const qint64 exth = r + 16 + qint64(headerLength);
    if (!in.magic(exth, "EXTH"))
        return {};
    quint32 blockLength = 0;
    quint32 count = 0;
    if (!in.read(exth + 4, 4, &blockLength) || !in.read(exth + 8, 4, &count) || count == 0)
        return {};
    const qint64 blockEnd = qMin(exth + qint64(blockLength), in.size());

    qint64 at = exth + 12;
    for (quint32 i = 0; i < count; ++i) {
        quint32 type = 0;
        quint32 length = 0;
        if (!in.read(at, 4, &type) || !in.read(at + 4, 4, &length))
            return {};
        // A record shorter than its own header, or running past its block,
        // ends the search: nothing after it can be trusted.
        if (length < 8 || at + qint64(length) > blockEnd)
            return {};
        if (type == 201) {
            const int width = int(length) - 8;
            if (width != 1 && width != 2 && width != 4)
                return {};
            quint32 value = 0;
            if (!in.read(at + 8, width, &value))
                return {};
            // The value counts from the first image record, so 0 is that
            // record; only the all-ones value of its width says there is no
            // cover.
            if (value == (NoCover >> (8 * (4 - width)))) {
                at += length;
                continue;
            }
            const quint64 index = quint64(firstImage) + value;
            quint32 start = 0;
            if (!recordOffset(index, &start))
                return {};
            quint32 end = 0;
            qint64 stop = in.size();
            if (index + 1 < recordCount) {
                if (!recordOffset(index + 1, &end))
                    return {};
                stop = end;
            }
            if (stop <= qint64(start) || stop - qint64(start) > MaxEntryBytes)
                return {};
            const QByteArray bytes = in.bytes(start, stop - qint64(start));
            return ZPictureReader::readBytes(bytes, {.capMb = ZPictureReader::EmbeddedPictureCapMb, .upright = false})
                .image;
        }
        at += length;
    }
    return {};
}
