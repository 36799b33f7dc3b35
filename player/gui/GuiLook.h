#pragma once

#include "player/gui/GuiRect.h"

class Texture;

// A picture of a control: a texture (not owned, may be none) and the texels
// of it that are drawn (origin left, top; extent right − left by
// bottom − top).
struct GuiLook
{
    Texture* texture = nullptr;
    GuiRect rect;
};
