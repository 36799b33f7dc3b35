#pragma once

#include "platform/audio/AudioTypes.h"
#include "platform/audio/Buffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The sound output: a mixer of its own that plays the buffers made on it,
// either into an SDL audio device in real time or, in pull mode, into
// whatever block the caller asks for (tests, offline rendering). The
// output is 16-bit signed PCM; mixing is done in float and clamped.
namespace audio
{
class Mixer;

// The names of the playback devices in the system's order (the default
// device is opened by a null name, not by one of these); empty when the
// audio system does not start or finds none (no driver, no sound card).
// `driver`, when given, receives the name of the driver in use.
std::vector<std::string> playbackDevices(std::string* driver = nullptr);

struct BufferDesc
{
    WaveFormat format;
    uint32_t bytes = 0;  // a whole number of frames, at most BUFFER_BYTES_MAX
    bool is3D = false;   // 3D buffers are mono
};

class Device
{
public:
    // Opens the playback device of that name (null: the system's default)
    // and starts playing. Null, with `error` set, when it does not open.
    static std::shared_ptr<Device> open(const char* name, std::string* error = nullptr);
    // A device without output: `mix` produces the sound on demand.
    static std::shared_ptr<Device> createPull(int rate, int channels = 2);

    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    int rate() const;
    int channels() const;
    bool isPullMode() const { return m_device == 0; }

    // Pull mode: mixes the next `frames` frames into `out` (interleaved).
    // False on a device that plays by itself.
    bool mix(int16_t* out, int frames);
    // Whether any buffer has played since the device was made: a recording
    // of a presentation that never played a sound carries none.
    bool hasPlayed() const;

    // Null, with `error` set, when the description is not one this mixer plays.
    std::shared_ptr<Buffer> createBuffer(const BufferDesc& desc, std::string* error = nullptr);

    bool setListener(const ListenerParams& params, Apply apply);
    ListenerParams listener() const;  // the latest values set, committed or not
    // Applies every deferred 3D setting of the listener and the buffers.
    void commitDeferredSettings();

private:
    Device(std::shared_ptr<Mixer> mixer, uint32_t device);

    std::shared_ptr<Mixer> m_mixer;
    uint32_t m_device = 0;  // the SDL audio device, 0 in pull mode
};
}
