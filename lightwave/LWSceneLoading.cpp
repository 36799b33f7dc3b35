#include "lightwave/LWSceneLoading.h"

// Placeholder until the scene reader lands.
bool loadLWScene(const std::string&, Scene&, File*, LoadingProgress*, float, float)
{
    return false;
}
