#!/usr/bin/env bash
# Installs what Pellorin needs, builds it, lets it bind the NetBIOS datagram port without root,
# and starts the monitor.
#
#   bash tools/install.sh [--no-start] [ARGUMENTS...]
#
# --no-start stops after the build (CI uses it: the monitor must not run on the machine's own
# network there). Other arguments are passed on, and ignored by the monitor.
set -euo pipefail
cd "$(dirname "$0")/.."
start=1
if [ "${1:-}" = --no-start ]; then
  start=0
  shift
fi
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
# Port 138 is privileged: the capability lets a normal user run the monitor.
if ! $SUDO setcap cap_net_bind_service=+ep build/pellorin; then
  echo "install.sh: could not grant build/pellorin the capability to bind UDP 138;" \
    "run it as root, or grant it by hand with: sudo setcap cap_net_bind_service=+ep build/pellorin" >&2
fi
[ "$start" -eq 1 ] || exit 0
exec build/pellorin "$@"
