#!/usr/bin/env bash
# Sets everything up and runs the tests: installs the Debian packages,
# builds the sanitizer configuration (clang, ASan and UBSan, with the fuzz
# targets), runs the fuzz check and every test in it, then builds the
# normal configuration (GCC, optimised, with the benchmarks) and runs every
# test there. At the end, and on a failure, it prints each stage's wall time.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
stages=()
# stage NAME COMMAND...: runs and times one stage.
stage() {
  local name=$1 start=$SECONDS
  shift
  echo "==== $name"
  "$@"
  stages+=("$(printf '%-16s %4d:%02d' "$name" $(((SECONDS - start) / 60)) $(((SECONDS - start) % 60)))")
}
print_stages() {
  local rc=$?
  echo "==== stage times (minutes:seconds)"
  local line
  for line in "${stages[@]}"; do echo "  $line"; done
  [ "$rc" -eq 0 ] || echo "  (stopped by a failure after these)"
  printf '  %-16s %4d:%02d\n' total $((SECONDS / 60)) $((SECONDS % 60))
}
trap print_stages EXIT

build() { cmake --build "$1" -j "$jobs"; }
# Every suite of every test program, then how many tests ran; either fails
# when nothing ran or a test program of the build left no results. The
# longest suites wait on their own X server or on the clock, so one more
# suite than there are cores keeps the cores busy.
run_tests() {
  rm -rf "$1/test-results"
  (cd "$1" && ctest --output-on-failure --no-tests=error -j "$((jobs + 1))" --timeout 1200)
  bash scripts/count-tests.sh "$1"
}

stage install bash scripts/install-deps.sh

# The sanitizer build runs every test with the leak check on; a test that
# fails, fails the run. The sanitizer runtime misreads the dynamic TLS
# blocks of Mesa's GL driver in its __tls_get_addr interceptor, which
# crashed the leak checker's tracer at exit under load:
# intercept_tls_get_addr=0 is the remedy. What the GL driver and system
# libraries keep until the process ends is suppressed in tests/leaks.supp
# (a test may name a file of its own instead). Options given in the
# environment come first, so these win.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1:intercept_tls_get_addr=0"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$PWD/tests/leaks.supp:print_suppressions=0"
# Both builds compile the tests' own code with little optimisation: it is
# most of what they compile, and the code under test is built as usual.
sanitizer_build() {
  bash scripts/configure-sanitizer.sh build-asan -DGLIMMERHOLD_WERROR=ON -DGLIMMERHOLD_TEST_FLAGS=-O0
  build build-asan
}
normal_build() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLIMMERHOLD_WERROR=ON \
    -DGLIMMERHOLD_TEST_FLAGS=-Og >/dev/null
  build build
}
stage "sanitizer build" sanitizer_build
stage fuzz env FUZZ_BUILD=build-asan FUZZ_SKIP_BUILD=1 bash scripts/fuzz.sh
stage "sanitizer tests" run_tests build-asan
stage "normal build" normal_build
stage "normal tests" run_tests build
