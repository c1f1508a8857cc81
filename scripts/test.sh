#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer into build/test and runs every test,
# fuzzes each reader for a few seconds when clang with the libFuzzer runtime is available, then makes
# the Debian package from a release build and checks it (scripts/check-package.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

echo "== format check"
mapfile -t sources < <(git ls-files '*.h' '*.cpp' 2>/dev/null || find . -name '*.h' -o -name '*.cpp' -not -path './build/*')
if [ ${#sources[@]} -gt 0 ]; then
  clang-format --dry-run --Werror "${sources[@]}"
fi

echo "== build (sanitizers)"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTRUN_SANITIZE=ON -DKESTRUN_WERROR=ON >/dev/null
cmake --build build/test -j "$(nproc)"

echo "== tests"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/test --output-on-failure -j "$(nproc)"

echo "== fuzz smoke"
if scripts/fuzz.sh --available; then
  scripts/fuzz.sh 5
else
  echo "skipped: clang++ with the libFuzzer runtime is not available"
fi

echo "== package"
scripts/check-package.sh
