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

} // namespace

// Nearly all of a page is bare paper or solid ink: four such pixels at a
// time take one test, only the edges of the ink are mixed one by one. One
// pass on this thread; Qt's own conversions hand large images to the thread
// pool, which a busy machine makes slower, not faster.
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
        const __m128i opaque = _mm_set1_epi32(255);
        const __m128i white = _mm_set1_epi32(-1);
        for (; x + 4 <= width; x += 4) {
            auto* at = reinterpret_cast<__m128i*>(line + x);
            const __m128i alpha = _mm_srli_epi32(_mm_loadu_si128(at), 24);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xffff) {
                _mm_storeu_si128(at, white);
            } else if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, opaque)) != 0xffff) {
                for (int i = 0; i < 4; ++i)
                    line[x + i] = pixelOnWhite(line[x + i]);
            }
        }
#endif
        for (; x < width; ++x)
            line[x] = pixelOnWhite(line[x]);
    }
    page.reinterpretAsFormat(QImage::Format_RGB32);
    return page;
}
