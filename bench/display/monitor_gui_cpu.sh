#!/usr/bin/env bash
# The CPU the monitor's window takes on the demonstration LAN: the program with NB_SERVICE=sim:N
# on a virtual screen (Xvfb with openbox), measured from /proc over a span after a warm-up, and
# a screenshot of what it shows.
#
#   bench/display/monitor_gui_cpu.sh [BUILD_DIR] [STATIONS] [SECONDS] [SHOT.png]
#                                 (build, 1000, 20, no screenshot)
# Prints the process's share of one core; exits 1 when it is 25 % or more. The simulated
# stations run inside the process, so their cost is counted too.
set -euo pipefail

BUILD=${1:-build}
STATIONS=${2:-1000}
SECONDS_TO_MEASURE=${3:-20}
SHOT=${4:-}
PROGRAM=$(realpath "$BUILD/pellorin")
TARGET=25

. "$(dirname "$0")/../../tools/virtual-desktop.sh"
PID=""
cleanup() {
  [ -n "$PID" ] && kill "$PID" 2> /dev/null
  stop_desktop
}
trap cleanup EXIT
start_desktop 1024x768

NB_SERVICE="sim:$STATIONS" "$PROGRAM" 2> /dev/null &
PID=$!
sleep 5  # start-up, and every station heard

ticks() { awk '{ print $14 + $15 }' "/proc/$PID/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
start=$(date +%s.%N)
sleep "$SECONDS_TO_MEASURE"
after=$(ticks)
end=$(date +%s.%N)
[ -n "$SHOT" ] && import -window root "$SHOT"
percent=$(awk -v t=$((after - before)) -v hz="$hz" -v s="$start" -v e="$end" \
  'BEGIN { printf "%.1f", 100 * t / hz / (e - s) }')
echo "monitor window at sim:$STATIONS: $percent % of one core over $SECONDS_TO_MEASURE s (target < $TARGET %)"
awk -v p="$percent" -v t="$TARGET" 'BEGIN { exit !(p < t) }'
