#!/usr/bin/env bash
# Sets everything up and plays the sample presentation (build/demo.sar with
# its scene.scr). Arguments go to the player: "-nosetup" skips the display
# setup dialog, "-help" lists the others.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"
# The player looks for demo.sar in its working folder and the one above it.
cd build
exec player/glimmerhold -s demo.sar "$@"
