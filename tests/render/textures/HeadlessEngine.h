#pragma once

#include "platform/gfx/System.h"
#include "platform/window/Window.h"
#include "render/Display.h"
#include "render/FormatRequirement.h"
#include "render/textures/EngineDevices.h"

#include <cstdlib>

// One headless device with what textures read of the renderer, for the
// benchmark and the fuzz target (the tests use their fixture instead).
struct HeadlessEngine
{
    gfx::System* system = nullptr;
    window::Window* window = nullptr;
    gfx::Device* device = nullptr;
    AdapterInfo adapter;
    EngineDevices engine;

    HeadlessEngine()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        system = gfx::System::create();
        if (!system)
            return;
        window = window::createWindow("textures", 0, 0, 64, 64);
        gfx::PresentParameters pp;
        if (!window || gfx::failed(system->createDevice(0, gfx::DEVTYPE_HAL, window, 0, &pp, &device)))
            return;
        engine.devices = {device};
        engine.setCurrentDevice(0);
        device->getDeviceCaps(&engine.caps);
        for (size_t i = 0; i < formatTableSize(); ++i)
            if (gfx::succeeded(system->checkDeviceFormat(0, gfx::DEVTYPE_HAL, gfx::FMT_X8R8G8B8, 0,
                                                         gfx::RTYPE_TEXTURE, formatTable()[i].format)))
                adapter.textureFormats.push_back(&formatTable()[i]);
        engine.adapterInfo = &adapter;
    }
    ~HeadlessEngine()
    {
        if (device)
            device->release();
        if (window)
            window::destroyWindow(window);
        if (system)
            system->release();
    }
    HeadlessEngine(const HeadlessEngine&) = delete;
    HeadlessEngine& operator=(const HeadlessEngine&) = delete;
};
