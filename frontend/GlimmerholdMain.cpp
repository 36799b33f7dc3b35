// The player program: the display setup (or, for "-setup", the old-style
// setup dialog) from the front end, then the player library's run.

#include "foundation/Log.h"
#include "frontend/PlayerSetup.h"
#include "player/RunPlayer.h"

int main(int argc, char** argv)
{
    PlayerRun run;
    run.setup = runDesktopSetup;
    run.showMessage = showDesktopMessage;
    run.logFile = userLogPath("glimmerhold.log");
    return runPlayer(argc, argv, run);
}
