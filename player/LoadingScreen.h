#pragma once

#include "foundation/Clock.h"
#include "foundation/Color4f.h"
#include "foundation/LoadingProgress.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class Engine;
class File;
class ProjectSettings;
class Texture;

// What the program shows while content loads: a background picture with a
// progress bar on every head. Loading runs inside one frame for seconds, so
// each `update` also empties the window event queue and notices when the
// user wants to quit. The loaders report per object, far more often than a
// display refreshes: the picture is drawn again only when 16 ms have passed
// since the last time, and always at progress 0 and 1.
class LoadingScreen : public LoadingProgress
{
public:
    using Clock = int64_t (*)();  // monotonic time in nanoseconds: the program's clock, or a test's
    static constexpr int64_t REDRAW_INTERVAL = 16'000'000;

    // The picture `pictureName` of `archive` (none when either is null or the
    // name is empty, or the picture cannot be loaded: the background is then
    // black) under a bar whose full extent is the rectangle given in
    // fractions of the back buffer; `barColor` is ARGB. A plain bar is drawn
    // alone with a bevelled top edge, otherwise inside a light frame.
    LoadingScreen(Engine* engine, File* archive, const char* pictureName, float barLeft, float barTop,
                  float barRight, float barBottom, uint32_t barColor, bool plainBar, Clock clock = clockNanoseconds);
    ~LoadingScreen() override;
    LoadingScreen(const LoadingScreen&) = delete;
    LoadingScreen& operator=(const LoadingScreen&) = delete;

    // The player's screen: "loading.jpg" of the program's resources with a
    // dark red plain bar, or, when the project activates a loading picture of
    // its own, that picture from the content archive with a light grey
    // framed bar lower down.
    static std::unique_ptr<LoadingScreen> forProject(Engine* engine, File* resources, File* content,
                                                     const ProjectSettings& project, Clock clock = clockNanoseconds);

    // Empties the event queue, then redraws when it is due and presents.
    // Throws `LoadingAbortedException` when the program is asked to quit
    // (the session, a closed window, SIGINT or SIGTERM).
    void update(float progress) override;

    // One quad over the pixel rectangle by the half-pixel rule, in `colour`,
    // textured when `texture` is given.
    void drawTexturedRect(float left, float top, float right, float bottom, const Color4f& colour, Texture* texture);
    // The plain bar: the rectangle with its top edge shortened by 0.005 of the
    // back-buffer width at each end (less for a bar narrower than that).
    void drawRect(float left, float top, float right, float bottom, const Color4f& colour, Texture* texture);

    Engine* engine;
    float barLeft, barTop, barRight, barBottom;
    uint32_t barColor;
    // Background pictures by progress; one entry, empty without a picture.
    std::vector<std::unique_ptr<Texture>> pictures;
    bool plainBar;
    int64_t redrawCount = 0;  // pictures drawn so far

private:
    void redraw(float progress);
    // The background picture for a progress: its share of the count, held
    // to the pictures there are.
    size_t pictureIndex(float progress) const;
    // The screen on the back buffer of one head (swap chain) of the current device.
    void drawHead(float progress, uint32_t swapChain);
    void drawQuad(const float corners[4][2], const Color4f& colour, Texture* texture);

    Clock m_clock;
    int64_t m_lastRedraw = 0;
};
