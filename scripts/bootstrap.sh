#!/usr/bin/env bash
# Installs every system package the build, the tests, the demo, the tools and the Debian package
# (scripts/package.sh, scripts/check-package.sh) need. Only what is missing is installed, so running
# it again is cheap.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config
  qt6-base-dev libgl-dev fonts-dejavu-core
  libarchive-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
  clang clang-format libclang-rt-14-dev
  python3 xdg-utils
  dpkg-dev file lintian desktop-file-utils appstream zsh fish
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "bootstrap: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
