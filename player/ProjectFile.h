#pragma once

#include <cstdint>
#include <string>

class File;
class ProjectSettings;

// The project file (".qzp"): the settings as text, one key, a blank and a
// value per line. Integers and booleans (0/1) as decimal numbers, floats as
// "%.8g" with a point, file names and the overlay text in double quotes.

// The text of the project file for `settings`, as `saveProjectFile` writes it.
std::string projectFileText(const ProjectSettings& settings);

// Writes `settings` to the file `name` through `file`, which must write to
// the file system: the text goes to a new file beside it that then replaces
// the old one, so a failed save leaves the old file intact. The new file keeps
// the old one's permissions, a link is followed to the file it names, and a
// write-protected file is not replaced. A value holding a
// double quote cannot be stored and refuses the save. Every failure is shown
// to the user; the result is false then.
bool saveProjectFile(const char* name, const ProjectSettings& settings, File* file);

// Reads the project file `name` through `file` into `settings`. On success
// every field not named in the file holds its default, values outside the
// ranges the settings dialog allows are replaced (and the user told so), and
// `ProjectFile` becomes `name`, or for a `DiskFile` the path where it was
// found, so that a later save goes back to the file that was read; when
// `timesStored` is given, it tells whether the file names the recording times
// ("VideoStartTime" or "VideoEndTime"). On failure a message has been shown and
// `settings` and `timesStored` are left as they were.
bool loadProjectFile(ProjectSettings& settings, File* file, const char* name, bool* timesStored = nullptr);

// As `loadProjectFile`, on a text already in memory.
bool loadProjectText(ProjectSettings& settings, const char* data, uint32_t size, const char* name,
                     bool* timesStored = nullptr);

// The message that refuses to store `settings` (a value holding a double
// quote, which the format cannot store), or "" when they can be stored.
std::string projectStoreProblem(const ProjectSettings& settings);

// The front end's wrappers over a `DiskFile` with the search path ".\;..\".
bool saveProject(const char* name, const ProjectSettings& settings);
bool loadProject(const char* name, ProjectSettings& settings, bool* timesStored = nullptr);
