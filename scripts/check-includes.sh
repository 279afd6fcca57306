#!/usr/bin/env bash
# Fails when two files of the program include each other: a unit is a header with its
# source file (port/ParallelPort.h and .cpp), and unit A includes unit B when either file of
# A includes B's header.
set -euo pipefail
cd "$(dirname "$0")/.."
folders="platform model config image port board engine ops app calibrate sim"
edges=$(for folder in $folders; do
  [ -d "$folder" ] && find "$folder" -name '*.h' -o -name '*.cpp'
done | while read -r file; do
  unit=${file%.*}
  { grep -o '^#include "[^"]*\.h"' "$file" || true; } | sed 's/^#include "\(.*\)\.h"$/\1/' |
    while read -r included; do
      if [ "$included" != "$unit" ]; then echo "$unit $included"; fi
    done
done | sort -u)
cycles=$(awk '{ edge[$1 " " $2] = 1 } END { for (e in edge) { split(e, p, " "); if ((p[2] " " p[1]) in edge && p[1] < p[2]) print p[1] " <-> " p[2] } }' <<<"$edges")
if [ -n "$cycles" ]; then
  echo "Files that include each other:"
  echo "$cycles"
  exit 1
fi
echo "No two files include each other."
