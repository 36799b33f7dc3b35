#pragma once

#include "player/input/Input.h"

#include <memory>

namespace input
{
class BufferedInput;
}

// Full-screen input: reads the buffered keyboard and the captured mouse once
// per poll. Keys are reported by their position on the keyboard.
class DIInput : public Input
{
public:
    DIInput();
    ~DIInput() override;

    bool init(window::Window* window) override;
    void reset() override;
    bool poll() override;

private:
    void readMouse();
    void readKeyboard();

    std::unique_ptr<input::BufferedInput> m_devices;   // null until `init`
};
