/*
 * Gives the settings record its defaults and works out two paths: the install folder and the scene
 * file to open. The constructor fills InstallPath first, then runs setDefaults, which ends in
 * setDefaultOptions so that the smaller group can also be reset alone. Neither reset touches
 * InstallPath or ProjectFile, and sceneFileToOpen takes the latter's folder as its fallback.
 */
#include "player/ProjectSettings.h"

#include "foundation/DiskFile.h"
#include "platform/config/Config.h"

#include <filesystem>
#include <system_error>

ProjectSettings::ProjectSettings() : InstallPath(readInstallPath())
{
    setDefaults();
}

String ProjectSettings::readInstallPath()
{
    std::string path;
    if (const auto configured = config::readString(config::MACHINE_SECTION, "InstallPath"))
    {
        path = *configured;
    }
    else
    {
        std::error_code error;
        // The error_code overload reports failure without throwing; path then stays empty and gets
        // no separator, so the result is "" and not the root "/".
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
        if (!error)
            path = exe.parent_path().string();
    }
    // Help files and the player template are found by appending their names.
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    return String(path.c_str());
}

std::string ProjectSettings::sceneFileToOpen() const
{
    if (!SceneFile)
        return "";
    const std::string& name = *SceneFile;
    DiskFile disk;
    if (!ProjectFile || disk.exists(name.c_str()) || std::filesystem::path(DiskFile::mapName(name)).is_absolute())
        return name;
    // With ProjectFile "/shows/a.qzp" and SceneFile "demo.sar" this tries "/shows/demo.sar". A
    // bare "a.qzp" has no folder, so the name is returned unchanged.
    const std::string folder = std::filesystem::path(*ProjectFile).parent_path().string();
    if (folder.empty())
        return name;
    // That folder alone: no search path, which would also try "../" + folder.
    const std::string beside = DiskFile("").find((folder + "/" + name).c_str());
    return beside.empty() ? name : beside;
}

void ProjectSettings::setDefaults()
{
    // A field added to the record needs a line in one of the two resets, or its old value survives
    // them.
    SceneFile = "demo.sar";
    ScriptFile = "scene.scr";
    VideoFile.reset();
    StartCam = 0;
    Lighting = true;
    Textures = true;
    Lensflares = true;
    Reflections = true;
    Fog = true;
    Wireframe = false;
    VideoFps = 25;
    VideoStartTime = 0;
    VideoEndTime = 300;
    VideoCompressor = 0;
    setDefaultOptions();
}

void ProjectSettings::setDefaultOptions()
{
    // reset() leaves std::nullopt, which the defaulted operator== tells apart from an empty
    // string.
    BackgroundImage.reset();
    BackgroundImageActivated = false;
    LoadingImage.reset();
    LoadingImageActivated = false;
    ScreenshotsFolder.reset();
    ScreenshotsActivated = false;
    AudioFile.reset();
    AudioActivated = false;
    GlobalLightIntensity = 100;
    MouseSensitivity = 10;
    MoveSpeed = 50;
    Collision = true;
    DisableCameraTarget = false;
    DisableFreeflight = false;
    DisableKeyboardControls = false;
    DisableColdetKey = false;
    StereoDepth = 1.0f;
    StereoSceneExtrusion = 4.0f;
    StereoMode = 2;
    StereoModeEnable = false;
    TextOverlay = false;
    TextOverlayText.clear();
}
