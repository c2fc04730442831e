/*
 * Plays queued audio at the place the player's clock calls for. Appended chunks extend one
 * contiguous queue, position reports become an offset between media time and the monotonic clock,
 * and a render compares the read head with the time due at the output, then pads, drops or bends
 * the speed. A restarted queue or a clock jump unprimes the error, which makes the next render
 * align at once. Set the format before reserving or appending, as both count in channels.
 */
#include "ZAudioSync.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Joins of up to this much are taken as contiguous.
constexpr int64_t JoinToleranceUs = 20000;
// A position that far off the estimate is a seek, not jitter.
constexpr double ClockJumpMs = 100.0;
// The estimate falls by at most this much per ms of clock time.
constexpr double ClockFallPerMs = 0.001;
constexpr double HardErrorMs = 20.0;
constexpr double HardSmoothedErrorMs = 6.0;
constexpr double DeadBandMs = 0.5;
constexpr double Smoothing = 0.05;

} // namespace

void ZAudioSync::setFormat(int sampleRate, int channels)
{
    m_sampleRate = std::max(sampleRate, 1);
    m_channels = std::max(channels, 1);
    clear();
}

void ZAudioSync::clear()
{
    m_queue.clear();
    m_queueStartUs = 0;
    m_readPos = 0.0;
    m_errorMs = 0.0;
    m_errorPrimed = false;
    m_rate = 1.0;
}

void ZAudioSync::reserveFrames(int64_t frames)
{
    if (frames > 0)
        m_queue.reserve(size_t(frames) * size_t(m_channels));
}

int64_t ZAudioSync::queuedFrames() const
{
    // A hard correction in render() can put m_readPos past the end of the queue, hence the floor
    // of 0.
    return std::max<int64_t>(0, totalFrames() - int64_t(m_readPos));
}

double ZAudioSync::readPosMs() const
{
    return double(m_queueStartUs) / 1000.0 + m_readPos * 1000.0 / double(m_sampleRate);
}

void ZAudioSync::append(int64_t startUs, const float* samples, int64_t frames)
{
    if (frames < 1 || !samples)
        return;
    const int64_t expectedUs = m_queueStartUs + totalFrames() * 1000000 / m_sampleRate;
    if (m_queue.empty() || std::llabs(startUs - expectedUs) > JoinToleranceUs) {
        m_queue.clear();
        m_queueStartUs = startUs;
        m_readPos = 0.0;
        m_errorPrimed = false;
    }
    m_queue.insert(m_queue.end(), samples, samples + frames * m_channels);
}

void ZAudioSync::observeClock(double nowMs, int64_t positionMs)
{
    const double observed = double(positionMs) - nowMs;
    if (m_clockValid && std::fabs(observed - m_clockOffsetMs) <= ClockJumpMs) {
        // Follow a later position at once, but fall only slowly, so late or
        // coarse reports do not drag the estimate back.
        const double floor = m_clockOffsetMs - ClockFallPerMs * std::max(0.0, nowMs - m_lastClockMs);
        // Position 5000 at clock 1000 gives 4000. A report of 5080 at 1100 would give 3980, but
        // the floor allows only 3999.9.
        m_clockOffsetMs = std::max(observed, floor);
        m_lastClockMs = nowMs;
        return;
    }
    m_clockOffsetMs = observed;
    m_lastClockMs = nowMs;
    m_clockValid = true;
    m_errorPrimed = false;
}

void ZAudioSync::resetClock()
{
    m_clockValid = false;
    m_errorPrimed = false;
}

void ZAudioSync::trim()
{
    compact(1);
}

void ZAudioSync::compact(int64_t minimumFrames)
{
    const int64_t consumed = std::min(totalFrames(), int64_t(m_readPos));
    if (consumed < minimumFrames || consumed < 1)
        return;
    // erase moves the rest down in place; the capacity stays, so nothing is
    // allocated on the audio thread.
    m_queue.erase(m_queue.begin(), m_queue.begin() + consumed * m_channels);
    // The fraction stays: at 48 kHz, 48000.25 becomes 0.25 and the start moves on by 1000000 µs.
    m_readPos -= double(consumed);
    m_queueStartUs += std::llround(double(consumed) * 1000000.0 / double(m_sampleRate));
}

void ZAudioSync::render(double nowMs, double latencyMs, float* out, int64_t frames)
{
    if (frames < 1 || !out)
        return;
    const int channels = m_channels;
    std::fill(out, out + frames * channels, 0.0f);
    if (!m_clockValid)
        return;
    if (totalFrames() - int64_t(m_readPos) < 2)
        return;

    // The media time due when this block leaves the sink; a positive err means the queue is ahead
    // of it.
    const double target = m_offsetMs + latencyMs + nowMs + m_clockOffsetMs;
    const double err = readPosMs() - target;
    if (m_errorPrimed)
        m_errorMs += Smoothing * (err - m_errorMs);

    int64_t skip = 0;
    // At 48 kHz, 30 ms ahead asks for 1440 frames of silence, limited to the block; 25 ms behind
    // moves the read head 1200 frames on.
    if (!m_errorPrimed || std::fabs(err) > HardErrorMs || std::fabs(m_errorMs) > HardSmoothedErrorMs) {
        if (err > 0)
            skip = std::min<int64_t>(frames, std::llround(err * double(m_sampleRate) / 1000.0));
        else
            m_readPos += -err * double(m_sampleRate) / 1000.0;
        m_errorMs = 0.0;
        m_errorPrimed = true;
        m_rate = 1.0;
    } else {
        // A smoothed error of 4 ms gives 0.998. Since this branch ends at 6 ms, the speed stays
        // within 0.3 % of normal.
        m_rate = std::fabs(m_errorMs) < DeadBandMs ? 1.0 : 1.0 - m_errorMs / 2000.0;
    }

    const int64_t total = totalFrames();
    const float* queue = m_queue.data();
    for (int64_t f = skip; f < frames; ++f) {
        const int64_t i = int64_t(m_readPos);
        // Interpolation needs the following frame too; what is left of the block stays silent.
        if (i + 1 >= total)
            break;
        const float frac = float(m_readPos - double(i));
        const float* a = queue + i * channels;
        const float* b = a + channels;
        float* o = out + f * channels;
        for (int c = 0; c < channels; ++c)
            o[c] = a[c] + (b[c] - a[c]) * frac;
        m_readPos += m_rate;
    }

    // Waits for a second of read audio, so that moving the queue down is rare.
    compact(m_sampleRate);
}
