// The project front end: the project dialog, then the player's run with
// the project it leaves (playing, or recording a video).

#include "foundation/Log.h"
#include "frontend/PlayerSetup.h"
#include "frontend/ProjectFrontEnd.h"
#include "platform/gfx/GraphicsOwner.h"
#include "platform/window/Window.h"

int main(int argc, char** argv)
{
    // Before anything else: a quit signal from the first moment on ends the
    // program in order, as one while a dialog is open does.
    window::catchQuitSignals();
    // The GL context, the windows and the video system end before main
    // returns, on every way out of the run.
    const gfx::GraphicsOwner graphics;
    PlayerRun run;
    run.showMessage = showDesktopMessage;
    run.canShowMessage = canShowDesktopMessage;
    run.logFile = userLogPath("glimmerhold-project.log");
    return runProjectFrontEnd(argc, argv, nullptr, nullptr, run);
}
