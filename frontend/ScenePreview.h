#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the project dialog shows of a scene file (".qzs", a SARC archive
// with the scene "qzsscene.lws") before it is played: its preview range and
// its cameras.
struct ScenePreview
{
    double firstFrame = 0.0;       // "PreviewFirstFrame"; the last occurrence counts
    double lastFrame = 0.0;        // "PreviewLastFrame"
    double framesPerSecond = 1.0;  // "FramesPerSecond"
    std::vector<std::string> cameras;  // "CameraName", in scene order

    // The preview range in whole seconds of one day (0 to 86399). A frame
    // rate that is not a positive number counts as 1. False, leaving the
    // arguments alone, when the end does not come after the start.
    bool videoTimes(int32_t& start, int32_t& end) const;
};

// Scans a scene's text for the preview keys (any case) and the camera names:
// a token is the text between two double quotes, or a run of bytes above 32.
ScenePreview scanScenePreview(std::string_view text);

// The archive id of a front-end scene file: "QZ", 'Q' in the low byte.
inline constexpr uint16_t SCENE_FILE_ID = 0x5A51;
// The newest scene-file flag byte this program reads.
inline constexpr uint8_t SCENE_FILE_FLAGS = 1;
// The scene inside a scene file.
inline constexpr const char* SCENE_FILE_SCENE = "qzsscene.lws";

enum class ScenePreviewError
{
    None,
    NotFound,    // no such file through the search path
    NotScene,    // not an archive, or an archive of another kind
    Newer,       // made by a newer version (flag byte above 1)
    Corrupt,     // the scene cannot be read from it
};

// Reads the preview of the scene file `name`, found through the search path
// ".\;..\".
ScenePreviewError readScenePreviewFile(const char* name, ScenePreview& preview);
