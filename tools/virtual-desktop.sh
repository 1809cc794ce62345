# A virtual screen (Xvfb) with openbox, for scripts that show the monitor. Source it:
#   . tools/virtual-desktop.sh; start_desktop 1024x768; ...; stop_desktop
# start_desktop points DISPLAY at the new screen, and XDG_RUNTIME_DIR at a folder of its own (a
# user session of its own: a copy of the monitor running elsewhere is not this one's); calling it
# again replaces the screen.

XVFB=""
WM=""
SESSION_DIR=""
stop_desktop() {
  kill $WM $XVFB 2> /dev/null || true
  wait $WM $XVFB 2> /dev/null || true
  WM=""
  XVFB=""
  if [ -n "$SESSION_DIR" ]; then rm -rf "$SESSION_DIR"; fi
  SESSION_DIR=""
}
# Starts a virtual screen of size $1 (WIDTHxHEIGHT) with openbox, and points DISPLAY at it.
start_desktop() {
  stop_desktop
  SESSION_DIR=$(mktemp -d /tmp/virtual-desktop.XXXXXX)
  export XDG_RUNTIME_DIR="$SESSION_DIR"
  local fd number
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 "$1x24" -nolisten tcp > /dev/null 2>&1 &
  XVFB=$!
  read -r -t 10 -u "$fd" number
  exec {fd}>&-
  export DISPLAY=":$number"
  openbox > /dev/null 2>&1 &
  WM=$!
  sleep 1
}
