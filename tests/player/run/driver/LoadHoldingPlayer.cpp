// The player program (frontend/GlimmerholdMain.cpp) with one thing added for
// the tests that stop it with a signal while it loads: its first scene load
// says "loading" on standard output and goes on only once the program has
// been told to quit, so the quit request is certain to come while content
// loads, however fast the machine is.

#include "frontend/PlayerSetup.h"
#include "platform/window/Window.h"
#include "player/RunPlayer.h"
#include "scene/ContentLoader.h"

#include <cstdio>
#include <poll.h>

namespace
{
class HoldingLoader : public ContentLoader
{
public:
    ContentLoader* inner = nullptr;

    LWObjectFile* openObjectFile(Scene& scene, File* source, const std::string& fileName) override
    {
        return inner->openObjectFile(scene, source, fileName);
    }
    Mesh* loadObjectLayerByNumber(Scene& scene, File* source, const std::string& fileName, int32_t layer) override
    {
        return inner->loadObjectLayerByNumber(scene, source, fileName, layer);
    }
    bool loadScene(const std::string& fileName, Scene& scene, File* source, LoadingProgress* progress,
                   float progressStart, float progressSpan) override
    {
        if (!m_held)
        {
            m_held = true;
            std::puts("loading");
            std::fflush(stdout);
            // The test's signal; a minute at most.
            pollfd quit{window::quitRequestFd(), POLLIN, 0};
            for (int waited = 0; !window::quitRequested() && waited < 600; ++waited)
                poll(&quit, 1, 100);
        }
        return inner->loadScene(fileName, scene, source, progress, progressStart, progressSpan);
    }

private:
    bool m_held = false;
};

HoldingLoader g_loader;
}

int main(int argc, char** argv)
{
    PlayerRun run;
    run.setup = runDesktopSetup;
    run.created = [](Demo&) {
        g_loader.inner = contentLoader();
        installContentLoader(&g_loader);
    };
    return runPlayer(argc, argv, run);
}
