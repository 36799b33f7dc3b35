#pragma once

#include <cstdint>

// Plain records of the sound layer: the PCM format of a buffer, the 3D
// parameters of a buffer and of the listener, in the units the program's
// code was written against (hundredths of a decibel, degrees, a left-handed
// frame with x to the right, y up and z to the front).
namespace audio
{
struct WaveFormat
{
    int channels = 2;        // 1 or 2, interleaved
    int rate = 44100;        // frames per second, 100..200000
    int bits = 16;           // 8 (unsigned) or 16 (signed, little-endian)
    int blockAlign() const { return channels * bits / 8; }
};

struct Vector
{
    float x = 0, y = 0, z = 0;
};

// Volumes in hundredths of a decibel: 0 is the sound as recorded, -10000 silence.
constexpr int32_t VOLUME_MAX = 0;
constexpr int32_t VOLUME_MIN = -10000;

// Frequencies in hertz; 0 given to `Buffer::setFrequency` restores the buffer's own rate.
constexpr uint32_t FREQUENCY_ORIGINAL = 0;
constexpr uint32_t FREQUENCY_MIN = 100;
constexpr uint32_t FREQUENCY_MAX = 200000;

// Buffers hold at most this many bytes.
constexpr uint32_t BUFFER_BYTES_MAX = 0x0FFFFFFF;

enum : uint32_t
{
    STATUS_PLAYING = 0x1,
    STATUS_LOOPING = 0x4,
};

// How a buffer's 3D position is taken.
enum : uint32_t
{
    MODE_NORMAL = 0,        // in world coordinates, relative to the listener
    MODE_HEAD_RELATIVE = 1, // already in the listener's frame
    MODE_DISABLE = 2,       // no 3D processing: the buffer plays as a 2D sound
};

// Whether a 3D setting takes effect now or at the next `Device::commitDeferredSettings`.
enum class Apply
{
    Immediate,
    Deferred,
};

struct Buffer3DParams
{
    Vector position;
    Vector velocity;                   // kept; Doppler shift is not rendered
    uint32_t insideConeAngle = 360;    // degrees
    uint32_t outsideConeAngle = 360;   // degrees
    Vector coneOrientation{0, 0, 1};
    int32_t coneOutsideVolume = 0;     // hundredths of a decibel outside the outer cone
    float minDistance = 1.0f;          // full volume up to here
    float maxDistance = 1.0e9f;        // no further attenuation past here
    uint32_t mode = MODE_NORMAL;
};

struct ListenerParams
{
    Vector position;
    Vector velocity;                   // kept; Doppler shift is not rendered
    Vector front{0, 0, 1};
    Vector top{0, 1, 0};
    float distanceFactor = 1.0f;       // metres per unit, used for Doppler only
    float rolloffFactor = 1.0f;        // 0 no distance attenuation, 1 the real world's
    float dopplerFactor = 1.0f;
};
}
