# A virtual screen (Xvfb) with openbox, for scripts that show the monitor. Source it:
#   . tools/virtual-desktop.sh; start_desktop 1024x768; ...; stop_desktop
# start_desktop points DISPLAY at the new screen; calling it again replaces the screen.

XVFB=""
WM=""
stop_desktop() {
  kill $WM $XVFB 2> /dev/null || true
  wait $WM $XVFB 2> /dev/null || true
  WM=""
  XVFB=""
}
# Starts a virtual screen of size $1 (WIDTHxHEIGHT) with openbox, and points DISPLAY at it.
start_desktop() {
  stop_desktop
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
