#include "lightwave/LwsPluginReader.h"
#include "lightwave/LwsReader.h"
#include "scene/Object.h"
#include "scene/Scene.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Reads arbitrary bytes as a scene's plug-in blocks: on every "Plugin", the
// class token and its data, onto the last of three named objects (so that
// HyperVoxel entries find "Smoke"). Each block must end inside the tokens
// and move on; whatever the text, the scene is deleted cleanly after.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Scene scene(nullptr);
    for (const char* name : {"Emitter", "Fog", "Smoke"})
        scene.addObject()->name = name;
    LwsReader reader(std::string_view(reinterpret_cast<const char*>(data), size));
    LwsPluginReader plugins(reader, scene, nullptr);
    Node* owner = scene.objects.back().get();
    while (!reader.atEnd())
    {
        if (reader.readToken() != "Plugin")
            continue;
        const size_t before = reader.index();
        if (!plugins.readPlugin(reader.readToken(), owner) && reader.index() == before)
            reader.readToken();
    }
    return 0;
}
