// The player program (an exported player is this program too): the display
// setup (or, for "-setup", the old-style setup dialog) from the front end,
// then the player library's run.

#include "foundation/Log.h"
#include "frontend/PlayerSetup.h"
#include "platform/gfx/GraphicsOwner.h"
#include "platform/window/Window.h"
#include "player/RunPlayer.h"

int main(int argc, char** argv)
{
    // Before anything else: a quit signal from the first moment on ends the
    // program in order, as one while it plays does.
    window::catchQuitSignals();
    // The GL context, the windows and the video system end before main
    // returns, on every way out of the run.
    const gfx::GraphicsOwner graphics;
    PlayerRun run;
    run.setup = runDesktopSetup;
    run.showMessage = showDesktopMessage;
    run.canShowMessage = canShowDesktopMessage;
    run.logFile = userLogPath("glimmerhold.log");
    return runPlayer(argc, argv, run);
}
