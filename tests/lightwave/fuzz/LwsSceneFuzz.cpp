#include "lightwave/LwsSceneReader.h"

#include "foundation/Report.h"
#include "lightwave/LwsFakeLoader.h"
#include "lightwave/LwsWriter.h"
#include "render/Engine.h"
#include "scene/Meta.h"
#include "scene/Scene.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

// Reads arbitrary bytes as a scene file into a fresh scene, with every
// object file served from memory. Input that does not begin with "LWSC" is
// given a header and a camera first, so the keyword pass sees it. The read
// may fail; it must not crash, hang or leak, and the scene must be
// deletable afterwards.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Engine engine(nullptr);
    static LwsFakeLoader loader;
    reportLevel = 0;

    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.compare(0, 4, "LWSC") != 0)
        text = "LWSC\n3\nAddCamera\nCameraMotion\nNumChannels 0\n" + text;
    loader.requests.clear();
    Meta meta("fuzz", &engine);
    Scene* scene = meta.addScene(std::make_unique<Scene>(&meta));
    LwsSceneReader reader(*scene, nullptr, nullptr, 0.0f, 1.0f);
    if (!reader.readText(text, "fuzz.lws"))
        return 0;
    for (const auto& object : scene->objects)
        object->getMatrix(0.5);

    // What is written reads back and, written again, gives the same text.
    std::string written;
    LwsWriter(written).writeScene(*scene);
    Meta fresh("fresh", &engine);
    Scene* again = fresh.addScene(std::make_unique<Scene>(&fresh));
    LwsSceneReader second(*again, nullptr, nullptr, 0.0f, 1.0f);
    if (!second.readText(written, "fuzz.lws"))
        std::abort();
    std::string rewritten;
    LwsWriter(rewritten).writeScene(*again);
    if (rewritten != written)
        std::abort();
    return 0;
}
