#!/usr/bin/env bash
# Sets everything up and runs the tests: installs the Debian packages,
# builds the normal and the sanitizer configuration, runs each fuzz
# target briefly, and runs ctest in both.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)

run_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DGLIMMERHOLD_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300)
}

bash scripts/fuzz.sh
run_build build
run_build build-asan -DGLIMMERHOLD_SANITIZE=ON -DGLIMMERHOLD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug
