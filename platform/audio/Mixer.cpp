/*
 * Turns the registered buffers into one block of 16-bit output. Each pass clears a float
 * accumulator, lets every playing buffer add its resampled and scaled frames, then clamps and
 * rounds the sum. Gains are worked out beforehand, when volume, placement or listener change, so
 * the sample loops only multiply. One mutex guards the mixer and its buffers: mix takes it itself,
 * while the other methods that touch buffers or the listener expect the caller to hold it. In real
 * time each pass is also timed, so that buffers can estimate what is being heard.
 */
#include "platform/audio/Mixer.h"

#include "platform/audio/Buffer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace audio
{
namespace
{
// The steady clock does not jump when the system time is set, which would upset the pass progress.
int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Vec
{
    double x, y, z;
    Vec(const Vector& v) : x(v.x), y(v.y), z(v.z) {}
    Vec(double nx, double ny, double nz) : x(nx), y(ny), z(nz) {}
    Vec operator-(const Vec& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec operator*(double s) const { return {x * s, y * s, z * s}; }
    double dot(const Vec& o) const { return x * o.x + y * o.y + z * o.z; }
    Vec cross(const Vec& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    double length() const { return std::sqrt(dot(*this)); }
};

// `v` scaled to length 1, or `fallback` when it has no direction.
Vec unit(const Vec& v, const Vec& fallback)
{
    // The tiny threshold avoids dividing by a length near zero, and infinite or NaN lengths take
    // the fallback as well.
    const double length = v.length();
    return length > 1e-12 && std::isfinite(length) ? v * (1.0 / length) : fallback;
}

// Distance attenuation, cone attenuation and the left-right position
// (-1..1) of a 3D buffer as the listener hears it.
struct Placement
{
    double gain = 1.0;
    double pan = 0.0;
};

Placement place(const Buffer3DParams& p, const ListenerParams& listener)
{
    // The listener's frame: front, top made perpendicular to it, and right.
    const Vec front = unit(listener.front, {0, 0, 1});
    const Vec rawTop(listener.top);
    // A top parallel to front leaves nothing after the projection. The fallback is then the y
    // axis, or the z axis when front points nearly along y, so the cross product below still has a
    // direction.
    const Vec top = unit(rawTop - front * rawTop.dot(front), std::abs(front.y) < 0.9 ? Vec(0, 1, 0) : Vec(0, 0, 1));
    // In this left-handed frame the order matters: top (0,1,0) cross front (0,0,1) gives (1,0,0),
    // to the right. Swapped operands would exchange left and right.
    const Vec right = top.cross(front);

    Vec local(p.position);
    Vec coneAxis(p.coneOrientation);
    if (p.mode != MODE_HEAD_RELATIVE)
    {
        const Vec world = Vec(p.position) - Vec(listener.position);
        local = {world.dot(right), world.dot(top), world.dot(front)};
        const Vec axis(p.coneOrientation);
        // The axis is a direction, so it is turned into the listener's frame but not shifted by
        // the listener's position.
        coneAxis = {axis.dot(right), axis.dot(top), axis.dot(front)};
    }
    // A position that is not finite counts as distance 0, which gives full gain, no cone and a
    // centred pan.
    const double distance = std::isfinite(local.length()) ? local.length() : 0.0;

    Placement result;
    const double minDistance = std::max<double>(p.minDistance, 1e-6);
    // Keeps the upper bound from falling below the lower one, as std::clamp requires.
    const double maxDistance = std::max<double>(p.maxDistance, minDistance);
    const double rolloff = std::max<double>(listener.rolloffFactor, 0.0);
    const double clamped = std::clamp(distance, minDistance, maxDistance);
    // With a minimum distance of 1 and rolloff 1, a buffer 4 units away gets 1 / (1 + 3) = 0.25.
    // Anything nearer than the minimum gets 1.
    result.gain = minDistance / (minDistance + rolloff * (clamped - minDistance));

    const bool hasCone = p.insideConeAngle < 360 || p.outsideConeAngle < 360;
    if (hasCone && distance > 0.0 && coneAxis.length() > 1e-12)
    {
        // The angle between the cone's axis and the way to the listener,
        // against the full opening angles of the two cones.
        const Vec toListener = local * (-1.0 / distance);
        const double cosine = std::clamp(unit(coneAxis, {0, 0, 1}).dot(toListener), -1.0, 1.0);
        // Doubled because the cone angles are full openings: a listener 30 degrees off the axis is
        // compared as 60.
        const double angle = 2.0 * std::acos(cosine) * 57.29577951308232;
        const double inside = std::min<uint32_t>(p.insideConeAngle, 360);
        // An outer cone narrower than the inner one is widened to match it. When both are equal
        // the first branch catches the edge, so the division below never sees a zero width.
        const double outside = std::max<double>(std::min<uint32_t>(p.outsideConeAngle, 360), inside);
        double volume = 0.0;
        if (angle >= outside)
            volume = p.coneOutsideVolume;
        else if (angle > inside)
            volume = p.coneOutsideVolume * (angle - inside) / (outside - inside);
        result.gain *= volumeToGain(int32_t(volume));
    }
    // Only the sideways share counts, so a sound straight behind is centred like one straight
    // ahead.
    result.pan = distance > 0.0 ? std::clamp(local.x / distance, -1.0, 1.0) : 0.0;
    return result;
}

// A sample as a float in the 16-bit range.
template <int Bits>
float sampleAt(const uint8_t* p);

template <>
float sampleAt<16>(const uint8_t* p)
{
    int16_t v;
    // Copying the bytes avoids an unaligned or wrongly typed read.
    std::memcpy(&v, p, 2);
    return float(v);
}

template <>
float sampleAt<8>(const uint8_t* p)
{
    // Brings 8-bit samples to the 16-bit scale: 0 becomes -32768, 128 becomes 0 and 255 becomes
    // 32512.
    return float((int(*p) - 128) * 256);
}

// A working copy of a buffer's playback state for one pass. mixVoice advances cursor and fraction
// here, and mixBuffer writes them back.
struct Voice
{
    const uint8_t* data;
    uint32_t frames;
    bool looping;
    uint32_t cursor;
    uint32_t fraction;
    uint64_t stepWhole;     // frames per output frame, whole part
    uint32_t stepFraction;  // and fraction in 2^-32
    float gain[2];
    uint64_t readable;      // frames that may be read from the cursor on; silence after
};

// Mixes up to `count` output frames of one buffer into the accumulator and
// returns how many source frames it took; `ended` is set when a buffer that
// does not loop ran out.
template <int Bits, int Channels, int OutChannels>
uint64_t mixVoice(Voice& v, float* out, int count, bool& ended)
{
    constexpr int frameBytes = Bits / 8 * Channels;
    const bool interpolate = v.stepFraction != 0 || v.fraction != 0;
    uint64_t taken = 0;
    for (int i = 0; i < count; ++i)
    {
        const uint8_t* at = v.data + size_t(v.cursor) * frameBytes;
        float s[Channels] = {};
        // Past the readable frames the sample stays 0, but the cursor still moves on below.
        if (taken < v.readable)
            for (int c = 0; c < Channels; ++c)
                s[c] = sampleAt<Bits>(at + c * Bits / 8);
        if (interpolate && v.fraction != 0)
        {
            // Linear interpolation towards the next frame; past the end of
            // a buffer that does not loop, or of what may be read, towards
            // silence.
            uint32_t next = v.cursor + 1;
            const bool wraps = next >= v.frames;
            if (wraps)
                next = 0;
            const bool silent = (wraps && !v.looping) || taken + 1 >= v.readable;
            const float t = float(v.fraction) * (1.0f / 4294967296.0f);
            const uint8_t* nextAt = v.data + size_t(next) * frameBytes;
            for (int c = 0; c < Channels; ++c)
            {
                const float n = silent ? 0.0f : sampleAt<Bits>(nextAt + c * Bits / 8);
                s[c] += (n - s[c]) * t;
            }
        }
        if constexpr (OutChannels == 2)
        {
            if constexpr (Channels == 1)
            {
                out[2 * i] += s[0] * v.gain[0];
                out[2 * i + 1] += s[0] * v.gain[1];
            }
            else
            {
                out[2 * i] += s[0] * v.gain[0];
                out[2 * i + 1] += s[1] * v.gain[1];
            }
        }
        else
        {
            if constexpr (Channels == 1)
                out[i] += s[0] * v.gain[0];
            else
                out[i] += (s[0] + s[1]) * 0.5f * v.gain[0];
        }

        // At half speed stepFraction is 2^31, so the sum carries into bit 32 on every second
        // output frame and the cursor moves one frame.
        const uint64_t sum = uint64_t(v.fraction) + v.stepFraction;
        v.fraction = uint32_t(sum);
        const uint64_t advance = v.stepWhole + (sum >> 32);
        uint64_t cursor = v.cursor + advance;
        if (cursor >= v.frames)
        {
            if (!v.looping)
            {
                // Counts only the frames up to the end, even if the step went past it, so the
                // total matches the buffer's length.
                taken += v.frames - v.cursor;
                v.cursor = 0;
                v.fraction = 0;
                ended = true;
                return taken;
            }
            // A modulo rather than one subtraction, since a high rate can step over a very short
            // buffer more than once.
            cursor %= v.frames;
        }
        taken += advance;
        v.cursor = uint32_t(cursor);
    }
    return taken;
}

using MixFunction = uint64_t (*)(Voice&, float*, int, bool&);

MixFunction mixFunction(int bits, int channels, int outChannels)
{
    // The key must follow the table's order: 16-bit mono into stereo is 4 + 0 + 1 = 5, the entry
    // for <16, 1, 2>.
    const int key = (bits == 16 ? 4 : 0) + (channels == 2 ? 2 : 0) + (outChannels == 2 ? 1 : 0);
    static const MixFunction table[8] = {
        &mixVoice<8, 1, 1>,  &mixVoice<8, 1, 2>,  &mixVoice<8, 2, 1>,  &mixVoice<8, 2, 2>,
        &mixVoice<16, 1, 1>, &mixVoice<16, 1, 2>, &mixVoice<16, 2, 1>, &mixVoice<16, 2, 2>,
    };
    return table[key];
}
}

float volumeToGain(int32_t volume)
{
    // The formula would leave 0.00001 at the minimum, so true silence is returned explicitly. For
    // comparison, -2000 gives 0.1.
    if (volume <= VOLUME_MIN)
        return 0.0f;
    if (volume >= 0)
        return 1.0f;
    return float(std::pow(10.0, volume / 2000.0));
}

Mixer::Mixer(int rate, int channels, bool realTime) : m_rate(rate), m_channels(channels), m_realTime(realTime)
{
}

void Mixer::add(Buffer* buffer)
{
    // The list does not own its buffers; each one removes itself in its destructor.
    m_buffers.push_back(buffer);
}

void Mixer::remove(Buffer* buffer)
{
    m_buffers.erase(std::remove(m_buffers.begin(), m_buffers.end(), buffer), m_buffers.end());
}

void Mixer::mix(int16_t* out, int frames)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const size_t samples = size_t(frames) * m_channels;
    // The accumulator only grows, so blocks of the same size or smaller need no allocation. Just
    // the part in use is cleared.
    if (m_accumulator.size() < samples)
        m_accumulator.resize(samples);
    std::fill_n(m_accumulator.begin(), samples, 0.0f);
    if (m_realTime)
    {
        m_passStart = steadyNanoseconds();
        // The time the block takes to play: 1024 frames at 44100 Hz last about 23.2 ms. The
        // product needs 64 bits.
        m_passDuration = int64_t(frames) * 1000000000 / m_rate;
    }
    for (Buffer* buffer : m_buffers)
        mixBuffer(*buffer, m_accumulator.data(), frames);
    for (size_t i = 0; i < samples; ++i)
        out[i] = int16_t(std::lrintf(std::clamp(m_accumulator[i], -32768.0f, 32767.0f)));
}

void Mixer::mixBuffer(Buffer& b, float* accumulator, int frames)
{
    if (!b.m_playing)
        return;
    m_played = true;
    const uint32_t hertz = b.m_frequency == FREQUENCY_ORIGINAL ? uint32_t(b.m_format.rate) : b.m_frequency;
    // Source frames per output frame in 32.32 fixed point: 22050 Hz into 44100 Hz gives
    // 0x80000000, a half.
    const uint64_t step = (uint64_t(hertz) << 32) / uint64_t(m_rate);
    Voice v{b.m_memory->data(),          b.m_frames,   b.m_looping,
            b.m_cursor,                  b.m_fraction, step >> 32,
            uint32_t(step),              {b.m_gain[0], b.m_gain[1]},
            b.m_readLimit > b.m_mixed ? b.m_readLimit - b.m_mixed : 0};
    bool ended = false;
    const uint64_t taken = mixFunction(b.m_format.bits, b.m_format.channels, m_channels)(v, accumulator, frames, ended);

    // The start values must be saved before the count and cursor move on, as heard positions are
    // interpolated from them.
    b.m_passStartMixed = b.m_mixed;
    b.m_passStartCursor = b.m_cursor;
    b.m_passAdvance = uint32_t(std::min<uint64_t>(taken, UINT32_MAX));
    b.m_mixed += taken;
    b.m_cursor = v.cursor;
    b.m_fraction = v.fraction;
    if (ended)
    {
        // A buffer that played to its end stops there and starts from the
        // beginning when played again.
        b.m_playing = false;
        b.m_passStartMixed = b.m_mixed;
        b.m_passStartCursor = 0;
        b.m_passAdvance = 0;
    }
}

double Mixer::passProgress() const
{
    // Without real-time output, what is mixed counts as heard. The duration check also prevents a
    // division by zero.
    if (!m_realTime || m_passDuration <= 0)
        return 1.0;
    const double elapsed = double(steadyNanoseconds() - m_passStart) / double(m_passDuration);
    // If the next pass comes late, the heard position waits at the end of the last block instead
    // of running past mixed data.
    return std::clamp(elapsed, 0.0, 1.0);
}

void Mixer::setListener(const ListenerParams& params, Apply apply)
{
    m_pendingListener = params;
    m_hasPendingListener = true;
    if (apply == Apply::Immediate)
        commitDeferredSettings();
}

void Mixer::commitDeferredSettings()
{
    if (m_hasPendingListener)
    {
        m_listener = m_pendingListener;
        m_hasPendingListener = false;
    }
    for (Buffer* buffer : m_buffers)
    {
        if (buffer->m_hasPending3D)
        {
            buffer->m_params3D = buffer->m_pending3D;
            buffer->m_hasPending3D = false;
        }
        // Done for buffers without pending settings too, because a new listener changes how each
        // 3D buffer is heard.
        updateGains(*buffer);
    }
}

void Mixer::updateGains(Buffer& b) const
{
    const double volume = volumeToGain(b.m_volume);
    double left = volume, right = volume;
    if (b.m_is3D && b.m_params3D.mode != MODE_DISABLE)
    {
        const Placement placement = place(b.m_params3D, m_listener);
        if (m_channels == 2)
        {
            // Equal power across the stereo field, scaled so that a sound
            // straight ahead plays at full volume on both sides.
            const double angle = (placement.pan + 1.0) * 0.7853981633974483;
            left = volume * placement.gain * std::min(1.0, std::sqrt(2.0) * std::cos(angle));
            right = volume * placement.gain * std::min(1.0, std::sqrt(2.0) * std::sin(angle));
        }
        else
        {
            left = right = volume * placement.gain;
        }
    }
    // Keeps a rounding remainder just below zero from inverting the signal.
    b.m_gain[0] = float(std::max(left, 0.0));
    b.m_gain[1] = float(std::max(right, 0.0));
}
}
