#!/usr/bin/env bash
# Builds the Debian package kestrun_<version>_<arch>.deb from a release build into build/package and
# prints its path. The build takes the distribution's hardening flags; the package's dependencies are
# computed from the programs by dpkg-shlibdeps.
#   scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh

build=build/package
# Without debug information: the packaged programs are stripped.
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(DEB_CXXFLAGS_MAINT_STRIP=-g dpkg-buildflags --get CXXFLAGS)"
echo "== build (release, into $build)"
# The distribution's optimisation level (-O2) rather than CMake's -O3: the package builds in CI too.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
  -DKESTRUN_BUILD_TESTS=OFF -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  >/dev/null
cmake --build "$build" -j "$(nproc)"

echo "== package"
rm -f "$build"/kestrun_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
package=("$build"/kestrun_*.deb)
if [ ! -f "${package[0]}" ]; then
  echo "package: cpack made no kestrun_*.deb in $build" >&2
  exit 1
fi
echo "Package: $(pwd)/${package[0]}"
