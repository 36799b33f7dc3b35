/*
 * Keeps a front-to-back list of windows, routes mouse input through it and paints it over the
 * scene. Input walks the list from the front and render walks it from the back, so the window that
 * is offered a press first is also the one seen on top. Presses and releases go to the focused
 * window and climb its parents until one accepts them. Windows paint themselves through the
 * drawing helpers here, which set the texture and stage states they need for each call and do
 * nothing without a device.
 */
#include "player/gui/Gui.h"

#include "platform/gfx/Device.h"
#include "platform/text/Font.h"
#include "platform/text/TextFormat.h"
#include "player/gui/GuiDialog.h"
#include "player/gui/GuiWindow.h"
#include "player/gui/OverlayStates.h"
#include "player/input/Input.h"
#include "render/Engine.h"
#include "render/textures/Texture.h"

#include <algorithm>

namespace
{
// The GUI's text: 16 pixels from line to line.
constexpr int FONT_HEIGHT = 16;

// Gives colour and alpha the same operation and arguments, so a texture's alpha is combined with
// the vertex alpha just as its colour is.
void setStage(gfx::Device& device, uint32_t stage, uint32_t op, uint32_t arg1, uint32_t arg2)
{
    device.setTextureStageState(stage, gfx::TSS_COLOROP, op);
    device.setTextureStageState(stage, gfx::TSS_COLORARG1, arg1);
    device.setTextureStageState(stage, gfx::TSS_COLORARG2, arg2);
    device.setTextureStageState(stage, gfx::TSS_ALPHAOP, op);
    device.setTextureStageState(stage, gfx::TSS_ALPHAARG1, arg1);
    device.setTextureStageState(stage, gfx::TSS_ALPHAARG2, arg2);
}
}

Gui::Gui(Engine* engine, File* resources) : m_engine(engine), m_resources(resources)
{
    // Makes the font on this first call, since none exists yet. If that fails, the next restore
    // tries again.
    restoreDeviceObjects();
}

Gui::~Gui()
{
    // The windows are destroyed here in list order, before the font and the skin, which go with
    // the members after this body.
    m_focus = nullptr;
    // Front to back; each dialog deletes its own children.
    for (auto& w : m_windows)
        w.reset();
    m_windows.clear();
}

void Gui::releaseDeviceObjects()
{
    if (m_font)
        m_font->releaseDeviceObjects();
}

void Gui::restoreDeviceObjects()
{
    // The face is kept across a reset; only its device objects were let go.
    if (m_font)
        m_font->restoreDeviceObjects();
    else
        m_font = text::Font::create(FONT_HEIGHT);
}

void Gui::setSkin(std::unique_ptr<Texture> skin)
{
    // The earlier skin is destroyed here, so a look that still points to it must be given another
    // texture before it is drawn.
    m_skin = std::move(skin);
}

GuiDialog* Gui::createDialog(GuiWindow* parent)
{
    auto* dialog = new GuiDialog(this, parent);
    m_windows.emplace_back(dialog);
    return dialog;
}

bool Gui::addWindow(GuiWindow* w)
{
    // A dialog deletes its own children, so listing a child here as well would delete it twice.
    if (!w || w->getParent())
        return false;
    // A second entry would also mean a second delete. False in this case does not hand the window
    // back to the caller: the list still owns it.
    if (std::any_of(m_windows.begin(), m_windows.end(), [w](const auto& p) { return p.get() == w; }))
        return false;
    m_windows.emplace_back(w);
    return true;
}

bool Gui::bringToFront(GuiWindow* w)
{
    if (!w || w->getParent())
        return false;
    const auto it = std::find_if(m_windows.begin(), m_windows.end(), [w](const auto& p) { return p.get() == w; });
    // Only the windows in front of it move, each one place back: A B C D with C brought forward
    // becomes C A B D.
    if (it != m_windows.end())
        std::rotate(m_windows.begin(), it, it + 1);
    else
        m_windows.emplace(m_windows.begin(), w);
    return true;
}

void Gui::resetWindows()
{
    for (auto& w : m_windows)
    {
        w->setVisible(false);
        w->setEnabled(false);
    }
}

