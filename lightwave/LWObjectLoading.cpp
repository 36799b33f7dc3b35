#include "lightwave/LWObjectLoading.h"

// Placeholder until the LWO2 binding lands.
LWObjectFile* openLWObjectFile(Scene&, File*, const std::string&)
{
    return nullptr;
}

Mesh* loadLWObjectLayer(Scene&, File*, const std::string&, int32_t)
{
    return nullptr;
}
