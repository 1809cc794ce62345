#!/usr/bin/env bash
# Builds the Debian packages from a build directory and checks them as a packager would:
#   pellorin          the station: its files, a program that links no desktop library, dependencies
#                     that reach none (followed through apt), its postinst (silent when it grants
#                     the capability, saying so when it cannot), the service and its sandbox
#                     (systemd's exposure rating at most 1.5), the manual page;
#   pellorin-desktop  the window module, the desktop entry, the icons (the scalable one and sharp
#                     large sizes), the AppStream metainfo and its screenshots;
# lintian --pedantic clean for both, their binaries built with Debian's hardening. As root, with
# Xvfb, both are installed for real (apt, as the README says) and the installed program opens its
# window, then without the desktop package says so in one line and runs headless; both are purged
# after. An install of pellorin made before is left alone and that part skipped.
#
#   bash packaging/check-package.sh BUILD_DIR VERSION
set -euo pipefail
build=$(realpath "$1")
version=$2
source_dir=$(realpath "$(dirname "$0")/..")
fail() {
  echo "check-package: $*" >&2
  exit 1
}
for tool in cpack dpkg-deb apt-cache lintian desktop-file-validate appstreamcli rsvg-convert convert \
  man file readelf systemd-analyze; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
done

arch=$(dpkg --print-architecture)
station=$build/pellorin_${version}_${arch}.deb
desktop=$build/pellorin-desktop_${version}_${arch}.deb
rm -f "$station" "$desktop"
(cd "$build" && cpack -G DEB >/dev/null) || fail "cpack failed"
for deb in "$station" "$desktop"; do [ -f "$deb" ] || fail "no $deb"; done

