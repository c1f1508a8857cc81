#!/usr/bin/env bash
# Installs the bundled example mod "The Pale Tide Blade" into a generated sample game with
# kestrun-cli, shows what changed, and removes it again with unweave-cli. Everything happens in a
# scratch folder; nothing outside it is touched.
#
# Usage: scripts/demo.sh [--gui]     (--gui opens the two windows on the same scratch folders)
set -euo pipefail
cd "$(dirname "$0")/.."
gui=0
[ "${1:-}" = "--gui" ] && gui=1

scripts/bootstrap.sh
echo "== build (release, into build/release; the first build takes a few minutes)"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTRUN_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
bin="$(pwd)/build/release/bin"

scratch="$(mktemp -d "${TMPDIR:-/tmp}/kestrun-demo.XXXXXX")"
mod="$scratch/pale-tide"
game="$scratch/velmor"
cp -r examples/pale-tide "$mod"
"$bin/kestrun-make-sample" --game "$game" --mod "$mod"
# What the mod's description asks the player to do before installing:
cp "$game/override/townsfolk.tga" "$game/override/townsfolk.tga.original"

if [ "$gui" = 1 ]; then
  # The windows take their program folder from where they run, as a shipped mod's copies would.
  cp "$bin/kestrun" "$bin/unweave" "$mod/"
  echo "== Kestrun window (choose the game folder $game when asked)"
  (cd "$mod" && ./kestrun)
  echo "== Unweave window (choose the game folder $game when asked)"
  (cd "$mod" && ./unweave)
  echo "Scratch folder: $scratch"
  exit 0
fi

echo
echo "== install: kestrun-cli install"
status=0
"$bin/kestrun-cli" install --program-folder "$mod" --game-folder "$game" --yes --color auto || status=$?
echo "(exit status $status)"

echo
echo "== what changed"
echo "-- the new rows of override/weapons.2da:"
"$bin/kestrun-cli" dump "$game/override/weapons.2da" | sed -n '1p;7,$p'
echo "-- the fields of override/pale_tide_blade.uti:"
"$bin/kestrun-cli" dump "$game/override/pale_tide_blade.uti"
echo "-- the module archive modules/harbor.mod (tide_shrine.utp was put into it):"
"$bin/kestrun-cli" dump "$game/modules/harbor.mod"
echo "-- tide_keeper.utc inside modules/harbor.mod, patched there (Tag, ItemList, a second item added):"
"$bin/kestrun-cli" dump "$game/modules/harbor.mod:tide_keeper.utc"
echo "-- tide_keeper.ssf inside modules/harbor.mod, patched there (Selected 2 speaks the reward line, StrRef 11):"
"$bin/kestrun-cli" dump "$game/modules/harbor.mod:tide_keeper.ssf" | sed -n '1,10p'
echo "-- dialog.tlk: the keeper's greeting (StrRef 9) replaced, the two strings appended after it:"
"$bin/kestrun-cli" dump "$game/dialog.tlk" | sed -n '1p;11,$p'

echo
echo "== remove: unweave-cli remove"
# Answers in the order the questions come: start, registry notice, icon deletion, picture restore,
# the two tables (skills.2da, weapons.2da), the final notice.
"$bin/unweave-cli" remove --program-folder "$mod" --game-folder "$game" --wine-prefix "$scratch/no-wine" \
  --answers Yes,Ok,Yes,Yes,Yes,Yes,Ok

echo
echo "Install log:    $mod/installlog.rtf"
echo "Removal report: $mod/uninstall/removal_results.rtf"
echo "Scratch folder: $scratch"
exit "$status"
