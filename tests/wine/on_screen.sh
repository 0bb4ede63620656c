#!/usr/bin/env bash
# on_screen.sh MODE PROBE.exe DIR: the display device on Wine's DirectDraw, on an
# Xvfb of this test's own. MODE is
#   full-24  a 640 x 480 screen of depth 24: the 32-bit mode;
#   full-16  a 640 x 480 screen of depth 16: 32 bits fail, the 24-bit mode is used;
#   window   a 1600 x 1200 screen: the canvas in a window, then "Zoom 2 x 2" from its
#            system menu (Alt+Space) doubles the window.
# The screen must show the probe's pattern pixel for pixel. Wine's full screen
# works only on a screen of exactly the mode's size. Wine's desktop stays on the X
# server of the first program its server saw: these tests have a Wine prefix of
# their own, MORVAIN_WINE_SCREEN_PREFIX (made by scripts/windows), and each waits
# for its Wine server to end, so that the next one starts afresh on its own screen.
set -uo pipefail
mode=$1 probe=$2 dir=$3
case $mode in
  full-24) screen=640x480x24 bits=32 ;;
  full-16) screen=640x480x16 bits=24 ;;
  window) screen=1600x1200x24 bits=32 ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
. "$(dirname "$0")/screen.sh"

fail() {
  echo "FAILED: $*"
  echo "-- probe's output:"; lines
  echo "-- probe's errors:"; grep -v -e wine32 -e multiarch -e i386 -e '^$' probe.err | tail -n 20
  exit 1
}

screen_start "$dir" "$screen"

# The probe's lines so far, without the CR of Windows programs' line ends.
lines() { tr -d '\r' < probe.out; }
# wait_for PATTERN [SECONDS]: waits for a line of the probe's matching PATTERN, for
# up to SECONDS (default 60).
wait_for() {
  for _ in $(seq "$(( ${2:-60} * 10 ))"); do
    lines | grep -qE "$1" && return 0
    kill -0 "$program_pid" 2> /dev/null || return 1
    sleep 0.1
  done
  return 1
}
# The screen's rectangle X Y W H as a PPM of maxval 255.
shot() {
  xwd -root -silent | xwdtopnm 2> /dev/null | pamcut -left "$1" -top "$2" -width "$3" -height "$4" | pnmdepth 255
}

wine "$probe" "${mode%%-*}" 60 pattern.ppm > probe.out 2> probe.err &
program_pid=$!
wait_for "^open" || fail "the probe did not open the display"
lines | grep -q "^open 1 bits $bits masks 0xff0000 0xff00 0xff$" || fail "not the $bits-bit mode"
if [ "$mode" = window ]; then
  wait_for "^active" || fail "no window"
else
  # Until the window is active nothing is drawn full screen.
  wait_for "^active 1 client 0 0 640 480" || fail "the full-screen window never became active"
fi
sleep 1  # a few frames
read -r _ _ _ x y w h _ ww wh < <(lines | grep ^active | tail -n 1)
[ "$w $h" = "640 480" ] || fail "client area ${w}x$h"
shot "$x" "$y" 640 480 > screen.ppm
if ! cmp -s screen.ppm <(pnmdepth 255 < pattern.ppm); then
  pnmtopng screen.ppm > screen.png 2> /dev/null
  fail "the screen differs from the pattern (see $dir/screen.png)"
fi
echo "the screen shows the pattern exactly, $bits-bit mode, client at $x,$y"

if [ "$mode" = window ]; then
  window=$(xdotool search --name "^Morvain probe$" | head -n 1)
  [ -n "$window" ] || fail "no X window named Morvain probe"
  # The system menu's last items are ours: Up from the top wraps to "Zoom 4 x 4".
  # A loaded machine may open the menu late: keys that came before it are lost, so
  # up to three tries, closing whatever is open in between.
  zoomed=0
  for _ in 1 2 3; do
    xdotool key --window "$window" alt+space 2> /dev/null
    sleep 1
    xdotool key --window "$window" Up Up Return 2> /dev/null
    wait_for "window $((ww * 2)) $((wh * 2))$" 10 && { zoomed=1; break; }
    xdotool key --window "$window" Escape 2> /dev/null
  done
  [ "$zoomed" = 1 ] || fail "Zoom 2 x 2 did not make the ${ww}x$wh window $((ww * 2))x$((wh * 2))"
  sleep 1
  read -r _ _ _ x y w h _ < <(lines | grep ^active | tail -n 1)
  # The canvas stretched (and smoothed) over the bigger client: each channel's mean
  # as the pattern's, to within 2 %; a black or stale client is far off.
  shot "$x" "$y" "$w" "$h" > zoomed.ppm
  for channel in 0 1 2; do
    got=$(pamchannel "$channel" < zoomed.ppm | pamsumm -mean -brief)
    want=$(pnmdepth 255 < pattern.ppm | pamchannel "$channel" | pamsumm -mean -brief)
    awk -v got="$got" -v want="$want" 'BEGIN { d = got - want; exit !(d < 0.02 * 255 && d > -0.02 * 255) }' ||
      fail "the zoomed client's channel $channel averages $got, the pattern's $want"
  done
  echo "Zoom 2 x 2: window ${ww}x$wh became $((ww * 2))x$((wh * 2)), client ${w}x$h shows the pattern stretched"
fi
