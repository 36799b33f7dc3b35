#!/usr/bin/env bash
# Sets everything up and plays the sample presentation (build/demo.sar with
# its scene.scr). Arguments go to the player: "-nosetup" skips the display
# setup dialog, "-help" lists the others. The project front end is built
# beside the player: build/player/glimmerhold-project.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
# Only what playing needs: the player, the project front end with its help
# pages, and the sample (the tests are built by scripts/test.sh).
cmake --build build -j "$(nproc)" --target play
# The player looks for demo.sar in its working folder and the one above it.
cd build
exec player/glimmerhold -s demo.sar "$@"
