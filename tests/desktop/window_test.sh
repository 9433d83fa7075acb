#!/usr/bin/env bash
# The game in a real window, as a player meets it: started without a display, hidden, left
# for another window, resized. Needs xvfb-run and xdotool. Usage: window_test.sh QUILLOP
set -uo pipefail
game=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
export bare=$(dirname "$game")/quillop_bare_window   # another window to take the focus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; fail=1; fi; }

# Nothing here may reach the network: the game runs from a copy whose build configuration
# names no service, and every window is --offline as well.
mkdir -p "$work/game"
ln "$game" "$work/game/quillop" 2>/dev/null || cp "$game" "$work/game/quillop"
cp -rs "$(dirname "$game")/assets" "$work/game/assets"
rm "$work/game/assets/data/build.json"
sed -E 's#"(settingsDocumentURL|promotionServiceURL)": *"[^"]*"#"\1": ""#' \
  "$(dirname "$game")/assets/data/build.json" >"$work/game/assets/data/build.json"
game=$work/game/quillop
check "the copy's configuration names no service" \
  '! grep -Eq "\"(settingsDocumentURL|promotionServiceURL)\": *\"[^\"]" "$work/game/assets/data/build.json"'

# No display: one line naming --headless, exit 2, at once, and nothing written.
start=$(date +%s%N)
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$game" --offline --data-dir "$work/nodisplay" 2>"$work/err"
code=$?
ms=$(( ($(date +%s%N) - start) / 1000000 ))
check "no display exits 2 (got $code)" '[ $code -eq 2 ]'
check "no display says so in one line" '[ "$(wc -l <"$work/err")" -eq 1 ] && grep -q -- --headless "$work/err"'
check "no display exits within a second (${ms} ms)" '[ $ms -lt 1000 ]'
check "no display writes nothing" '[ ! -e "$work/nodisplay" ]'

# In a window: the splash hands over to the title at 3 s of game time. Taken away at about
# 1 s, the game stands still, so the frames at 2.5 s and 5 s are the same splash.
away() {  # $1: name, $2: what takes the window away
  cat >"$work/$1.sh" <<SCRIPT
export SDL_RENDER_DRIVER=software
"$game" --offline --data-dir "$work/$1" --run-for 6000 --screenshot 2500:$work/$1-a.png --screenshot 5000:$work/$1-b.png &
pid=\$!
win=\$(xdotool search --sync --name '^Quillop\$' | head -1)
sleep 0.2
$2
wait \$pid
SCRIPT
  timeout 60 xvfb-run -a -s '-screen 0 1280x1024x24' bash "$work/$1.sh" >"$work/$1.log" 2>&1
}
away hidden 'xdotool windowunmap "$win"'
check "a hidden window freezes the game" 'cmp -s "$work/hidden-a.png" "$work/hidden-b.png"'
away unfocused '"$bare" 3 & sleep 0.3; xdotool windowfocus --sync "$(xdotool search --sync --name "^bare\$" | head -1)"'
check "a window without the focus freezes the game" 'cmp -s "$work/unfocused-a.png" "$work/unfocused-b.png"'
away shown 'true'
check "a window in front runs on" '[ -s "$work/shown-a.png" ] && ! cmp -s "$work/shown-a.png" "$work/shown-b.png"'

# Resized wide, the board is letterboxed into the new size.
away resized 'xdotool windowsize --sync "$win" 1000 720'
# A PNG's width and height are big-endian words at byte 16.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }'; }
check "a resized window draws at its new size" '[ "$(png_size "$work/resized-b.png")" = 1000x720 ]'

# The keyboard through the real event path (xdotool's keys reach the game as a player's do).
# $1: name, $2: what the player does once the title is up (the game runs 12 s), $3: the
# game's network option (--offline unless given).
play() {
  mkdir -p "$work/$1/documents"
  cat >"$work/$1.sh" <<SCRIPT
export SDL_RENDER_DRIVER=software
"$game" ${3---offline} --data-dir "$work/$1" --run-for 12000 &
pid=\$!
win=\$(xdotool search --sync --name '^Quillop\$' | head -1)
xdotool windowfocus --sync "\$win"
sleep 4.5
k() { xdotool key --delay 0 "\$@"; sleep 0.4; }
click() { xdotool mousemove --window "\$win" "\$1" "\$2" click 1; sleep 0.6; }
$2
wait \$pid
SCRIPT
  timeout 60 xvfb-run -a -s '-screen 0 1280x1024x24' bash "$work/$1.sh" >"$work/$1.log" 2>&1
}
# Tab to Settings, Enter, then Shift+Tab four times from Close: back over the credits to the
# symbols row, which Enter switches on (Tab would have wrapped round to the sound button).
play shifttab 'k Tab; k Tab; k Tab; k Return; sleep 0.6; k shift+Tab; k shift+Tab; k shift+Tab; k shift+Tab; k Return'
check "Shift+Tab moves back in a window" 'grep -q "\"symbolsOn\": *true" "$work/shifttab/documents/settings.json"'
# A click on Settings, a click beside its panel, a click on empty space, then Enter: with no
# ring shown it only shows the ring, so Settings is not opened a second time.
play unseen 'click 70 621; click 6 25; click 380 506; k Return; sleep 0.8'
opened=$(grep -c '"QL_title_settings"' "$work/unseen/analytics.log" 2>/dev/null)
check "Enter with no ring shown presses nothing (settings opened $opened times)" '[ "$opened" = 1 ]'

