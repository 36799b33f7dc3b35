#pragma once

#include <optional>
#include <string>
#include <vector>

class File;
class ProjectSettings;

namespace dialogs
{
class DialogHost;
class Prompter;
}

// Copies the file `sourceName` of `source` whole into a new file
// `targetName` of `target` (a disk file, or an archive writer whose entry
// it becomes). False when a name is missing or either side fails.
bool copyFile(const File* source, const File* target, const char* sourceName, const char* targetName);

// What an export did: the executable was written, or why not (a text for
// the user, empty when there is nothing to say); and the files the
// presentation had to leave out.
struct PlayerExportResult
{
    bool written = false;
    std::string failure;
    std::vector<std::string> leftOut;
};

// Writes `output`: the player program `playerProgram` (cut where its own
// ELF file ends, so nothing it carries comes along) followed by a payload
// holding the presentation archive ("SARFILE" 130: the scene's entries,
// "project.qzp" with `settings`, and the project's audio file, loading
// image and background image under the names the settings give) and its
// folded MD5 digest ("SARKEY" 130). The file is written beside `output` under a
// temporary name, synced and checked, and only then renamed over it:
// whatever fails, an existing `output` stays as it was and no temporary
// file remains. Temporary files go to $TMPDIR (else /tmp).
PlayerExportResult exportPlayer(const ProjectSettings& settings, const std::string& output,
                                const std::string& playerProgram);

// The player program the export copies: the player beside the front end.
std::string playerTemplatePath(const ProjectSettings& settings);

// Asks where the exported player goes; nothing when the user cancels.
std::optional<std::string> chooseExportFile(dialogs::Prompter& prompter, dialogs::DialogHost* owner,
                                            const ProjectSettings& settings, const char* title);

// The text shown after an export that left files out, or "" when none was.
std::string leftOutText(const std::vector<std::string>& leftOut);
