#pragma once

#include "lightwave/LWO2Object.h"
#include "lightwave/LwoReader.h"

// Reads the data of an ENVL chunk into an envelope record. A key is added
// when the next key or the end of the chunk comes, with the shape of the
// last SPAN after it, or as TCB 0/0/0 when none followed; a key whose SPAN
// names an unknown shape is left out.
void readEnvelopeChunk(LwoReader data, LWO2Envelope& envelope);
