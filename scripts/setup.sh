#!/usr/bin/env bash
# Installs what building and testing tolbrun needs on a Debian machine.
set -euo pipefail
packages=(cmake make g++ libgtest-dev libgmock-dev gputils clang libclang-rt-14-dev tmux
          g++-mingw-w64-x86-64 wine wine64
          dpkg-dev lintian man-db unzip)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
