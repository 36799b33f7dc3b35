#include "render/meshes/LWObjectFile.h"

#include "render/Surface.h"
#include "render/textures/Texture.h"

#include <algorithm>

void LWObjectFile::loadTextures(bool load)
{
    if (load && !texturesLoaded)
    {
        // Surfaces share textures; a texture is made once however many
        // layers show it.
        std::vector<Texture*> loaded;
        for (Surface* surface : surfaces)
        {
            if (!surface)
                continue;
            for (const auto& layer : surface->layers)
            {
                Texture* texture = layer ? layer->texture : nullptr;
                if (!texture || std::find(loaded.begin(), loaded.end(), texture) != loaded.end())
                    continue;
                texture->load();
                loaded.push_back(texture);
            }
        }
    }
    texturesLoaded = true;
}