work=$(mktemp -d)
installed=""
cleanup() {
  [ -z "$installed" ] || apt-get purge -y -qq -o DPkg::Lock::Timeout=300 pellorin-desktop pellorin >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
for name in station desktop; do
  deb=${!name}
  dpkg-deb -x "$deb" "$work/$name"
  dpkg-deb -e "$deb" "$work/$name.control"
done
root=$work/station
droot=$work/desktop
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
module=usr/lib/$triplet/pellorin/display-wx.so

# Files, each in its package.
want_station=(usr/bin/pellorin usr/share/man/man1/pellorin.1.gz usr/lib/systemd/system/pellorin.service
  usr/share/doc/pellorin/copyright usr/share/doc/pellorin/changelog.gz usr/share/pellorin/pellorin-alerts.yml
  usr/share/doc/pellorin/examples/web-config.yml)
want_desktop=("$module" usr/share/applications/pellorin.desktop
  usr/share/metainfo/org.example.pellorin.metainfo.xml usr/share/icons/hicolor/scalable/apps/pellorin.svg
  usr/share/doc/pellorin-desktop/copyright usr/share/doc/pellorin-desktop/changelog.gz)
for size in 16 32 48 64 128 256; do want_desktop+=("usr/share/icons/hicolor/${size}x${size}/apps/pellorin.png"); done
for path in "${want_station[@]}"; do [ -f "$root/$path" ] || fail "pellorin lacks /$path"; done
for path in "${want_desktop[@]}"; do [ -f "$droot/$path" ] || fail "pellorin-desktop lacks /$path"; done
for path in "${want_desktop[@]}"; do [ ! -e "$root/$path" ] || fail "pellorin holds /$path of the desktop"; done
for path in "$root/usr/bin/pellorin" "$droot/$module"; do
  file "$path" | grep -q "ELF.*, stripped" || fail "${path#"$work"} is not a stripped ELF file"
done

# The station links no desktop library, and what it depends on, followed through apt, names none.
desktop_library='^(lib)?(gtk|gdk|wx|x11|xcb|xext|xrender|xrandr|xi[0-9]|xfixes|xcursor|xinerama|xkbcommon|xcomposite|xdamage|wayland|cairo|pango|atk|atspi|epoxy|gl[0-9x]|egl|gdk-pixbuf|fontconfig|freetype|harfbuzz)'
needed=$(readelf -d "$root/usr/bin/pellorin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
desktop_needed=$(grep -Ei "$desktop_library" <<<"$needed" || true)
[ -z "$desktop_needed" ] || fail "/usr/bin/pellorin links desktop libraries: $desktop_needed"
names() { tr ',|' '\n' | sed 's/(.*)//; s/:any//; s/[[:space:]]//g' | grep -v '^$'; }
# Every library the program links comes from a package it depends on; the postinst's setcap
# from libcap2-bin.
depends=$(dpkg-deb -f "$station" Depends)
depends_names=$(names <<<"$depends")
for library in $needed; do
  package=$(dpkg -S "*/$triplet/$library" 2>/dev/null | head -1 | cut -d: -f1)
  [ -n "$package" ] || fail "no installed package holds $library, which /usr/bin/pellorin links"
  grep -qx "$package" <<<"$depends_names" || fail "pellorin's Depends lacks $package ($library): $depends"
done
grep -qx libcap2-bin <<<"$depends_names" || fail "pellorin's Depends lacks libcap2-bin: $depends"
# shellcheck disable=SC2046
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
  --no-replaces --no-enhances $(names <<<"$depends") 2>/dev/null | grep -v '^ ' | tr -d '<>' | sort -u)
grep -qx libcap2 <<<"$closure" || fail "apt did not follow pellorin's dependencies: $closure"
reached=$(grep -Ei "$desktop_library|^pellorin-desktop$" <<<"$closure" || true)
[ -z "$reached" ] || fail "pellorin's dependencies reach desktop packages: ${reached//$'\n'/ }"

# The desktop package: its module, on pellorin of the same version.
ddepends=$(dpkg-deb -f "$desktop" Depends)
[[ $ddepends == *"pellorin (= $version)"* ]] || fail "pellorin-desktop does not depend on pellorin (= $version): $ddepends"
for dep in libwxgtk3.2 libgtk-3 libx11 libxcb1; do
  [[ $ddepends == *"$dep"* ]] || fail "pellorin-desktop's Depends lacks $dep: $ddepends"
done
grep -qw ui_create_display <(readelf --dyn-syms "$droot/$module") || fail "the module has no entry point"

# The maintainer scripts, the station's only. The postinst of a first install: silent when setcap
# works, one line on standard error when it does not; never failing the install; it asks systemd
# (stand-ins here, this machine's left alone) for nothing but a reload: it neither enables nor
# starts the service. check-service-sandbox.sh runs the scripts under a booted systemd.
for script in postinst prerm postrm; do
  [ -x "$work/station.control/$script" ] || fail "no executable $script"
  [ ! -e "$work/desktop.control/$script" ] || fail "pellorin-desktop has a $script"
done
postinst=$work/station.control/postinst
mkdir -p "$work/bin"
for tool in systemctl deb-systemd-invoke deb-systemd-helper; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/service.args"\n' "$tool" "$work" >"$work/bin/$tool"
  chmod +x "$work/bin/$tool"
done
for result in 0 1; do
  printf '#!/bin/sh\necho "$@" >>"%s/setcap.args"\nexit %s\n' "$work" "$result" >"$work/bin/setcap"
  chmod +x "$work/bin/setcap"
  rm -f "$work/setcap.args"
  : >"$work/service.args"
  PATH="$work/bin:$PATH" sh "$postinst" configure 2>"$work/postinst.err" ||
    fail "the postinst failed when setcap returned $result"
  asked=$(grep -vx 'systemctl --system daemon-reload' "$work/service.args" || true)
  [ -z "$asked" ] || fail "the postinst of a first install touches the service: $asked"
  grep -qx "cap_net_bind_service=+ep /usr/bin/pellorin" "$work/setcap.args" ||
    fail "the postinst did not grant cap_net_bind_service to /usr/bin/pellorin"
  if [ "$result" = 0 ]; then
    [ ! -s "$work/postinst.err" ] || fail "the postinst printed: $(cat "$work/postinst.err")"
  else
    grep -q "could not grant /usr/bin/pellorin" "$work/postinst.err" ||
      fail "the postinst did not say that it could not grant the capability"
  fi
done

# The service: a headless station as a dynamic user with that one capability.
unit=$root/usr/lib/systemd/system/pellorin.service
for line in ExecStart=/usr/bin/pellorin Environment=UI_HEADLESS=1 DynamicUser=yes \
  AmbientCapabilities=CAP_NET_BIND_SERVICE CapabilityBoundingSet=CAP_NET_BIND_SERVICE; do
  grep -qx "$line" "$unit" || fail "the service lacks $line"
done
# systemd knows every setting of the service (the program itself is not installed here), and
# rates the exposure its sandbox leaves at 1.5 or lower (check-service-sandbox.sh runs it).
systemd-analyze verify "$unit" 2>&1 | grep -Ei "unknown|invalid|failed to parse" && fail "systemd rejects settings of the service"
systemd-analyze security --offline=true --threshold=15 "$unit" >"$work/security.out" 2>&1 || {
  cat "$work/security.out" >&2
  fail "systemd rates the service's exposure above 1.5"
}

# lintian --pedantic: no error, warning or pedantic tag. The program and the module are built
# with Debian's hardening: no hardening tag (bindnow and fortify ones are only information), and
# the stack protector, which lintian does not look for.
TMPDIR=$work lintian --pedantic --display-info --fail-on error,warning,pedantic --tag-display-limit 0 \
  "$station" "$desktop" >"$work/lintian.out" 2>&1 || {
  cat "$work/lintian.out" >&2
  fail "lintian found problems"
}
unhardened=$(grep -E '^[A-Z]: [^ ]+: hardening-' "$work/lintian.out" || true)
[ -z "$unhardened" ] || fail "built without Debian's hardening: $unhardened"
for path in "$root/usr/bin/pellorin" "$droot/$module"; do
  grep -qw __stack_chk_fail <(readelf --dyn-syms -W "$path") || fail "${path#"$work"} has no stack protector"
done

# The desktop entry: valid, and launchers hand the program an activation token.
entry=$droot/usr/share/applications/pellorin.desktop
desktop-file-validate "$entry" || fail "the desktop entry is not valid"
grep -qx StartupNotify=true "$entry" || fail "the desktop entry lacks StartupNotify=true"

# The metainfo: valid, naming the desktop entry, its screenshots those of docs/ at their sizes.
metainfo=$droot/usr/share/metainfo/org.example.pellorin.metainfo.xml
appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.out" 2>&1 || {
  cat "$work/appstream.out" >&2
  fail "appstreamcli rejects the metainfo"
}
grep -q '<launchable type="desktop-id">pellorin.desktop</launchable>' "$metainfo" ||
  fail "the metainfo does not name the desktop entry"
