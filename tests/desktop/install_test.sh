#!/usr/bin/env bash
# `cmake --install` of a Release build gives a game without debug information; other builds
# keep theirs. Usage: install_test.sh BUILD_DIR
set -uo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; fail=1; fi; }
has_debug() { readelf -S "$1" | grep -q '\.debug_info'; }

cmake --install "$build" --config Release --prefix "$work/release" >"$work/release.log" 2>&1
game=$(find "$work/release" -type f -name quillop -perm -u+x | head -1)
check "a Release install puts the game in place" '[ -n "$game" ]'
check "a Release install is stripped" '[ -n "$game" ] && ! has_debug "$game"'
check "a Release install carries no compiler notes (.comment)" '[ -n "$game" ] && ! readelf -S "$game" | grep -q "\.comment"'
check "the stripped game still runs" '[ -n "$game" ] && "$game" --version >/dev/null 2>&1'

# A replay file opens with the game from the desktop: the entry takes a file and names the type
# the install defines for *.qlreplay.
entry=$work/release/share/applications/quillop.desktop
check "the desktop entry passes a file to the game" 'grep -qx "Exec=quillop %f" "$entry"'
check "the desktop entry opens replays" 'grep -qx "MimeType=application/x-quillop-replay;" "$entry"'
mime=$work/release/share/mime/packages/quillop.xml
check "the install defines the replay file type" '[ -f "$mime" ]'
if command -v update-mime-database >/dev/null; then
  update-mime-database "$work/release/share/mime" >/dev/null 2>&1
  check "the desktop's database knows *.qlreplay as the replay type" \
    'grep -qx "[0-9]*:application/x-quillop-replay:\*\.qlreplay" "$work/release/share/mime/globs2"'
fi
if has_debug "$build/quillop"; then
  cmake --install "$build" --config Debug --prefix "$work/debug" >"$work/debug.log" 2>&1
  game=$(find "$work/debug" -type f -name quillop -perm -u+x | head -1)
  check "a Debug install keeps its debug information" '[ -n "$game" ] && has_debug "$game"'
fi
exit $fail
