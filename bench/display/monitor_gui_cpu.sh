#!/usr/bin/env bash
# The CPU the monitor's whole process takes with its window on the demonstration LAN: the program
# with NB_SERVICE=sim:N (the simulated stations run inside it, so their cost is counted too),
# measured from /proc over a span after a warm-up, on a virtual X screen (Xvfb with openbox)
# and on a headless Wayland compositor (sway), with a screenshot of what it shows.
#
#   sudo bash bench/display/monitor_gui_cpu.sh [BUILD_DIR] [STATIONS] [SECONDS] [DESKTOPS] [SHOT]
#        (build, 1000, 20, "xvfb sway", no screenshot; SHOT is a path prefix: SHOT-xvfb.png ...)
# Prints the process's share of one core per desktop; exits 1 when one is above the target:
# 1 % up to 40 stations, 5 % above. On sway the program runs with WAYLAND_DISPLAY set and DISPLAY
# unset, and the line says which shell its window took (xdg_shell: native Wayland).
#
# Runs as root: the program runs in a network namespace of its own, and sway, which refuses to
# run as root, runs as the unprivileged user pellorin-bench (made when missing) with a runtime
# directory of its own.
set -euo pipefail

BUILD=${1:-build}
STATIONS=${2:-1000}
SECONDS_TO_MEASURE=${3:-20}
DESKTOPS=${4:-xvfb sway}
SHOT=${5:-}
PROGRAM=$(realpath "$BUILD/pellorin")
TARGET=$([ "$STATIONS" -le 40 ] && echo 1 || echo 5)
BENCH_USER=pellorin-bench

if [ "$(id -u)" -ne 0 ]; then
  echo "run as root (network namespace, and sway as an unprivileged user)" >&2
  exit 2
fi

. "$(dirname "$0")/../../tools/virtual-desktop.sh"
PID=""
SWAY=""
RUNTIME=""
BUS_PID=""
BUS_DIR=""
stop_program() {
  [ -n "$PID" ] && kill "$PID" 2> /dev/null && wait "$PID" 2> /dev/null
  PID=""
  # The program's session bus and all it started (the accessibility bus, whose daemon ignores
  # SIGTERM) are one process group.
  [ -n "$BUS_PID" ] && kill -KILL -- "-$BUS_PID" 2> /dev/null
  BUS_PID=""
  [ -n "$BUS_DIR" ] && rm -rf "$BUS_DIR"
  BUS_DIR=""
}
stop_sway() {
  [ -n "$SWAY" ] && kill "$SWAY" 2> /dev/null && wait "$SWAY" 2> /dev/null
  SWAY=""
  [ -n "$RUNTIME" ] && rm -rf "$RUNTIME"
  RUNTIME=""
}
cleanup() {
  stop_program || true
  stop_desktop
  stop_sway || true
}
trap cleanup EXIT

# The program, with the environment given, in a network namespace of its own, on a session bus
# of its own (a daemon that forks into a session of its own: what it starts stays in its process
# group); sets PID.
start_program() {
  BUS_DIR=$(mktemp -d /tmp/pellorin-bench-bus.XXXXXX)
  BUS_PID=$(env -u XDG_RUNTIME_DIR dbus-daemon --session --fork --address="unix:path=$BUS_DIR/bus" \
    --print-pid=1)
  env -u AT_SPI_BUS_ADDRESS "$@" DBUS_SESSION_BUS_ADDRESS="unix:path=$BUS_DIR/bus" \
    NB_SERVICE="sim:$STATIONS" unshare -n sh -c 'ip link set lo up && exec "$0"' \
    "$PROGRAM" < /dev/null > /dev/null 2>&1 &
  PID=$!
}

# The process's share of one core over the span, after the warm-up (start-up, every station
# heard); empty when the program is gone.
measure() {
  sleep 5
  local hz before after start end
  hz=$(getconf CLK_TCK)
  ticks() { awk '{ print $14 + $15 }' "/proc/$PID/stat" 2> /dev/null; }
  before=$(ticks) || return 0
  start=$(date +%s.%N)
  sleep "$SECONDS_TO_MEASURE"
  after=$(ticks) || return 0
  end=$(date +%s.%N)
  awk -v t=$((after - before)) -v hz="$hz" -v s="$start" -v e="$end" \
    'BEGIN { printf "%.1f", 100 * t / hz / (e - s) }'
}

