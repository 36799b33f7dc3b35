#!/usr/bin/env bash
# Sets everything up and plays the sample presentation.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"
if [ ! -x build/player/glimmerhold ]; then
  echo "The player is not built yet: only the libraries and tests exist so far." >&2
  exit 1
fi
exec build/player/glimmerhold "$@"