# Enter on the video card's Close, in a window. A record with a best of 20 and a
# configuration that offers at every qualifying death: the scripted taps (seed 3, each in the
# middle of its gap between gates) let the tenth pair pass and the eleventh fail, so the run
# dies at 10, which earns the offer. The keys are the player's: Return shows the ring on No,
# Tab moves it to Yes, Return takes the video, and once the bar is full (the ring, already up,
# lands on Close) one Return closes the card. The video's close continues the run, which dies
# at the next gates and is counted: one continue, three games in the record.
mkdir -p "$work/continue/documents"
echo '{"loadTute":false,"bestScore":20,"totalGames":1,"normalGames":1,"mode":1,"version":1}' \
  >"$work/continue/documents/settings.json"
echo '{"android":{"continueFrequency":1}}' >"$work/continue/documents/configBackup.json"
{ echo "at 3300 key enter"; echo "at 3400 key enter"
  for t in 5750 7333 9333 11333 13333 14333; do echo "at $t tap 160 400"; done; } >"$work/continue.txt"
cat >"$work/continue.sh" <<SCRIPT
export SDL_RENDER_DRIVER=software
"$game" --offline --seed 3 --data-dir "$work/continue" --run-for 31000 --script "$work/continue.txt" \
  --screenshot 18000:$work/cont-offer.png --screenshot 25500:$work/cont-card.png --screenshot 26500:$work/cont-after.png &
pid=\$!
win=\$(xdotool search --sync --name '^Quillop\$' | head -1)
xdotool windowfocus --sync "\$win"
# The game's own frames say when it has got there: its clock may lag the wall's, never lead it.
upto() { until [ -e "\$1" ] || ! kill -0 \$pid 2>/dev/null; do sleep 0.05; done; }
upto "$work/cont-offer.png"
xdotool key Return; sleep 0.4; xdotool key Tab; sleep 0.4; xdotool key Return
upto "$work/cont-card.png"
xdotool key Return
wait \$pid
SCRIPT
timeout 90 xvfb-run -a -s '-screen 0 1280x1024x24' bash "$work/continue.sh" >"$work/continue.log" 2>&1
check "Enter on the video card's Close continues the run" \
  'grep -q "\"continueCount\": *1[,}]" "$work/continue/documents/settings.json" && [ -s "$work/cont-after.png" ]'
check "the continued run goes on to its own end" 'grep -q "\"normalGames\": *3[,}]" "$work/continue/documents/settings.json"'

# A desktop without a program for the Facebook app's links: the heart opens the publisher's
# page on the web. The desktop's tools are stand-ins that log what they are asked to open and
# talk on the terminal as real ones do; none of that reaches the game's error output.
tools="$work/tools"
mkdir -p "$tools"
cat >"$tools/xdg-mime" <<'TOOL'
#!/bin/sh
case "$2 $3" in
  "default x-scheme-handler/https"|"default x-scheme-handler/http") echo firefox.desktop ;;
esac
exit 0
TOOL
cat >"$tools/xdg-open" <<'TOOL'
#!/bin/sh
echo "$1" >>"$(dirname "$0")/opened.log"
echo "xdg-open: a word on the terminal" >&2
TOOL
chmod +x "$tools/xdg-mime" "$tools/xdg-open"
# Links must be opened here, so not --offline: they reach only the stand-in opener, and the
# copy's configuration names no service.
PATH="$tools:$PATH" play heart 'click 335 621; sleep 0.5' ''
check "no handler for the Facebook link: the heart opens the web page" \
  '[ "$(cat "$tools/opened.log" 2>/dev/null)" = "https://www.facebook.com/kestrane.games" ]'
check "the opener's lines stay off the game's error output" '! grep -q "a word on the terminal" "$work/heart.log"'

