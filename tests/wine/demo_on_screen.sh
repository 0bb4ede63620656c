#!/usr/bin/env bash
# demo_on_screen.sh DEMO.exe ASSETS.exe DIR: the demo under Wine on an Xvfb of this
# test's own (640 x 480, depth 24), in the screen tests' Wine prefix (see
# on_screen.sh): the textured cloud appears, Escape ends the run with status 0 and,
# with MORVAIN_STATS=1, the table of the frames' stages on stderr; without its
# texture the demo gives one line naming the file and status 1.
# Under Wine without a window manager DestroyWindow takes about 2 s: the run ends
# that long after Escape.
set -uo pipefail
demo=$1 assets=$2 dir=$3
# Wine's own launcher, without the wrapper's note about 32-bit support on stderr.
wine=/usr/lib/wine/wine64
. "$(dirname "$0")/screen.sh"

fail() {
  echo "FAILED: $*"
  echo "-- the demo's errors:"; cat demo.err 2> /dev/null
  exit 1
}

screen_start "$dir" 640x480x24

"$wine" "$assets" images > /dev/null || fail "morvain-assets.exe failed"

# The run: the demo reads images/ from where it starts.
MORVAIN_STATS=1 "$wine" "$demo" > demo.out 2> demo.err &
program_pid=$!
colours=0
for _ in $(seq 60); do
  sleep 0.5
  kill -0 "$program_pid" 2> /dev/null || fail "the demo ended before showing anything"
  # The textured cloud: thousands of colours on the screen; the black screen has one.
  xwd -root -silent | xwdtopnm 2> /dev/null | pnmdepth 255 > screen.ppm
  colours=$(ppmhist -noheader < screen.ppm | wc -l)
  [ "$colours" -gt 1000 ] && break
done
[ "$colours" -gt 1000 ] || fail "after 30 s the screen shows $colours colours, not the textured cloud"
echo "the cloud is on the screen: $colours colours ($dir/screen.ppm)"
window=$(xdotool search --name "^Morvain$" | head -n 1)
[ -n "$window" ] || fail "no X window named Morvain"
xdotool key --window "$window" Escape 2> /dev/null
start=$(date +%s%N)
for _ in $(seq 200); do
  kill -0 "$program_pid" 2> /dev/null || break
  sleep 0.1
done
kill -0 "$program_pid" 2> /dev/null && fail "the demo still runs 20 s after Escape"
wait "$program_pid"
status=$?
program_pid=""
echo "Escape: the demo ended with status $status after $(( ($(date +%s%N) - start) / 1000000 )) ms"
[ "$status" = 0 ] || fail "status $status after Escape, not 0"
# The table's first line and its last stage's row, as on Linux.
table=$(tr -d '\r' < demo.err)
grep -qE '^MORVAIN_STATS: [0-9]+ frames in [0-9.]+ s, [0-9.]+ frames per second$' <<< "$table" &&
  grep -qE '^whole frame +[0-9.]+ +[0-9.]+$' <<< "$table" || fail "MORVAIN_STATS=1 wrote no table at the end"
echo "MORVAIN_STATS=1: $(head -n 1 <<< "$table")"

# No texture: one line naming it, status 1, before any window opens.
rm images/txt3.jpg
"$wine" "$demo" > demo.out 2> demo.err
status=$?
expected='can'"'"'t open "images/txt3.jpg" for reading: No such file or directory'
[ "$status" = 1 ] || fail "status $status without the texture, not 1"
[ "$(tr -d '\r' < demo.err)" = "$expected" ] || fail "without the texture the demo's stderr is not the one line: $expected"
echo "without the texture: status 1 and the line: $expected"
