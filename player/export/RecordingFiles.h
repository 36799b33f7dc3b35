#pragma once

#include <string>

// How the files of a recording are named while they are written and when a
// recording ends before its time.
namespace recording
{
// The name a file is written under until it is complete: `name` + ".part".
std::string partFileName(const std::string& name);
// Where the part of an interrupted recording goes: "-interrupted" added to
// the base name, before the extension, in the same folder
// ("out/show.avi" gives "out/show-interrupted.avi").
std::string interruptedFileName(const std::string& name);
}
