#!/usr/bin/env bash
# Builds tolbrun and runs every test: the normal build, the sanitizer build, and the
# extra suites of scripts/test-*.sh (fuzzing, the Windows build under wine).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

# The builds are the presets of CMakePresets.json.
for preset in default sanitize; do
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

for extra in scripts/test-*.sh; do
  [ -f "$extra" ] || continue
  bash "$extra"
done
