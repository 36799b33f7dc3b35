#pragma once

#include <cstddef>
#include <string>

// Writes a whole file at `path` (taken as given: no search path, no name
// mapping): the bytes go to a new file beside it, which is renamed into
// place once complete, so a failed write leaves neither a half-written
// file nor a changed old one. False when anything failed; nothing is left
// behind then.
bool writeOutputFile(const std::string& path, const void* data, size_t size);
