#!/usr/bin/env bash
# Sets everything up and runs the tests: installs the Debian packages,
# builds the normal and the sanitizer configuration, runs each fuzz
# target briefly, and runs ctest in both.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)

# run_build DIR "CTEST OPTIONS" [CMAKE OPTIONS...]
run_build() {
  local dir=$1 ctest_options=$2; shift 2
  cmake -S . -B "$dir" -G Ninja -DGLIMMERHOLD_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  # shellcheck disable=SC2086
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300 $ctest_options)
}

bash scripts/fuzz.sh
run_build build ""
# LeakSanitizer's own tracer can crash at exit after a test has passed
# (seen once in about 1200 programs, with a GL driver's threads winding
# down): a program that fails is run once more, and one that fails twice
# fails the run.
run_build build-asan "--repeat until-pass:2" \
  -DGLIMMERHOLD_SANITIZE=ON -DGLIMMERHOLD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug
