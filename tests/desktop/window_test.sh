#!/usr/bin/env bash
# The game in a real window, as a player meets it: started without a display, hidden, left
# for another window, resized. Needs xvfb-run and xdotool. Usage: window_test.sh QUILLOP
set -uo pipefail
game=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
export bare=$(dirname "$game")/quillop_bare_window   # another window to take the focus
pixels=$(dirname "$game")/quillop_window_pixels      # the X server's pixels against a frame
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAIL: $1"; fail=1; fi; }
# Each window's script runs under its own X server; a wait in it that ran out said so in one
# line in its log, which is shown with the checks. The deadline is generous: a loaded machine
# runs the game slowly, never wrongly.
xrun() {  # name, seconds, then the command
  local name=$1 limit=$2
  shift 2
  timeout "$limit" xvfb-run -a -s '-screen 0 1280x1024x24' "$@" >"$work/$name.log" 2>&1
  local code=$?
  grep -h '^awaited ' "$work/$name.log" || true
  [ $code -ne 124 ] || echo "awaited the end of $name for $limit s; it was still running"
}
# For the generated scripts: upto FILE waits for a file the game writes (a screenshot at a time
# of its own clock: the game's clock may lag the wall's, never lead it), at most 60 s.
read -r -d '' upto_fn <<'FN' || true
upto() {
  local n=0
  until [ -e "$1" ]; do
    kill -0 $pid 2>/dev/null || { echo "awaited $1, but the game had ended"; exit 1; }
    [ $n -lt 1200 ] || { echo "awaited $1 for 60 s; the game ran on without writing it"; exit 1; }
    n=$((n + 1))
    sleep 0.05
  done
}
FN
# "--screenshot T:DIR/NAME-at-T.png" for every "at T" in a script, so that "at T" can wait for it.
markers() { grep -o 'at [0-9]*' <<<"$2" | cut -d' ' -f2 | sort -un | while read -r t; do printf ' --screenshot %s:%s' "$t" "$work/$1-at-$t.png"; done; }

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
# "At once" is against waiting for a display that never comes; a loaded machine may take a
# few seconds to start any sanitized program at all.
check "no display exits at once (${ms} ms)" '[ $ms -lt 10000 ]'
check "no display writes nothing" '[ ! -e "$work/nodisplay" ]'

# In a window: the splash hands over to the title at 3 s of game time. Taken away at 1 s of
# its clock, the game stands still, so the frames at 2.5 s and 5 s are the same splash.
away() {  # $1: name, $2: what takes the window away, $3: what is made ready before the game starts
  cat >"$work/$1.sh" <<SCRIPT
export SDL_RENDER_DRIVER=software
${3:-}
"$game" --offline --data-dir "$work/$1" --run-for 6000 --screenshot 1000:$work/$1-at-1000.png \\
  --screenshot 2500:$work/$1-a.png --screenshot 5000:$work/$1-b.png &
pid=\$!
$upto_fn
win=\$(xdotool search --sync --name '^Quillop\$' | head -1)
upto "$work/$1-at-1000.png"
$2
wait \$pid
kill \$(jobs -p) 2>/dev/null
SCRIPT
  xrun "$1" 120 bash "$work/$1.sh"
}
away hidden 'xdotool windowunmap "$win"'
check "a hidden window freezes the game" 'cmp -s "$work/hidden-a.png" "$work/hidden-b.png"'
# The other window is up before the game starts, so taking the focus is one quick step.
away unfocused 'xdotool windowfocus --sync "$other"' \
  '"$bare" 60 & other=$(xdotool search --sync --name "^bare\$" | head -1)'
check "a window without the focus freezes the game" 'cmp -s "$work/unfocused-a.png" "$work/unfocused-b.png"'
away shown 'true'
check "a window in front runs on" '[ -s "$work/shown-a.png" ] && ! cmp -s "$work/shown-a.png" "$work/shown-b.png"'

# Resized wide, the board is letterboxed into the new size.
away resized 'xdotool windowsize --sync "$win" 1000 720'
# A PNG's width and height are big-endian words at byte 16.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }'; }
check "a resized window draws at its new size" '[ "$(png_size "$work/resized-b.png")" = 1000x720 ]'

