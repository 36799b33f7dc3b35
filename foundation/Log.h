#pragma once

#include <fstream>
#include <string>

// The diagnostic text stream. It starts on "/dev/null", so what is written
// is discarded unless the program points it elsewhere with `openLog`.
extern std::ofstream logStream;

bool openLog(const char* path);

// Where a program's log goes, with the user's other state:
// $XDG_STATE_HOME (default ~/.local/state)/glimmerhold/`fileName`, the
// folder made if need be. Empty when there is no such folder.
std::string userLogPath(const std::string& fileName);
