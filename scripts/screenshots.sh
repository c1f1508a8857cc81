#!/usr/bin/env bash
# Renders the programs' windows and message boxes offscreen into docs/screenshots/, one PNG per
# picture. Rendering an unchanged window again gives the same picture.
#
# Usage: scripts/screenshots.sh [SCENE...]    (no scene: every scene of both programs;
#        build/screenshots/bin/screenshots --list names them)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

build=build/screenshots
out="$(pwd)/docs/screenshots"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUN_BUILD_GUI=ON -DKESTRUN_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target screenshots

export QT_QPA_PLATFORM=offscreen
"$build/bin/screenshots" --out "$out" "$@"
echo "Pictures: $out/"
