#!/usr/bin/env bash
# Renders the programs' windows and message boxes offscreen into docs/screenshots/.
#
# Each program has a screenshot tool that knows its scenes (`TOOL --list`) and writes one PNG per picture
# (`TOOL --out FOLDER [SCENE...]`). To picture another program, add its tool's target to TOOLS.
#
# Usage: scripts/screenshots.sh [SCENE...]    (no scene: every scene of every tool)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

TOOLS=(
  unweave-screenshots
)

build=build/screenshots
out=docs/screenshots
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUN_BUILD_GUI=ON -DKESTRUN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${TOOLS[@]}"

mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen
for tool in "${TOOLS[@]}"; do
  if [ $# -eq 0 ]; then
    "$build/bin/$tool" --out "$out"
  else
    # Only the scenes this tool knows.
    mapfile -t known < <("$build/bin/$tool" --list | awk '{print $1}')
    wanted=()
    for scene in "$@"; do
      for k in "${known[@]}"; do [ "$scene" = "$k" ] && wanted+=("$scene"); done
    done
    if [ ${#wanted[@]} -gt 0 ]; then "$build/bin/$tool" --out "$out" "${wanted[@]}"; fi
  fi
done
echo "Pictures: $(pwd)/$out/"
