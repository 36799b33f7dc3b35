#!/usr/bin/env bash
# Counts the tests that the last ctest run in a build ran, from the results
# each test suite leaves in BUILD/test-results/: scripts/count-tests.sh BUILD
#
# It fails when that run did not run what the build made: when there are no
# results, when a test program the build defines (BUILD/test-programs.txt,
# written by the configure step) left none, or when a suite ctest lists for
# it left none. So a test program that was renamed, left out of the build or
# not run cannot pass unnoticed.
set -euo pipefail
build=${1:?usage: count-tests.sh BUILD}
dir=$build/test-results
list=$build/test-programs.txt
shopt -s nullglob
if [ ! -f "$list" ]; then
  echo "$list is missing: configure $build again, it records the test programs the build defines." >&2
  exit 1
fi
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
if [ ${#missing[@]} -gt 0 ]; then
  echo "These left no test results in $dir (not built or not run):" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi
