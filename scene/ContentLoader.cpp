#include "scene/ContentLoader.h"

namespace
{
ContentLoader* g_loader = nullptr;
}

ContentLoader* contentLoader()
{
    return g_loader;
}

ContentLoader* installContentLoader(ContentLoader* loader)
{
    ContentLoader* previous = g_loader;
    g_loader = loader;
    return previous;
}
