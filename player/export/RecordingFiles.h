#pragma once

#include <functional>
#include <string>
#include <vector>

// How the files of a recording are named while they are written and when a
// recording ends before its time, and how they are put in place.
namespace recording
{
// The name a file is written under until it is complete: `name` + ".part";
// the n-th choice (n > 1) adds "-n" before it ("show.avi-2.part").
std::string partFileName(const std::string& name, int n = 1);
// Creates the first part name of `name` that no file has (`partFileName`
// n = 1, 2, …), so that a recording never writes into a file that is not
// its own: one left by a run that was killed, or one that another
// recording of the same name is writing. The open descriptor, with
// `partName` set; -1 with errno set when none can be created.
int createPartFile(const std::string& name, std::string* partName);
// Creates `path` as a new empty file, for writing; never opens one that
// exists. The open descriptor; -1 with errno set (EEXIST when it exists).
int createNewFile(const std::string& path);
// Where the part of an interrupted recording goes: "-interrupted" added to
// the base name, before the extension, in the same folder
// ("out/show.avi" gives "out/show-interrupted.avi"); the n-th choice
// (n > 1) adds "-interrupted-n" ("out/show-interrupted-2.avi").
std::string interruptedFileName(const std::string& name, int n = 1);
// The prefix of an interrupted BMP sequence of `prefix`, in the same way:
// "f" gives "f-interrupted", then "f-interrupted-2", …
std::string interruptedPrefix(const std::string& prefix, int n = 1);

// Renames `from` to `to` only when nothing is called `to`, as one step, so
// that a file of that name is never replaced, even one made meanwhile. On
// a file system that can neither rename so nor make hard links, the name
// is taken by creating an empty file under it first, which the rename then
// replaces. False with errno set (EEXIST when `to` exists).
bool renameWithoutReplacing(const std::string& from, const std::string& to);

// Puts the files written under `parts` in place under the names
// `namesFor(n)` gives (one for each part, in order) for the first n = 1, 2,
// … whose names are all free. Each part is renamed without replacing; when
// one of the names turns out taken, the parts moved so far go back and the
// next n is tried. The names the parts now have; empty, with `error` set,
// when they could not be put in place (the parts are left as they were).
std::vector<std::string> placeUnderFreeNames(const std::vector<std::string>& parts,
                                             const std::function<std::vector<std::string>(int n)>& namesFor,
                                             std::string* error = nullptr);

// Puts the files written under `parts` in place under `names` (one for
// each part, in order), replacing the files of those names, all together:
// the files replaced are moved aside first and removed once every part is
// in place. When a step fails, what was moved goes back, so the parts keep
// their names and the earlier files theirs; false then, with `error` set.
// A folder is never replaced.
bool replaceTogether(const std::vector<std::string>& parts, const std::vector<std::string>& names,
                     std::string* error = nullptr);
}
