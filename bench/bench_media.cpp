// The media readers: the track list of a sparse 4 GiB MP4 whose moov comes
// last and of a Matroska file whose Tracks follow the Clusters, through a
// device that counts the bytes read; the subtitle text at a position over
// 10,000 cues; and parsing a 5 MB SRT against decoding and splitting the
// same bytes into lines.
#include "ZContainerTracks.h"
#include "ZSubtitleFile.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

// A read-only view of a file that counts what its users read.
class CountingDevice : public QIODevice
{
public:
    explicit CountingDevice(const QString& path)
        : m_file(path)
    {
        m_file.open(QIODevice::ReadOnly);
        // Unbuffered, so the count is what the reader asks for, not read-ahead.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_file.size(); }
    bool seek(qint64 pos) override { return QIODevice::seek(pos) && m_file.seek(pos); }
    qint64 bytesRead = 0;

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        m_file.seek(pos());
        const qint64 got = m_file.read(data, maxSize);
        if (got > 0)
            bytesRead += got;
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile m_file;
};

QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

QByteArray box(const char* type, const QByteArray& payload)
{
    return be32(quint32(8 + payload.size())) + QByteArray(type, 4) + payload;
}

QByteArray trak(quint32 id)
{
    QByteArray tkhd(84, '\0');
    qToBigEndian(id, tkhd.data() + 12);
    const QByteArray hdlr = QByteArray(8, '\0') + "soun" + QByteArray(12, '\0');
    QByteArray entryBody(28, '\0');
    qToBigEndian<quint16>(2, entryBody.data() + 16);
    const QByteArray entry = box("mp4a", entryBody);
    const QByteArray stsd = box("stsd", QByteArray(4, '\0') + be32(1) + entry);
    return box("trak", box("tkhd", tkhd) + box("mdia", box("hdlr", hdlr) + box("minf", box("stbl", stsd))));
}

QByteArray vint(quint64 size)
{
    QByteArray b(8, '\0');
    qToBigEndian(size, b.data());
    b[0] = char(0x01);
    return b;
}

QByteArray element(const QByteArray& id, const QByteArray& payload)
{
    return id + vint(quint64(payload.size())) + payload;
}

struct Files
{
    QTemporaryDir dir;
    QString mp4;
    QString mkv;
    Files()
    {
        mp4 = dir.filePath(QStringLiteral("sparse.mp4"));
        QFile file(mp4);
        file.open(QIODevice::WriteOnly);
        const qint64 mdatSize = 4LL * 1024 * 1024 * 1024;
        file.write(box("ftyp", "isom"));
        QByteArray large(8, '\0');
        qToBigEndian<quint64>(quint64(mdatSize), large.data());
        file.write(be32(1) + QByteArray("mdat") + large);
        file.seek(file.pos() + mdatSize - 16); // sparse: nothing written
        QByteArray moov;
        for (quint32 id = 1; id <= 4; ++id)
            moov += trak(id);
        file.write(box("moov", moov));
        file.close();

        mkv = dir.filePath(QStringLiteral("late.mkv"));
        QFile m(mkv);
        m.open(QIODevice::WriteOnly);
        const QByteArray tracks = element(QByteArray::fromHex("1654AE6B"),
            element("\xAE", element("\x83", QByteArray(1, 2)) + element("\x86", "A_AAC")));
        QByteArray clusters;
        for (int i = 0; i < 200; ++i)
            clusters += element(QByteArray::fromHex("1F43B675"), QByteArray(64 * 1024, 'c'));
        const QByteArray seekHeadProbe = element(QByteArray::fromHex("114D9B74"),
            element(QByteArray::fromHex("4DBB"),
                element(QByteArray::fromHex("53AB"), QByteArray::fromHex("1654AE6B"))
                    + element(QByteArray::fromHex("53AC"), QByteArray(8, '\0'))));
        QByteArray position(8, '\0');
        qToBigEndian<quint64>(quint64(seekHeadProbe.size() + clusters.size()), position.data());
        const QByteArray seekHead = element(QByteArray::fromHex("114D9B74"),
            element(QByteArray::fromHex("4DBB"),
                element(QByteArray::fromHex("53AB"), QByteArray::fromHex("1654AE6B"))
                    + element(QByteArray::fromHex("53AC"), position)));
        m.write(element(QByteArray::fromHex("1A45DFA3"), element(QByteArray::fromHex("4282"), "matroska")));
        m.write(QByteArray::fromHex("18538067") + QByteArray::fromHex("01FFFFFFFFFFFFFF"));
        m.write(seekHead + clusters + tracks);
        m.close();
    }
};

Files& files()
{
    static Files f;
    return f;
}

void readThroughCounter(benchmark::State& state, const QString& path, int expected)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        CountingDevice device(path);
        const QList<ZContainerTracks::Track> tracks = ZContainerTracks::read(&device);
        if (tracks.size() != expected)
            state.SkipWithError("wrong track count");
        bytes = device.bytesRead;
        benchmark::DoNotOptimize(tracks);
    }
    state.counters["bytes_read"] = double(bytes);
}

