#!/usr/bin/env bash
# Makes the Debian packages of Quillop in build-pkg/: the game, quillop_<version>_<arch>.deb,
# checked with lintian, appstreamcli and desktop-file-validate, and the game network server,
# quillop-server_<version>_<arch>.deb (a systemd service), checked with lintian.
#   ./package.sh         build and check the packages
#   ./package.sh test    also install each with apt, play a demo run with the installed game, start
#                        and ask the installed server, and remove them again (root or sudo; the
#                        machine is left as it was)
set -euo pipefail
cd "$(dirname "$0")"
action=${1:-build}
case "$action" in build | test) ;; *)
  echo "usage: ./package.sh [build|test]" >&2
  exit 2
  ;;
esac
log() { echo "package: $*"; }
# Fails, naming them, when files a package listed are still there after it went. Directories the
# package shares with others (/usr/games, /usr/share/...) stay.
left_behind() {
  local f ok=0
  while read -r f; do
    if [ -e "$f" ] && [ ! -d "$f" ]; then
      echo "package: $f is left behind" >&2
      ok=1
    fi
  done <"$1"
  return $ok
}
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

./setup.sh --package --server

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
# QUILLOP_ASSETS_FROM: another build's assets folder, lent instead of made again (CI's).
build() {
  cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release -DQUILLOP_TESTS=OFF -DQUILLOP_DEBIAN_LAYOUT=ON \
    -DQUILLOP_ASSETS_FROM="${QUILLOP_ASSETS_FROM:-}" \
    -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
  cmake --build "$out" --target quillop quillop-server desktop_files -j"${PKG_JOBS:-$(nproc)}"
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

# ---------------------------------------------------------------- the server's package
# Laid out by hand: one program, its service, its manual page and its documents.
version=$(sed -n 's/^project(quillop VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
stage=$scratch/server
rm -rf "$stage"
install -d "$stage/DEBIAN" "$stage/usr/bin" "$stage/lib/systemd/system" "$stage/usr/share/man/man8" \
  "$stage/usr/share/doc/quillop-server"
install -m 755 "$out/server/quillop-server" "$stage/usr/bin/quillop-server"
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$stage/usr/bin/quillop-server"
install -m 644 dist/server/quillop-server.service "$stage/lib/systemd/system/"
gzip -9nc dist/server/quillop-server.8 >"$stage/usr/share/man/man8/quillop-server.8.gz"
install -m 644 dist/server/copyright "$stage/usr/share/doc/quillop-server/copyright"
gzip -9nc dist/server/changelog >"$stage/usr/share/doc/quillop-server/changelog.gz"
chmod 644 "$stage/usr/share/man/man8/quillop-server.8.gz" "$stage/usr/share/doc/quillop-server/changelog.gz"
install -m 755 dist/server/postinst dist/server/prerm dist/server/postrm "$stage/DEBIAN/"
# Depends: the libraries it links, as dpkg-shlibdeps finds them.
mkdir -p "$scratch/shlibs/debian"
printf 'Source: quillop-server\n\nPackage: quillop-server\nArchitecture: any\n' >"$scratch/shlibs/debian/control"
shlibs=$(cd "$scratch/shlibs" && dpkg-shlibdeps -O "$stage/usr/bin/quillop-server" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
cat >"$stage/DEBIAN/control" <<CONTROL
Package: quillop-server
Version: $version
Architecture: $(dpkg --print-architecture)
Maintainer: Bramblo Games <support@quillop.app>
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $shlibs, init-system-helpers (>= 1.52)
Section: net
Priority: optional
Homepage: https://quillop.app
Description: game network server for Quillop
 Keeps Quillop's players, runs, leaderboards and achievements, and serves
 them over HTTP with JSON. A score counts only when the server has played
 its replay through the game's own run code and reached the same outcome.
 .
 Runs as a systemd service with its own user and its store in
 /var/lib/quillop-server, listening on 127.0.0.1:8787.
CONTROL
server_deb=$out/quillop-server_${version}_$(dpkg --print-architecture).deb
rm -f "$server_deb"
dpkg-deb --root-owner-group --build "$stage" "$server_deb" >/dev/null
log "made $server_deb ($(du -h "$server_deb" | cut -f1))"
log "lintian (server)"
lintian --fail-on error,warning --tag-display-limit 0 "$server_deb"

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
left_behind "$files" || left=1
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

# ---------------------------------------------------------------- the server: installed, started, asked, removed
log "installing $server_deb with apt"
find /usr /etc /lib -xdev 2>/dev/null | sort >"$before"
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "./$server_deb" >/dev/null
dpkg -L quillop-server >"$files"
[ "$(/usr/bin/quillop-server --version)" = "quillop-server $(dpkg-query -W -f='${Version}' quillop-server)" ] ||
  { echo "package: quillop-server --version does not match the package" >&2; exit 1; }
man -w quillop-server >/dev/null
if command -v systemd-analyze >/dev/null; then
  # Installed, so that the program and the manual page it names are there.
  log "systemd-analyze verify"
  systemd-analyze verify /lib/systemd/system/quillop-server.service
fi
if [ -d /run/systemd/system ]; then
  log "the service, started by the package"
  $sudo systemctl is-active --quiet quillop-server || { echo "package: the service is not running" >&2; exit 1; }
  port=8787
else
  # No systemd here (a container): the installed program, started as its unit starts it.
  log "no systemd: starting the installed server as its unit would"
  state=$scratch/state
  /usr/bin/quillop-server --data "$state" --listen 127.0.0.1:0 >"$scratch/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 300); do grep -q '"listening"' "$scratch/server.log" && break; sleep 0.1; done
  port=$(sed -n 's/.*"address":"127.0.0.1:\([0-9]*\)".*/\1/p' "$scratch/server.log" | head -n 1)
  [ -n "$port" ] || { echo "package: the installed server did not listen" >&2; cat "$scratch/server.log" >&2; exit 1; }
fi
python3 - "$port" <<'ASK'
import json, sys, time, urllib.request
base = "http://127.0.0.1:%s" % sys.argv[1]
end = time.monotonic() + 30
while True:
    try:
        assert urllib.request.urlopen(base + "/readyz", timeout=30).read() == b"ready\n"
        break
    except OSError as e:
        if time.monotonic() > end:
            sys.exit("package: waited 30 s for the installed server's /readyz; saw %s" % e)
        time.sleep(0.1)
req = urllib.request.Request(base + "/v1/players", data=b'{"name":"Package"}', method="POST")
player = json.load(urllib.request.urlopen(req, timeout=30))
assert len(player["token"]) == 64, player
board = json.load(urllib.request.urlopen(base + "/v1/boards/normal/all?top=10", timeout=30))
assert board["entries"] == [], board
print("package: the installed server answers: player %s, board %s/%s" % (player["id"], board["mode"], board["period"]))
ASK
if [ -n "${server_pid:-}" ]; then
  kill -TERM "$server_pid"
  wait "$server_pid" || { echo "package: the installed server did not stop cleanly on SIGTERM" >&2; exit 1; }
fi
log "removing quillop-server"
$sudo apt-get -o DPkg::Lock::Timeout=600 purge -y -qq quillop-server >/dev/null
left=0
left_behind "$files" || left=1
find /usr /etc /lib -xdev 2>/dev/null | sort >"$after"
if ! diff -q "$before" "$after" >/dev/null; then
  echo "package: removing the server changed the machine:" >&2
  diff "$before" "$after" | head -n 20 >&2 || true
fi
[ "$left" -eq 0 ] || exit 1
log "server installed, started, asked and removed cleanly"
