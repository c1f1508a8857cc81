#!/usr/bin/env bash
# Release build into build/release; the programs land in build/release/bin/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUN_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
echo "Programs: $(pwd)/build/release/bin/"
