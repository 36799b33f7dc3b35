#include "HeadlessEngine.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Texture.h"
#include "player/ProjectSettings.h"
#include "player/export/VideoExporter.h"

#include <benchmark/benchmark.h>

#include <map>
#include <vector>

// Recording at 640 × 480 on the headless device, as the player's frame does
// while recording: per frame a picture drawn into the back buffer, its
// capture into the AVI file and the present. The picture is a noise texture
// drawn over the whole frame and moved every frame, busier than most
// presentations, so the encoders have real work. The rate is frames a second.

namespace
{
struct Vertex
{
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};

gfx::Texture* noiseTexture(gfx::Device* device)
{
    gfx::Texture* texture = nullptr;
    device->createTexture(256, 256, 1, 0, gfx::FMT_A8R8G8B8, gfx::POOL_MANAGED, &texture);
    std::vector<uint32_t> noise(256 * 256);
    uint32_t seed = 12345;
    for (uint32_t& texel : noise)
    {
        seed = seed * 1664525u + 1013904223u;
        texel = 0xFF000000u | seed >> 8;
    }
    if (texture)
        texture->writeImage(0, 0, reinterpret_cast<const uint8_t*>(noise.data()));
    return texture;
}

void record(benchmark::State& state, const char* encoder)
{
    HeadlessEngine headless(1, 640, 480);
    Engine* engine = headless.engine.get();
    std::map<std::string, int> codecs;
    listVideoCodecs(640, 480, codecs);
    TempDir dir;
    ProjectSettings settings;
    settings.VideoFps = 25;
    settings.VideoEndTime = 100000;
    settings.VideoCompressor = codecs.count(encoder) ? codecs[encoder] : 0;
    VideoExporter exporter(engine);
    if (!headless.ready() || !exporter.init(settings, dir / "bench.avi", 640, 480))
    {
        state.SkipWithError("no recording");
        return;
    }
    gfx::Device* device = engine->d3ddevice;
    gfx::Texture* texture = noiseTexture(device);
    device->setTexture(0, texture);
    device->setFVF(gfx::FVF_XYZRHW | gfx::FVF_DIFFUSE | (1 << gfx::FVF_TEXCOUNT_SHIFT));
    int frame = 0;
    for (auto _ : state)
    {
        const float s = float(frame % 256) / 256.0f;
        const Vertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, s, 0},
                                {639.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, s + 2.5f, 0},
                                {-0.5f, 479.5f, 0.5f, 1, 0xFFFFFFFF, s, 1.875f},
                                {639.5f, 479.5f, 0.5f, 1, 0xFFFFFFFF, s + 2.5f, 1.875f}};
        device->clear(0, nullptr, gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        device->drawPrimitiveUP(gfx::PT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        exporter.captureFrame(frame++);
        device->present();
    }
    exporter.finish();
    device->setTexture(0, nullptr);
    if (texture)
        texture->release();
    state.counters["frames/s"] = benchmark::Counter(double(frame), benchmark::Counter::kIsRate);
}

void recordFfv1(benchmark::State& state)
{
    record(state, "ffv1");
}
BENCHMARK(recordFfv1)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void recordMjpeg(benchmark::State& state)
{
    record(state, "mjpeg");
}
BENCHMARK(recordMjpeg)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The compressors that record a size, as "-help" and the Create Video
// picker list them: every encoder is tried at that size. What the first
// listing of a process pays besides (the outside libraries' first setup)
// shows in a whole "-help" run, not here.
void listCompressors(benchmark::State& state)
{
    std::map<std::string, int> codecs;
    for (auto _ : state)
        listVideoCodecs(int(state.range(0)), int(state.range(1)), codecs);
    state.counters["listed"] = double(codecs.size());
}
BENCHMARK(listCompressors)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
