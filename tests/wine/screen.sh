# Sourced by the screen tests (on_screen.sh, demo_on_screen.sh): their Wine prefix
# and the X server of their own.
# screen_start DIR SCREEN: makes DIR afresh and works there, starts an Xvfb with one
# screen of SCREEN (WxHxDEPTH) and exports its DISPLAY. On exit the program whose
# PID is in program_pid, then the Wine server, then the Xvfb are ended: Wine's
# desktop stays on the X server its server first saw, so the next test must find
# that server gone.
export WINEPREFIX=${MORVAIN_WINE_SCREEN_PREFIX:?the Wine prefix for the screen tests}
xvfb=""
program_pid=""
screen_finish() {
  [ -n "$program_pid" ] && kill "$program_pid" 2> /dev/null && wait "$program_pid" 2> /dev/null
  wineserver -w
  [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null && wait "$xvfb" 2> /dev/null
}
trap screen_finish EXIT

screen_start() {
  rm -rf "$1" && mkdir -p "$1"
  cd "$1" || exit 1
  local display_fd
  exec {display_fd}> display
  Xvfb -displayfd "$display_fd" -screen 0 "$2" -nolisten tcp -noreset > xvfb.log 2>&1 &
  xvfb=$!
  exec {display_fd}>&-
  for _ in $(seq 100); do [ -s display ] && break; sleep 0.1; done
  [ -s display ] || { cat xvfb.log; echo "FAILED: Xvfb did not start"; exit 1; }
  DISPLAY=:$(cat display)
  export DISPLAY
}