# The window keeps a size at which its smallest text can be read (content 320 x 569: at least
# 240 pixels wide).
play minsize 'xprop -id "$win" WM_NORMAL_HINTS >"'"$work"'/hints.txt"'
check "the window has a minimum size of 240 x 427" 'grep -q "minimum size: 240 by 427" "$work/hints.txt"'

# A second copy on the same data folder says why it stops in a message box too, since one
# started from a desktop menu has no terminal; it exits 3 once the box is dismissed.
cat >"$work/second.sh" <<SCRIPT
export SDL_RENDER_DRIVER=software
"$game" --offline --data-dir "$work/second" --run-for 15000 &
first=\$!
xdotool search --sync --name '^Quillop\$' >/dev/null
# (the sanitizer's leak check would turn its 3 into 1 for what the desktop's libraries keep)
ASAN_OPTIONS=detect_leaks=0 "$game" --offline --data-dir "$work/second" 2>"$work/second-err.txt" &
second=\$!
box=\$(xdotool search --sync --pid \$second | head -1)
xdotool search --name '^Quillop\$' | wc -l >"$work/second-windows.txt"
sleep 0.5
xdotool windowfocus --sync "\$box"; xdotool key Return
wait \$second; echo \$? >"$work/second-code.txt"
# Its box ends on the first TERM, as any window of the game does, with the copy's own code.
ASAN_OPTIONS=detect_leaks=0 "$game" --offline --data-dir "$work/second" 2>/dev/null &
third=\$!
xdotool search --sync --pid \$third >/dev/null
kill -TERM \$third
wait \$third; echo \$? >"$work/third-code.txt"
kill \$first; wait \$first
SCRIPT
timeout 60 xvfb-run -a -s '-screen 0 1280x1024x24' bash "$work/second.sh" >"$work/second.log" 2>&1
check "a second copy exits 3 (got $(cat "$work/second-code.txt" 2>/dev/null))" '[ "$(cat "$work/second-code.txt" 2>/dev/null)" = 3 ]'
check "a second copy shows a message box" '[ "$(cat "$work/second-windows.txt" 2>/dev/null)" -ge 2 ]'
check "a second copy says why on the terminal" 'grep -q "in use by another copy" "$work/second-err.txt"'
check "a second copy's box ends on one TERM with code 3 (got $(cat "$work/third-code.txt" 2>/dev/null))" \
  '[ "$(cat "$work/third-code.txt" 2>/dev/null)" = 3 ]'

# A controller in the window (SDL's virtual one, on a real controller's road): its first A
# shows the ring on Play, the second starts a run.
printf 'at 0 pad plug\nat 3600 pad a\nat 3800 pad a\nat 5500 screenshot %s\n' "$work/pad-run.png" >"$work/pad.txt"
timeout 60 xvfb-run -a -s '-screen 0 1280x1024x24' env SDL_RENDER_DRIVER=software "$game" --offline --data-dir "$work/pad" \
  --run-for 6000 --script "$work/pad.txt" --screenshot 3700:"$work/pad-title.png" >"$work/pad.log" 2>&1
check "a controller's A on the title starts a run in the window" \
  'grep -q QL_play_ "$work/pad/analytics.log" && [ -s "$work/pad-run.png" ] && ! cmp -s "$work/pad-title.png" "$work/pad-run.png"'

# SIGTERM, SIGINT and SIGHUP (the terminal closed) end a window at once, through the normal
# exit: code 128 + the signal, the record saved and printed.
for sig in TERM INT HUP; do
  cat >"$work/sig$sig.sh" <<SCRIPT
export SDL_RENDER_DRIVER=software
"$game" --offline --data-dir "$work/sig$sig" --run-for 600000 --print-record >"$work/sig$sig.out" &
pid=\$!
xdotool search --sync --name '^Quillop\$' >/dev/null
sleep 0.3
kill -$sig \$pid
wait \$pid
echo "code=\$?"
SCRIPT
  ASAN_OPTIONS=detect_leaks=0 timeout 60 xvfb-run -a -s '-screen 0 1280x1024x24' bash "$work/sig$sig.sh" >"$work/sig$sig.log" 2>&1
  want=$(( 128 + $(kill -l $sig) ))
  check "SIG$sig ends a window with code $want" 'grep -q "^code=$want\$" "$work/sig$sig.log"'
  check "SIG$sig leaves the record whole" 'grep -q "\"totalGames\"" "$work/sig$sig/documents/settings.json"'
  check "SIG$sig prints the saved record" 'grep -q "^record {.*\"totalGames\"" "$work/sig$sig.out"'
done

exit $fail
