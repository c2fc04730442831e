#include "ZRenderedPage.h"

#ifdef __SSE2__
#include <emmintrin.h>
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

} // namespace

// Nearly all of a page is bare paper or solid ink: four such pixels at a
// time take one test; the edges of the ink (much of a page of small text)
// are mixed four at a time as well. One pass on this thread; Qt's own
// conversions hand large images to the thread pool, which a busy machine
// makes slower, not faster.
QImage ZRenderedPage::onWhite(QImage page)
{
    if (page.isNull())
        return page;
    if (page.format() != QImage::Format_ARGB32)
        page.convertTo(QImage::Format_ARGB32);
    const int width = page.width();
    for (int y = 0; y < page.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(page.scanLine(y));
        int x = 0;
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
    page.reinterpretAsFormat(QImage::Format_RGB32);
    return page;
}
