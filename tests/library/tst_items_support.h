#pragma once

// Helpers shared by the item tests: a log recorder, pictures, and a reader of
// an item file's tier table that works on the raw bytes.
#include "ZDataRoot.h"
#include "ZItem.h"

#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <array>

namespace ItemTest {

// Records every log message while it lives (any thread).
class LogRecorder
{
public:
    LogRecorder()
    {
        QMutexLocker lock(&mutex());
        current() = this;
        m_previous = qInstallMessageHandler(&LogRecorder::handle);
    }
    ~LogRecorder()
    {
        qInstallMessageHandler(m_previous);
        QMutexLocker lock(&mutex());
        current() = nullptr;
    }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    QStringList lines() const
    {
        QMutexLocker lock(&mutex());
        return m_lines;
    }
    int count(const QString& text) const
    {
        int n = 0;
        for (const QString& line : lines())
            n += line.contains(text) ? 1 : 0;
        return n;
    }
    bool has(const QString& text) const { return count(text) > 0; }

private:
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static LogRecorder*& current()
    {
        static LogRecorder* recorder = nullptr;
        return recorder;
    }
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        QMutexLocker lock(&mutex());
        if (current())
            current()->m_lines.append(
                QString::fromUtf8(context.category ? context.category : "") + QLatin1Char(' ') + message);
    }

    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

// A picture with detail in it (so JPEG tiers have real size), opaque or with
// an alpha channel.
inline QImage picture(int width, int height, bool alpha = false)
{
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(alpha ? QColor(0, 0, 0, 0) : QColor(240, 240, 230));
    QPainter painter(&image);
    for (int i = 0; i < 24; ++i) {
        painter.setBrush(QColor::fromHsv((i * 37) % 360, 200, 220, alpha ? 160 : 255));
        painter.drawEllipse((i * width) / 24, (i * height) / 30, width / 5 + 1, height / 5 + 1);
    }
    return image;
}

struct TierEntry
{
    qint64 offset = 0;
    qint64 length = 0;
};

// The tier table at bytes 12..75 of an item file, read without Qt streams.
inline std::array<TierEntry, 4> tierTable(const QByteArray& file)
{
    std::array<TierEntry, 4> table{};
    if (file.size() < 76)
        return table;
    for (int i = 0; i < 4; ++i) {
        table[i].offset = qFromBigEndian<qint64>(file.constData() + 12 + 16 * i);
        table[i].length = qFromBigEndian<qint64>(file.constData() + 20 + 16 * i);
    }
    return table;
}

inline QByteArray tierBytes(const QByteArray& file, int tier)
{
    const auto entry = tierTable(file)[tier];
    return file.mid(entry.offset, entry.length);
}

inline QString itemFolder()
{
    return libraryFolder(QStringLiteral("itm")).path();
}

inline QString itemPath(const QString& name)
{
    return itemFolder() + QLatin1Char('/') + name + QStringLiteral(".itm");
}

} // namespace ItemTest
