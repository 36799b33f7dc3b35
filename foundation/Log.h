#pragma once

#include <fstream>

// The diagnostic text stream. It starts on "/dev/null", so what is written
// is discarded unless the program points it elsewhere with `openLog`.
extern std::ofstream logStream;

bool openLog(const char* path);
