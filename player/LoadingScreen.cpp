#include "player/LoadingScreen.h"

#include "foundation/File.h"
#include "foundation/Report.h"
#include "foundation/String.h"
#include "platform/gfx/Device.h"
#include "platform/window/Window.h"
#include "player/ProjectSettings.h"
#include "player/ScreenQuad.h"
#include "render/Engine.h"
#include "render/textures/ImageTexture.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace
{
const Color4f WHITE{1.0f, 1.0f, 1.0f, 1.0f};
const Color4f BLACK{0.0f, 0.0f, 0.0f, 1.0f};
const Color4f FRAME{0.9333f, 0.9333f, 0.9333f, 1.0f};

// Loading may start in the middle of a presentation, with whatever states
// its last frame left. These are the ones that would change what the quads
// look like; they are set for the drawing and given back afterwards.
struct StateValue
{
    uint32_t state, value;
};
constexpr StateValue RENDER_STATES[] = {
    {gfx::RS_ZENABLE, 0},
    {gfx::RS_FILLMODE, gfx::FILL_SOLID},
    {gfx::RS_ALPHATESTENABLE, 0},
    {gfx::RS_CULLMODE, gfx::CULL_NONE},
    {gfx::RS_ALPHABLENDENABLE, 0},
    {gfx::RS_FOGENABLE, 0},
    {gfx::RS_SPECULARENABLE, 0},
    {gfx::RS_STENCILENABLE, 0},
    {gfx::RS_COLORWRITEENABLE, 0xF},
    {gfx::RS_SCISSORTESTENABLE, 0},
    {gfx::RS_SRGBWRITEENABLE, 0},
};
struct StageValue
{
    uint32_t stage, state, value;
};
constexpr StageValue STAGE_STATES[] = {
    {0, gfx::TSS_COLOROP, gfx::TOP_MODULATE},
    {0, gfx::TSS_COLORARG1, gfx::TA_TEXTURE},
    {0, gfx::TSS_COLORARG2, gfx::TA_DIFFUSE},
    {0, gfx::TSS_TEXCOORDINDEX, 0},
    {0, gfx::TSS_TEXTURETRANSFORMFLAGS, 0},
    {1, gfx::TSS_COLOROP, gfx::TOP_DISABLE},
};

class StateGuard
{
public:
    explicit StateGuard(gfx::Device& device) : m_device(device)
    {
        for (size_t i = 0; i < std::size(RENDER_STATES); ++i)
        {
            device.getRenderState(RENDER_STATES[i].state, &m_render[i]);
            device.setRenderState(RENDER_STATES[i].state, RENDER_STATES[i].value);
        }
        for (size_t i = 0; i < std::size(STAGE_STATES); ++i)
        {
            const StageValue& s = STAGE_STATES[i];
            device.getTextureStageState(s.stage, s.state, &m_stage[i]);
            device.setTextureStageState(s.stage, s.state, s.value);
        }
    }
    ~StateGuard()
    {
        for (size_t i = 0; i < std::size(RENDER_STATES); ++i)
            m_device.setRenderState(RENDER_STATES[i].state, m_render[i]);
        for (size_t i = 0; i < std::size(STAGE_STATES); ++i)
            m_device.setTextureStageState(STAGE_STATES[i].stage, STAGE_STATES[i].state, m_stage[i]);
    }
    StateGuard(const StateGuard&) = delete;
    StateGuard& operator=(const StateGuard&) = delete;

private:
    gfx::Device& m_device;
    uint32_t m_render[std::size(RENDER_STATES)] = {};
    uint32_t m_stage[std::size(STAGE_STATES)] = {};
};
}

LoadingScreen::LoadingScreen(Engine* engine, File* archive, const char* pictureName, float barLeft, float barTop,
                             float barRight, float barBottom, uint32_t barColor, bool plainBar, Clock clock)
    : engine(engine),
      barLeft(barLeft),
      barTop(barTop),
      barRight(barRight),
      barBottom(barBottom),
      barColor(barColor),
      plainBar(plainBar),
      m_clock(clock ? clock : clockNanoseconds)
{
    pictures.resize(1);
    if (!archive || !pictureName || !*pictureName)
        return;
    auto picture = std::make_unique<ImageTexture>(engine, TEXTURE_STAGED | TEXTURE_MIPMAPPED);
    if (!picture->setFile(pictureName, *archive, false))
    {
        // A picture that is there and fails to decode has been reported by its reader.
        if (!archive->exists(pictureName) && picture->markMissingReported())
            reportError(REPORT_LOAD, String::format("Missing loading image \"%s\" !!!\n", pictureName));
        return;
    }
    // Kept at its own size and in colour, without mip levels.
    picture->setFlags(TEXTURE_COLOR | TEXTURE_NON_POW2);
    picture->load();
    // A picture that made no texture would draw as a white screen; it
    // counts as none, which is black.
    if (picture->getPrimaryTexture())
        pictures[0] = std::move(picture);
}

LoadingScreen::~LoadingScreen() = default;