# Runs a command as the bench user.
as_bench_user() {
  setpriv --reuid "$(id -u "$BENCH_USER")" --regid "$(id -g "$BENCH_USER")" --init-groups "$@"
}

# Starts sway headless as the bench user; sets SWAY, RUNTIME and WAYLAND_SOCKET.
start_sway() {
  id "$BENCH_USER" > /dev/null 2>&1 || useradd -r -m -s /usr/sbin/nologin "$BENCH_USER"
  RUNTIME=$(mktemp -d /tmp/pellorin-bench.XXXXXX)
  chown "$BENCH_USER:" "$RUNTIME"
  chmod 700 "$RUNTIME"
  echo "output HEADLESS-1 resolution 1024x768" > "$RUNTIME/config"
  # Started without the function above, so that $! is sway's own id (setpriv and env exec it).
  setpriv --reuid "$(id -u "$BENCH_USER")" --regid "$(id -g "$BENCH_USER")" --init-groups \
    env -i PATH="$PATH" HOME="$RUNTIME" XDG_RUNTIME_DIR="$RUNTIME" \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$RUNTIME/config" > "$RUNTIME/sway.log" 2>&1 &
  SWAY=$!
  WAYLAND_SOCKET=""
  for _ in $(seq 100); do
    WAYLAND_SOCKET=$(cd "$RUNTIME" && ls wayland-? 2> /dev/null | head -1) || true
    [ -n "$WAYLAND_SOCKET" ] && ls "$RUNTIME"/sway-ipc.*.sock > /dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "sway did not come up:" >&2
  cat "$RUNTIME/sway.log" >&2
  return 1
}

# The shell of the program's window on sway (xdg_shell or xwayland).
window_shell() {
  as_bench_user env XDG_RUNTIME_DIR="$RUNTIME" SWAYSOCK="$(ls "$RUNTIME"/sway-ipc.*.sock)" \
    swaymsg -r -t get_tree 2> /dev/null |
    awk -F'"' '/"name": "Pellorin"/ { found = 1 } found && /"shell":/ { print $4; exit }'
}

status=0
report() {
  local desktop=$1 percent=$2 backend=$3
  if [ -z "$percent" ]; then
    echo "$desktop: the program ended before the measurement"
    status=1
    return
  fi
  echo "monitor window at sim:$STATIONS on $desktop ($backend): $percent % of one core" \
    "over $SECONDS_TO_MEASURE s (target <= $TARGET %)"
  awk -v p="$percent" -v t="$TARGET" 'BEGIN { exit !(p <= t) }' || status=1
}

for desktop in $DESKTOPS; do
  case $desktop in
    xvfb)
      start_desktop 1024x768
      start_program -u WAYLAND_DISPLAY DISPLAY="$DISPLAY"
      percent=$(measure)
      [ -n "$SHOT" ] && import -window root "$SHOT-xvfb.png"
      stop_program || true
      stop_desktop
      report "Xvfb with openbox" "$percent" "X11"
      ;;
    sway)
      start_sway
      start_program -u DISPLAY XDG_RUNTIME_DIR="$RUNTIME" WAYLAND_DISPLAY="$WAYLAND_SOCKET"
      percent=$(measure)
      shell=$(window_shell)
      [ -n "$SHOT" ] && command -v grim > /dev/null &&
        XDG_RUNTIME_DIR="$RUNTIME" WAYLAND_DISPLAY="$WAYLAND_SOCKET" grim "$SHOT-sway.png"
      stop_program || true
      stop_sway || true
      report "headless sway" "$percent" "window ${shell:-not found}"
      [ -n "$shell" ] || status=1
      ;;
    *)
      echo "unknown desktop $desktop (xvfb or sway)" >&2
      exit 2
      ;;
  esac
done
exit $status
