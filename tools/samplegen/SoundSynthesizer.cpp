/*
 * Computes two sounds from sines, saws and seeded noise. The instrument functions pass lambdas to
 * Mix::add, which calls them once per frame in rising time and adds the result to both channels;
 * running phase, noise and filter state live in the instrument's locals, captured by reference, so
 * they last for one note. tune() lays out the bars with helpers for drums, bass and arpeggio, and
 * only after the last note saturates, fades and scales the whole mix to 16 bits. chime() bypasses
 * the mix and writes mono samples directly at its own rate.
 */
#include "SoundSynthesizer.h"

#include "Lcg.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double PI = 3.14159265358979323846;
constexpr int RATE = SoundSynthesizer::TUNE_RATE;
constexpr double BEAT = SoundSynthesizer::BEAT_SECONDS;
constexpr double BAR = 4 * BEAT;
// 22 bars of 1.6 s are 35.2 s; the remaining 0.8 s of the 36 s tune holds the tail of the final
// chord.
constexpr int BARS = 22;

double noteFrequency(int midi)
{
    // MIDI note 69 is 440 Hz and 12 semitones double it, so note 57 gives 220 Hz and note 33 gives
    // 55 Hz.
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// A one-pole low-pass filter.
struct LowPass
{
    double state = 0;
    double run(double x, double cutoff)
    {
        // The share of the gap to x closed per sample, between 0 and 1 for a positive cutoff: 1100
        // Hz gives about 0.145. It is worked out for RATE, so the filter fits only sounds made at
        // the tune's rate.
        const double a = 1 - std::exp(-2 * PI * cutoff / RATE);
        state += a * (x - state);
        return state;
    }
};

// The chords of the four-bar cycle: A minor, F, C, G.
struct Chord
{
    int bass;
    int tones[3];
};
constexpr Chord CHORDS[4] = {{33, {57, 60, 64}}, {29, {53, 57, 60}}, {36, {55, 60, 64}}, {31, {55, 59, 62}}};

const Chord& chordOfBar(int bar)
{
    return CHORDS[bar % 4];
}

// A stereo mix bus in floating point.
class Mix
{
public:
    explicit Mix(double seconds) : left(static_cast<size_t>(seconds * RATE)), right(left.size()) {}

    // Adds a sound of `seconds` starting at `start`; `voice(t)` gives the
    // mono sample at time t after the start, `pan` from -1 (left) to 1.
    template <class Voice>
    void add(double start, double seconds, float pan, Voice voice)
    {
        // Rounding keeps a start on its frame when the product falls just short of a whole number;
        // a beat is 17640 frames.
        const size_t first = static_cast<size_t>(std::llround(start * RATE));
        const size_t count = static_cast<size_t>(seconds * RATE);
        // The squares of the gains add up to 1, so the power is the same at every pan: 0 gives
        // 0.707 each, 0.6 gives 0.447 and 0.894. A pan beyond -1 to 1 would take the root of a
        // negative number.
        const double gl = std::sqrt(0.5 * (1 - pan)), gr = std::sqrt(0.5 * (1 + pan));
        for (size_t i = 0; i < count && first + i < left.size(); ++i)
        {
            const double s = voice(static_cast<double>(i) / RATE);
            left[first + i] += static_cast<float>(s * gl);
            right[first + i] += static_cast<float>(s * gr);
        }
    }

    // left must stay declared first: members are initialised in this order, and right takes its
    // size from left.
    std::vector<float> left, right;
};

void kick(Mix& mix, double at, double level)
{
    double phase = 0;
    mix.add(at, 0.45, 0, [&](double t) {
        // The pitch drops from 154 Hz towards 44 Hz, so the phase is summed step by step;
        // multiplying a changing f by t would give the wrong pitch.
        const double f = 44 + 110 * std::exp(-t / 0.035);
        phase += 2 * PI * f / RATE;
        const double click = t < 0.003 ? (1 - t / 0.003) * 0.5 : 0;
        return level * (std::sin(phase) * std::exp(-t / 0.22) + click);
    });
}

void snare(Mix& mix, double at, double level, uint32_t seed)
{
    Lcg noise(seed);
    double last = 0;
    mix.add(at, 0.3, 0.1f, [&](double t) {
        const double n = noise.unit() * 2 - 1;
        const double bright = n - last; // a first difference lifts the highs
        last = n;
        const double tone = std::sin(2 * PI * 185 * t) * std::exp(-t / 0.045);
        return level * (0.55 * bright * std::exp(-t / 0.08) + 0.5 * tone);
    });
}

void hat(Mix& mix, double at, double level, double decay, float pan, uint32_t seed)
{
    Lcg noise(seed);
    double last = 0;
    // After six decay times the level is down to about 0.25 %, so little is lost at the cut.
    mix.add(at, decay * 6, pan, [&](double t) {
        const double n = noise.unit() * 2 - 1;
        const double high = n - last;
        last = n;
        return level * high * std::exp(-t / decay);
    });
}

void crash(Mix& mix, double at, double level, uint32_t seed)
{
    Lcg noise(seed);
    double last = 0;
    LowPass soften;
    mix.add(at, 3.2, -0.2f, [&](double t) {
        const double n = noise.unit() * 2 - 1;
        const double high = n - last;
        last = n;
        return level * soften.run(high, 9000) * std::exp(-t / 0.9);
    });
}

void bass(Mix& mix, double at, double seconds, int midi, double level)
{
    const double f = noteFrequency(midi);
    LowPass filter;
    double phase = 0;
    mix.add(at, seconds, 0, [&](double t) {
        phase += f / RATE;
        const double saw = 2 * (phase - std::floor(phase)) - 1;
        const double cutoff = 250 + 1400 * std::exp(-t / 0.06);
        const double env = std::min(1.0, t / 0.004) * std::exp(-t / 0.35);
        // Ramps to zero over the last 10 ms so the note doesn't stop with a click.
        const double release = std::min(1.0, (seconds - t) / 0.01);
        return level * filter.run(saw, cutoff) * env * release;
    });
}

// A soft chord of detuned saws, one voice per tone and side.
void pad(Mix& mix, double at, double seconds, const Chord& chord, double level, double attack, double release)
{
    for (int i = 0; i < 3; ++i)
        for (int side = 0; side < 2; ++side)
        {
            // The sides lie 0.3 % apart: a 220 Hz tone becomes 219.67 and 220.33 Hz, which drift
            // against each other about 0.66 times a second.
            const double f = noteFrequency(chord.tones[i]) * (side ? 1.0015 : 0.9985);
            LowPass filter;
            double phase = 0.25 * i + 0.5 * side;
            // The voice runs on through the release, whose time constant is a quarter of its
            // length, so it ends at about 2 % of its level.
            mix.add(at, seconds + release, side ? 0.6f : -0.6f, [&](double t) {
                phase += f / RATE;
                const double saw = 2 * (phase - std::floor(phase)) - 1;
                double env = std::min(1.0, t / attack);
                if (t > seconds)
                    env *= std::exp(-(t - seconds) / (release / 4));
                return level * filter.run(saw, 1100) * env;
            });
        }
}

void pluck(Mix& mix, double at, int midi, double level, float pan)
{
    const double f = noteFrequency(midi);
    mix.add(at, 0.5, pan, [&](double t) {
        const double x = 2 * PI * f * t;
        const double tone = std::sin(x) + 0.3 * std::sin(2 * x) * std::exp(-t / 0.05);
        return level * tone * std::min(1.0, t / 0.002) * std::exp(-t / 0.11);
    });
}

void lead(Mix& mix, double at, double seconds, int midi, double level)
{
    const double f = noteFrequency(midi);
    double phase = 0;
    mix.add(at, seconds, 0.25f, [&](double t) {
        const double vibrato = 1 + 0.004 * std::sin(2 * PI * 5.5 * t) * std::min(1.0, t / 0.3);
        phase += 2 * PI * f * vibrato / RATE;
        const double tone = std::sin(phase) + 0.25 * std::sin(3 * phase) + 0.1 * std::sin(5 * phase);
        const double env = std::min(1.0, t / 0.02) * std::min(1.0, (seconds - t) / 0.05) * (0.8 + 0.2 * std::exp(-t / 0.2));
        return level * tone * env;
    });
}

// A melody note: bar and beat count from 0, and beats is its length. {14, 1.5, 0.5, 72} starts at
// 14 * 1.6 + 1.5 * 0.4 = 23 s.
struct LeadNote
{
    int bar;
    double beat, beats;
    int midi;
};

// The lead over bars 14 to 19.
constexpr LeadNote MELODY[] = {
    {14, 0, 1, 76}, {14, 1, 0.5, 74}, {14, 1.5, 0.5, 72}, {14, 2, 2, 69}, {15, 0, 1, 72}, {15, 1, 0.5, 69},
    {15, 1.5, 0.5, 72}, {15, 2, 2, 77}, {16, 0, 1, 76}, {16, 1, 0.5, 72}, {16, 1.5, 0.5, 67}, {16, 2, 2, 72},
    {17, 0, 1, 74}, {17, 1, 0.5, 71}, {17, 1.5, 0.5, 67}, {17, 2, 2, 74}, {18, 0, 1, 76}, {18, 1, 0.5, 79},
    {18, 1.5, 0.5, 76}, {18, 2, 2, 81}, {19, 0, 1, 77}, {19, 1, 0.5, 76}, {19, 1.5, 0.5, 72}, {19, 2, 2, 69},
};

void drums(Mix& mix, int bar, bool snares, bool busyHats)
{
    for (int beat = 0; beat < 4; ++beat)
    {
        const double t = bar * BAR + beat * BEAT;
        // Steps of 4 a beat and 16 a bar leave room for the offsets 1 to 4, so the noise hits here
        // don't share seeds: bar 4, beat 1 has 69 to 72.
        const uint32_t seed = static_cast<uint32_t>(bar * 16 + beat * 4);
        kick(mix, t, 0.9);
        if (snares && (beat == 1 || beat == 3))
            snare(mix, t, 0.42, seed + 1);
        hat(mix, t + BEAT / 2, 0.16, 0.035, 0.35f, seed + 2);
        if (busyHats)
        {
            hat(mix, t + BEAT / 4, 0.07, 0.015, -0.35f, seed + 3);
            hat(mix, t + 3 * BEAT / 4, 0.07, 0.015, -0.35f, seed + 4);
        }
    }
}

void bassLine(Mix& mix, int bar)
{
    constexpr int STEPS[8] = {0, 0, 12, 0, 0, 12, 0, 7};
    for (int i = 0; i < 8; ++i)
        bass(mix, bar * BAR + i * BEAT / 2, BEAT / 2 * 0.9, chordOfBar(bar).bass + STEPS[i], 0.32);
}

void arpeggio(Mix& mix, int bar, double level)
{
    constexpr int ORDER[16] = {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0, 1, 2, 3};
    const Chord& c = chordOfBar(bar);
    // The chord an octave up, topped by its first tone two octaves up; A minor gives 69, 72, 76
    // and 81, which ORDER picks by index.
    const int tones[4] = {c.tones[0] + 12, c.tones[1] + 12, c.tones[2] + 12, c.tones[0] + 24};
    for (int i = 0; i < 16; ++i)
        pluck(mix, bar * BAR + i * BEAT / 4, tones[ORDER[i]], level, (i % 2) ? 0.5f : -0.5f);
}
}

