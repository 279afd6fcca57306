#!/usr/bin/env bash
# The Windows build: cross-compiles tolbrun.exe and the simulated board's WINIO.dll and
# inpoutx64.dll with mingw-w64 into build-windows, then runs under wine the platform checks
# and the end-to-end suite, which runs the same sessions on the Linux and the Windows binary
# and compares them. JOBS limits the build jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-$(nproc)}
triple=x86_64-w64-mingw32

# cross_build <triple> <preset>: tolbrun.exe, tolbrun-calibrate.exe, WINIO.dll and the
# InpOut DLL (the simulated board) and the platform checks, in build-<preset> (the presets
# of CMakePresets.json).
cross_build() {
  cmake --preset "$2" >/dev/null
  cmake --build --preset "$2" -j "$jobs" --target tolbrun tolbrun-calibrate simboard siminpout
  "$1-g++-posix" -std=c++20 -Wall -Wextra -Werror -O2 -static -I . \
    tests/windows/platform_check.cpp platform/*.cpp platform/windows/*.cpp -o "build-$2/platform_check.exe"
}

cross_build "$triple" windows

# Nothing but the system's own DLLs may be needed beside the binaries.
for binary in build-windows/tolbrun.exe build-windows/tolbrun-calibrate.exe build-windows/WINIO.dll \
              build-windows/inpoutx64.dll; do
  foreign=$("$triple-objdump" -p "$binary" | sed -n 's/^\s*DLL Name: //p' |
            grep -viE '^(kernel32|msvcrt|user32|advapi32|ws2_32|ntdll)\.dll$' || true)
  if [ -n "$foreign" ]; then
    echo "$binary needs runtime DLLs: $foreign" >&2
    exit 1
  fi
done

# A private wine prefix: no display, no debug chatter, no offer to install .NET or HTML parts.
WINEPREFIX=$(mktemp -d /tmp/tolbrun-wine-XXXXXX)
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
wineboot -i >/dev/null 2>&1 || true

echo "== platform checks under wine"
echo pending | wine build-windows/platform_check.exe | tr -d '\r'

# The 32-bit build where its compiler is installed; its checks where wine runs 32-bit code.
builds=(build-windows)
if command -v i686-w64-mingw32-g++-posix >/dev/null; then
  cross_build i686-w64-mingw32 windows32
  if dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "ok installed"; then
    echo "== 32-bit platform checks under wine"
    echo pending | wine build-windows32/platform_check.exe | tr -d '\r'
    builds+=(build-windows32)
  fi
fi

# The Linux side of the comparison comes from the normal build (made here when run alone).
if [ ! -f build/CMakeCache.txt ]; then
  cmake --preset default >/dev/null
fi
cmake --build build -j "$jobs" --target windows_wine_test tolbrun simboard fixtures

for windows_build in "${builds[@]}"; do
  echo "== $windows_build/tolbrun.exe under wine against the simulated board"
  TOLBRUN_WINDOWS_BUILD="$root/$windows_build" TOLBRUN_WINE="$(command -v wine)" \
    ctest --test-dir build -L wine -j "$jobs" --output-on-failure --no-tests=error
done
