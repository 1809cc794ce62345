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
  xvfb openbox x11-utils xdotool imagemagick fonts-dejavu-core libxdamage-dev dbus-daemon \
  tshark iproute2 nftables libcap2-bin procps samba-common-bin nbtscan \
  prometheus-cpp-dev libmicrohttpd-dev libgnutls28-dev libyaml-cpp-dev libcrypt-dev zlib1g-dev openssl \
  libsystemd-dev \
  curl file lintian desktop-file-utils man-db librsvg2-bin appstream gdb \
  systemd systemd-container mmdebstrap \
  sway xwayland x11-xserver-utils weston grim wtype libwayland-dev wayland-protocols python3 \
  libglib2.0-bin python3-dbusmock dunst at-spi2-core python3-pyatspi
# Installs a package whose services must never start on this machine (on a newcomer's machine a
# starting nmbd would answer on the real network): its units are masked before the install, and
# without systemd, where the install would start the init scripts, a policy refuses every start of
# them for the install's time (unless the machine has a policy of its own) and the scripts are
# disabled after it. Usage: install_without_starting PACKAGE UNIT...
install_without_starting() {
  local package=$1
  shift
  dpkg -s "$package" >/dev/null 2>&1 && return 0
  local unit
  for unit in "$@"; do
    if [ -d /run/systemd/system ]; then
      $SUDO systemctl mask "$unit"
    else
      $SUDO mkdir -p /etc/systemd/system
      $SUDO ln -sf /dev/null "/etc/systemd/system/$unit.service"
    fi
  done
  local policy=""
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    policy=/usr/sbin/policy-rc.d
    trap '$SUDO rm -f /usr/sbin/policy-rc.d' EXIT
    printf '#!/bin/sh\nfor unit in %s; do [ "$1" = "$unit" ] && exit 101; done\nexit 0\n' "$*" |
      $SUDO tee "$policy" >/dev/null
    $SUDO chmod 755 "$policy"
  fi
  $SUDO apt-get install -y -qq --no-install-recommends "$package"
  if [ -n "$policy" ]; then
    $SUDO rm -f "$policy"
    trap - EXIT
  fi
  if [ ! -d /run/systemd/system ]; then
    for unit in "$@"; do $SUDO update-rc.d "$unit" disable >/dev/null 2>&1 || true; done
  fi
}
# The tests check the metrics and the alert rules with promtool, which comes with Debian's
# Prometheus server, and the fleet test runs that server and Debian's Alertmanager itself.
install_without_starting prometheus prometheus
install_without_starting prometheus-alertmanager prometheus-alertmanager
# The LAN tests run Samba's nmbd, beside the stations, inside their namespaces only.
install_without_starting samba nmbd smbd samba-ad-dc samba
