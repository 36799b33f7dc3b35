#pragma once

#include "foundation/Color4f.h"
#include "player/gui/GuiLook.h"
#include "player/gui/GuiRect.h"
#include "player/gui/PanelColours.h"
#include "render/EngineResource.h"
#include "render/textures/Texture.h"

#include <cstdint>
#include <memory>
#include <vector>

class Engine;
class File;
class GuiDialog;
class GuiWindow;
class Input;

namespace text
{
class Font;
}

// A pretransformed, coloured, textured vertex of a screen quad (flexible
// vertex format XYZRHW | DIFFUSE | TEX1).
struct GuiQuadVertex
{
    float x, y, z, rhw;
    uint32_t colour;  // ARGB
    float u, v;
};
static_assert(sizeof(GuiQuadVertex) == 28, "the vertex of flexible vertex format 0x144");
constexpr uint32_t GUI_QUAD_FVF = 0x144;

// A pretransformed, coloured vertex of a line strip (XYZRHW | DIFFUSE).
struct GuiLineVertex
{
    float x, y, z, rhw;
    uint32_t colour;
};
static_assert(sizeof(GuiLineVertex) == 20, "the vertex of flexible vertex format 0x44");
constexpr uint32_t GUI_LINE_FVF = 0x44;

// The GUI overlay: flat screen-space windows over the rendered scene. It
// owns the top-level windows (the first in the list is the front-most: it
// gets the mouse first and is drawn last), the text font and an optional
// skin texture for the controls' default looks; it hands the mouse to the
// windows and draws them once per frame on the renderer's current device.
//
// `render` draws whatever state the scene left: it turns off culling, fog,
// stencil, alpha test and scissoring (OverlayStates.h) and draws on the
// whole render target for its own draws, and gives those states and the
// viewport back afterwards; alpha blending is left on and the depth test
// on, as the frame's later overlays expect.
class Gui : public EngineResource
{
public:
    // Keeps both (the resource archive is kept for callers; the overlay
    // reads nothing from it) and makes the font.
    Gui(Engine* engine, File* resources);
    ~Gui() override;
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    // Around a device reset: the font's device objects go before and come
    // back after. Textures follow their own family's rules.
    virtual void releaseDeviceObjects();
    virtual void restoreDeviceObjects();
    virtual size_t windowCount() const { return m_windows.size(); }
    // Hands the input's mouse state to the windows: movement and wheel to
    // every enabled window under the pointer, the press to the focus chain.
    virtual void onMouse(const Input& input);
    virtual void render(double t);

    // A new dialog with `parent`, listed at the back; owned by the manager.
    GuiDialog* createDialog(GuiWindow* parent = nullptr);
    // Lists `w` at the back; the manager owns it from then on. A window that
    // is already listed stays where it is; a window with a parent belongs to
    // its dialog and is refused. False when `w` was not added.
    bool addWindow(GuiWindow* w);
    // Moves `w` to the front of the list, listing (and owning) it when it was
    // not listed yet. A window with a parent is refused (false).
    bool bringToFront(GuiWindow* w);
    // Hides and disables every top-level window.
    void resetWindows();

    GuiWindow* window(size_t index) const { return m_windows[index].get(); }
    GuiWindow* focus() const { return m_focus; }
    // For `GuiWindow::setFocus`.
    void setFocusWindow(GuiWindow* w) { m_focus = w; }
    // The default texture of the controls' looks, owned; none unless set.
    Texture* skin() const { return m_skin.get(); }
    void setSkin(std::unique_ptr<Texture> skin);
    // Null when the font could not be made: text is then not drawn.
    text::Font* font() const { return m_font.get(); }
    Engine* engine() const { return m_engine; }
    File* resources() const { return m_resources; }
    // Set while a press delivered to the focus chain has not been released.
    bool isButtonHeld() const { return m_buttonHeld; }

    // --- drawing primitives of the windows, inside `render` ---------------
    // One quad from (x, y) of w × h pixels, the corners coloured from
    // `colours`; with a texture of non-zero size, the texels from (texU,
    // texV) of extent texW × texH are mapped onto it.
    void drawRect(const PanelColours& colours, Texture* texture, float x, float y, float w, float h, float texU,
                  float texV, float texW, float texH);
    // `drawRect` of a look at a position and size.
    void drawLook(const PanelColours& colours, const GuiLook& look, const GuiPoint& position, const GuiPoint& size);
    // A line strip through `count` points; fewer than two draw nothing.
    void drawLines(const GuiPoint* points, int count, const Color4f& colour);
    // Text in the rectangle with DrawText flags (platform/text/TextFormat.h).
    // A rectangle without width and height draws unclipped from its corner.
    void drawText(const char* text, const Color4f& colour, const GuiRect& rect, uint32_t format);

private:
    Engine* m_engine;
    File* m_resources;
    std::vector<std::unique_ptr<GuiWindow>> m_windows;
    GuiWindow* m_focus = nullptr;  // not owned
    std::unique_ptr<Texture> m_skin;
    std::unique_ptr<text::Font> m_font;
    bool m_buttonHeld = false;
    // The windows as they were when a mouse event began: a window's handler
    // may reorder the list.
    std::vector<GuiWindow*> m_snapshot;
    std::vector<GuiLineVertex> m_lineVertices;
};
