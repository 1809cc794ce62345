#!/usr/bin/env bash
# Resident memory of the headless program on the simulated LAN at 0, 40 and 1,000 stations, each
# read after the list has settled, with where it lies: the program's and each library's pages,
# the heap, the threads' stacks and the rest of the anonymous memory.
#
#   bash bench/system/headless_memory.sh [BUILD_DIR] [SECONDS]
#
# As root every run has a network namespace of its own (a headless copy hands over to another
# one of the user in its namespace); otherwise make sure no other headless copy of yours runs.
set -euo pipefail
build=${1:-build}
settle=${2:-8}
program=$(realpath "$build/pellorin")

# Rss in kB of the mappings of process $1, summed by what they map: "heap", "stack", "anon"
# (threads' stacks and the allocator's other arenas), or the file's name.
breakdown() {
  awk '
    /^[0-9a-f]+-[0-9a-f]+ / { name = NF >= 6 ? $6 : "anon"; sub(/.*\//, "", name)
                              gsub(/[\[\]]/, "", name) }
    /^Rss:/ { rss[name] += $2 }
    END { for (n in rss) if (rss[n] >= 64) printf "%6d kB  %s\n", rss[n], n }' "/proc/$1/smaps" |
    sort -rn
}

measure() {
  local stations=$1 pid rss errors
  errors=$(mktemp)
  NB_SERVICE=sim:$stations UI_HEADLESS=1 "$program" 2>"$errors" &
  pid=$!
  sleep "$settle"
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "the program ended at $stations stations: $(cat "$errors")" >&2
    return 1
  fi
  rss=$(awk '/^Rss:/ {print $2}' "/proc/$pid/smaps_rollup")
  printf '%5d stations: %6d kB resident (%s kB anonymous)\n' "$stations" "$rss" \
    "$(awk '/^Anonymous:/ {print $2}' "/proc/$pid/smaps_rollup")"
  breakdown "$pid" | sed 's/^/    /'
  kill "$pid"
  wait "$pid" || true
  rm -f "$errors"
}

for stations in 0 40 1000; do
  if [ "$(id -u)" -eq 0 ]; then
    unshare -n bash -c "$(declare -f breakdown measure); program=$program settle=$settle; measure $stations"
  else
    measure "$stations"
  fi
done
