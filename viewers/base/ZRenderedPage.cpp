#include "ZRenderedPage.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

quint32 pixelOnWhite(quint32 p)
{
    const quint32 a = p >> 24;
    if (a == 0)
        return 0xffffffffu;
    if (a == 255)
        return p;
    const quint32 rest = (255 - a) * 255 + 127;
    const quint32 r = (((p >> 16) & 0xff) * a + rest) / 255;
    const quint32 g = (((p >> 8) & 0xff) * a + rest) / 255;
    const quint32 b = ((p & 0xff) * a + rest) / 255;
    return 0xff000000u | (r << 16) | (g << 8) | b;
}

#ifdef __SSE2__
// Two pixels as eight 16-bit lanes (b, g, r, a each): every channel laid on
// white as pixelOnWhite does it, exactly.
__m128i twoOnWhite(__m128i c)
{
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, 0xff), 0xff);
    const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(255), a);
    __m128i v = _mm_add_epi16(_mm_mullo_epi16(c, a), _mm_mullo_epi16(rest, _mm_set1_epi16(255)));
    v = _mm_add_epi16(v, _mm_set1_epi16(127));
    // v / 255 rounded down; exact for every v up to 255 * 255 + 127.
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_set1_epi16(1)), _mm_srli_epi16(v, 8)), 8);
}

__m128i fourOnWhite(__m128i p)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = twoOnWhite(_mm_unpacklo_epi8(p, zero));
    const __m128i high = twoOnWhite(_mm_unpackhi_epi8(p, zero));
    return _mm_or_si128(_mm_packus_epi16(low, high), _mm_set1_epi32(int(0xff000000u)));
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define ZM_ONWHITE_AVX2 1
// twoOnWhite for four pixels at once (sixteen 16-bit lanes), on processors
// that have AVX2; the arithmetic, and so every result, is the same.
__attribute__((target("avx2"))) __m256i fourOnWhiteAvx2(__m256i c)
{
    const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(c, 0xff), 0xff);
    const __m256i rest = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    __m256i v = _mm256_add_epi16(_mm256_mullo_epi16(c, a), _mm256_mullo_epi16(rest, _mm256_set1_epi16(255)));
    v = _mm256_add_epi16(v, _mm256_set1_epi16(127));
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(v, _mm256_set1_epi16(1)), _mm256_srli_epi16(v, 8)), 8);
}

// The blocks of eight whole pixels of a line; returns where it stopped.
__attribute__((target("avx2"))) int lineOnWhiteAvx2(quint32* line, int width)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphas = _mm256_set1_epi32(int(0xff000000u));
    const __m256i white = _mm256_set1_epi32(-1);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        auto* at = reinterpret_cast<__m256i*>(line + x);
        const __m256i pixels = _mm256_loadu_si256(at);
        const __m256i alpha = _mm256_and_si256(pixels, alphas);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, zero)) == -1) {
            _mm256_storeu_si256(at, white);
        } else if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, alphas)) != -1) {
            const __m256i low = fourOnWhiteAvx2(_mm256_unpacklo_epi8(pixels, zero));
            const __m256i high = fourOnWhiteAvx2(_mm256_unpackhi_epi8(pixels, zero));
            _mm256_storeu_si256(at, _mm256_or_si256(_mm256_packus_epi16(low, high), alphas));
        }
    }
    return x;
}

bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

void lineOnWhite(quint32* line, int width)
{
    int x = 0;
#ifdef ZM_ONWHITE_AVX2
    if (hasAvx2())
        x = lineOnWhiteAvx2(line, width);
#endif
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphas = _mm_set1_epi32(int(0xff000000u));
    const __m128i white = _mm_set1_epi32(-1);
    for (; x + 4 <= width; x += 4) {
        auto* at = reinterpret_cast<__m128i*>(line + x);
        const __m128i pixels = _mm_loadu_si128(at);
        const __m128i alpha = _mm_and_si128(pixels, alphas);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xffff)
            _mm_storeu_si128(at, white);
        else if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphas)) != 0xffff)
            _mm_storeu_si128(at, fourOnWhite(pixels));
    }
#endif
    for (; x < width; ++x)
        line[x] = pixelOnWhite(line[x]);
}

// A page cut in bands of rows that any number of threads take in turn.
struct Bands
{
    static constexpr int Rows = 32;
    uchar* bits = nullptr;
    qsizetype stride = 0;
    int width = 0;
    int height = 0;
    int count = 0;
    std::atomic<int> next{0};
    std::atomic<int> finished{0};

    void run()
    {
        for (int band = next.fetch_add(1, std::memory_order_relaxed); band < count;
             band = next.fetch_add(1, std::memory_order_relaxed)) {
            const int end = std::min(height, (band + 1) * Rows);
            for (int y = band * Rows; y < end; ++y)
                lineOnWhite(reinterpret_cast<quint32*>(bits + y * stride), width);
            finished.fetch_add(1, std::memory_order_release);
        }
    }
};

// Below this a helper costs more to wake than it saves.
constexpr qint64 HelpedPixels = 256 * 1024;

} // namespace

// Nearly all of a page is bare paper or solid ink: eight such pixels at a
// time (four without AVX2) take one test; the edges of the ink (much of a
// page of small text) are mixed as many at a time as well. A large page is
// shared with one thread of the pool, band by band: this thread never waits
// for the helper to start (on a busy machine it simply does every band
// itself), only for a band the helper has begun.
QImage ZRenderedPage::onWhite(QImage page)
{
    if (page.isNull())
        return page;
    if (page.format() != QImage::Format_ARGB32)
        page.convertTo(QImage::Format_ARGB32);
    auto bands = std::make_shared<Bands>();
    bands->bits = page.bits();
    bands->stride = page.bytesPerLine();
    bands->width = page.width();
    bands->height = page.height();
    bands->count = (page.height() + Bands::Rows - 1) / Bands::Rows;
    QThreadPool* pool = QThreadPool::globalInstance();
    const bool helped = qint64(page.width()) * page.height() >= HelpedPixels && pool->maxThreadCount() > 1;
    // The helper holds the bands, not the page: started late, it finds
    // nothing left and touches no pixel.
    if (helped)
        pool->start([bands] { bands->run(); });
    bands->run();
    while (bands->finished.load(std::memory_order_acquire) < bands->count)
        QThread::yieldCurrentThread();
    page.reinterpretAsFormat(QImage::Format_RGB32);
    return page;
}
