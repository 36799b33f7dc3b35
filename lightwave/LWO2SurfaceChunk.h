#pragma once

#include "lightwave/LWO2Object.h"
#include "lightwave/LwoReader.h"

#include <optional>
#include <string>

// Reads the data of a SURF chunk into a surface record: its names, its
// settings and its texture blocks, sorted stably by ordinal. The name of a
// back surface ("back") goes to `backName`; the caller gives it a tag.
void readSurfaceChunk(LwoReader data, LWO2Surface& surface, std::optional<std::string>& backName);
