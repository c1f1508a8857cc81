#!/usr/bin/env bash
# Renders the programs' windows and message boxes offscreen into docs/screenshots/.
#
# Unweave's tool knows its scenes (`unweave-screenshots --list`) and writes one PNG per picture
# (`--out FOLDER [SCENE...]`); Kestrun's tool writes all of its pictures into the folder it is given.
#
# Usage: scripts/screenshots.sh [SCENE...]    (no scene: every picture of both programs; with scenes,
#        only those Unweave scenes)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

build=build/screenshots
out="$(pwd)/docs/screenshots"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUN_BUILD_GUI=ON -DKESTRUN_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "${JOBS:-2}" --target unweave-screenshots kestrun_screenshots

mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen
if [ $# -eq 0 ]; then
  "$build/bin/unweave-screenshots" --out "$out"
  "$build/bin/kestrun-screenshots" "$out"
else
  mapfile -t known < <("$build/bin/unweave-screenshots" --list | awk '{print $1}')
  wanted=()
  for scene in "$@"; do
    for k in "${known[@]}"; do [ "$scene" = "$k" ] && wanted+=("$scene"); done
  done
  if [ ${#wanted[@]} -gt 0 ]; then "$build/bin/unweave-screenshots" --out "$out" "${wanted[@]}"; fi
fi
echo "Pictures: $out/"
