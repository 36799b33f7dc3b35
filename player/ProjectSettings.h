#pragma once

#include "foundation/String.h"

#include <cstdint>
#include <optional>
#include <string>

// The settings of one presentation: content archive and script, pictures,
// screenshot folder and audio file with their switches, render switches,
// navigation options, stereo, video export and the text overlay. One record
// lives for the whole run; the setup, project and settings dialogs edit it in
// place and the player reads it. A text field without a value is empty
// (std::nullopt); the record is a plain value and may be copied.
class ProjectSettings
{
public:
    // Reads the install path and sets every default.
    ProjectSettings();

    // The full reset for a new project and before a project file is read.
    void setDefaults();
    // The reset of the options page: pictures, screenshots, audio,
    // navigation, light intensity, stereo and text overlay.
    void setDefaultOptions();

    // The program's install folder, ending with a separator: the machine
    // configuration's "InstallPath" when present, else the folder of the
    // running executable.
    static String readInstallPath();

    // The scene file as it is opened: `SceneFile`, or, where that is a
    // relative name found neither in the working directory nor in its
    // parent, the file of that name beside the project file when there is
    // one, so that a project opened from another folder finds the scene
    // that lies beside it. Empty without a scene file.
    std::string sceneFileToOpen() const;

    bool operator==(const ProjectSettings& other) const = default;

    String InstallPath;
    std::optional<std::string> ProjectFile; // the current project file, none for a new project
    bool Lighting = true;
    bool Textures = true;
    bool Lensflares = true;
    bool Reflections = true;
    bool Wireframe = false;
    bool Fog = true;
    int32_t GlobalLightIntensity = 100;
    int32_t MouseSensitivity = 10;
    int32_t MoveSpeed = 50;
    bool Collision = true;
    bool DisableCameraTarget = false;
    bool DisableFreeflight = false;
    bool DisableKeyboardControls = false;
    bool DisableColdetKey = false;
    std::optional<std::string> AudioFile;
    bool AudioActivated = false;
    std::optional<std::string> VideoFile; // the player records while it is set
    int32_t VideoFps = 25;
    int32_t VideoStartTime = 0;   // whole seconds
    int32_t VideoEndTime = 300;   // whole seconds
    int32_t VideoCompressor = 0;  // 0 BMP sequence, n > 0 the n-th codec, -n the n-th filter
    std::optional<std::string> SceneFile;
    std::optional<std::string> ScriptFile;
    int32_t StartCam = 0;
    std::optional<std::string> BackgroundImage;
    bool BackgroundImageActivated = false;
    std::optional<std::string> LoadingImage;
    bool LoadingImageActivated = false;
    std::optional<std::string> ScreenshotsFolder;
    bool ScreenshotsActivated = false;
    float StereoDepth = 1.0f;
    float StereoSceneExtrusion = 4.0f;
    int32_t StereoMode = 2; // 1 anaglyph, 2 two channels
    bool StereoModeEnable = false;
    std::string TextOverlayText; // lines joined by "\r\n"
    bool TextOverlay = false;
};
