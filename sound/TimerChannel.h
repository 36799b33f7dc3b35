#pragma once

#include "sound/SoundChannel.h"

// A channel without sound that measures time on the program's clock: the
// presentation clock where there is no sound device or no sound the
// program can decode. `stop` freezes its position and `play` resumes it.
class TimerChannel : public SoundChannel
{
public:
    bool init();

    bool play(bool loop) override;
    bool setLoop(bool) override { return true; }
    bool setFrequency(int32_t) override { return true; }
    bool stop() override;
    double getPosition() override;
    bool setVolume(float) override { return true; }
    bool setPosition(double) override { return true; }

    int64_t startTime = 0;  // clock nanoseconds of the last play
    int64_t elapsed = 0;    // nanoseconds played before it
};
