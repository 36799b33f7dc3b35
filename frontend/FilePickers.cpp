#include "frontend/FilePickers.h"

#include "platform/dialogs/Prompter.h"
#include "player/LocalizedString.h"
#include "player/ProjectSettings.h"

#include <cstdio>

using namespace dialogs;

namespace
{
bool german()
{
    return g_language == LANGUAGE_GERMAN;
}

FileFilter allFiles()
{
    return {loadLocalizedString(STR_ALL_FILES_FILTER), "*"};
}

FileRequest projectRequest(FileRequest::Kind kind, const char* title)
{
    FileRequest r;
    r.kind = kind;
    r.title = title ? title : "";
    r.filters = {{loadLocalizedString(STR_PROJECT_FILTER), "*.qzp"}, allFiles()};
    r.defaultExtension = "qzp";
    r.mustExist = kind == FileRequest::Kind::Open;
    r.overwritePrompt = kind == FileRequest::Kind::Save;
    return r;
}

FileRequest openRequest(const char* title, std::vector<FileFilter> filters)
{
    FileRequest r;
    r.title = title ? title : "";
    r.filters = std::move(filters);
    r.mustExist = true;
    return r;
}

bool openOrSay(Prompter& prompter, DialogHost* owner, const std::string& uri, const std::string& what)
{
    if (prompter.openUri(owner, uri))
        return true;
    const std::string text =
        std::string(loadLocalizedString(STR_THE_ADDRESS)) + what + loadLocalizedString(STR_NOT_OPENED);
    const std::string caption = loadLocalizedString(STR_ERROR_CAPTION);
    prompter.messageBox(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
    return false;
}
}

std::optional<std::string> chooseProjectFileToOpen(Prompter& prompter, DialogHost* owner, const char* title)
{
    return prompter.chooseFile(owner, projectRequest(FileRequest::Kind::Open, title));
}

std::optional<std::string> chooseProjectFileToSave(Prompter& prompter, DialogHost* owner, const char* title,
                                                   const ProjectSettings& settings)
{
    FileRequest r = projectRequest(FileRequest::Kind::Save, title);
    r.name = settings.ProjectFile ? *settings.ProjectFile : loadLocalizedString(STR_UNNAMED_PROJECT);
    // A path proposes its folder and its name.
    const size_t slash = r.name.find_last_of('/');
    if (slash != std::string::npos)
    {
        r.folder = slash == 0 ? "/" : r.name.substr(0, slash);
        r.name = r.name.substr(slash + 1);
    }
    return prompter.chooseFile(owner, r);
}

std::optional<std::string> chooseSceneFile(Prompter& prompter, DialogHost* owner, const char* title)
{
    FileRequest r = openRequest(title, {{loadLocalizedString(STR_SCENE_FILTER), "*.qzs"}, allFiles()});
    r.defaultExtension = "qzs";
    return prompter.chooseFile(owner, r);
}

std::optional<std::string> chooseJpegFile(Prompter& prompter, DialogHost* owner, const char* title)
{
    return prompter.chooseFile(owner, openRequest(title, {{loadLocalizedString(STR_JPEG_FILTER), "*.jpg"}}));
}

std::optional<std::string> chooseAudioFile(Prompter& prompter, DialogHost* owner, const char* title)
{
    return prompter.chooseFile(owner, openRequest(title, {
                                                 {loadLocalizedString(STR_AUDIO_FORMATS_FILTER), "*.mp3;*.wav"},
                                                 {loadLocalizedString(STR_MP3_FILTER), "*.mp3"},
                                                 {loadLocalizedString(STR_WAV_FILTER), "*.wav"},
                                                 allFiles(),
                                             }));
}

std::optional<std::string> browseForFolder(Prompter& prompter, DialogHost* owner, const char* title)
{
    std::optional<std::string> folder = prompter.chooseFolder(owner, title ? title : "");
    if (!folder || folder->empty())
        return std::nullopt;
    if (folder->back() != '/')
        folder->push_back('/');
    return folder;
}

std::string baseName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

std::string fileUri(const std::string& path)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path)
    {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain)
            uri += char(c);
        else
        {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

bool openHelpPage(Prompter& prompter, DialogHost* owner, const ProjectSettings& settings, const char* page)
{
    const std::string path =
        std::string(settings.InstallPath.c_str()) + (german() ? "qzhelp/" : "qzhelp_en/") + (page ? page : "");
    return openOrSay(prompter, owner, fileUri(path), path);
}

bool openLink(Prompter& prompter, DialogHost* owner, const char* address)
{
    return openOrSay(prompter, owner, address ? address : "", address ? address : "");
}