# The keyboard through the real event path (xdotool's keys reach the game as a player's do).
# $1: name, $2: what the player does once the title is up (the game runs 12 s; "at T" waits
# until the game's clock has passed T ms, the title being up from 4500), $3: the game's
# network option (--offline unless given).
play() {
  mkdir -p "$work/$1/documents"
  cat >"$work/$1.sh" <<SCRIPT
export SDL_RENDER_DRIVER=software
"$game" ${3---offline} --data-dir "$work/$1" --run-for 12000 $(markers "$1" "$2") &
pid=\$!
$upto_fn
at() { upto "$work/$1-at-\$1.png"; }
win=\$(xdotool search --sync --name '^Quillop\$' | head -1)
xdotool windowfocus --sync "\$win"
k() { xdotool key --delay 0 "\$@"; }
click() { xdotool mousemove --window "\$win" "\$1" "\$2" click 1; }
$2
wait \$pid
SCRIPT
  xrun "$1" 120 bash "$work/$1.sh"
}
# Tab to Settings, Enter, then Shift+Tab four times from Close: back over the credits to the
# symbols row, which Enter switches on (Tab would have wrapped round to the sound button).
play shifttab 'at 4500; k Tab; at 4900; k Tab; at 5300; k Tab; at 5700; k Return
  at 6700; k shift+Tab; at 7100; k shift+Tab; at 7500; k shift+Tab; at 7900; k shift+Tab; at 8300; k Return'
check "Shift+Tab moves back in a window" 'grep -q "\"symbolsOn\": *true" "$work/shifttab/documents/settings.json"'
# A click on Settings, a click beside its panel, a click on empty space, then Enter: with no
# ring shown it only shows the ring, so Settings is not opened a second time.
play unseen 'at 4500; click 70 621; at 5100; click 6 25; at 5700; click 380 506; at 6300; k Return'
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
  --screenshot 18000:$work/cont-offer.png --screenshot 18400:$work/cont-at-18400.png \\
  --screenshot 18800:$work/cont-at-18800.png --screenshot 25500:$work/cont-card.png --screenshot 26500:$work/cont-after.png &
pid=\$!
win=\$(xdotool search --sync --name '^Quillop\$' | head -1)
xdotool windowfocus --sync "\$win"
# The game's own frames say when it has got there: its clock may lag the wall's, never lead it.
$upto_fn
upto "$work/cont-offer.png"
xdotool key Return
upto "$work/cont-at-18400.png"
xdotool key Tab
upto "$work/cont-at-18800.png"
xdotool key Return
upto "$work/cont-card.png"
xdotool key Return
wait \$pid
SCRIPT
xrun continue 150 bash "$work/continue.sh"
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
PATH="$tools:$PATH" play heart 'at 4500; click 335 621' ''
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
"$game" --offline --data-dir "$work/second" --run-for 600000 &
first=\$!
xdotool search --sync --name '^Quillop\$' >/dev/null
# (the sanitizer's leak check would turn its 3 into 1 for what the desktop's libraries keep)
ASAN_OPTIONS=detect_leaks=0 "$game" --offline --data-dir "$work/second" 2>"$work/second-err.txt" &
second=\$!
box=\$(xdotool search --sync --pid \$second | head -1)
xdotool search --name '^Quillop\$' | wc -l >"$work/second-windows.txt"
# Return until the box has gone: a box still drawing its first frame may miss the first one.
n=0
while kill -0 \$second 2>/dev/null; do
  [ \$n -lt 60 ] || { echo "awaited the message box's end for 60 s; it is still up"; break; }
  xdotool windowfocus --sync "\$box" 2>/dev/null; xdotool key Return
  for i in 1 2 3 4 5 6 7 8 9 10; do kill -0 \$second 2>/dev/null || break; sleep 0.1; done
  n=\$((n + 1))
done
wait \$second; echo \$? >"$work/second-code.txt"
# Its box ends on the first TERM, as any window of the game does, with the copy's own code.
ASAN_OPTIONS=detect_leaks=0 "$game" --offline --data-dir "$work/second" 2>/dev/null &
third=\$!
xdotool search --sync --pid \$third >/dev/null
kill -TERM \$third
wait \$third; echo \$? >"$work/third-code.txt"
kill \$first; wait \$first
SCRIPT
xrun second 120 bash "$work/second.sh"
check "a second copy exits 3 (got $(cat "$work/second-code.txt" 2>/dev/null))" '[ "$(cat "$work/second-code.txt" 2>/dev/null)" = 3 ]'
check "a second copy shows a message box" '[ "$(cat "$work/second-windows.txt" 2>/dev/null)" -ge 2 ]'
check "a second copy says why on the terminal" 'grep -q "in use by another copy" "$work/second-err.txt"'
check "a second copy's box ends on one TERM with code 3 (got $(cat "$work/third-code.txt" 2>/dev/null))" \
  '[ "$(cat "$work/third-code.txt" 2>/dev/null)" = 3 ]'

# A controller in the window (SDL's virtual one, on a real controller's road): its first A
# shows the ring on Play, the second starts a run.
printf 'at 0 pad plug\nat 3600 pad a\nat 3800 pad a\nat 5500 screenshot %s\n' "$work/pad-run.png" >"$work/pad.txt"
xrun pad 120 env SDL_RENDER_DRIVER=software "$game" --offline --data-dir "$work/pad" \
  --run-for 6000 --script "$work/pad.txt" --screenshot 3700:"$work/pad-title.png"
