#!/usr/bin/env bash
# Builds tolbrun and runs every test: the normal build, the sanitizer build, and the
# extra suites of scripts/test-*.sh (fuzzing, the Windows build under wine).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTOLBRUN_SANITIZE=ON -DTOLBRUN_BENCH=OFF
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

for extra in scripts/test-*.sh; do
  [ -f "$extra" ] || continue
  bash "$extra"
done