std::vector<int16_t> SoundSynthesizer::tune()
{
    Mix mix(TUNE_SECONDS);

    for (int bar = 0; bar < BARS - 2; ++bar)
    {
        // Bar 0 swells over its whole length; later attacks of 0.3 s overlap the previous chord's
        // 0.3 s release, so the chords crossfade.
        const double fadeIn = bar == 0 ? BAR : 0.3;
        pad(mix, bar * BAR, BAR, chordOfBar(bar), 0.05, fadeIn, 0.3);
    }
    // Intro: a pulse on every beat, hats from the third bar.
    for (int bar = 0; bar < 4; ++bar)
        for (int beat = 0; beat < 4; ++beat)
        {
            const double t = bar * BAR + beat * BEAT;
            kick(mix, t, bar < 2 ? 0.7 : 0.85);
            if (bar >= 2)
                hat(mix, t + BEAT / 2, 0.14, 0.03, 0.35f, static_cast<uint32_t>(bar * 16 + beat));
        }
    // Groove.
    for (int bar = 4; bar < 10; ++bar)
    {
        drums(mix, bar, true, bar >= 6);
        bassLine(mix, bar);
        arpeggio(mix, bar, 0.1);
    }
    // Break: the kick on the first beat of each bar, a snare roll into the
    // return of the groove.
    for (int bar = 10; bar < 14; ++bar)
    {
        kick(mix, bar * BAR, 0.8);
        arpeggio(mix, bar, 0.13);
    }
    for (int i = 0; i < 16; ++i)
        snare(mix, 13 * BAR + i * BEAT / 4, 0.08 + 0.3 * i / 15.0, static_cast<uint32_t>(900 + i));
    // Groove with the lead.
    crash(mix, 14 * BAR, 0.3, 777);
    for (int bar = 14; bar < 20; ++bar)
    {
        drums(mix, bar, true, true);
        bassLine(mix, bar);
        arpeggio(mix, bar, 0.08);
    }
    for (const LeadNote& n : MELODY)
        lead(mix, n.bar * BAR + n.beat * BEAT, n.beats * BEAT * 0.95, n.midi, 0.11);
    // Ending: one hit and a long A minor chord.
    const double end = 20 * BAR;
    kick(mix, end, 1.0);
    crash(mix, end, 0.35, 4242);
    bass(mix, end, 2.5, 33, 0.4);
    // Starts at 32 s and lasts 3.2 s plus 0.8 s of release, ending together with the 36 s mix.
    pad(mix, end, 2 * BAR, CHORDS[0], 0.07, 0.02, 0.8);

    // Soft saturation, a fade over the last half second, and the peak at
    // about -1 dB.
    const size_t frames = mix.left.size();
    const size_t fade = static_cast<size_t>(0.5 * RATE);
    float peak = 0;
    for (size_t i = 0; i < frames; ++i)
    {
        const float g = i + fade > frames ? static_cast<float>(frames - i) / fade : 1.0f;
        mix.left[i] = std::tanh(mix.left[i]) * g;
        mix.right[i] = std::tanh(mix.right[i]) * g;
        peak = std::max({peak, std::fabs(mix.left[i]), std::fabs(mix.right[i])});
    }
    // The peak is taken after the fade, so the loudest sample lands near 29163, inside the 16-bit
    // range; a silent mix gives 0 instead of a division by zero.
    const float scale = peak > 0 ? 0.89f * 32767 / peak : 0;
    std::vector<int16_t> pcm(frames * 2);
    for (size_t i = 0; i < frames; ++i)
    {
        pcm[2 * i] = static_cast<int16_t>(std::lround(mix.left[i] * scale));
        pcm[2 * i + 1] = static_cast<int16_t>(std::lround(mix.right[i] * scale));
    }
    return pcm;
}

std::vector<int16_t> SoundSynthesizer::chime()
{
    // Partials in whole half-hertz steps and tremolos of 1 and 1.5 Hz all
    // complete whole cycles in two seconds, so the loop has no seam.
    constexpr double PARTIALS[][2] = {{660, 0.5}, {990, 0.25}, {1320.5, 0.15}, {1985, 0.08}};
    const size_t count = static_cast<size_t>(CHIME_SECONDS * CHIME_RATE);
    std::vector<int16_t> pcm(count);
    for (size_t i = 0; i < count; ++i)
    {
        const double t = static_cast<double>(i) / CHIME_RATE;
        double s = 0;
        for (const auto& p : PARTIALS)
            s += p[1] * std::sin(2 * PI * p[0] * t);
        const double tremolo = 0.75 + 0.15 * std::sin(2 * PI * 1.0 * t) + 0.1 * std::sin(2 * PI * 1.5 * t);
        // The partials sum to at most 0.98 and the tremolo to at most 1, so samples stay within
        // 0.98 * 0.55 * 32767, about 17661.
        pcm[i] = static_cast<int16_t>(std::lround(s * tremolo * 0.55 * 32767));
    }
    return pcm;
}
