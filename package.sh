#!/usr/bin/env bash
# Makes the Debian package of Quillop, quillop_<version>_<arch>.deb, in build-pkg/, and checks
# it with lintian, appstreamcli and desktop-file-validate.
#   ./package.sh         build and check the package
#   ./package.sh test    also install it with apt, play a demo run with the installed game and
#                        remove it again (root or sudo; the machine is left as it was)
set -euo pipefail
cd "$(dirname "$0")"
action=${1:-build}
case "$action" in build | test) ;; *)
  echo "usage: ./package.sh [build|test]" >&2
  exit 2
  ;;
esac
log() { echo "package: $*"; }
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

./setup.sh dpkg-dev file lintian appstream desktop-file-utils man-db

out=build-pkg
# Debian's own hardening and optimisation flags, as a package built by dpkg-buildpackage gets.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Given on the command line, not through the environment, which CMake reads only once per folder.
cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release -DQUILLOP_TESTS=OFF -DQUILLOP_DEBIAN_LAYOUT=ON \
  -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$out" --target quillop desktop_files -j"${PKG_JOBS:-$(nproc)}"

# The screenshots the AppStream page links to, made by the game itself.
shots=$out/screenshots
mkdir -p "$shots"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$out/quillop" --headless --data-dir "$scratch/title" --seed 7 --device Desktop:810x1440 --run-for 5000 \
  --screenshot 4500:"$shots/title.png" >/dev/null
"$out/quillop" --headless --data-dir "$scratch/run" --seed 7 --device Desktop:810x1440 --demo --mode 1 \
  --run-for 30000 --screenshot 29000:"$shots/run.png" >/dev/null
"$out/quillop" --headless --data-dir "$scratch/reverse" --seed 7 --device Desktop:810x1440 --demo --mode 2 \
  --run-for 30000 --screenshot 29000:"$shots/reverse.png" >/dev/null

rm -f "$out"/quillop_*.deb
(cd "$out" && cpack -G DEB >/dev/null)
deb=$(ls "$out"/quillop_*.deb)
log "made $deb ($(du -h "$deb" | cut -f1))"

log "lintian"
lintian --fail-on error,warning --tag-display-limit 0 "$deb"
log "appstreamcli validate"
unpacked=$scratch/unpacked
dpkg-deb -x "$deb" "$unpacked"
# The screenshot addresses are the web site's; checking them needs the network.
appstreamcli validate --no-net --explain "$unpacked"/usr/share/metainfo/*.metainfo.xml
log "desktop-file-validate"
desktop-file-validate "$unpacked"/usr/share/applications/*.desktop

[ "$action" = test ] || exit 0

# ---------------------------------------------------------------- installed, played, removed
log "installing $deb with apt"
before=$scratch/before.txt
find /usr /etc -xdev 2>/dev/null | sort >"$before"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "./$deb" >/dev/null
files=$scratch/files.txt
dpkg -L quillop >"$files"
data=$scratch/data
got=$(/usr/games/quillop --headless --demo --demo-runs 1 --demo-miss 5 --seed 3 --data-dir "$data")
echo "$got"
echo "$got" | grep -q '^run mode=1 score=4 ' || { echo "package: the installed game did not play its run" >&2; exit 1; }
[ -f "$data/documents/settings.json" ] || { echo "package: the installed game kept no record" >&2; exit 1; }
version=$(/usr/games/quillop --version)
[ "$version" = "quillop $(dpkg-query -W -f='${Version}' quillop)" ] ||
  { echo "package: --version says '$version'" >&2; exit 1; }
man -w quillop >/dev/null
record=$(sha256sum "$data/documents/settings.json")

log "removing quillop"
$sudo apt-get -o DPkg::Lock::Timeout=600 purge -y -qq quillop >/dev/null
left=0
while read -r f; do
  # Directories the package shares with others (/usr/games, /usr/share/...) stay.
  if [ -e "$f" ] && [ ! -d "$f" ]; then
    echo "package: $f is left behind" >&2
    left=1
  fi
done <"$files"
after=$scratch/after.txt
find /usr /etc -xdev 2>/dev/null | sort >"$after"
if ! diff -q "$before" "$after" >/dev/null; then
  echo "package: removing it changed the machine:" >&2
  diff "$before" "$after" | grep -v 'dependencies' | head -n 20 >&2 || true
fi
[ "$left" -eq 0 ] || exit 1
[ "$(sha256sum "$data/documents/settings.json")" = "$record" ] ||
  { echo "package: removing the game touched the player's data" >&2; exit 1; }
log "installed, played and removed cleanly"
