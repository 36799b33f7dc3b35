#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dialogs
{
class DialogHost;
}
class Display;
struct AdapterInfo;

// The front over the display manager's enumeration that keeps the display
// settings consistent: adapter, then display format, display mode, surface
// formats, then multisampling and depth/stencil. Each step reads the
// settings as the step before left them. Used as it stands, it settles the
// settings without a dialog (the "-nosetup" start).
class Setup
{
public:
    explicit Setup(Display* display) : display(display) {}
    virtual ~Setup() = default;

    // The whole cascade, then `apply`; true.
    virtual bool run(dialogs::DialogHost* parent);
    virtual void apply();
    virtual void onAdapterChanged();
    virtual void onDisplayFormatChanged();
    virtual void onDisplayModeChanged();
    virtual void onSurfaceFormatsChanged();
    virtual void selectDisplayMode(uint32_t displayFormat);
    virtual void selectDisplayFormat();
    virtual void selectSurfaceFormats(uint32_t deviceType, uint32_t displayFormat, bool windowed);
    virtual void selectMultisampleType(uint32_t deviceType, uint32_t backBufferFormat, bool windowed);
    virtual void selectDepthStencilFormat(uint32_t deviceType, uint32_t displayFormat, uint32_t backBufferFormat);

    // The settings' adapter, or null when its index names none.
    AdapterInfo* adapter() const;
    // One "W x H" label per distinct size among the adapter's modes in
    // `displayFormat` (in the modes' order), and the one to select: the
    // settings' size, else the size nearest in pixel count; of equally
    // near sizes the last listed when `lastOfEqual`, else the first.
    struct Resolutions
    {
        std::vector<std::string> labels;
        int selected = 0;
    };
    Resolutions resolutions(uint32_t displayFormat, bool lastOfEqual) const;
    // The reference device when the settings ask for it, else the hardware one.
    uint32_t deviceType() const;
    // The desktop's format in a window, the settings' display format in full screen.
    uint32_t displayFormatInUse() const;
    // The adapters' names for a list, in adapter order. Every adapter of the
    // graphics layer reports the same renderer, so names that repeat get the
    // display's own name (and, if that repeats too, its number).
    std::vector<std::string> adapterNames() const;

    Display* display;
};

// Reads "%d x %d" as sscanf would: how many of the two numbers were read,
// each stored as it is read.
int parseResolution(std::string_view text, int32_t* width, int32_t* height);
