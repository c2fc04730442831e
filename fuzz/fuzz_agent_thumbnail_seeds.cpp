// Writes the thumbnail loader's seed replies: pictures in the formats the
// reader knows, drawn and encoded here, each behind one flag byte (plain,
// failing, claiming too much, arriving in pieces, button gone), plus a PNG
// whose header announces more pixels than the reader allows.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtEndian>

namespace {

QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray chunk(const char* type, const QByteArray& data)
{
    QByteArray out(4, 0);
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    const QByteArray body = QByteArray(type, 4) + data;
    out += body;
    QByteArray crc(4, 0);
    qToBigEndian<quint32>(crc32(body), crc.data());
    return out + crc;
}

QByteArray hugePngHeader()
{
    QByteArray ihdr(13, 0);
    qToBigEndian<quint32>(60000, ihdr.data());
    qToBigEndian<quint32>(60000, ihdr.data() + 4);
    ihdr[8] = 8;
    ihdr[9] = 2;
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", QByteArray(16, 'x'))
        + chunk("IEND", QByteArray());
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(dir.path());

    QImage picture(40, 24, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.fillRect(2, 2, 36, 20, QColor(200, 40, 40));
    painter.drawEllipse(10, 4, 16, 16);
    painter.end();

    const QList<QPair<QString, QByteArray>> bodies{
        {QStringLiteral("png"), encoded(picture, "PNG")},
        {QStringLiteral("jpg"), encoded(picture.convertToFormat(QImage::Format_RGB32), "JPG", 60)},
        {QStringLiteral("bmp"), encoded(picture, "BMP")},
        {QStringLiteral("ppm"), encoded(picture.convertToFormat(QImage::Format_RGB32), "PPM")},
        {QStringLiteral("xpm"), encoded(picture.scaled(8, 6), "XPM")},
        {QStringLiteral("svg"),
            QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='30' height='20'>"
                       "<rect width='30' height='20' fill='blue'/></svg>")},
        {QStringLiteral("huge"), hugePngHeader()},
        {QStringLiteral("text"), QByteArray("not a picture")},
    };
    const QList<QPair<QString, char>> flags{{QStringLiteral("plain"), 0}, {QStringLiteral("fails"), 1},
        {QStringLiteral("claims"), 2}, {QStringLiteral("gone"), 4}, {QStringLiteral("pieces"), 8}};
    for (const auto& [name, body] : bodies) {
        for (const auto& [flagName, flag] : flags) {
            if (flag != 0 && name != QLatin1String("png"))
                continue;
            QFile file(dir.filePath(name + QLatin1Char('-') + flagName));
            if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(1, flag) + body) != body.size() + 1)
                return 1;
        }
    }
    return 0;
}
