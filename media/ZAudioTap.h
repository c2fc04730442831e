#pragma once

#include <QAudioBuffer>
#include <QAudioFormat>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// The decoded audio of the file a player plays, for a sink of our own. A
// decode thread of its own opens the file with FFmpeg, decodes the chosen
// audio track, converts it to the float format it was given and emits it
// buffer by buffer, stamped with its media time. It reads at most
// ReadAheadUs past the position it is told; a position far from what it has
// decoded is a seek, and it moves there. Control from one thread.
class ZAudioTap : public QObject
{
    Q_OBJECT
public:
    static constexpr int64_t ReadAheadUs = 500000;
    // Emitted buffers hold at most this many frames.
    static constexpr int64_t MaxBufferFrames = 4096;

    explicit ZAudioTap(QObject* parent = nullptr);
    ~ZAudioTap() override;

    // Starts on the audioTrack-th audio stream of the local file at path,
    // from the media time startUs. The format must be 32-bit float.
    void open(const QString& path, int audioTrack, const QAudioFormat& format, int64_t startUs);
    // Another audio track of the same file, from the media time atUs.
    void setTrack(int audioTrack, int64_t atUs);
    // The player's position: bounds the read-ahead and shows seeks.
    void setPosition(int64_t positionUs);
    // Ends decoding and the thread; open() starts again.
    void stop();

    bool isOpen() const;

signals:
    // From the decode thread: one buffer of decoded audio.
    void bufferReady(const QAudioBuffer& buffer);
    // From the decode thread: the file or its audio could not be opened.
    void failed(const QString& message);

private:
    void run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    bool m_quit = false;
    // What the controller asked for; the thread follows when the
    // generation changes.
    QString m_path;
    int m_track = 0;
    QAudioFormat m_format;
    int64_t m_startUs = 0;
    uint64_t m_generation = 0;
    int64_t m_positionUs = 0;
};