shots=$(sed -n 's|.*<image type="source" width="\([0-9]*\)" height="\([0-9]*\)">[^<]*/docs/\([^<]*\)</image>.*|\3 \1 \2|p' "$metainfo")
[ -n "$shots" ] || fail "the metainfo shows no screenshot of docs/"
while read -r shot width height; do
  [ -f "$source_dir/docs/$shot" ] || fail "the metainfo shows docs/$shot, which is not there"
  file "$source_dir/docs/$shot" | grep -q "PNG image data, $width x $height" ||
    fail "docs/$shot is not $width x $height as the metainfo says"
done <<<"$shots"

# Icons: each PNG its size; the large ones sharp, drawn from the scalable icon: at 128 and 256
# pixels nearly every pixel is one of the art's colours (no blur) and the picture is not made of
# blocks of the 32-pixel art scaled up.
icons=$droot/usr/share/icons/hicolor
for size in 16 32 48 64 128 256; do
  file "$icons/${size}x${size}/apps/pellorin.png" | grep -q "PNG image data, $size x $size" ||
    fail "the ${size}x${size} icon is not a $size x $size PNG"
done
palette='000000|808080|C0C0C0|FFFFFF|000080|4060C0|00C000|00C0C0'
for size in 128 256; do
  rsvg-convert -w "$size" -h "$size" "$icons/scalable/apps/pellorin.svg" -o "$work/svg$size.png" ||
    fail "rsvg-convert cannot draw the scalable icon"
  cmp -s <(convert "$work/svg$size.png" txt:-) <(convert "$icons/${size}x${size}/apps/pellorin.png" txt:-) ||
    fail "the ${size}x${size} icon is not the scalable one drawn at $size pixels"
  convert "$icons/${size}x${size}/apps/pellorin.png" txt:- | awk -v block=$((size / 32)) -v palette="$palette" '
    NR == 1 { next }
    {
      split($1, at, /[,:]/); colour = $3; opaque = $2 ~ /,255\)$/ || $2 ~ /,1\)$/
      if (!opaque) next
      total++; if (colour ~ "^#(" palette ")FF$") clean++
      cell = int(at[1] / block) "," int(at[2] / block)
      if (cell in seen && seen[cell] != colour) split_cells++
      seen[cell] = colour
    }
    END {
      if (clean < 0.97 * total) { printf "only %d of %d pixels in the art'"'"'s colours\n", clean, total; exit 1 }
      if (split_cells == 0) { print "every pixel block of the 32-pixel art is one colour"; exit 1 }
    }' >"$work/icon.out" || fail "the ${size}x${size} icon is not sharp: $(cat "$work/icon.out")"
done

warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/pellorin.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man --warnings: $warnings"

# The installed program on a simulated LAN under Xvfb, in the network namespace it is started in:
# `window` expects its window; `headless` expects one line saying why there is none, then the log.
# It gets a session bus of its own, in a process group of its own with the accessibility bus that
# GTK activates there; the group is ended with the run.
run_installed() {
  local mode=$1 out=$2 fd number pid xvfb found="" bus_dir bus
  ip link set lo up
  bus_dir=$(mktemp -d)
  setsid dbus-daemon --session --nofork --nopidfile --address="unix:path=$bus_dir/bus" \
    --print-address=1 >"$bus_dir/address" 2>/dev/null &
  bus=$!
  for _ in $(seq 50); do
    [ -s "$bus_dir/address" ] && break
    sleep 0.1
  done
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  read -r -t 10 -u "$fd" number || { kill $xvfb; echo "Xvfb did not start" >"$out"; return 1; }
  exec {fd}>&-
  DISPLAY=:$number NB_SERVICE=sim:3 WAYLAND_DISPLAY='' UI_HEADLESS='' \
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$bus_dir/address") /usr/bin/pellorin 2>"$out" &
  pid=$!
  for _ in $(seq 100); do
    sleep 0.2
    if [ "$mode" = window ]; then
      DISPLAY=:$number xwininfo -root -tree 2>/dev/null | grep -q '"Pellorin": ("pellorin"' && found=1
    else
      grep -q "^station first heard" "$out" && found=1
    fi
    [ -z "$found" ] || break
  done
  if [ "$mode" = headless ] && DISPLAY=:$number xwininfo -root -tree 2>/dev/null | grep -q '"Pellorin"'; then
    found=""
  fi
  kill $pid
  wait $pid
  local status=$?
  kill $xvfb
  wait $xvfb 2>/dev/null
  kill -TERM -- -$bus 2>/dev/null
  wait $bus 2>/dev/null
  for _ in $(seq 50); do
    kill -0 -- -$bus 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL -- -$bus 2>/dev/null
  rm -rf "$bus_dir"
  [ -n "$found" ] && [ $status -eq 0 ]
}
export -f run_installed

# The packages installed for real: as root, with Xvfb, in a network namespace of this test (the
# program's one-copy claim is per namespace), and only where pellorin was not installed before.
# The namespace has its own folder of X sockets too: an X server finds a free display number by
# its abstract socket, which a network namespace has of its own, so without it this Xvfb would
# take the number of an X server outside, replace that server's socket file, and remove it when it
# ends, cutting off that server's clients in other namespaces.
in_namespaces() {  # mode, output file: run_installed in new network and mount namespaces
  # shellcheck disable=SC2016
  unshare --net --mount bash -c 'mkdir -p /tmp/.X11-unix &&
    mount -t tmpfs -o mode=1777 x11-sockets /tmp/.X11-unix && run_installed "$0" "$1"' "$@"
}
installed_check() {
  if [ "$(id -u)" -ne 0 ] || ! command -v Xvfb >/dev/null || ! command -v xwininfo >/dev/null; then
    echo "check-package: installing skipped: needs root, Xvfb and xwininfo"
    return
  fi
  if dpkg-query -W -f '${Status}' pellorin 2>/dev/null | grep -q installed; then
    echo "check-package: installing skipped: pellorin is already installed on this machine"
    return
  fi
  installed=1
  apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=300 "$station" "$desktop" \
    >"$work/apt.out" 2>&1 || fail "apt could not install both packages: $(tail -5 "$work/apt.out")"
  if [ -d /run/systemd/system ] && systemctl is-active -q pellorin; then
    fail "installing started pellorin.service"
  fi
  in_namespaces window "$work/window.err" ||
    fail "the installed program did not open its window: $(head -3 "$work/window.err")"
  grep -q "no window" "$work/window.err" && fail "the installed program did not find its window module"
  apt-get purge -y -qq -o DPkg::Lock::Timeout=300 pellorin-desktop >/dev/null 2>&1 ||
    fail "apt could not remove pellorin-desktop"
  in_namespaces headless "$work/headless.err" ||
    fail "without pellorin-desktop the program did not run headless: $(head -3 "$work/headless.err")"
  [ "$(grep -vc '^station ' "$work/headless.err")" = 1 ] && grep -q "^pellorin: no window: " "$work/headless.err" ||
    fail "without pellorin-desktop the program did not say so in one line: $(head -3 "$work/headless.err")"
  apt-get purge -y -qq -o DPkg::Lock::Timeout=300 pellorin >/dev/null 2>&1 || fail "apt could not remove pellorin"
  installed=""
  echo "check-package: installed, the window opened; without pellorin-desktop it ran headless"
}
installed_check

echo "check-package: $station and $desktop are sound"
sed 's/^/  lintian: /' "$work/lintian.out"
