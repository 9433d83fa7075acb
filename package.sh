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

./setup.sh
missing=()
for p in dpkg-dev file lintian appstream desktop-file-utils man-db; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  log "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
  $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi

out=build-pkg
# One commit, one package, byte for byte: every time stamp in it (file times, the changelog's and
# the manual's dates) is the last commit's.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || true)
  [ -n "$SOURCE_DATE_EPOCH" ] || { echo "package: no git history to date the package by; set SOURCE_DATE_EPOCH" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH
# Debian's own hardening and optimisation flags, as a package built by dpkg-buildpackage gets.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Given on the command line, not through the environment, which CMake reads only once per folder.
build() {
  cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release -DQUILLOP_TESTS=OFF -DQUILLOP_DEBIAN_LAYOUT=ON \
    -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
  cmake --build "$out" --target quillop desktop_files -j"${PKG_JOBS:-$(nproc)}"
}
build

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
# Each shows what its caption says: the title no board, the run the board the right way up,
# the reverse one upside down.
for shot in title:none run:normal reverse:reverse; do
  shows=$(perl tests/desktop/screenshot_mode.pl "$shots/${shot%%:*}.png")
  [ "$shows" = "${shot#*:}" ] ||
    { echo "package: screenshot ${shot%%:*}.png shows '$shows', not '${shot#*:}'" >&2; exit 1; }
done
log "the screenshots show the title, a normal run and a reverse run"

rm -f "$out"/quillop_*.deb
(cd "$out" && cpack -G DEB >/dev/null)
deb=$(ls "$out"/quillop_*.deb)
log "made $deb ($(du -h "$deb" | cut -f1))"
unpacked=$scratch/unpacked
dpkg-deb -x "$deb" "$unpacked"
if readelf -S "$unpacked/usr/games/quillop" | grep -q '\.comment'; then
  echo "package: the packaged game still has its .comment section" >&2
  exit 1
fi

log "lintian"
lintian --fail-on error,warning --tag-display-limit 0 "$deb"
log "appstreamcli validate"
# The screenshot addresses are the web site's; checking them needs the network.
appstreamcli validate --no-net --explain "$unpacked"/usr/share/metainfo/*.metainfo.xml
log "desktop-file-validate"
desktop-file-validate "$unpacked"/usr/share/applications/*.desktop

[ "$action" = test ] || exit 0

# ---------------------------------------------------------------- made again, the same bytes
# Everything that goes in made anew, with new file times and a new staging tree, packed again.
log "packing it again"
cp "$deb" "$scratch/first.deb"
rm -rf "$out/_CPack_Packages" "$out/dist" "$out/font-links" "$out"/quillop_*.deb
find "$out/assets" -exec touch {} +
build >/dev/null
(cd "$out" && cpack -G DEB >/dev/null)
if ! cmp -s "$scratch/first.deb" "$deb"; then
  echo "package: two builds of one commit differ:" >&2
  diff <(dpkg-deb -c "$scratch/first.deb") <(dpkg-deb -c "$deb") >&2 || true
  exit 1
fi
log "two builds are the same bytes ($(sha256sum "$deb" | cut -c1-16))"

# ---------------------------------------------------------------- installed, played, removed
log "installing $deb with apt"
# Where the package and the triggers it sets off (menus, icons, file types, manual) write; the
# rest of a shared machine may change meanwhile for reasons of its own.
watched=(/usr/games /usr/share/games /usr/share/applications /usr/share/icons/hicolor /usr/share/mime
  /usr/share/metainfo /usr/share/man/man6 /usr/share/doc /etc)
before=$scratch/before.txt
# (some of them may not be there yet: find says so and goes on)
{ find "${watched[@]}" -xdev 2>/dev/null || true; } | sort >"$before"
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
grep -qx '[0-9]*:application/x-quillop-replay:\*\.qlreplay' /usr/share/mime/globs2 ||
  { echo "package: the desktop does not know *.qlreplay as a Quillop replay after the install" >&2; exit 1; }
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
{ find "${watched[@]}" -xdev 2>/dev/null || true; } | sort >"$after"
if ! diff -q "$before" "$after" >/dev/null; then
  echo "package: installing and removing it left the machine changed:" >&2
  diff "$before" "$after" | head -n 20 >&2 || true
  left=1
fi
[ "$left" -eq 0 ] || exit 1
[ "$(sha256sum "$data/documents/settings.json")" = "$record" ] ||
  { echo "package: removing the game touched the player's data" >&2; exit 1; }
log "installed, played and removed cleanly"
