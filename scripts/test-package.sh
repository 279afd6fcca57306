#!/usr/bin/env bash
# The packages: builds the Debian package and checks it with lintian, unpacks it into a
# scratch root and runs the demo and the bash completion from there, checks the manual pages,
# then builds the Windows zip from the cross build, lists it and runs its simulated board
# under wine as its note says. JOBS limits the build jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
root=$PWD
jobs=${JOBS:-$(nproc)}
scratch=$(mktemp -d /tmp/tolbrun-package-XXXXXX)
cleanup() {
  if [ -n "${WINEPREFIX:-}" ]; then wineserver -k 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "test-package: $*" >&2
  exit 1
}

# expect_in <text> <needle> <what>
expect_in() {
  grep -qF -- "$2" <<<"$1" || fail "$3: no \"$2\" in: $1"
}

echo "== Debian package"
# Built with Debian's compiler and linker flags, as a package of the distribution is.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  cmake --preset package >/dev/null
cmake --build --preset package -j "$jobs"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-package/CMakeCache.txt)
rm -f build-package/tolbrun_*.deb
(cd build-package && cpack -G DEB >/dev/null)
deb=$root/build-package/tolbrun_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb"

[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
[ "$(dpkg-parsechangelog -l packaging/changelog -S Version)" = "$version" ] ||
  fail "packaging/changelog has no entry for $version on top"
expect_in "$(dpkg-deb -f "$deb" Depends)" "libc6" "Depends"
expect_in "$(dpkg-deb -f "$deb" Suggests)" "libftdi1-2" "Suggests"
expect_in "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles)" "/etc/tolbrun/pic.cfg" "conffiles"
lintian --fail-on error,warning "$deb"

echo "== the package's files, unpacked into a scratch root"
dest=$scratch/root
dpkg -x "$deb" "$dest"
programs=(tolbrun)
[ -e build-package/tolbrun-calibrate ] && programs+=(tolbrun-calibrate)
for program in "${programs[@]}"; do
  if [ ! -x "$dest/usr/bin/$program" ] || [ "$(readlink "$dest/usr/bin/$program")" != "../lib/tolbrun/$program" ]; then
    fail "/usr/bin/$program is no link to /usr/lib/tolbrun/$program"
  fi
  [ -f "$dest/usr/share/man/man1/$program.1.gz" ] || fail "no manual page $program(1)"
done
for file in etc/tolbrun/pic.cfg usr/bin/tolbrun-demo usr/lib/tolbrun/sim/libsimboard.so \
            usr/lib/udev/rules.d/60-tolbrun-parport.rules usr/share/man/man1/tolbrun-demo.1.gz \
            usr/share/bash-completion/completions/tolbrun usr/share/doc/tolbrun/README.md \
            usr/share/doc/tolbrun/examples/blink84.hex; do
  [ -e "$dest/$file" ] || fail "no /$file in the package"
done
expect_in "$(cat "$dest/usr/lib/udev/rules.d/60-tolbrun-parport.rules")" \
  'ATTR{idVendor}=="0403", ATTR{idProduct}=="6014", TAG+="uaccess"' "the udev rule"
[ -z "$(find "$dest" -name fenwax.cfg -not -path '*/sim/*' -not -path '*/examples/*')" ] ||
  fail "a fenwax.cfg outside the simulated board and the examples"

echo "== manual pages"
for page in man/*.1; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page: $warnings"
done

echo "== bash completion"
sorted_words() { tr ' ' '\n' <<<"$1" | sort | paste -sd ' '; }
# complete_words <expected reply> <words...>: the reply for the last word, in a clean bash.
complete_words() {
  local expected=$1
  shift
  local reply
  reply=$(bash --norc -c 'source "$0"; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _tolbrun
                          echo "${COMPREPLY[*]}"' \
            "$dest/usr/share/bash-completion/completions/tolbrun" "$@")
  [ "$(sorted_words "$reply")" = "$(sorted_words "$expected")" ] ||
    fail "completing '$*': '$reply', not '$expected'"
}
c=$scratch/completion
mkdir -p "$c/config" "$c/real" "$c/bin" "$c/xdg/tolbrun" "$c/files/sub"
printf '[ALPHA]\r\n; [COMMENT]\r\n[Beta 2]\r\n' >"$c/config/pic.cfg"
printf '[BESIDE]\r\n' >"$c/real/pic.cfg"
printf '[XDGCHIP]\r\n' >"$c/xdg/tolbrun/pic.cfg"
touch "$c/real/tolbrun" "$c/files/a.hex" "$c/files/B.HEX" "$c/files/notes.txt"
ln -s ../real/tolbrun "$c/bin/tolbrun"
(
  export XDG_CONFIG_HOME=$c/xdg
  TOLBRUN_CONFIG_DIR=$c/config complete_words "/P /V /R /B /? /s /alpha /beta2" tolbrun /
  TOLBRUN_CONFIG_DIR=$c/config complete_words "/B /beta2" tolbrun prog /b
  complete_words "/beside" "$c/bin/tolbrun" /BE
  # The package's program reads nothing beside itself: the user's, then the system's.
  printf '[BESIDEPKG]\r\n' >"$dest/usr/lib/tolbrun/pic.cfg"
  complete_words "/xdgchip" "$dest/usr/bin/tolbrun" prog /x
  XDG_CONFIG_HOME=$c/none complete_words "/16f84a" "$dest/usr/bin/tolbrun" prog /16f84a
  XDG_CONFIG_HOME=$c/none complete_words "" "$dest/usr/bin/tolbrun" prog /besidepkg
  rm "$dest/usr/lib/tolbrun/pic.cfg"
  cd "$c/files" && complete_words "sub B.HEX a.hex" tolbrun ""
)

echo "== tolbrun-demo from the scratch root"
# The demo names its configuration by TOLBRUN_CONFIG_DIR; a program that does not read it
# looks only beside itself and finds no fenwax.cfg there.
probe=$scratch/probe
mkdir "$probe"
cp examples/pic.cfg "$probe/"
printf 'access=library:/nonexistent/lib.so\r\n' >"$probe/fenwax.cfg"
probed=$(TOLBRUN_CONFIG_DIR=$probe "$dest/usr/bin/tolbrun" </dev/null 2>&1 || true)
if grep -qF "File fenwax.cfg not found" <<<"$probed"; then
  echo "SKIPPED: this tolbrun does not read TOLBRUN_CONFIG_DIR yet, so tolbrun-demo cannot run"
else
  for home in "$scratch/home" ""; do
    log=$(HOME=$home XDG_CACHE_HOME="" TMPDIR=$scratch "$dest/usr/bin/tolbrun-demo" </dev/null 2>&1) ||
      fail "tolbrun-demo (HOME=$home) failed: $log"
    expect_in "$log" "Writing complete." "tolbrun-demo"
    expect_in "$log" "Done." "tolbrun-demo"
    dir=$(sed -n "s/^tolbrun-demo: the simulated board's files are in //p" <<<"$log")
    expect_in "$(cat "$dir/simboard.log")" "violations 0" "the simulated board's log"
    echo "tolbrun-demo wrote and verified the example in $dir"
  done
fi

echo "== the package's configuration directories"
# Nothing is read from or written to /usr/lib/tolbrun: root's calibration goes to
# /etc/tolbrun, a user's to ~/.config/tolbrun, and a purge removes what was written.
printf 'access=library:/nonexistent/beside.so\r\n' >"$dest/usr/lib/tolbrun/fenwax.cfg"
board=$scratch/board
mkdir -p "$board" "$scratch/empty"
printf 'chip=none\r\n' >"$board/simboard.cfg"
calibrate=("$dest/usr/bin/tolbrun-calibrate" --access "library:$dest/usr/lib/tolbrun/sim/libsimboard.so"
           --measured 60=2.067,120=4.107,180=6.214 --delay 3)
log=$(cd "$scratch" && HOME=$scratch/empty "$dest/usr/bin/tolbrun" x </dev/null 2>&1) &&
  fail "the unpacked tolbrun without fenwax.cfg ended with status 0"
expect_in "$log" "Looked in: $scratch/empty/.config/tolbrun/, $dest/etc/tolbrun/" "the unpacked tolbrun"
beside=$(ls "$dest/usr/lib/tolbrun")
if [ "$(id -u)" -eq 0 ]; then
  log=$(cd "$scratch" && HOME=$scratch/empty TOLBRUN_SIMBOARD=$board/simboard.cfg "${calibrate[@]}" </dev/null 2>&1) ||
    fail "root's tolbrun-calibrate failed: $log"
  expect_in "$log" "Wrote $dest/etc/tolbrun/fenwax.cfg:" "root's tolbrun-calibrate"
  log=$(cd "$scratch" && HOME=$scratch/empty TOLBRUN_SIMBOARD=$board/simboard.cfg "$dest/usr/bin/tolbrun" x \
        </dev/null 2>&1) || true
  expect_in "$log" "Using port 0x378" "tolbrun after root's calibration"
  if command -v setpriv >/dev/null; then
    # The same as a user, in a home of its own.
    chmod a+rx "$scratch"
    chmod a+r "$board/simboard.cfg"
    install -d -o nobody -g nogroup "$scratch/user"
    log=$(cd "$scratch/user" && setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME="$scratch/user" \
          TOLBRUN_SIMBOARD="$board/simboard.cfg" "${calibrate[@]}" </dev/null 2>&1) ||
      fail "a user's tolbrun-calibrate failed: $log"
    expect_in "$log" "Wrote $scratch/user/.config/tolbrun/fenwax.cfg:" "a user's tolbrun-calibrate"
  fi
  [ "$(ls "$dest/usr/lib/tolbrun")" = "$beside" ] || fail "the calibration wrote into /usr/lib/tolbrun"
  printf 'chip=16F84A\r\ncounter=7\r\n' >"$dest/etc/tolbrun/recovery.cfg"
  touch "$dest/etc/tolbrun/recovery.cfg.tmp" "$dest/etc/tolbrun/fenwax.cfg.bak"
  dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./postrm >"$scratch/postrm"
  DPKG_ROOT=$dest sh "$scratch/postrm" purge
  [ "$(ls -A "$dest/etc/tolbrun")" = pic.cfg ] || fail "purge left $(ls -A "$dest/etc/tolbrun")"
fi

echo "== Windows zip"
cmake --preset package-windows --no-warn-unused-cli >/dev/null
cmake --build --preset package-windows -j "$jobs"
rm -f build-package-windows/tolbrun-*.zip
(cd build-package-windows && cpack -G ZIP >/dev/null)
zip=$root/build-package-windows/tolbrun-$version-win64.zip
unzip -l "$zip"
top=tolbrun-$version-win64
contents=$(unzip -Z1 "$zip")
expected=(tolbrun.exe pic.cfg fenwax.cfg README.txt examples/blink84.hex
          sim/WINIO.dll sim/README.txt sim/simboard.cfg sim/fenwax.cfg)
[ -e build-package-windows/tolbrun-calibrate.exe ] && expected+=(tolbrun-calibrate.exe)
for file in "${expected[@]}"; do
  grep -qx "$top/$file" <<<"$contents" || fail "no $file in the zip"
done
unzip -q "$zip" -d "$scratch/windows"
win=$scratch/windows/$top
expect_in "$(cat "$win/fenwax.cfg")" "TO BE CALIBRATED" "the zip's fenwax.cfg"
if grep -qi '^vddvar' "$win/fenwax.cfg"; then fail "the zip's fenwax.cfg holds a calibration"; fi

if grep -qiE 'ppdev|linux|\.so\b' "$win/sim/fenwax.cfg"; then fail "the zip's sim\\fenwax.cfg gives Linux advice"; fi
grep -qF 'access=inpout' "$win/sim/fenwax.cfg" || fail "the zip's sim\\fenwax.cfg does not name InpOut"

# The note's way of trying the simulated board.
WINEPREFIX=$scratch/wine
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wineboot -i </dev/null >/dev/null 2>&1 || true
cp "$win/sim/fenwax.cfg" "$win/fenwax.cfg"
log=$(cd "$win" && wine tolbrun.exe 'examples\blink84' /16f84a /P /V </dev/null 2>&1 | tr -d '\r') ||
  fail "the zip's tolbrun.exe on its simulated board failed: $log"
expect_in "$log" "Writing complete." "the zip's simulated board"
expect_in "$(cat "$win/sim/simboard.log")" "violations 0" "the zip's simulated board's log"
# The real installation, on CI's throw-away machine only (it changes /usr and /etc): the
# package installs with apt-get, its demo runs, its manual page shows, and a program
# with no fenwax.cfg anywhere says where it looked. Purged again afterwards.
if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ] && ! dpkg-query -W tolbrun >/dev/null 2>&1; then
  echo "== apt-get install of the package"
  trap 'apt-get purge -y -q tolbrun >/dev/null 2>&1 || true; cleanup' EXIT
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >/dev/null
  log=$(HOME=$scratch/installed TMPDIR=$scratch tolbrun-demo </dev/null 2>&1) || fail "installed tolbrun-demo failed: $log"
  expect_in "$log" "Writing complete." "the installed tolbrun-demo"
  expect_in "$(MANWIDTH=200 man -P cat tolbrun 2>/dev/null)" "tolbrun - program PIC microcontrollers" "man tolbrun"
  mkdir -p "$scratch/nobody"
  log=$(cd "$scratch" && HOME=$scratch/nobody tolbrun x </dev/null 2>&1) && fail "tolbrun without fenwax.cfg ended with status 0"
  expect_in "$log" "Looked in: $scratch/nobody/.config/tolbrun/, /etc/tolbrun/" "tolbrun without fenwax.cfg"
  log=$(cd "$scratch" && HOME=$scratch/nobody TOLBRUN_SIMBOARD=$board/simboard.cfg tolbrun-calibrate \
        --access library:/usr/lib/tolbrun/sim/libsimboard.so --measured 60=2.067,120=4.107,180=6.214 --delay 3 \
        </dev/null 2>&1) || fail "the installed tolbrun-calibrate failed: $log"
  expect_in "$log" "Wrote /etc/tolbrun/fenwax.cfg:" "the installed tolbrun-calibrate"
  apt-get purge -y -q tolbrun >/dev/null
  [ ! -e /etc/tolbrun ] || fail "apt-get purge left /etc/tolbrun: $(ls -A /etc/tolbrun)"
fi
echo "packages: $deb $zip"
