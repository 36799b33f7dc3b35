// Sound costs against the frame budget, all on pull-mode devices (no
// output, no waiting):
//  - mixing: seconds of mixing per channel per second of 48 kHz stereo
//    output ("per_channel_second"), for buffers at the device's rate
//    (copy) and at 44.1 kHz (resampled);
//  - 32 3D channels at 44.1 kHz moving every frame (60 deferred updates and
//    commits a second): share of one core ("core_share");
//  - refilling a streaming channel from a 44.1 kHz stereo Ogg Vorbis tune:
//    share of one core spent in the refill ("core_share");
//  - decoding mp3 through the media layer to 44.1 kHz stereo: how many times
//    faster than real time ("x_real_time").
#include "platform/audio/Device.h"
#include "platform/media/AudioDecoder.h"
#include "sound/DirectSoundDevice.h"
#include "sound/VorbisChannel.h"
#include "sound/VorbisSource.h"
#include "support/AudioTestFiles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>

namespace
{
using Bytes = std::vector<uint8_t>;
constexpr int kOutputRate = 48000;

std::shared_ptr<audio::Buffer> filledBuffer(audio::Device& device, int channels, int rate, int frames, bool is3D)
{
    const std::vector<int16_t> tone = testfiles::tone(frames, channels, rate);
    audio::BufferDesc desc;
    desc.format = {channels, rate, 16};
    desc.bytes = uint32_t(tone.size() * 2);
    desc.is3D = is3D;
    auto buffer = device.createBuffer(desc);
    void *p1, *p2;
    uint32_t n1, n2;
    buffer->lock(0, desc.bytes, &p1, &n1, &p2, &n2);
    std::memcpy(p1, tone.data(), n1);
    buffer->unlock(p1, n1, p2, n2);
    return buffer;
}

void mixChannels(benchmark::State& state, int bufferRate)
{
    const int count = int(state.range(0));
    auto device = audio::Device::createPull(kOutputRate, 2);
    std::vector<std::shared_ptr<audio::Buffer>> buffers;
    for (int i = 0; i < count; ++i)
    {
        buffers.push_back(filledBuffer(*device, 2, bufferRate, bufferRate / 2 + i * 37, false));
        buffers.back()->setVolume(-600);
        buffers.back()->play(true);
    }
    std::vector<int16_t> out(1024 * 2);
    for (auto _ : state)
    {
        // One second of output in device-sized passes.
        for (int done = 0; done < kOutputRate; done += 1000)
            device->mix(out.data(), 1000);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["per_channel_second"] =
        benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void mixAtDeviceRate(benchmark::State& state)
{
    mixChannels(state, kOutputRate);
}

void mixResampled(benchmark::State& state)
{
    mixChannels(state, 44100);
}

void mix3D(benchmark::State& state)
{
    constexpr int kChannels = 32;
    auto device = audio::Device::createPull(kOutputRate, 2);
    std::vector<std::shared_ptr<audio::Buffer>> buffers;
    for (int i = 0; i < kChannels; ++i)
    {
        buffers.push_back(filledBuffer(*device, 1, 44100, 30000 + i * 101, true));
        buffers.back()->play(true);
    }
    std::vector<int16_t> out(kOutputRate / 60 * 2 + 2);
    float t = 0.0f;
    for (auto _ : state)
    {
        for (int frame = 0; frame < 60; ++frame)
        {
            t += 1.0f / 60;
            for (int i = 0; i < kChannels; ++i)
            {
                audio::Buffer3DParams p;
                p.position = {10.0f * std::cos(t + float(i)), 0.0f, 10.0f * std::sin(t + float(i))};
                p.minDistance = 2.0f;
                p.insideConeAngle = 90;
                p.outsideConeAngle = 180;
                p.coneOutsideVolume = -1200;
                buffers[size_t(i)]->set3DParameters(p, audio::Apply::Deferred);
            }
            device->commitDeferredSettings();
            device->mix(out.data(), kOutputRate / 60);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["core_share"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void vorbisRefill(benchmark::State& state)
{
    const auto ogg = std::make_shared<const Bytes>(testfiles::ogg(testfiles::tone(44100 * 10, 2, 44100), 2, 44100, 0.5f));
    auto device = audio::Device::createPull(44100, 2);
    DirectSoundDevice sound(device);
    std::unique_ptr<SoundChannel> channel = sound.makeChannel(VorbisSource::load(ogg), SoundDevice::KIND_STREAM);
    auto* stream = dynamic_cast<VorbisChannel*>(channel.get());
    stream->play(true);
    // Keep the device's worker out of it, so every refill is the one timed here.
    sound.worker->remove(stream);
    std::vector<int16_t> out(441 * 2);
    for (auto _ : state)
    {
        double seconds = 0.0;
        for (int block = 0; block < 100; ++block)
        {
            device->mix(out.data(), 441);
            const auto start = std::chrono::steady_clock::now();
            stream->Fill();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        state.SetIterationTime(seconds);  // per second of sound
    }
    state.counters["core_share"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void mp3Decoding(benchmark::State& state)
{
    constexpr int kSeconds = 30;
    std::string why;
    const auto mp3 = std::make_shared<const Bytes>(
        testfiles::mp3(testfiles::tone(44100 * kSeconds, 2, 44100), 2, 44100, &why));
    if (mp3->empty())
    {
        state.SkipWithError(why.c_str());
        return;
    }
    std::vector<int16_t> out(4096 * 2);
    for (auto _ : state)
    {
        auto decoder = media::AudioDecoder::open(media::MediaInput::open(media::memoryInput(mp3), "tune.mp3"), 44100, 2);
        int64_t frames = 0;
        for (int n; (n = decoder->read(out.data(), 4096)) > 0;)
            frames += n;
        benchmark::DoNotOptimize(frames);
    }
    state.counters["x_real_time"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
}

BENCHMARK(mixAtDeviceRate)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(mixResampled)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(mix3D)->Unit(benchmark::kMillisecond);
BENCHMARK(vorbisRefill)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(mp3Decoding)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
