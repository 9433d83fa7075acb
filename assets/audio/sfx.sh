#!/bin/sh
# Renders one of the game's sound effects with sox.
#   usage: sfx.sh NAME OUT.wav
# Every effect ends as mono 44.1 kHz 16-bit, normalised to a fixed peak well below full scale
# so the MP3 made from it cannot clip. -R keeps noise and dither seeded: same recipe, same file.
set -eu

name=$1
out=$2

SOX=${SOX:-sox}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Intermediate parts stay in float so mixing and gain changes lose nothing.
part() { # part FILE EFFECTS...: synthesise one piece from silence
  f=$1; shift
  $SOX -R -n -r 44100 -c 1 -e floating-point -b 32 "$tmp/$f" "$@"
}
finish() { # finish PEAK_DB INPUT...: join the inputs, set the peak, write the effect
  peak=$1; shift
  # written aside and moved in, so a failed run never leaves a half-made file for the build to trust
  $SOX -R "$@" -r 44100 -c 1 -e signed-integer -b 16 "$tmp/final.wav" gain -n "$peak"
  mv "$tmp/final.wav" "$out"
}
mix() { # mix OUT IN...: sum the inputs (sox -m scales them so the sum cannot clip)
  o=$1; shift
  $SOX -R -m "$@" -e floating-point -b 32 "$tmp/$o"
}

case $name in
switchPause)
  # Swap: played on every tap, so a tiny dry tick that never tires the ear.
  part a.wav synth 0.004 whitenoise highpass 3000 fade q 0.0005 0.004 0.003
  part b.wav synth 0.045 sine 2400 fade l 0 0.045 0.042
  part c.wav synth 0.045 sine 1200 fade l 0 0.045 0.04 gain -4
  mix m.wav "$tmp/b.wav" "$tmp/c.wav"
  mix n.wav "$tmp/a.wav" "$tmp/m.wav"
  finish -7 "$tmp/n.wav"
  ;;
correct3)
  # Match: a bright two-note chime, the upper note ringing on.
  part n1.wav synth 0.32 sine 1318.5 fade q 0.003 0.32 0.3
  part n1h.wav synth 0.32 sine 2637 fade q 0.003 0.32 0.31 gain -9
  part n2.wav synth 0.42 sine 1975.5 fade q 0.003 0.42 0.4 pad 0.06
  part n2h.wav synth 0.42 sine 3951 fade q 0.003 0.42 0.41 gain -10 pad 0.06
  mix a.wav "$tmp/n1.wav" "$tmp/n1h.wav"
  $SOX "$tmp/a.wav" "$tmp/a2.wav" pad 0 0.06
  mix b.wav "$tmp/n2.wav" "$tmp/n2h.wav"
  mix c.wav "$tmp/a2.wav" "$tmp/b.wav"
  finish -4 "$tmp/c.wav"
  ;;
death)
  # Game over: a low buzzy tone sliding down an octave and more. It starts high enough
  # (and keeps its square overtones) for a phone speaker to carry it.
  part a.wav synth 0.7 square 440:98 lowpass 1800 lowpass 1800 fade q 0.005 0.7 0.35
  part b.wav synth 0.7 sine 220:49 fade q 0.005 0.7 0.4 gain -3
  mix c.wav "$tmp/a.wav" "$tmp/b.wav"
  finish -6 "$tmp/c.wav"
  ;;
startUpSound2)
  # Run start: a quick rising arpeggio on a soft square, the last note held.
  i=0
  for f in 523.25 659.25 783.99 1046.5; do
    i=$((i + 1))
    part s$i.wav synth 0.09 square $f lowpass 3500 lowpass 3500 fade q 0.003 0.09 0.02
  done
  part t1.wav synth 0.5 square 1046.5 lowpass 3500 lowpass 3500 fade q 0.003 0.5 0.42
  part t2.wav synth 0.5 sine 1568 fade q 0.003 0.5 0.45 gain -8
  mix t.wav "$tmp/t1.wav" "$tmp/t2.wav"
  $SOX "$tmp/s1.wav" "$tmp/s2.wav" "$tmp/s3.wav" "$tmp/s4.wav" "$tmp/t.wav" -e floating-point -b 32 "$tmp/j.wav"
  finish -6 "$tmp/j.wav"
  ;;
buttonSfx1)
  # Everyday button: a soft, rounded wooden tick.
  part a.wav synth 0.06 sine 880 fade l 0.001 0.06 0.058
  part b.wav synth 0.06 sine 1760 fade l 0 0.03 0.029 pad 0 0.03 gain -8
  mix c.wav "$tmp/a.wav" "$tmp/b.wav"
  finish -5 "$tmp/c.wav"
  ;;
buttonSfx)
  # Achievements and leaderboards: a lower double tick, so it is told apart from the other button.
  part a.wav synth 0.035 triangle 620 fade l 0.001 0.035 0.033 pad 0 0.02
  part b.wav synth 0.045 triangle 930 fade l 0.001 0.045 0.043
  $SOX "$tmp/a.wav" "$tmp/b.wav" -e floating-point -b 32 "$tmp/c.wav"
  finish -5 "$tmp/c.wav"
  ;;
powerUpCollect)
  # New best: a fast sparkling run up the scale with a shimmering tail.
  i=0
  for f in 1046.5 1318.5 1568 2093 2637 3136; do
    i=$((i + 1))
    part p$i.wav synth 0.055 sine $f fade q 0.002 0.055 0.03
  done
  part tail.wav synth 0.45 sine 4186 tremolo 18 70 fade q 0.002 0.45 0.43
  part tail2.wav synth 0.45 sine 3136 tremolo 13 60 fade q 0.002 0.45 0.44 gain -4
  mix t.wav "$tmp/tail.wav" "$tmp/tail2.wav"
  $SOX "$tmp/p1.wav" "$tmp/p2.wav" "$tmp/p3.wav" "$tmp/p4.wav" "$tmp/p5.wav" "$tmp/p6.wav" "$tmp/t.wav" \
    -e floating-point -b 32 "$tmp/j.wav"
  finish -4 "$tmp/j.wav"
  ;;
levelUpClick)
  # New wave: a crisp click that flicks upward.
  part a.wav synth 0.006 whitenoise highpass 2000 fade q 0.0005 0.006 0.005
  part b.wav synth 0.12 square 700:1400 lowpass 3000 lowpass 3000 fade q 0.002 0.12 0.09
  $SOX "$tmp/a.wav" "$tmp/b.wav" -e floating-point -b 32 "$tmp/c.wav"
  finish -8 "$tmp/c.wav"
  ;;
*)
  echo "sfx.sh: unknown sound '$name'" >&2
  exit 1
  ;;
esac
