#pragma once

// A playing sound of the player's sound system. Scene objects hold a
// pointer to theirs; the device that created a channel owns it.
class SoundChannel
{
public:
    virtual ~SoundChannel() = default;
};
