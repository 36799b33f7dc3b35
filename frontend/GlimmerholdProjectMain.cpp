// The project front end: the project dialog, then the player's run with
// the project it leaves (playing, or recording a video).

#include "foundation/Log.h"
#include "frontend/PlayerSetup.h"
#include "frontend/ProjectFrontEnd.h"
#include "platform/window/Window.h"

int main(int argc, char** argv)
{
    // Before anything else: a quit signal from the first moment on ends the
    // program in order, as one while a dialog is open does.
    window::catchQuitSignals();
    PlayerRun run;
    run.showMessage = showDesktopMessage;
    run.logFile = userLogPath("glimmerhold-project.log");
    return runProjectFrontEnd(argc, argv, nullptr, nullptr, run);
}