void Gui::onMouse(const Input& input)
{
    const GuiPoint p{float(input.m_mouseX), float(input.m_mouseY)};
    const GuiPoint d{float(input.m_mouseDX), float(input.m_mouseDY)};
    const int wheel = input.m_mouseWheel;
    const uint8_t button = input.m_buttons[0];
    // Movement and wheel handlers see the button as down only for the value 1, while the press and
    // release tests below take any non-zero value as pressed.
    const bool down = button == 1;

    // A window that a handler adds gets no event until the next call. The copies are plain
    // pointers, so a handler must not destroy a listed window.
    m_snapshot.clear();
    for (auto& w : m_windows)
        m_snapshot.push_back(w.get());

    // Every enabled window under the pointer moves, not only the front one;
    // the hit test keeps each window's mouse-over state.
    for (GuiWindow* w : m_snapshot)
        if (w->isEnabled() && w->hitTest(p))
        {
            w->onMouseMove(p, d, down);
            if (wheel != 0)
                w->onMouseWheel(p, wheel, down);
        }

    // Runs only when a press begins, and the front-most enabled window under the pointer takes the
    // focus. When none is hit, the earlier focus stays and is offered the press.
    if (button && !m_buttonHeld)
        for (GuiWindow* w : m_snapshot)
            if (w->isEnabled() && w->hitTest(p))
            {
                w->setFocus();
                break;
            }

    if (!m_focus || !m_focus->isEnabled())
        return;
    if (button && !m_buttonHeld)
    {
        // The parent is read after the handler returns, so a window must outlive its own handler.
        // The press counts as delivered even if no window accepts it, which keeps a held button
        // from sending it again.
        for (GuiWindow* w = m_focus; w; w = w->getParent())
            if (w->onMouseDown(p, true))
                break;
        m_buttonHeld = true;
    }
    else if (!button && m_buttonHeld)
    {
        // There is no hit test here: a control that was pressed still hears of the release after
        // the pointer has been dragged off it.
        for (GuiWindow* w = m_focus; w; w = w->getParent())
            if (w->onMouseUp(p, true))
                break;
        m_buttonHeld = false;
    }
}

void Gui::render(double t)
{
    gfx::Device* device = m_engine ? m_engine->d3ddevice : nullptr;
    if (!device)
        return;
    device->beginScene();
    {
        // The inner block ends this object's life, and so gives the scene's states back, before
        // the scene is closed.
        const OverlayStates overlay(*device);
        device->setRenderState(gfx::RS_ALPHABLENDENABLE, 1);
        // Ordinary transparency: a window pixel with alpha 0.25 contributes a quarter of its
        // colour and leaves three quarters of what is behind it.
        device->setRenderState(gfx::RS_SRCBLEND, gfx::BLEND_SRCALPHA);
        device->setRenderState(gfx::RS_DESTBLEND, gfx::BLEND_INVSRCALPHA);
        device->setRenderState(gfx::RS_ZENABLE, 0);
        // Back to front: the front-most window is drawn last, on top.
        for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it)
            if ((*it)->isVisible())
                (*it)->draw(t);
        device->setRenderState(gfx::RS_ZENABLE, 1);
    }
    device->endScene();
}

