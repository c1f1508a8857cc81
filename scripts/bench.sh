#!/usr/bin/env bash
# Performance figures: bootstrap, a Release build with the benchmarks into build/bench, then one line
# per figure, "name: ratio R (ours X ms, reference Y ms)", each reference measured in the same run
# on the same seeded inputs (medians of a few repetitions).
#   scripts/bench.sh [--only tlk|2da|gff|install|archive|log|process] [--all]
#   --all also runs the Google Benchmark program (engine_bench: 2,000 modifiers on 9,999-row tables).
set -euo pipefail
cd "$(dirname "$0")/.."

only=()
all=0
while [ $# -gt 0 ]; do
  case "$1" in
    --only) only=(--only "$2"); shift 2 ;;
    --all) all=1; shift ;;
    *) echo "usage: scripts/bench.sh [--only tlk|2da|gff|install|archive|log|process] [--all]" >&2; exit 64 ;;
  esac
done

scripts/bootstrap.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUN_BUILD_TESTS=OFF -DKESTRUN_BUILD_BENCH=ON >/dev/null
ninja -C build/bench -j2 kestrun_figures engine_bench >/dev/null

QT_QPA_PLATFORM=offscreen build/bench/bin/kestrun_figures "${only[@]}"
if [ "$all" -eq 1 ]; then
  build/bench/bin/engine_bench
fi
