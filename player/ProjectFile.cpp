#include "player/ProjectFile.h"

#include "foundation/CLocale.h"
#include "foundation/DiskFile.h"
#include "foundation/Report.h"
#include "foundation/TokenReader.h"
#include "player/LocalizedString.h"
#include "player/ProjectSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <strings.h>
#include <system_error>
#include <unistd.h>

namespace
{
using Text = std::optional<std::string> ProjectSettings::*;
using Flag = bool ProjectSettings::*;
using Number = int32_t ProjectSettings::*;
using Real = float ProjectSettings::*;

struct TextKey
{
    const char* key;
    Text field;
};
struct FlagKey
{
    const char* key;
    Flag field;
};
struct NumberKey
{
    const char* key;
    Number field;
};
struct RealKey
{
    const char* key;
    Real field;
};

const TextKey TEXT_KEYS[] = {
    {"SceneFile", &ProjectSettings::SceneFile},
    {"BackgroundImage", &ProjectSettings::BackgroundImage},
    {"LoadingImage", &ProjectSettings::LoadingImage},
    {"ScreenshotsFolder", &ProjectSettings::ScreenshotsFolder},
    {"AudioFile", &ProjectSettings::AudioFile},
};

// Read as true only for the value 1.
const FlagKey FLAG_KEYS[] = {
    {"BackgroundImageActivated", &ProjectSettings::BackgroundImageActivated},
    {"LoadingImageActivated", &ProjectSettings::LoadingImageActivated},
    {"ScreenshotsActivated", &ProjectSettings::ScreenshotsActivated},
    {"AudioActivated", &ProjectSettings::AudioActivated},
    {"Collision", &ProjectSettings::Collision},
    {"DisableCameraTarget", &ProjectSettings::DisableCameraTarget},
    {"DisableFreeflight", &ProjectSettings::DisableFreeflight},
    {"DisableKeyboardControls", &ProjectSettings::DisableKeyboardControls},
    {"DisableColdetKey", &ProjectSettings::DisableColdetKey},
    {"Lighting", &ProjectSettings::Lighting},
    {"Textures", &ProjectSettings::Textures},
    {"Lensflares", &ProjectSettings::Lensflares},
    {"Wireframe", &ProjectSettings::Wireframe},
    {"Reflections", &ProjectSettings::Reflections},
    {"Fog", &ProjectSettings::Fog},
    {"TextOverlay", &ProjectSettings::TextOverlay},
};

const NumberKey NUMBER_KEYS[] = {
    {"GlobalLightIntensity", &ProjectSettings::GlobalLightIntensity},
    {"MouseSensitivity", &ProjectSettings::MouseSensitivity},
    {"MoveSpeed", &ProjectSettings::MoveSpeed},
    {"StartCam", &ProjectSettings::StartCam},
    {"VideoCompressor", &ProjectSettings::VideoCompressor},
    {"VideoStartTime", &ProjectSettings::VideoStartTime},
    {"VideoEndTime", &ProjectSettings::VideoEndTime},
    {"VideoFps", &ProjectSettings::VideoFps},
};

const RealKey REAL_KEYS[] = {
    {"StereoSceneExtrusion", &ProjectSettings::StereoSceneExtrusion},
    {"StereoDepth", &ProjectSettings::StereoDepth},
};

bool is(const char* token, const char* key)
{
    return strcasecmp(token, key) == 0;
}

// "%.8g" with a point as the decimal separator, whatever the locale.
std::string formatReal(float value)
{
    char buffer[64];
    {
        CLocale c;
        std::snprintf(buffer, sizeof buffer, "%.8g", static_cast<double>(value));
    }
    std::string s = buffer;
    std::replace(s.begin(), s.end(), ',', '.');
    return s;
}

// Builds the file line by line: key, one blank, value, a line feed.
class Writer
{
public:
    void number(const char* key, int32_t value) { line(key, std::to_string(value)); }
    void flag(const char* key, bool value) { line(key, value ? "1" : "0"); }
    void real(const char* key, float value) { line(key, formatReal(value)); }
    // An unset or empty text writes no line.
    void text(const char* key, const std::optional<std::string>& value)
    {
        if (value && !value->empty())
            line(key, '"' + *value + '"');
    }
    std::string result;

private:
    void line(const char* key, const std::string& value) { result += std::string(key) + ' ' + value + '\n'; }
};

// The key of the first text that holds a double quote, which the format
// cannot store (the reader would end the value there), or null.
const char* keyWithQuote(const ProjectSettings& s)
{
    for (const TextKey& k : TEXT_KEYS)
        if ((s.*k.field) && (s.*k.field)->find('"') != std::string::npos)
            return k.key;
    if (s.TextOverlayText.find('"') != std::string::npos)
        return "TextOverlay1";
    return nullptr;
}

void showError(const std::string& text)
{
    const std::string caption = loadLocalizedString(STR_ERROR_CAPTION);
    showMessage(text.c_str(), caption.c_str());
}

// "The Projectfile "<name>" + the text of `id`.
std::string aboutFile(const char* name, uint16_t id)
{
    return std::string(loadLocalizedString(STR_THE_PROJECT_FILE)) + name + loadLocalizedString(id);
}

std::string slashes(std::string s)
{
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// Where a save really goes: a symbolic link is followed to the file it
// names, so that the link survives and the file beside it is replaced.
std::string saveTarget(const std::string& name)
{
    std::error_code error;
    if (!name.empty() && std::filesystem::is_symlink(name, error))
    {
        const std::filesystem::path real = std::filesystem::canonical(name, error);
        if (!error)
            return real.string();
    }
    return name;
}

// An existing file we may not write: the new file must not take its place.
bool isWriteProtected(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0 && access(path.c_str(), W_OK) != 0;
}

// The new file takes the old one's permissions, which the replacing would
// otherwise reset.
void keepPermissions(const std::string& from, const std::string& to)
{
    std::error_code error;
    const std::filesystem::file_status old = std::filesystem::status(from, error);
    if (!error && std::filesystem::exists(old))
        std::filesystem::permissions(to, old.permissions(), error);
}

// Reads the value of `key` from the token after it, when `key` is a known key.
bool readKey(TokenReader& reader, const char* key, ProjectSettings& s)
{
    for (const TextKey& k : TEXT_KEYS)
        if (is(key, k.key))
        {
            // A file cut off after the key sets nothing; an empty value
            // ("") names no file.
            if (!reader.atEnd())
            {
                const char* value = reader.nextToken();
                s.*k.field = *value ? std::optional<std::string>(value) : std::nullopt;
            }
            return true;
        }
    for (const FlagKey& k : FLAG_KEYS)
        if (is(key, k.key))
        {
            s.*k.field = reader.readInt() == 1;
            return true;
        }
    for (const NumberKey& k : NUMBER_KEYS)
        if (is(key, k.key))
        {
            s.*k.field = reader.readInt();
            return true;
        }
    for (const RealKey& k : REAL_KEYS)
        if (is(key, k.key))
        {
            s.*k.field = reader.readFloat();
            return true;
        }
    if (is(key, "StereoModeEnable"))
    {
        s.StereoModeEnable = reader.readInt() != 0;
        return true;
    }
    if (is(key, "StereoMode"))
    {
        // 0 means mono and keeps the mode; only the two known modes are kept.
        const int mode = reader.readInt();
        if (mode == 0)
            s.StereoModeEnable = false;
        else
            s.StereoMode = mode == 1 ? 1 : 2;
        return true;
    }
    if (is(key, "TextOverlay1"))
    {
        s.TextOverlayText = reader.nextToken();
        return true;
    }
    if (is(key, "TextOverlay2") || is(key, "TextOverlay3"))
    {
        s.TextOverlayText += "\r\n";
        s.TextOverlayText += reader.nextToken();
        return true;
    }
    return false;
}

// Keeps a value inside the range the settings dialog offers for it; what is
// replaced is listed in `replaced` as "key old -> new".
class RangeCheck
{
public:
    void number(const char* key, int32_t& value, int32_t low, int32_t high)
    {
        const int32_t kept = std::clamp(value, low, high);
        if (kept != value)
            note(key, std::to_string(value), std::to_string(kept));
        value = kept;
    }
    void real(const char* key, float& value, float low, float high, float fallback)
    {
        const float kept = std::isnan(value) ? fallback : std::clamp(value, low, high);
        if (kept != value) // also when the value is no number
            note(key, formatReal(value), formatReal(kept));
        value = kept;
    }
    void replace(const char* key, int32_t& value, int32_t kept)
    {
        if (kept != value)
            note(key, std::to_string(value), std::to_string(kept));
        value = kept;
    }
    std::string replaced;

private:
    void note(const char* key, const std::string& from, const std::string& to)
    {
        replaced += std::string("\n") + key + " " + from + " -> " + to;
    }
};

// The frame rates the settings dialog offers.
bool isOfferedFrameRate(int32_t fps)
{
    for (int32_t rate : {12, 15, 24, 25, 30, 48, 50, 60})
        if (fps == rate)
            return true;
    return false;
}

std::string checkRanges(ProjectSettings& s)
{
    RangeCheck check;
    check.number("GlobalLightIntensity", s.GlobalLightIntensity, 0, 500);
    check.number("MouseSensitivity", s.MouseSensitivity, 1, 100);
    check.number("MoveSpeed", s.MoveSpeed, 1, 100);
    check.number("StartCam", s.StartCam, 0, INT32_MAX);
    // The trackbars run from 1 to 20000 steps of 0.001 and 0.00025.
    check.real("StereoSceneExtrusion", s.StereoSceneExtrusion, 0.001f, 20.0f, 4.0f);
    check.real("StereoDepth", s.StereoDepth, 0.00025f, 5.0f, 1.0f);
    if (!isOfferedFrameRate(s.VideoFps))
        check.replace("VideoFps", s.VideoFps, 25);
    // The time pickers show hours, minutes and seconds of one day, and the
    // export needs its end after its start.
    check.number("VideoStartTime", s.VideoStartTime, 0, 86399);
    check.number("VideoEndTime", s.VideoEndTime, 0, 86399);
    if (s.VideoEndTime <= s.VideoStartTime)
    {
        check.replace("VideoStartTime", s.VideoStartTime, 0);
        check.replace("VideoEndTime", s.VideoEndTime, 300);
    }
    return check.replaced;
}

bool readProject(TokenReader& reader, ProjectSettings& settings, const char* name, bool* timesStored)
{
    // Read into a copy, so that a failed read leaves the project as it was.
    ProjectSettings s = settings;
    s.setDefaults();
    // A file that says nothing of stereo leaves it on, in two-channel mode.
    s.StereoModeEnable = true;

    if (!is(reader.nextToken(), "GlimmerholdVersion"))
    {
        showError(std::string(loadLocalizedString(STR_INVALID_PROJECT_FILE)) + "\n\"" + name + '"');
        return false;
    }
    if (reader.readInt() > 1)
    {
        showError(loadLocalizedString(STR_NEWER_PROJECT_FILE));
        return false;
    }
    // A token that is no key is passed over by itself.
    bool times = false;
    while (!reader.atEnd())
    {
        const char* key = reader.nextToken();
        times = times || is(key, "VideoStartTime") || is(key, "VideoEndTime");
        readKey(reader, key, s);
    }

    const std::string replaced = checkRanges(s);
    // `name` may be the settings' own ProjectFile, which the assignment below
    // frees: only the copy is used from here on.
    s.ProjectFile = name;
    settings = std::move(s);
    if (timesStored)
        *timesStored = times;
    if (!replaced.empty())
        showError(aboutFile(settings.ProjectFile->c_str(), STR_VALUES_REPLACED) + replaced);
    return true;
}
}

std::string projectFileText(const ProjectSettings& s)
{
    Writer w;
    w.number("GlimmerholdVersion", 1);
    w.text("SceneFile", s.SceneFile);
    w.text("BackgroundImage", s.BackgroundImage);
    w.flag("BackgroundImageActivated", s.BackgroundImageActivated);
    w.text("LoadingImage", s.LoadingImage);
    w.flag("LoadingImageActivated", s.LoadingImageActivated);
    w.text("ScreenshotsFolder", s.ScreenshotsFolder);
    w.flag("ScreenshotsActivated", s.ScreenshotsActivated);
    w.text("AudioFile", s.AudioFile);
    w.flag("AudioActivated", s.AudioActivated);
    w.number("GlobalLightIntensity", s.GlobalLightIntensity);
    w.number("MouseSensitivity", s.MouseSensitivity);
    w.number("MoveSpeed", s.MoveSpeed);
    w.flag("Collision", s.Collision);
    w.flag("DisableCameraTarget", s.DisableCameraTarget);
    w.flag("DisableFreeflight", s.DisableFreeflight);
    w.flag("DisableKeyboardControls", s.DisableKeyboardControls);
    w.flag("DisableColdetKey", s.DisableColdetKey);
    w.number("StartCam", s.StartCam);
    w.flag("Lighting", s.Lighting);
    w.flag("Textures", s.Textures);
    w.flag("Lensflares", s.Lensflares);
    w.flag("Wireframe", s.Wireframe);
    w.flag("Reflections", s.Reflections);
    w.flag("Fog", s.Fog);
    w.real("StereoSceneExtrusion", s.StereoSceneExtrusion);
    w.real("StereoDepth", s.StereoDepth);
    w.number("StereoMode", s.StereoMode);
    w.flag("StereoModeEnable", s.StereoModeEnable);
    w.number("VideoStartTime", s.VideoStartTime);
    w.number("VideoEndTime", s.VideoEndTime);
    w.number("VideoFps", s.VideoFps);
    w.flag("TextOverlay", s.TextOverlay);
    // The whole text in one value; its line breaks stay inside the quotes.
    if (!s.TextOverlayText.empty())
        w.text("TextOverlay1", s.TextOverlayText);
    return w.result;
}

std::string projectStoreProblem(const ProjectSettings& settings)
{
    const char* key = keyWithQuote(settings);
    return key ? std::string(loadLocalizedString(STR_QUOTE_IN_PROJECT)) + " (" + key + ")" : std::string();
}

bool saveProjectFile(const char* name, const ProjectSettings& settings, File* file)
{
    if (const std::string problem = projectStoreProblem(settings); !problem.empty())
    {
        showError(problem);
        return false;
    }
    const std::string text = projectFileText(settings);
    const std::string target = saveTarget(slashes(name ? name : ""));
    const std::string fresh = target + ".new";
    bool written = !target.empty() && !isWriteProtected(target) && file->create(fresh.c_str());
    if (written)
    {
        written = file->write(text.data(), static_cast<uint32_t>(text.size())) == text.size();
        // A failed close may mean the last bytes never reached the disk.
        written = file->close() && written;
        keepPermissions(target, fresh);
        written = written && std::rename(fresh.c_str(), target.c_str()) == 0;
        if (!written)
            std::remove(fresh.c_str());
    }
    if (!written)
        showError(aboutFile(name ? name : "", STR_NOT_SAVED));
    return written;
}

bool loadProjectText(ProjectSettings& settings, const char* data, uint32_t size, const char* name,
                     bool* timesStored)
{
    TokenReader reader(nullptr);
    reader.keepEmptyQuotes = true;
    reader.loadText(data, size);
    return readProject(reader, settings, name, timesStored);
}

bool loadProjectFile(ProjectSettings& settings, File* file, const char* name, bool* timesStored)
{
    if (!name)
        name = "";
    TokenReader reader(file);
    // An empty value is a value, not a gap that the next key falls into.
    reader.keepEmptyQuotes = true;
    if (!reader.load(name))
    {
        showError(aboutFile(name, STR_NOT_FOUND));
        return false;
    }
    // Remember where a disk file was found rather than the name as given
    // (which may have been found through the search path), so that saving
    // writes back to the file that was read.
    std::string found;
    if (const auto* disk = dynamic_cast<const DiskFile*>(file))
        found = disk->find(name);
    return readProject(reader, settings, found.empty() ? name : found.c_str(), timesStored);
}

bool saveProject(const char* name, const ProjectSettings& settings)
{
    DiskFile file(".\\;..\\");
    return saveProjectFile(name, settings, &file);
}

bool loadProject(const char* name, ProjectSettings& settings, bool* timesStored)
{
    DiskFile file(".\\;..\\");
    return loadProjectFile(settings, &file, name, timesStored);
}
