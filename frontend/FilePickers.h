#pragma once

#include <optional>
#include <string>

namespace dialogs
{
class DialogHost;
class Prompter;
}
class ProjectSettings;

// The front end's file and folder pickers, in the language `g_language`.
// Each returns the chosen path, or nothing when the user cancels.
std::optional<std::string> chooseProjectFileToOpen(dialogs::Prompter& prompter, dialogs::DialogHost* owner,
                                                   const char* title);
// Proposes the project's file, or "unnamed.qzp" for a new project.
std::optional<std::string> chooseProjectFileToSave(dialogs::Prompter& prompter, dialogs::DialogHost* owner,
                                                   const char* title, const ProjectSettings& settings);
std::optional<std::string> chooseSceneFile(dialogs::Prompter& prompter, dialogs::DialogHost* owner, const char* title);
std::optional<std::string> chooseJpegFile(dialogs::Prompter& prompter, dialogs::DialogHost* owner, const char* title);
std::optional<std::string> chooseAudioFile(dialogs::Prompter& prompter, dialogs::DialogHost* owner, const char* title);
// The folder ends with '/'.
std::optional<std::string> browseForFolder(dialogs::Prompter& prompter, dialogs::DialogHost* owner, const char* title);

// The base name of a path without its folder and extension ("a/b.qzs" -> "b").
std::string baseName(const std::string& path);

// Opens a help page of the install folder ("qzhelp/" in German, else
// "qzhelp_en/", then `page`) in the desktop's browser. Says so in a message
// box naming the page when it cannot be opened; false then.
bool openHelpPage(dialogs::Prompter& prompter, dialogs::DialogHost* owner, const ProjectSettings& settings,
                  const char* page);
// Opens a web or mail address; a message box names it when it cannot be opened.
bool openLink(dialogs::Prompter& prompter, dialogs::DialogHost* owner, const char* address);
// A file:// address for a path, with the bytes an address cannot hold escaped.
std::string fileUri(const std::string& path);