check "a controller's A on the title starts a run in the window" \
  'grep -q QL_play_ "$work/pad/analytics.log" && [ -s "$work/pad-run.png" ] && ! cmp -s "$work/pad-title.png" "$work/pad-run.png"'

# Start during a run holds the pause: 10.5 s after the controller's Start the run has not
# gone on, a second Start ends it, and the countdown runs as after a phone call (750 + 3000
# + 200 ms). The run's replay says when it paused and when it went on.
mkdir -p "$work/hold/documents" "$work/hold-runs"
echo '{"loadTute":false,"version":1}' >"$work/hold/documents/settings.json"
printf 'at 0 pad plug\nat 3600 pad a\nat 3800 pad a\nat 5500 pad start\nat 16000 pad start\n' >"$work/hold.txt"
xrun hold 120 env SDL_RENDER_DRIVER=software "$game" --offline --data-dir "$work/hold" \
  --run-for 40000 --script "$work/hold.txt" --save-runs "$work/hold-runs"
held=$(grep -o '"pauses":\[\[[0-9]*,[0-9]*' "$work/hold-runs/run-1.qlreplay" 2>/dev/null | grep -o '[0-9]*,[0-9]*$' |
  awk -F, '{ print $2 - $1 }')
check "Start during a run holds the pause for 10 s, then Start resumes (paused ${held:-and never resumed} ms)" \
  '[ -n "$held" ] && [ "$held" -ge 14000 ] && [ "$held" -le 16000 ]'

# A window uncovered while the screen stands still is drawn again: covered by another window
# that takes the focus (the game stops), its frame saved then, and the cover moved aside, the
# X server holds the game's frame again, pixel for pixel.
if [ -x "$pixels" ]; then
  echo "at 8000 screenshot $work/expose-frame.png" >"$work/expose.txt"
  cat >"$work/expose.sh" <<SCRIPT
export SDL_RENDER_DRIVER=software
"$game" --offline --data-dir "$work/expose" --run-for 30000 --screenshot 4000:$work/expose-title.png \
  --script "$work/expose.txt" &
pid=\$!
$upto_fn
win=\$(xdotool search --sync --name '^Quillop\$' | head -1)
xdotool windowfocus --sync "\$win"
upto "$work/expose-title.png"
"$bare" 30 & cover=\$!
box=\$(xdotool search --sync --name '^bare\$' | head -1)
xdotool windowmove --sync "\$box" \$(xdotool getwindowgeometry "\$win" | awk '/Position/ { sub(",", " ", \$2); print \$2 }')
xdotool windowfocus --sync "\$box"
upto "$work/expose-frame.png"
xdotool windowmove --sync "\$box" 870 0
same=no
for _ in \$(seq 100); do
  if ASAN_OPTIONS=detect_leaks=0 "$pixels" "\$win" "$work/expose-frame.png" >"$work/expose-diff.txt"; then same=yes; break; fi
  sleep 0.05
done
[ \$same = yes ] || echo "awaited the game's frame on the screen for 5 s: \$(cat "$work/expose-diff.txt")"
echo "same=\$same"
kill \$cover \$pid; wait \$pid
SCRIPT
  ASAN_OPTIONS=detect_leaks=0 xrun expose 120 bash "$work/expose.sh"
  check "a window uncovered while the game stands still is drawn again" 'grep -q "^same=yes" "$work/expose.log"'
else
  echo "FAIL: $pixels is missing"; fail=1
fi

# SIGTERM, SIGINT and SIGHUP (the terminal closed) end a window at once, through the normal
# exit: code 128 + the signal, the record saved and printed.
for sig in TERM INT HUP; do
  cat >"$work/sig$sig.sh" <<SCRIPT
export SDL_RENDER_DRIVER=software
"$game" --offline --data-dir "$work/sig$sig" --run-for 600000 --print-record >"$work/sig$sig.out" &
pid=\$!
$upto_fn
xdotool search --sync --name '^Quillop\$' >/dev/null
# In the window's loop, once the record has been loaded and saved.
upto "$work/sig$sig/documents/settings.json"
kill -$sig \$pid
wait \$pid
echo "code=\$?"
SCRIPT
  ASAN_OPTIONS=detect_leaks=0 xrun "sig$sig" 120 bash "$work/sig$sig.sh"
  want=$(( 128 + $(kill -l $sig) ))
  check "SIG$sig ends a window with code $want" 'grep -q "^code=$want\$" "$work/sig$sig.log"'
  check "SIG$sig leaves the record whole" 'grep -q "\"totalGames\"" "$work/sig$sig/documents/settings.json"'
  check "SIG$sig prints the saved record" 'grep -q "^record {.*\"totalGames\"" "$work/sig$sig.out"'
done

exit $fail
