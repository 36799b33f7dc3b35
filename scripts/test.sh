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
# The sanitizer build runs every test with the leak check on; a test that
# fails, fails the run. The sanitizer runtime of GCC up to 13 misreads the
# dynamic TLS blocks of Mesa's GL driver in its __tls_get_addr interceptor,
# which crashed the leak checker's tracer at exit under load:
# intercept_tls_get_addr=0 is the remedy. What the GL driver and system
# libraries keep until the process ends is suppressed in
# tests/leaks.supp (a test may name a file of its own instead). Options
# given in the environment come first, so these win.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$PWD/tests/leaks.supp:print_suppressions=0"
run_build build-asan "" \
  -DGLIMMERHOLD_SANITIZE=ON -DGLIMMERHOLD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug
