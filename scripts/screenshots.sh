#!/usr/bin/env bash
# Renders the windows offscreen into docs/screenshots/ (one picture tool per program).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

out="$(pwd)/docs/screenshots"
build=build/screenshots
jobs="${JOBS:-2}"

echo "== build (screenshot tools)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUN_BUILD_GUI=ON -DKESTRUN_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j "$jobs" --target kestrun_screenshots

echo "== pictures"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$out"
"$build/bin/kestrun-screenshots" "$out"
