#!/usr/bin/env bash
# Counts the tests that the last ctest run in a build ran, from the results
# each test suite leaves in BUILD/test-results/: scripts/count-tests.sh BUILD
set -euo pipefail
dir=${1:?usage: count-tests.sh BUILD}/test-results
shopt -s nullglob
files=("$dir"/*.xml)
if [ ${#files[@]} -eq 0 ]; then
  echo "No test results in $dir."
  exit 0
fi
ran=$(cat "${files[@]}" | grep -c '<testcase ' || true)
skipped=$(cat "${files[@]}" | grep -c 'result="skipped"' || true)
failed=$(cat "${files[@]}" | grep -c '<failure ' || true)
echo "$ran tests in ${#files[@]} suites: $((ran - skipped)) ran ($failed failed checks), $skipped skipped"
