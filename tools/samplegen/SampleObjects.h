#pragma once

#include "Lwo2Object.h"

// The LWO2 objects of the sample presentation and the player's 3D font.
namespace SampleObjects
{
// A 24 x 24 floor at y = 0 with a checker picture and a planar mirror.
Lwo2Object floor();
// A smoothed, specular, transparent crystal with a spherical reflection map.
Lwo2Object crystal();
// Layer 1: a thin ring (a tube bent round); layer 2: a straight hollow pipe.
Lwo2Object tube();
// A monitor whose "Screen" surface carries a UV-mapped picture that a
// render target replaces.
Lwo2Object monitor();
// A title card with a JPEG picture on its front and another on its back.
Lwo2Object titleCard();
// A long curved tunnel, seen from inside, with a UV map and vertex colours.
Lwo2Object tunnel();
// Block letters, one per layer: the eleven letters of GLIMMERHOLD (layers
// 1 to 11), then a line of thanks (layer 12); see letterCentre.
Lwo2Object letters();
// The player's 3D font: 90 layers in the order of its glyph map.
Lwo2Object font();

// The word of the letter layers, and where each letter's block sits.
constexpr const char* WORD = "GLIMMERHOLD";
Vec3 letterCentre(int i);
// The tunnel's centre line at depth z (the camera's path follows it).
Vec3 tunnelCentre(float z);
}
