#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a short, bounded
# time (FUZZ_SECONDS, default 15) on a copy of its seed corpus. A target's
# options file, tests/data/fuzz/NAME.options, may set libFuzzer flags of its
# own ("key = value" lines under [libfuzzer], e.g. rss_limit_mb = 2048);
# they override the defaults below.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-15}
dir=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DGLIMMERHOLD_FUZZ=ON -DGLIMMERHOLD_BENCHMARKS=OFF \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$dir" -j "$(nproc)"

shopt -s nullglob
fuzzers=("$dir"/fuzz/*)
if [ ${#fuzzers[@]} -eq 0 ]; then
  echo "No fuzz targets yet."
  exit 0
fi
# The "-key=value" flags of a target's options file, one per line.
target_flags() {
  local file="tests/data/fuzz/$1.options"
  [ -f "$file" ] || return 0
  awk '/^\[/ { section = $0; next }
       section == "[libfuzzer]" && /=/ && !/^[[:space:]]*#/ {
         split($0, kv, "="); gsub(/[[:space:]]/, "", kv[1]); gsub(/[[:space:]]/, "", kv[2])
         print "-" kv[1] "=" kv[2] }' "$file"
}

for fuzzer in "${fuzzers[@]}"; do
  name=$(basename "$fuzzer")
  mapfile -t extra < <(target_flags "$name")
  corpus=$(mktemp -d)
  if [ -d "tests/data/fuzz/$name" ]; then
    cp -r "tests/data/fuzz/$name/." "$corpus/"
  fi
  echo "== $name for ${seconds}s"
  SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy MESA_SHADER_CACHE_DISABLE=true "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=4096 \
    -timeout=10 -print_final_stats=0 "${extra[@]}" "$corpus" 2>&1 | tail -n 3
  rc=${PIPESTATUS[0]}
  rm -rf "$corpus"
  if [ "$rc" -ne 0 ]; then
    echo "$name found a failure (exit $rc)" >&2
    exit "$rc"
  fi
done
