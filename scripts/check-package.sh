#!/usr/bin/env bash
# Makes the Debian package with scripts/package.sh and checks it as a player's system would see it:
# its name and file list, its computed dependencies, the programs unpacked into a scratch root (their
# versions, and an install and a usage document made from a mod folder with the installed programs),
# the desktop entries, the AppStream metainfo, the manual pages, the shell completion and lintian's
# errors. Every check is run; the script fails when any of them does.
#   scripts/check-package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root_dir=$(pwd)

scripts/package.sh
version=$(sed -n 's/^project(Kestrun VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
package="build/package/kestrun_${version}_$(dpkg --print-architecture).deb"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrun-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
installed="$scratch/root"
bin="$installed/usr/bin"

failed=()
# check NAME COMMAND...: runs the command, its output shown only when it fails.
check() {
  local name=$1
  shift
  local output
  if output=$("$@" 2>&1); then
    echo "ok: $name"
  else
    echo "FAILED: $name"
    printf '%s\n' "$output" | sed 's/^/  /'
    failed+=("$name")
  fi
}

# equals EXPECTED COMMAND...: the command's output is EXPECTED.
equals() {
  local expected=$1
  shift
  local actual
  actual=$("$@")
  if [ "$actual" != "$expected" ]; then
    printf 'expected:\n%s\nfound:\n%s\n' "$expected" "$actual"
    return 1
  fi
}

expected_files="./usr/bin/kestrun
./usr/bin/kestrun-cli
./usr/bin/unweave
./usr/bin/unweave-cli
./usr/share/applications/org.kestrun.Kestrun.desktop
./usr/share/applications/org.kestrun.Unweave.desktop
./usr/share/bash-completion/completions/kestrun-cli
./usr/share/bash-completion/completions/unweave-cli
./usr/share/doc/kestrun/README.md
./usr/share/doc/kestrun/changelog.gz
./usr/share/doc/kestrun/copyright
./usr/share/fish/vendor_completions.d/kestrun-cli.fish
./usr/share/fish/vendor_completions.d/unweave-cli.fish
./usr/share/icons/hicolor/scalable/apps/kestrun.svg
./usr/share/icons/hicolor/scalable/apps/unweave.svg
./usr/share/man/man1/kestrun-cli.1.gz
./usr/share/man/man1/kestrun.1.gz
./usr/share/man/man1/unweave-cli.1.gz
./usr/share/man/man1/unweave.1.gz
./usr/share/metainfo/org.kestrun.Kestrun.metainfo.xml
./usr/share/metainfo/org.kestrun.Unweave.metainfo.xml
./usr/share/zsh/vendor-completions/_kestrun-cli
./usr/share/zsh/vendor-completions/_unweave-cli"

packaged_files() { dpkg-deb -c "$package" | awk '$1 !~ /^d/ {print $6}' | sort; }
depends_on() { dpkg-deb -f "$package" Depends | tr ',' '\n' | grep -q "^ *$1 "; }

check "the package is named kestrun_<version>_<arch>.deb" test -f "$package"
check "the package holds the programs, desktop files, metainfo, icons, manual pages and completion" \
  equals "$expected_files" packaged_files
for library in libc6 libstdc++6 libqt6widgets6 libqt6gui6 libqt6core6; do
  check "the computed dependencies name $library" depends_on "$library"
done

dpkg -x "$package" "$installed"
for program in kestrun-cli unweave-cli kestrun unweave; do
  check "$program --version from the unpacked package" equals "$program $version" "$bin/$program" --version
done

# An installed program works in the mod folder it is started in, never in its own folder.
mod="$scratch/pale-tide"
game="$scratch/velmor"
cp -r examples/pale-tide "$mod"
build/package/bin/kestrun-make-sample --game "$game" --mod "$mod" >/dev/null
install_from_mod_folder() {
  (cd "$mod" && "$bin/kestrun-cli" install --game-folder "$game" --yes --color never >/dev/null)
  test -f "$mod/installlog.rtf" && test -d "$mod/backup"
}
usage_doc_from_mod_folder() {
  local printed
  printed=$(cd "$mod" && "$bin/unweave-cli" usage-doc)
  case "$printed" in "$mod/uninstall/"*) test -f "$printed" ;; *) echo "written to $printed" && return 1 ;; esac
}
check "kestrun-cli installs the mod of the working folder" install_from_mod_folder
check "unweave-cli writes the usage document into the working folder's mod" usage_doc_from_mod_folder
check "nothing was written beside the installed programs" \
  equals "$(printf '%s\n' kestrun kestrun-cli unweave unweave-cli)" ls "$bin"

check "desktop-file-validate" desktop-file-validate "$installed"/usr/share/applications/*.desktop
for metainfo in "$installed"/usr/share/metainfo/*.xml; do
  check "appstreamcli validate $(basename "$metainfo")" appstreamcli validate --no-net "$metainfo"
done

manual_documents() { zcat "$installed/usr/share/man/man1/$1.1.gz" | grep -q -- "$2"; }
check "the kestrun-cli manual page documents install's options" manual_documents kestrun-cli 'program\\-folder'
check "the unweave-cli manual page documents remove's options" manual_documents unweave-cli 'wine\\-prefix'
check "the kestrun manual page documents its mod argument" manual_documents kestrun 'Open mod'

# Completion: the words offered for a partly typed command line, by shell.
bash_offers() {
  local program=$1 words=$2
  # shellcheck disable=SC1090
  source "$installed/usr/share/bash-completion/completions/$program"
  read -r -a COMP_WORDS <<<"$words"
  [[ "$words" == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$(complete -p "$program" | sed 's/.*-F \([^ ]*\) .*/\1/')"
  printf '%s\n' "${COMPREPLY[@]}"
}
fish_offers() {
  fish -c "source $installed/usr/share/fish/vendor_completions.d/$1.fish; complete -C '$2'" | cut -f1
}
completion_cases=(
  "kestrun-cli|kestrun-cli ins|install"
  "kestrun-cli|kestrun-cli install --co|--color"
  "kestrun-cli|kestrun-cli install --color al|always"
  "unweave-cli|unweave-cli remove --wine|--wine-prefix"
  "unweave-cli|unweave-cli us|usage-doc"
)
for case_ in "${completion_cases[@]}"; do
  IFS='|' read -r program words expected <<<"$case_"
  check "bash completes '$words' to $expected" equals "$expected" bash_offers "$program" "$words"
  check "fish completes '$words' to $expected" equals "$expected" fish_offers "$program" "$words"
done
for program in kestrun-cli unweave-cli; do
  check "the zsh completion of $program parses" zsh -n "$installed/usr/share/zsh/vendor-completions/_$program"
done

check "lintian finds no error" lintian --fail-on error "$root_dir/$package"

if [ ${#failed[@]} -gt 0 ]; then
  echo "package: ${#failed[@]} check(s) failed: ${failed[*]}"
  exit 1
fi
echo "package: every check passed ($package)"
