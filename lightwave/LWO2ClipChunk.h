#pragma once

#include "lightwave/LWO2Object.h"
#include "lightwave/LwoReader.h"

// Reads the data of a CLIP chunk into a clip record.
void readClipChunk(LwoReader data, LWO2Clip& clip);
