// Player addresses for 10,000 addresses of the video site's kinds.
#include "ZWebVideo.h"

#include <benchmark/benchmark.h>

#include <QStringList>

namespace {

// Builds one fixed list, 2,000 addresses in each of five shapes, and times ZWebVideo::embedUrl
// over the whole list in every iteration.
QStringList addresses()
{
    QStringList out;
    out.reserve(10000);
    for (int i = 0; i < 10000; ++i) {
        // Zero-padded to eight digits, so ids are distinct and 11 characters long: i = 42 gives
        // abc00000042, and 42 % 5 = 2 makes it a shorts address.
        const QString id = QStringLiteral("abc%1").arg(i, 8, 10, QLatin1Char('0'));
        switch (i % 5) {
        case 0:
            out.append(QStringLiteral("https://www.youtube.com/watch?v=%1&t=%2s").arg(id).arg(i % 600));
            break;
        case 1:
            out.append(QStringLiteral("https://youtu.be/%1").arg(id));
            break;
        case 2:
            out.append(QStringLiteral("https://www.youtube.com/shorts/%1").arg(id));
            break;
        case 3:
            out.append(QStringLiteral("https://www.youtube.com/watch?v=%1&list=PL%2").arg(id).arg(i));
            break;
        default:
            out.append(QStringLiteral("https://www.youtube.com/embed/%1?mute=1").arg(id));
            break;
        }
    }
    return out;
}

void BM_EmbedUrl10k(benchmark::State& state)
{
    // Built ahead of the timed loop, so formatting the addresses isn't measured.
    const QStringList list = addresses();
    for (auto _ : state) {
        qsizetype total = 0;
        for (const QString& address : list)
            total += ZWebVideo::embedUrl(address).size();
        // Using the summed lengths keeps the compiler from dropping the calls.
        benchmark::DoNotOptimize(total);
    }
    // Counts addresses, not passes, so the reported rate is per address.
    state.SetItemsProcessed(state.iterations() * list.size());
}
BENCHMARK(BM_EmbedUrl10k)->Unit(benchmark::kMillisecond);

} // namespace
