#include "render/textures/SequenceTexture.h"
#include "render/textures/VideoTexture.h"

#include "HeadlessEngine.h"
#include "MemoryFile.h"

#include <cstddef>
#include <cstdint>

// Plays arbitrary bytes as a video texture on a headless device: its
// decoder thread, the hand-over of pictures and the upload, with the clock
// jumping forward, back and past the end. The first byte picks the loop
// mode, the rest is the file.
namespace
{
HeadlessEngine& headless()
{
    static HeadlessEngine h;
    return h;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const uint32_t modes[] = {SequenceTexture::LOOP_HOLD, SequenceTexture::LOOP_REPEAT,
                                     SequenceTexture::LOOP_FIRST, SequenceTexture::LOOP_PINGPONG};
    Engine* engine = headless().engine.get();
    MemoryFile file(data + 1, size - 1);
    VideoTexture video(engine);
    video.loopMode = modes[data[0] % 4];
    video.open("clip.avi", file);
    video.load();
    for (double t : {0.0, 0.1, 0.15, 3.0, 0.05, 0.0, 40.0, 1.0})
    {
        engine->textureClock = t;
        video.getTexture(t);
    }
    return 0;
}
