// The project front end: the project dialog, then the player's run with
// the project it leaves (playing, or recording a video).

#include "foundation/Log.h"
#include "frontend/PlayerSetup.h"
#include "frontend/ProjectFrontEnd.h"

int main(int argc, char** argv)
{
    PlayerRun run;
    run.showMessage = showDesktopMessage;
    run.logFile = userLogPath("glimmerhold-project.log");
    return runProjectFrontEnd(argc, argv, nullptr, nullptr, run);
}
