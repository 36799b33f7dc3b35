#include "player/Demo.h"

// Placeholders until the script executor lands.

bool Demo::runCommands(int32_t, ProjectSettings&)
{
    return true;
}

bool Demo::runCommand(const ScriptCommand&, ProjectSettings&)
{
    return true;
}

Meta* Demo::findMeta(const char*) const
{
    return nullptr;
}

Scene* Demo::findScene(const char*) const
{
    return nullptr;
}

Surface* Demo::findSurface(const char*) const
{
    return nullptr;
}

Texture* Demo::attachRenderTarget(Scene*)
{
    return nullptr;
}

void Demo::playTune(const char*, bool)
{
}

void Demo::freeMeta(size_t)
{
}
