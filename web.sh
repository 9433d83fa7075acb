#!/usr/bin/env bash
# Builds Quillop for the browser into build-web/ and serves it on 127.0.0.1.
#   ./web.sh          build, then serve (the address is printed; Ctrl+C stops it)
#   ./web.sh build    build only
#   ./web.sh test     build, then run the browser smoke test
# The served folder is build-web/site/: the page (index.html), its hashed files with their
# compressed twins, the manifest and the service worker; nothing else of the build.
# The browser libraries (SDL2, SDL2_ttf, SDL2_image, SDL2_mixer, freetype) are built once from
# Debian's source packages into build-web/deps/prefix-RECIPE and kept there. Emscripten's ports, which
# download at build time, are never used: the libraries are linked by path.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
action=${1:-serve}
case "$action" in serve | build | test) ;; *)
  echo "usage: ./web.sh [serve|build|test]" >&2
  exit 2
  ;;
esac

# WEB_OUT builds elsewhere (a second build beside the first, to compare).
out=${WEB_OUT:-$root/build-web}
# QUILLOP_WEB_DEPS: a folder outside the checkout for the libraries, so that fresh clones (CI's)
# build them once between them; its recipe stamp still says when they must be built again.
deps=${QUILLOP_WEB_DEPS:-$out/deps}
# The libraries' recipe: a change to it builds them again. Each recipe has a prefix of its own,
# so that checkouts of different recipes sharing one cache do not rebuild each other's.
recipe="sdl2 ttf image mixer freetype v2 size lto"
prefix=$deps/prefix-$(echo "$recipe" | tr ' ' '-')
jobs=${WEB_JOBS:-4}

log() { echo "web: $*"; }

# ---------------------------------------------------------------- packages
# The host half of the build (asset pipeline) needs what the desktop build needs.
./setup.sh --web
# emcc's JavaScript optimiser loads acorn from Debian's node modules.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# ---------------------------------------------------------------- sources
# apt-get source needs deb-src lines. Rather than adding one to the machine's apt configuration
# and removing it again, a private configuration in build-web/deps/apt names the same Debian
# release and mirror as the machine's own deb lines; the machine's setup is never touched.
debian_mirror() {
  local m=""
  m=$(grep -hsE '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' |
    grep -E '/debian/?$' | head -n1 || true)
  if [ -z "$m" ]; then
    m=$(grep -hsE '^deb +(\[[^]]*\] +)?https?://[^ ]*/debian/? ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      sed -E 's/^deb +(\[[^]]*\] +)?//' | awk '{print $1}' | head -n1 || true)
  fi
  echo "${m:-http://deb.debian.org/debian}"
}

fetch_sources() {
  local src=$deps/src apt=$deps/apt
  if [ -f "$src/.fetched" ]; then return; fi
  rm -rf "$src" "$apt"
  mkdir -p "$src" "$apt/parts" "$apt/lists/partial"
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  cat >"$apt/parts/debian-src.sources" <<EOF
Types: deb-src
URIs: $(debian_mirror)
Suites: $codename
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  local opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/parts"
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
    -o APT::Sandbox::User=root)
  log "fetching Debian sources ($codename)"
  apt-get "${opts[@]}" update -qq
  (cd "$src" && apt-get "${opts[@]}" source -qq libsdl2 libsdl2-ttf libsdl2-image libsdl2-mixer freetype >/dev/null)
  rm -rf "$apt"
  touch "$src/.fetched"
}

# ---------------------------------------------------------------- libraries
cmake_lib() {   # name, then extra cmake arguments
  local name=$1
  shift
  local dir
  dir=$(find "$deps/src" -maxdepth 1 -type d -name "$name-[0-9]*" | head -n1)
  [ -n "$dir" ] || { echo "web: no source folder for $name" >&2; exit 1; }
  log "building $(basename "$dir")"
  local b=$deps/build/$name
  rm -rf "$b"
  # Built for size, as bitcode that the game's link optimises with its own code (a third less
  # code on the wire than -O3 objects). Configure checks do not use these flags: the first
  # build takes as long as a plain one.
  emcmake cmake -S "$dir" -B "$b" -DCMAKE_BUILD_TYPE=MinSizeRel -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_C_FLAGS_MINSIZEREL="-Oz -DNDEBUG -flto" -DCMAKE_CXX_FLAGS_MINSIZEREL="-Oz -DNDEBUG -flto" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF \
    "$@" >"$b.log" 2>&1 || { tail -n 30 "$b.log"; exit 1; }
  cmake --build "$b" -j"$jobs" >>"$b.log" 2>&1 || { tail -n 30 "$b.log"; exit 1; }
  cmake --install "$b" >>"$b.log" 2>&1 || { tail -n 30 "$b.log"; exit 1; }
}

build_libraries() {
  # The stamp names what was built, so a change of recipe rebuilds.
  if [ -f "$prefix/.built" ] && [ "$(cat "$prefix/.built")" = "$recipe" ]; then return; fi
  fetch_sources
  rm -rf "$prefix" "$deps/build"
  mkdir -p "$prefix" "$deps/build"
  local t0=$SECONDS
  cmake_lib libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
  cmake_lib freetype -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BROTLI=ON
  cmake_lib libsdl2-ttf -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF
  cmake_lib libsdl2-image -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
    -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNG_SAVE=ON -DSDL2IMAGE_JPG=OFF \
    -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_SVG=OFF
  cmake_lib libsdl2-mixer -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF \
    -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF \
    -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_MP3=ON -DSDL2MIXER_MP3_DRMP3=ON -DSDL2MIXER_MP3_MPG123=OFF \
    -DSDL2MIXER_WAVE=ON
  # The JSON library is header-only; only its headers go in, not the host's whole include folder.
  cp -r /usr/include/nlohmann "$prefix/include/"
  echo "$recipe" >"$prefix/.built"
  log "libraries built in $((SECONDS - t0)) s"
}

build_game() {
  # One build of the libraries at a time in a shared folder; the others wait, then find them.
  mkdir -p "$deps"
  exec 9>"$deps/.lock"
  flock 9
  build_libraries
  exec 9>&-
  log "building the game into build-web/"
  # QUILLOP_ASSETS_FROM: another build's assets folder, lent instead of made again (CI's).
  emcmake cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release -DQUILLOP_WEB_PREFIX="$prefix" \
    -DQUILLOP_ASSETS_FROM="${QUILLOP_ASSETS_FROM:-}" >"$out/configure.log" 2>&1 ||
    { tail -n 30 "$out/configure.log"; exit 1; }
  cmake --build "$out" -j"$jobs" --target site
  # The manifest's screenshots, drawn by the game in the site just built (again only when the
  # game changed); the site then offers them.
  node "$root/platform/web/screens.mjs" "$out/site" "$out/screens"
  cmake --build "$out" -j"$jobs" --target site >/dev/null
}

# ---------------------------------------------------------------- serve / test

mkdir -p "$out"
t_start=$SECONDS
build_game
log "built in $((SECONDS - t_start)) s"

case "$action" in
  build) ;;
  serve)
    exec node "$root/platform/web/serve.mjs" "$out/site" "${WEB_PORT:-0}"
    ;;
  test)
    exec node "$root/tests/web/smoke.mjs" "$out/site"
    ;;
esac
