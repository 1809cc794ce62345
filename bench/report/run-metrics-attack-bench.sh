#!/usr/bin/env bash
# The metrics endpoint idle and under attack, the server before the current one beside it, in one
# run of bench/report/metrics_under_attack. Without OLD_PROGRAM it builds the program of the commit
# before the one that brought platform/web/http_endpoint.cpp, in a temporary worktree that it
# removes. Everything runs on loopback with the demonstration LAN (NB_SERVICE=sim:1000): nothing is
# sent on the network, and no root is needed.
#   bench/report/run-metrics-attack-bench.sh BUILD_DIR [OLD_PROGRAM]
set -euo pipefail
build="$(realpath "${1:?build directory}")"
old="${2:-}"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
cmake --build "$build" -j2 --target pellorin metrics_under_attack
if [ -z "$old" ]; then
  first="$(git -C "$source_dir" log --diff-filter=A --format=%H -- platform/web/http_endpoint.cpp |
    tail -1)"
  if [ -z "$first" ]; then
    echo "no commit adds platform/web/http_endpoint.cpp yet: give OLD_PROGRAM" >&2
    exit 2
  fi
  tree="$(mktemp -d /tmp/pellorin-old-server-XXXXXX)"
  trap 'git -C "$source_dir" worktree remove --force "$tree"; rm -rf "$tree"' EXIT
  git -C "$source_dir" worktree add --detach "$tree" "$first^"
  cmake -S "$tree" -B "$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPELLORIN_WITH_WX=OFF -DPELLORIN_BENCHMARKS=OFF
  cmake --build "$tree/build" -j2 --target pellorin
  old="$tree/build/pellorin"
fi
"$build/bench/report/metrics_under_attack" "$old" "$build/pellorin"
