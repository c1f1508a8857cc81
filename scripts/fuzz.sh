#!/usr/bin/env bash
# Bounded fuzzing of the readers: builds the libFuzzer targets with clang into build/fuzz, writes
# their seeds, and runs each target for SECONDS (default 60) one after the other, starting from its
# seeds, its regression inputs and the corpus of earlier runs.
# Fails when a target finds a crash; the crashing input is copied into
# tests/fuzz-regressions/<target>/, where the normal test suite replays it.
#   scripts/fuzz.sh [SECONDS]      fuzz every target
#   scripts/fuzz.sh --available    exit 0 when clang with the libFuzzer runtime can build a target
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

fuzzer_available() {
  command -v clang++ >/dev/null 2>&1 || return 1
  local probe
  probe=$(mktemp -d)
  printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
    'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' >"$probe/probe.cpp"
  local status=0
  clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1 || status=1
  rm -rf "$probe"
  return $status
}

if [ "${1:-}" = "--available" ]; then
  fuzzer_available
  exit $?
fi

seconds=${1:-60}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS] | --available" >&2
  exit 64
fi

scripts/bootstrap.sh
if ! fuzzer_available; then
  echo "fuzz: clang++ with the libFuzzer runtime (libclang-rt-14-dev) is needed" >&2
  exit 1
fi

build=build/fuzz
echo "== fuzz build (clang, libFuzzer, sanitizers)"
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKESTRUN_FUZZ=ON -DKESTRUN_BUILD_TESTS=OFF \
  -DKESTRUN_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --target fuzz_all -j 2

"$build/bin/fuzz_seeds" "$build/seeds"
mapfile -t targets < <("$build/bin/fuzz_seeds" --list)

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

failed=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  regressions="tests/fuzz-regressions/$target"
  log="$build/logs/$target.log"
  mkdir -p "$corpus" "$artifacts" "$regressions" "$(dirname "$log")"
  rm -f "$artifacts"/*
  echo "== fuzz $target (${seconds}s)"
  status=0
  # The first folder gathers the inputs that reach new code; the others are only read.
  "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "$build/seeds/$target" "$regressions" \
    >"$log" 2>&1 || status=$?
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ +DONE)' "$log" || true
  found=("$artifacts"/*)
  if [ "$status" -ne 0 ] || [ -e "${found[0]}" ]; then
    failed+=("$target")
    echo "fuzz $target FOUND A PROBLEM (exit $status); log: $root/$log"
    grep -E -m 5 '(ERROR|SUMMARY|terminate|what\(\)|runtime error)' "$log" || tail -n 20 "$log"
    for input in "${found[@]}"; do
      [ -e "$input" ] || continue
      cp "$input" "$regressions/"
      echo "fuzz: kept the input as regression $regressions/$(basename "$input")"
    done
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: problems found by ${failed[*]}; their inputs are in tests/fuzz-regressions/ and are replayed by scripts/test.sh"
  exit 1
fi
echo "fuzz: no problem found in ${#targets[@]} targets (${seconds}s each)"
