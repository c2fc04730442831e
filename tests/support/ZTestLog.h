#pragma once

// The program logs from every thread it runs (the board's file threads, the
// index's, the pool's): a test's message handler holds this lock while it
// keeps a message, and the test holds it while it reads or clears what was
// kept. Recursive, so that a handler handing a message on to an earlier one
// of ours does not wait for itself.

#include <QByteArray>
#include <QList>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <utility>

namespace ZTest {

inline QRecursiveMutex& logLock()
{
    static QRecursiveMutex lock;
    return lock;
}

// Keeps the messages logged while it lives, from any thread: those of one
// category, or every one when it names none. Reads are copies taken under
// the lock, so a test may read while the program goes on logging.
class LogCapture
{
public:
    struct Entry
    {
        QtMsgType type;
        QByteArray category;
        QString text;
    };

    explicit LogCapture(QByteArray category = QByteArray())
        : m_category(std::move(category))
    {
        const QMutexLocker lock(&logLock());
        m_previous = qInstallMessageHandler(&LogCapture::keep);
        m_outer = m_previous == &LogCapture::keep ? active() : nullptr;
        active() = this;
    }
    ~LogCapture()
    {
        const QMutexLocker lock(&logLock());
        qInstallMessageHandler(m_previous);
        active() = m_outer;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QList<Entry> entries() const
    {
        const QMutexLocker lock(&logLock());
        return m_entries;
    }
    QStringList lines() const
    {
        QStringList texts;
        for (const Entry& entry : entries())
            texts.append(entry.text);
        return texts;
    }
    // The warnings and errors.
    QStringList warnings() const
    {
        QStringList texts;
        for (const Entry& entry : entries()) {
            if (entry.type == QtWarningMsg || entry.type == QtCriticalMsg || entry.type == QtFatalMsg)
                texts.append(entry.text);
        }
        return texts;
    }
    // Whether a message was exactly `line`.
    bool contains(const QString& line) const { return lines().contains(line); }
    // Whether any message holds `text`.
    bool mentions(const QString& text) const { return lines().join(QLatin1Char('\n')).contains(text); }
    void clear()
    {
        const QMutexLocker lock(&logLock());
        m_entries.clear();
    }

private:
    static LogCapture*& active()
    {
        static LogCapture* current = nullptr;
        return current;
    }
    static void keep(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        const QMutexLocker lock(&logLock());
        // A capture made while another lives keeps what the outer one would
        // too: each keeps the messages of its own category.
        for (LogCapture* capture = active(); capture; capture = capture->m_outer) {
            if (capture->m_category.isEmpty() || (context.category && capture->m_category == context.category))
                capture->m_entries.append({type, QByteArray(context.category), text});
        }
    }

    QByteArray m_category;
    QtMessageHandler m_previous = nullptr;
    LogCapture* m_outer = nullptr;
    QList<Entry> m_entries;
};

} // namespace ZTest
