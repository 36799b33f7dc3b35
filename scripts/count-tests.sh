#!/usr/bin/env bash
# Counts the tests that the last ctest run in a build ran, from the results
# each test suite leaves in BUILD/test-results/: scripts/count-tests.sh BUILD
#
# It fails when that run did not run what the build made: when there are no
# results, when a test program the build defines (BUILD/test-programs.txt,
# written by the configure step) left none, or when a suite ctest lists for
# it left none. So a test program that was renamed, left out of the build or
# not run cannot pass unnoticed. A run of a suite on an X server of its own
# (BUILD/x11-runs.txt) must also have left results with a test that ran, not
# skipped: its filter names the suite, and a suite renamed would otherwise
# match nothing and pass.
set -euo pipefail
build=${1:?usage: count-tests.sh BUILD}
dir=$build/test-results
list=$build/test-programs.txt
x11_list=$build/x11-runs.txt
shopt -s nullglob
for needed in "$list" "$x11_list"; do
  if [ ! -f "$needed" ]; then
    echo "$needed is missing: configure $build again, it records the tests the build defines." >&2
    exit 1
  fi
done
files=("$dir"/*.xml)
if [ ${#files[@]} -eq 0 ]; then
  echo "No test results in $dir: no test ran." >&2
  exit 1
fi
ran=$(cat "${files[@]}" | grep -c '<testcase ' || true)
skipped=$(cat "${files[@]}" | grep -c 'result="skipped"' || true)
failed=$(cat "${files[@]}" | grep -c '<failure ' || true)
echo "$ran tests in ${#files[@]} suites: $((ran - skipped)) ran ($failed failed checks), $skipped skipped"

mapfile -t programs <"$list"
declare -A defined=()
missing=()
for program in "${programs[@]}"; do
  defined[$program]=1
  results=("$dir/$program".*.xml)
  [ ${#results[@]} -gt 0 ] || missing+=("test program $program")
done
# Each suite is the ctest test PROGRAM.SUITE; its results file names it
# with "_" for "/".
tests=$(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p')
while read -r test; do
  [[ $test == *.* ]] || continue
  if [ -n "${defined[${test%%.*}]:-}" ] && [ ! -f "$dir/${test//\//_}.xml" ]; then
    missing+=("suite $test")
  fi
done <<<"$tests"
mapfile -t x11_runs <"$x11_list"
for run in "${x11_runs[@]}"; do
  result=$dir/$run.xml
  if [ ! -f "$result" ]; then
    missing+=("X server run $run")
  elif [ "$(grep -c '<testcase ' "$result" || true)" -le "$(grep -c 'result="skipped"' "$result" || true)" ]; then
    missing+=("X server run $run: it ran no test (does its filter still name a suite?)")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "These left no test results in $dir (not built or not run), or ran no test:" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi
