#include "player/Demo.h"

#include "foundation/File.h"
#include "foundation/TokenReader.h"
#include "player/LoadingScreen.h"
#include "player/export/VideoExporter.h"
#include "player/gui/Gui.h"
#include "player/gui/Text.h"
#include "render/textures/Texture.h"
#include "scene/Meta.h"
#include "sound/Music.h"

Demo::Demo(Engine* engine) : engine(engine)
{
}

Demo::~Demo() = default;

bool Demo::init(window::Window*, ProjectSettings&)
{
    return false;
}

void Demo::shutdown()
{
}

bool Demo::onDeviceReset(Display&)
{
    return true;
}

bool Demo::onDeviceLost()
{
    return true;
}

bool Demo::frame(ProjectSettings&)
{
    return true;
}

bool Demo::loadStartupResources(ProjectSettings&)
{
    return true;
}

bool Demo::createLogoTextures(File*)
{
    return true;
}

void Demo::applyProjectSettingsToScene(Scene*, const ProjectSettings&, File*)
{
}

bool Demo::startMusic(const ProjectSettings&, window::Window*)
{
    return true;
}

void Demo::runMusic()
{
}

void Demo::pollMusicEvents()
{
}

double Demo::recordingTime(int32_t, const ProjectSettings&)
{
    return 0.0;
}

bool Demo::isRecording() const
{
    return false;
}

int32_t Demo::passCount(const ProjectSettings&) const
{
    return 1;
}

void Demo::renderActiveMeta(bool)
{
}

void Demo::updateStatistics()
{
}

bool Demo::captureFrame(int32_t)
{
    return true;
}