void Gui::drawRect(const PanelColours& colours, Texture* texture, float x, float y, float w, float h, float texU,
                   float texV, float texW, float texH)
{
    gfx::Device* device = m_engine ? m_engine->d3ddevice : nullptr;
    if (!device)
        return;
    // A texture without texels (or without a device texture) would divide
    // by zero or sample nothing: the quad is drawn in its colours alone.
    gfx::BaseTexture* deviceTexture = nullptr;
    if (texture && texture->width > 0 && texture->height > 0)
        deviceTexture = texture->getTexture(0.0);
    if (deviceTexture)
    {
        // Texels become fractions of the texture: with a width of 256, texU 64 and texW 32 become
        // 0.25 and 0.125, so the right edge samples at 0.375.
        texU /= float(texture->width);
        texW /= float(texture->width);
        texV /= float(texture->height);
        texH /= float(texture->height);
    }
    // Corners run clockwise from the top left, as the two-triangle fan needs. Direct3D 9 puts
    // pixel centres at whole coordinates, so the half-pixel shift lines texels up with pixels: x
    // 10 and width 20 span 9.5 to 29.5 and cover pixels 10 to 29.
    const GuiQuadVertex v[4] = {
        {x - 0.5f, y - 0.5f, 0.5f, 1.0f, colours.corners[0].toARGB(), texU, texV},
        {x + w - 0.5f, y - 0.5f, 0.5f, 1.0f, colours.corners[1].toARGB(), texU + texW, texV},
        {x + w - 0.5f, y + h - 0.5f, 0.5f, 1.0f, colours.corners[2].toARGB(), texU + texW, texV + texH},
        {x - 0.5f, y + h - 0.5f, 0.5f, 1.0f, colours.corners[3].toARGB(), texU, texV + texH},
    };
    device->setRenderState(gfx::RS_DIFFUSEMATERIALSOURCE, gfx::MCS_COLOR1);
    // A scene's texture transform or coordinate set must not skew the quad.
    device->setTextureStageState(0, gfx::TSS_TEXCOORDINDEX, 0);
    device->setTextureStageState(0, gfx::TSS_TEXTURETRANSFORMFLAGS, gfx::TTFF_DISABLE);
    if (deviceTexture)
    {
        device->setTexture(0, deviceTexture);
        setStage(*device, 0, gfx::TOP_MODULATE, gfx::TA_DIFFUSE, gfx::TA_TEXTURE);
        device->setSamplerState(0, gfx::SAMP_MIPFILTER, gfx::TEXF_LINEAR);
        device->setSamplerState(0, gfx::SAMP_MAGFILTER, gfx::TEXF_LINEAR);
        device->setSamplerState(0, gfx::SAMP_MINFILTER, gfx::TEXF_ANISOTROPIC);
        // Ends the texture chain after stage 0, so a second texture left by the scene does not mix
        // into the quad.
        device->setTextureStageState(1, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
        device->setTexture(1, nullptr);
    }
    else
    {
        device->setTexture(0, nullptr);
        device->setTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
    }
    device->setFVF(GUI_QUAD_FVF);
    device->setProgram(nullptr);
    device->drawPrimitiveUP(gfx::PT_TRIANGLEFAN, 2, v, sizeof(GuiQuadVertex));
}

// The look's rectangle is in texels and the size in pixels, so a 16 × 16 look drawn at 32 × 32 is
// stretched to double.
void Gui::drawLook(const PanelColours& colours, const GuiLook& look, const GuiPoint& position, const GuiPoint& size)
{
    drawRect(colours, look.texture, position.x, position.y, size.x, size.y, float(look.rect.left),
             float(look.rect.top), float(look.rect.width()), float(look.rect.height()));
}

void Gui::drawLines(const GuiPoint* points, int count, const Color4f& colour)
{
    gfx::Device* device = m_engine ? m_engine->d3ddevice : nullptr;
    if (!device || !points || count < 2)
        return;
    const uint32_t argb = colour.toARGB();
    // Clearing keeps the capacity, so repeated strips reuse the same memory.
    m_lineVertices.clear();
    for (int i = 0; i < count; ++i)
        m_lineVertices.push_back({points[i].x, points[i].y, 0.5f, 1.0f, argb});
    device->setTexture(0, nullptr);
    device->setTextureStageState(0, gfx::TSS_COLOROP, gfx::TOP_DISABLE);
    device->setFVF(GUI_LINE_FVF);
    device->setProgram(nullptr);
    // The strip is not closed: n points give n - 1 segments, so a rectangle's outline takes five
    // points, the last equal to the first.
    device->drawPrimitiveUP(gfx::PT_LINESTRIP, uint32_t(count - 1), m_lineVertices.data(), sizeof(GuiLineVertex));
}

void Gui::drawText(const char* text, const Color4f& colour, const GuiRect& rect, uint32_t format)
{
    gfx::Device* device = m_engine ? m_engine->d3ddevice : nullptr;
    if (!device || !m_font || !text)
        return;
    // The font clips to an empty rectangle; DrawText draws from its corner.
    if (rect.width() == 0 && rect.height() == 0)
        format |= text::DT_NOCLIP;
    // Only a rectangle with both sides zero turns clipping off; one with a single zero side keeps
    // the caller's flags.
    m_font->drawText(*device, text, gfx::Rect{rect.left, rect.top, rect.right, rect.bottom}, format,
                     colour.toARGB());
}
