#pragma once

// The graphics of the process, for a program's `main` to hold from its start:
// when the owner goes, the one GL context and its hidden window, every window
// still open and the window system's video subsystem end with it, on every
// way out of `main`. The GL driver's threads are then stopped before `exit`
// runs the libraries' destructors: Mesa's llvmpipe threads still running
// while they ran have aborted the process ("pure virtual method called").
namespace gfx
{
class GraphicsOwner
{
public:
    GraphicsOwner() = default;
    ~GraphicsOwner();
    GraphicsOwner(const GraphicsOwner&) = delete;
    GraphicsOwner& operator=(const GraphicsOwner&) = delete;
};
}