std::unique_ptr<LoadingScreen> LoadingScreen::forProject(Engine* engine, File* resources, File* content,
                                                        const ProjectSettings& project, Clock clock)
{
    if (project.LoadingImageActivated)
    {
        const char* name = project.LoadingImage ? project.LoadingImage->c_str() : nullptr;
        return std::make_unique<LoadingScreen>(engine, content, name, 0.0657f, 0.855f, 0.9343f, 0.87f, 0xFFEEEEEE,
                                               false, clock);
    }
    return std::make_unique<LoadingScreen>(engine, resources, "loading.jpg", 0.0657f, 0.455f, 0.9343f, 0.462f,
                                           0xFF600000, true, clock);
}

void LoadingScreen::update(float progress)
{
    window::pumpEvents();
    if (window::quitRequested())
        throw LoadingAbortedException();
    const int64_t now = m_clock();
    const bool due = progress <= 0.0f || progress >= 1.0f || redrawCount == 0 || now - m_lastRedraw >= REDRAW_INTERVAL;
    if (!due)
        return;
    m_lastRedraw = now;
    ++redrawCount;
    redraw(progress);
}

void LoadingScreen::redraw(float progress)
{
    if (!engine || engine->numDevices <= 0)
        return;
    const int32_t current = engine->currentDevice;
    for (int32_t head = engine->numDevices - 1; head >= 0; --head)
    {
        engine->setCurrentDevice(head);
        if (!engine->d3ddevice)
            continue;
        // Every head of a device with several (stereo mode 3) shows the screen.
        for (uint32_t swapChain = engine->d3ddevice->numberOfSwapChains(); swapChain-- > 0;)
            drawHead(progress, swapChain);
    }
    engine->setCurrentDevice(current);
    for (gfx::Device* device : engine->devices)
        if (device)
            device->present();
}

void LoadingScreen::drawHead(float progress, uint32_t swapChain)
{
    gfx::Device& device = *engine->d3ddevice;
    gfx::Surface* backBuffer = nullptr;
    if (gfx::succeeded(device.getBackBuffer(swapChain, 0, &backBuffer)))
    {
        device.setRenderTarget(0, backBuffer);
        backBuffer->release();
    }
    StateGuard guard(device);

    const float w = float(engine->backBufferWidth), h = float(engine->backBufferHeight);
    const float p = std::max(progress, 0.0f);
    if (Texture* picture = pictures[pictureIndex(p)].get())
        drawTexturedRect(0.0f, 0.0f, w, h, WHITE, picture);
    else
        device.clear(0, nullptr, gfx::CLEAR_TARGET, BLACK.toARGB(), 1.0f, 0);

    const Color4f colour = Color4f::fromARGB(barColor);
    const float filled = barLeft + (barRight - barLeft) * p;
    if (plainBar)
    {
        drawRect(barLeft * w, barTop * h, filled * w, barBottom * h, colour, nullptr);
        return;
    }
    drawTexturedRect((barLeft - 0.006f) * w, (barTop - 0.007f) * h, (barRight + 0.006f) * w, (barBottom + 0.007f) * h,
                     FRAME, nullptr);
    drawTexturedRect((barLeft - 0.004f) * w, (barTop - 0.005f) * h, (barRight + 0.004f) * w, (barBottom + 0.005f) * h,
                     BLACK, nullptr);
    drawTexturedRect(barLeft * w, barTop * h, filled * w, barBottom * h, colour, nullptr);
}

size_t LoadingScreen::pictureIndex(float progress) const
{
    // Compared as a float first: converting a value that is not a number or
    // beyond the range of size_t is undefined.
    const float slot = float(pictures.size()) * progress;
    const size_t last = pictures.size() - 1;
    if (!(slot > 0.0f))
        return 0;
    return slot >= float(last) ? last : size_t(slot);
}

void LoadingScreen::drawTexturedRect(float left, float top, float right, float bottom, const Color4f& colour,
                                     Texture* texture)
{
    const float corners[4][2] = {
        {left - 0.5f, top - 0.5f}, {right - 0.5f, top - 0.5f}, {right - 0.5f, bottom - 0.5f}, {left - 0.5f, bottom - 0.5f}};
    drawQuad(corners, colour, texture);
}

void LoadingScreen::drawRect(float left, float top, float right, float bottom, const Color4f& colour,
                             Texture* texture)
{
    // Never more than half the width, so that the top edge cannot run
    // backwards and turn a narrow bar into a crossed wedge.
    const float inset = std::clamp(0.5f * (right - left), 0.0f, 0.005f * float(engine->backBufferWidth));
    const float corners[4][2] = {{left + inset, top}, {right - inset, top}, {right, bottom}, {left, bottom}};
    drawQuad(corners, colour, texture);
}

void LoadingScreen::drawQuad(const float corners[4][2], const Color4f& colour, Texture* texture)
{
    gfx::Device* device = engine->d3ddevice;
    if (!device)
        return;
    static constexpr float UV[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    const uint32_t argb = colour.toARGB();
    ScreenVertex vertices[4];
    for (int i = 0; i < 4; ++i)
        vertices[i] = {corners[i][0], corners[i][1], 0.5f, 0.5f, argb, UV[i][0], UV[i][1]};

    drawScreenFan(*device, vertices, texture);
}