void BM_ReadSparseMp4MoovLast(benchmark::State& state)
{
    readThroughCounter(state, files().mp4, 4);
}
BENCHMARK(BM_ReadSparseMp4MoovLast)->Unit(benchmark::kMicrosecond);

void BM_ReadMatroskaTracksAfterClusters(benchmark::State& state)
{
    readThroughCounter(state, files().mkv, 1);
}
BENCHMARK(BM_ReadMatroskaTracksAfterClusters)->Unit(benchmark::kMicrosecond);

void BM_TextAtOver10kCues(benchmark::State& state)
{
    QList<ZSubtitleFile::Cue> cues;
    for (int i = 0; i < 10000; ++i)
        cues.append({qint64(i) * 2000, qint64(i) * 2000 + 1800, QStringLiteral("Cue number %1").arg(i)});
    const ZSubtitleFile::Track track(cues);
    qint64 ms = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(track.textAt(ms));
        ms = (ms + 977) % 20000000;
    }
}
BENCHMARK(BM_TextAtOver10kCues)->Unit(benchmark::kNanosecond);

QByteArray bigSrt()
{
    QByteArray out;
    int n = 1;
    while (out.size() < 5 * 1000 * 1000) {
        const qint64 start = qint64(n) * 2000;
        const auto stamp = [](qint64 ms) {
            return QStringLiteral("%1:%2:%3,%4")
                .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
                .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
                .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                .arg(ms % 1000, 3, 10, QLatin1Char('0'))
                .toLatin1();
        };
        out += QByteArray::number(n) + "\r\n" + stamp(start) + " --> " + stamp(start + 1500) + "\r\n"
            + "<i>Some spoken words</i> for line " + QByteArray::number(n) + "\r\nand a second line\r\n\r\n";
        ++n;
    }
    return out;
}

void BM_ParseSrt5MB(benchmark::State& state)
{
    const QByteArray bytes = bigSrt();
    for (auto _ : state)
        benchmark::DoNotOptimize(ZSubtitleFile::parse(ZSubtitleFile::decode(bytes)));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ParseSrt5MB)->Unit(benchmark::kMillisecond);

// The floor the parser is compared with: the same bytes decoded and split
// into lines.
void BM_DecodeAndSplitSrt5MB(benchmark::State& state)
{
    const QByteArray bytes = bigSrt();
    static const QRegularExpression lines(QStringLiteral("\r\n|\r|\n"));
    for (auto _ : state) {
        const QString text = ZSubtitleFile::decode(bytes);
        benchmark::DoNotOptimize(text.split(lines));
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_DecodeAndSplitSrt5MB)->Unit(benchmark::kMillisecond);

} // namespace
