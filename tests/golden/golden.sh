#!/usr/bin/env bash
# The golden check: three scripted sessions of the real binary (BUILD_DIR/tolbrun) on the
# simulated board, each in a temporary directory of its own, compared byte for byte with
# the references in ref/.
#
#   golden.sh BUILD_DIR            run and compare (exit 1 and a short diff on a difference)
#   golden.sh BUILD_DIR --record   run and rewrite ref/
#
# It looks only at what the program shows from outside: what it prints on standard output
# and standard error, its exit status, every port access in order with its value (through
# librecordport.so, which forwards to libsimboard.so), the chip's memories afterwards (the
# simulated board's state file) and the board's event log. Each session starts from the
# chip state in start/ (see README.md).
#
# Normalised, because it differs from run to run (nothing else is):
# - "Total write time: M min S sec" and "Total verify time: ...": wall-clock seconds.
# - The board log: the time stamp in front of each line, the measured wait totals in its
#   last line, and the temporary directory's name in the state file's path.
# The port record needs no normalising: every wait is a sleep on the clock, without port
# accesses, and the clock delays are a fixed count of status reads.
set -euo pipefail

[ $# -ge 1 ] || { echo "use: $0 BUILD_DIR [--record]" >&2; exit 2; }
build=$(cd "$1" && pwd)
mode=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
examples=$here/../../examples
work=$(mktemp -d "${TMPDIR:-/tmp}/tolbrun-golden-XXXXXX")
trap 'rm -rf "$work"' EXIT

# session NAME CHIP WIRING HEXFILE INPUT ARGS...: runs tolbrun ARGS with INPUT on standard
# input, the chip CHIP in socket wiring WIRING starting from start/NAME.hex, HEXFILE from
# examples/ as prog.hex; the results go to $work/out/NAME.
session() {
  local name=$1 chip=$2 wiring=$3 hex=$4 input=$5
  shift 5
  local dir=$work/run/$name out=$work/out/$name
  mkdir -p "$dir" "$out"
  cp "$build/tolbrun" "$build/libsimboard.so" "$build/tests/golden/librecordport.so" "$dir/"
  cp "$examples/pic.cfg" "$dir/"
  sed 's/^access=[^\r]*/access=library:librecordport.so/' "$examples/fenwax.cfg" >"$dir/fenwax.cfg"
  printf 'chip=%s\nwiring=%s\nport=378\nstate=simchip.hex\nlog=simboard.log\nvdd=58,73,88,102,117,131,146,160\n' \
    "$chip" "$wiring" >"$dir/simboard.cfg"
  cp "$here/start/$name.hex" "$dir/simchip.hex"
  cp "$examples/$hex" "$dir/prog.hex"

  printf "$input" >"$dir/input"
  touch "$dir/ports" "$dir/simboard.log"

  local status=0
  (cd "$dir" && timeout 300 env -i TOLBRUN_RECORD="$dir/ports" ./tolbrun "$@" \
     <input >"$out/stdout" 2>"$out/stderr") || status=$?
  echo "$status" >"$out/status"

  sed -E 's/^(Total (write|verify) time: )[0-9]+ min [0-9]+ sec/\1# min # sec/' -i "$out/stdout"
  cp "$dir/ports" "$out/ports"
  cp "$dir/simchip.hex" "$out/chip.hex"
  sed -E -e 's/^ *[0-9]+\.[0-9]+ ms  //' -e "s|$dir/||g" \
    -e 's/(programming waits|erase waits) [0-9.]+ ms/\1 # ms/g' "$dir/simboard.log" >"$out/board.log"
}

session 16f84a 16f84a 1 blink84.hex 'W\nV\nR\nD\nC\nEP\nQ\n' prog.hex /16f84a
# The chip chosen from the menu (7th entry of pic.cfg), the file named without .hex.
session 12f675 12f675 1 blink675.hex '7\nW\nV\nC\nEA\nQ\n' prog
session 18f452 18f452 2 blink452.hex 'W\nR\nD\nI\nC\nQ\n' prog /18F452

if [ "$mode" = --record ]; then
  rm -rf "$here/ref"
  cp -r "$work/out" "$here/ref"
  echo "golden: references recorded in $here/ref"
  exit 0
fi
cd "$work" && ln -s "$here/ref" ref
if ! diff -ru ref out >diff; then
  echo "golden: the sessions differ from the references in:"
  diff -rq ref out | sed 's/^/  /'
  echo "golden: the first lines of the differences:"
  head -n 60 diff
  exit 1
fi
echo "golden: 3 sessions match the references"
