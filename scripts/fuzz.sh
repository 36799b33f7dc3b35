#!/usr/bin/env bash
# Runs the libFuzzer targets: scripts/fuzz.sh [TARGET...] (all when none is
# named). The targets are built, if they are not yet, in the sanitizer build
# (FUZZ_BUILD, default build-asan: clang, -DGLIMMERHOLD_FUZZ=ON).
#
# The check (the default, and what CI runs) depends only on the commit: each
# target replays its seeds (tests/data/fuzz/NAME/, the stored findings
# among them), then explores a fixed number of inputs from a fixed seed
# (FUZZ_SEED, default 1). The number is FUZZ_RUNS, or the target's "runs",
# or 300000; a slower target sets its own, so each takes some 10 to 15 s on
# one quiet core.
#
# A campaign (FUZZ_SECONDS set) mutates for that many seconds per target
# from FUZZ_SEED, or from a random seed when it is unset, for work on a
# parser:   FUZZ_SECONDS=1800 scripts/fuzz.sh fuzz_lws_scene
#
# A target's options file, tests/data/fuzz/NAME.options, may set libFuzzer
# flags of its own ("key = value" lines under [libfuzzer], e.g. runs = 2000
# or rss_limit_mb = 2048); they override the defaults below. FUZZ_JOBS
# targets run at a time (default 2). A failing input is kept in
# BUILD/fuzz-findings/; copy it into the target's seeds once it is mended.
#
# With no target named, it runs every target the build defines (its
# configure step lists them in BUILD/fuzz-targets.txt) and fails when there
# are none or one of them was not built: a lost option or target must not
# pass for a clean run.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${FUZZ_BUILD:-build-asan}
jobs=${FUZZ_JOBS:-2}
if [ ! -f "$dir/CMakeCache.txt" ]; then
  bash scripts/configure-sanitizer.sh "$dir"
fi
if [ "${FUZZ_SKIP_BUILD:-0}" != 1 ]; then
  cmake --build "$dir" --target fuzzers -j "$(nproc)"
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  list=$dir/fuzz-targets.txt
  if [ ! -f "$list" ]; then
    echo "$list is missing: configure $dir again, it records the fuzz targets the build defines." >&2
    exit 1
  fi
  mapfile -t targets <"$list"
  if [ ${#targets[@]} -eq 0 ]; then
    echo "The build $dir defines no fuzz targets: configure it with scripts/configure-sanitizer.sh (-DGLIMMERHOLD_FUZZ=ON)." >&2
    exit 1
  fi
fi
missing=()
for target in "${targets[@]}"; do
  [ -x "$dir/fuzz/$target" ] || missing+=("$target")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "These fuzz targets were not built in $dir/fuzz/: ${missing[*]}" >&2
  exit 1
fi

logs="$dir/fuzz-logs"
findings="$dir/fuzz-findings"
mkdir -p "$logs" "$findings"
export FUZZ_DIR=$dir FUZZ_LOGS=$logs FUZZ_FINDINGS=$findings FUZZ_SEED=${FUZZ_SEED:-} FUZZ_RUNS=${FUZZ_RUNS:-}
export FUZZ_SECONDS=${FUZZ_SECONDS:-}
# The reporting code runs but prints nothing: thousands of reports a second
# would slow the targets down and bury what they find.
export GLIMMERHOLD_QUIET_REPORTS=1
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy MESA_SHADER_CACHE_DISABLE=true

# run_target NAME: one target over a copy of its seeds; prints one line, and
# the end of its log when it fails.
run_target() {
  local name=$1 options="tests/data/fuzz/$1.options" runs=300000
  local -a flags=()
  if [ -f "$options" ]; then
    while IFS='=' read -r key value; do
      if [ "$key" = runs ]; then runs=$value; else flags+=("-$key=$value"); fi
    done < <(awk '/^\[/ { section = $0; next }
                  section == "[libfuzzer]" && /=/ && !/^[[:space:]]*#/ {
                    split($0, kv, "="); gsub(/[[:space:]]/, "", kv[1]); gsub(/[[:space:]]/, "", kv[2])
                    print kv[1] "=" kv[2] }' "$options")
  fi
  if [ -n "$FUZZ_SECONDS" ]; then
    flags=(-max_total_time="$FUZZ_SECONDS" -seed="${FUZZ_SEED:-0}" "${flags[@]}")
  else
    # The operands of the target's comparisons, which libFuzzer would
    # otherwise feed back into its mutations, vary from run to run (where
    # an address is compared, say): without them a fixed seed explores the
    # same inputs every time, except in code that runs on several threads.
    flags=(-runs="${FUZZ_RUNS:-$runs}" -seed="${FUZZ_SEED:-1}" -use_cmp=0 -use_memmem=0 "${flags[@]}")
  fi
  local corpus log="$FUZZ_LOGS/$name.log"
  corpus=$(mktemp -d)
  if [ -d "tests/data/fuzz/$name" ]; then
    cp -r "tests/data/fuzz/$name/." "$corpus/"
  fi
  local rc=0
  "$FUZZ_DIR/fuzz/$name" -rss_limit_mb=4096 -timeout=10 -reload=0 -print_final_stats=1 \
    -artifact_prefix="$FUZZ_FINDINGS/$name-" "${flags[@]}" "$corpus" >"$log" 2>&1 || rc=$?
  rm -rf "$corpus"
  local done cov
  done=$(grep -o 'Done [0-9]* runs' "$log" | tail -n 1 || true)
  cov=$(grep -oE '(cov|ft): [0-9]+' "$log" | tail -n 2 | tr '\n' ' ' || true)
  if [ "$rc" -ne 0 ]; then
    echo "== $name FAILED (exit $rc); its log, $log, ends:"
    tail -n 60 "$log"
    return 1
  fi
  echo "== $name: ${done:-no run count} (${flags[0]} ${flags[1]}) ${cov}"
}
export -f run_target

status=0
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target "$1"' _ {} || status=$?
if [ "$status" -ne 0 ]; then
  echo "A fuzz target found a failure; its input is in $findings/." >&2
  exit 1
fi
