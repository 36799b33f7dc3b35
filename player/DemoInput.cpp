#include "player/Demo.h"

// Placeholders until the user controls land.

void Demo::handleInput(Input&, ProjectSettings&)
{
}

void Demo::findHotkey(char)
{
}

uint8_t Demo::asciiToScanCode(char)
{
    return 32;
}

char Demo::scanCodeToAscii(uint8_t)
{
    return ' ';
}
