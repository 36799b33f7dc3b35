#!/usr/bin/env bash
# Configures the sanitizer build: scripts/configure-sanitizer.sh DIR [CMAKE OPTIONS...]
# clang with ASan and UBSan, the fuzz targets beside the tests. The code
# under test is built at -O1, so the fuzz targets and the tests run at a
# fair speed; line tables are all the sanitizers' reports need.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:?usage: configure-sanitizer.sh DIR [CMAKE OPTIONS...]}
shift
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DGLIMMERHOLD_FUZZ=ON -DGLIMMERHOLD_BENCHMARKS=OFF \
  -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_C_FLAGS_DEBUG=-O1 -gline-tables-only" \
  "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -gline-tables-only" "$@" >/dev/null
