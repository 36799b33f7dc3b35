#pragma once

#include <stdexcept>

// Where loaders report how far they have come while content is prepared.
// The player's loading screen implements it: it redraws its progress bar
// and, when the user quits meanwhile, throws `LoadingAbortedException`,
// which loaders let pass.
class LoadingProgress
{
public:
    virtual ~LoadingProgress() = default;
    // progress runs from 0 to 1.
    virtual void update(float progress) = 0;
};

// Thrown out of `LoadingProgress::update` when the program is told to quit
// while content loads.
class LoadingAbortedException : public std::runtime_error
{
public:
    LoadingAbortedException() : std::runtime_error("loading aborted") {}
};
