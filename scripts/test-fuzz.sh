#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers) and
# runs each for a bounded time, FUZZ_SECONDS (25 by default). Seeds: fuzz/<target>_corpus
# and the shipped files and test fixtures of its kind. Exits non-zero on a crash, a
# sanitizer report or a broken invariant; the inputs that caused it stay in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-fuzz
seconds="${FUZZ_SECONDS:-25}"
# The preset fuzz of CMakePresets.json builds into $out.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"${FUZZ_JOBS:-6}" >/dev/null

# Seeds made at run time: the shipped files and the assembled fixtures.
seeds="$out/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"/{hex,fenwax,pic,command}
cp examples/*.hex "$seeds/hex/"
if command -v gpasm >/dev/null; then
  for asm in tests/fixtures/*.asm; do
    gpasm -q -I tests/fixtures -o "$seeds/hex/$(basename "$asm" .asm).hex" "$asm" >/dev/null 2>&1 || true
  done
  rm -f "$seeds"/hex/*.cod "$seeds"/hex/*.lst
fi
cp examples/fenwax.cfg "$seeds/fenwax/"
cp examples/pic.cfg "$seeds/pic/"

status=0
for target in hex fenwax pic command; do
  corpus="$out/corpus/$target"
  mkdir -p "$corpus"
  dict=()
  [ -f "fuzz/$target.dict" ] && dict=(-dict="fuzz/$target.dict")
  log="$out/$target.log"
  # New inputs go to the working corpus; the seeds stay as they are.
  if ! "$out/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      "${dict[@]}" -artifact_prefix="$out/$target-" "$corpus" "fuzz/${target}_corpus" "$seeds/$target" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz target $target FAILED (log: $log)"
    status=1
    continue
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "fuzz target $target: $runs inputs in ${seconds} s, $rate inputs/s"
done
exit $status
