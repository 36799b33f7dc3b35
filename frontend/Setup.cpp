/*
 * Settles the display settings by a chain of virtual handlers: each one selects its own setting,
 * then calls the handler of the setting that depends on it, down to multisampling and
 * depth/stencil. The handlers pass no results along; `display->settings` is the state they share,
 * so a class that overrides a selection step has to store its choice there before returning.
 * Entering the chain at a later handler settles only what follows it. The other functions read the
 * same settings and the enumerated adapters to prepare texts for lists, and `parseResolution`
 * turns such a size text back into numbers.
 */
#include "frontend/Setup.h"

#include "render/Display.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <set>

bool Setup::run(dialogs::DialogHost*)
{
    // Runs the chain to its end before `apply`, so that an override of `apply` sees settled
    // values.
    onAdapterChanged();
    apply();
    return true;
}

void Setup::apply()
{
}

void Setup::onAdapterChanged()
{
    selectDisplayFormat();
    onDisplayFormatChanged();
}

void Setup::onDisplayFormatChanged()
{
    // The format is read only now, after `selectDisplayFormat` has returned, so a format chosen
    // there is the one used.
    selectDisplayMode(display->settings->displayFormat);
    onDisplayModeChanged();
}

void Setup::onDisplayModeChanged()
{
    selectSurfaceFormats(deviceType(), displayFormatInUse(), display->settings->windowed != 0);
    onSurfaceFormatsChanged();
}

void Setup::onSurfaceFormatsChanged()
{
    // A reference, not a copy: a back buffer format changed during the multisample step reaches
    // the depth/stencil step.
    const DisplaySettings& s = *display->settings;
    selectMultisampleType(deviceType(), s.backBufferFormat, s.windowed != 0);
    selectDepthStencilFormat(deviceType(), displayFormatInUse(), s.backBufferFormat);
}

void Setup::selectDisplayMode(uint32_t)
{
}

void Setup::selectDisplayFormat()
{
    display->listModes(uint32_t(display->settings->adapterIndex));
}

void Setup::selectSurfaceFormats(uint32_t deviceType, uint32_t displayFormat, bool windowed)
{
    display->findFormats(uint32_t(display->settings->adapterIndex), deviceType, displayFormat, windowed);
}

void Setup::selectMultisampleType(uint32_t deviceType, uint32_t backBufferFormat, bool windowed)
{
    display->findMultisampleTypes(uint32_t(display->settings->adapterIndex), deviceType, backBufferFormat, windowed);
}

void Setup::selectDepthStencilFormat(uint32_t deviceType, uint32_t displayFormat, uint32_t backBufferFormat)
{
    display->findDepthStencilFormats(uint32_t(display->settings->adapterIndex), deviceType, displayFormat,
                                     backBufferFormat);
}

AdapterInfo* Setup::adapter() const
{
    const int32_t index = display->settings->adapterIndex;
    // The pointer leads into `display->adapters` and holds only until that vector changes.
    return index >= 0 && size_t(index) < display->adapters.size() ? &display->adapters[size_t(index)] : nullptr;
}

Setup::Resolutions Setup::resolutions(uint32_t displayFormat, bool lastOfEqual) const
{
    const DisplaySettings& s = *display->settings;
    // In 64 bits: stored sizes come from the configuration and may be anything.
    const int64_t target = int64_t(s.fullscreenWidth) * s.fullscreenHeight;
    // The largest value lets the first listed mode win whatever its distance.
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    Resolutions out;
    std::set<std::string> seen;
    if (const AdapterInfo* a = adapter())
        for (const gfx::DisplayMode& mode : a->modes)
        {
            if (mode.format != displayFormat)
                continue;
            std::string label = std::to_string(mode.width) + " x " + std::to_string(mode.height);
            // Modes of one size that differ in something else share a label; the first stands for
            // them.
            if (!seen.insert(label).second)
                continue;
            const bool exact = int64_t(mode.width) == s.fullscreenWidth && int64_t(mode.height) == s.fullscreenHeight;
            const int64_t pixels = int64_t(mode.width) * mode.height;
            // An exact match gets -1, below every real distance. With 1600 x 900 stored, a mode of
            // 1200 x 1200 also has 1440000 pixels and distance 0, yet cannot displace the exact
            // one, even with `lastOfEqual`.
            const int64_t distance = exact ? -1 : (pixels > target ? pixels - target : target - pixels);
            if (distance < bestDistance || (lastOfEqual && distance == bestDistance))
            {
                bestDistance = distance;
                // The label is appended below, so the present size of the list is its index.
                out.selected = int(out.labels.size());
            }
            out.labels.push_back(std::move(label));
        }
    // Without an adapter or a mode in the format, `labels` is empty while `selected` is still 0.
    return out;
}

uint32_t Setup::deviceType() const
{
    return display->settings->referenceDevice ? gfx::DEVTYPE_REF : gfx::DEVTYPE_HAL;
}

uint32_t Setup::displayFormatInUse() const
{
    if (!display->settings->windowed)
        return display->settings->displayFormat;
    const AdapterInfo* a = adapter();
    return a ? a->currentMode.format : display->settings->displayFormat;
}

std::vector<std::string> Setup::adapterNames() const
{
    const std::vector<AdapterInfo>& adapters = display->adapters;
    auto repeats = [](const std::vector<std::string>& list, size_t i) {
        return std::count(list.begin(), list.end(), list[i]) > 1;
    };
    std::vector<std::string> names, displays;
    for (size_t i = 0; i < adapters.size(); ++i)
    {
        names.push_back(adapters[i].identifier.description);
        const std::string own = adapters[i].identifier.deviceName;
        displays.push_back(own.empty() ? "Display " + std::to_string(i + 1) : own);
    }
    // Repeats are looked for in the untouched `names`: once the first of two equal names was
    // changed, the second would seem unique.
    std::vector<std::string> named = names;
    for (size_t i = 0; i < named.size(); ++i)
        if (repeats(names, i))
            named[i] = names[i] + " (" + displays[i] + ")";
    // A second snapshot for the same reason. Two adapters "A", both on "D", become "A (D)" twice,
    // then "A (D, 1)" and "A (D, 2)".
    const std::vector<std::string> once = named;
    for (size_t i = 0; i < named.size(); ++i)
        if (repeats(once, i))
            named[i] = names[i] + " (" + displays[i] + ", " + std::to_string(i + 1) + ")";
    return named;
}

// Reads "%d x %d" as sscanf would: how many of the two numbers were read.
int parseResolution(std::string_view text, int32_t* width, int32_t* height)
{
    const char* p = text.data();
    const char* end = p + text.size();
    auto skipBlanks = [&] {
        // `isspace` is undefined for negative values, which a plain char may hold.
        while (p < end && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
    };
    auto number = [&](int32_t* out) {
        skipBlanks();
        // `from_chars` accepts neither leading blanks nor a plus sign, so both are skipped by
        // hand.
        if (p < end && *p == '+')
            ++p;
        // A number too large for 32 bits is an error here too and counts as not read.
        const auto [stop, ec] = std::from_chars(p, end, *out);
        if (ec != std::errc())
            return false;
        p = stop;
        return true;
    };
    int32_t w = 0, h = 0;
    if (!number(&w))
        return 0;
    *width = w;
    skipBlanks();
    // "1024 x 768" gives 2; "1024" or "1024 by 768" gives 1 and leaves the height untouched.
    if (p == end || *p != 'x')
        return 1;
    ++p;
    if (!number(&h))
        return 1;
    *height = h;
    return 2;
}
