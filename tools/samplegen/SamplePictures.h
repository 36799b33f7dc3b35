#pragma once

#include "Picture.h"

// The pictures of the sample presentation and of the player's resources.
// Pictures that end up on screen quads or on render-target surfaces, where
// the row order differs from that of UV-mapped objects, are drawn
// symmetric top to bottom where that matters (see each).
namespace SamplePictures
{
Picture title();      // the title card's front (512 x 256)
Picture burst();      // rays, symmetric top to bottom (256 x 256): card back and picture flash
Picture environment(); // the crystal's reflection map, symmetric top to bottom (256 x 256)
Picture sky();        // the title scene's backdrop, symmetric top to bottom (512 x 256)
Picture screenOff();  // the monitor before its render target, symmetric top to bottom (256 x 256)
Picture checker();    // brightness of the floor's checker (256 x 256, written as palette BMP)
Picture tiles();      // brightness of the tunnel's tiles (128 x 128, written as palette BMP)

Picture loading();    // the loading picture, with a groove where the progress bar runs (640 x 480)
Picture logo();       // the logo (128 x 64)
Picture logoAlpha();  // its alpha: white where the logo shows
Picture address();    // the address picture: black writing on white (256 x 32)
}
