#!/usr/bin/env bash
# Installs everything Pellorin needs to build, run and test on Debian 12. The Wayland
# compositors (sway, weston) are only programs the display tests start themselves: no service
# or session comes with them.
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format \
  libgtest-dev libgmock-dev libbenchmark-dev \
  libwxgtk3.2-dev libgtk-3-dev libx11-dev libxcb1-dev \
  xvfb openbox x11-utils xdotool imagemagick fonts-dejavu-core libxdamage-dev \
  tshark iproute2 nftables libcap2-bin procps samba-common-bin nbtscan \
  prometheus-cpp-dev curl file lintian desktop-file-utils man-db librsvg2-bin appstream \
  sway xwayland x11-xserver-utils weston grim libwayland-dev wayland-protocols python3
# The tests check the metrics with promtool, which comes with Debian's Prometheus server: a server
# installed only for that is not left running.
if ! dpkg -s prometheus >/dev/null 2>&1; then
  $SUDO apt-get install -y -qq --no-install-recommends prometheus
  if [ -d /run/systemd/system ]; then $SUDO systemctl disable --now prometheus; fi
fi
# The fleet test runs Debian's Alertmanager itself: its service is masked before the package is
# installed, so that it never starts on this machine. Without systemd, its init script would be
# started by the install: a policy refuses that start for the install's time (unless the machine
# has a policy of its own), and the script is disabled.
if ! dpkg -s prometheus-alertmanager >/dev/null 2>&1; then
  if [ -d /run/systemd/system ]; then
    $SUDO systemctl mask prometheus-alertmanager
  else
    $SUDO mkdir -p /etc/systemd/system
    $SUDO ln -sf /dev/null /etc/systemd/system/prometheus-alertmanager.service
  fi
  policy=""
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    policy=/usr/sbin/policy-rc.d
    trap '$SUDO rm -f "$policy"' EXIT
    printf '#!/bin/sh\n[ "$1" = prometheus-alertmanager ] && exit 101\nexit 0\n' |
      $SUDO tee "$policy" >/dev/null
    $SUDO chmod 755 "$policy"
  fi
  $SUDO apt-get install -y -qq --no-install-recommends prometheus-alertmanager
  if [ -n "$policy" ]; then $SUDO rm -f "$policy"; fi
  if [ ! -d /run/systemd/system ]; then
    $SUDO update-rc.d prometheus-alertmanager disable >/dev/null 2>&1 || true
  fi
fi
