#!/usr/bin/env bash
# Builds the Debian package from a build directory and checks it as a packager would: its files,
# its dependencies, its postinst (silent when it grants the capability, saying so when it cannot),
# the service, lintian (no errors), the desktop entry and the manual page.
#
#   bash packaging/check-package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
fail() {
  echo "check-package: $*" >&2
  exit 1
}
for tool in cpack dpkg-deb lintian desktop-file-validate man file; do
  command -v "$tool" >/dev/null || fail "$tool is missing (tools/install-deps.sh installs it)"
done

deb=$build/pellorin_${version}_$(dpkg --print-architecture).deb
rm -f "$deb"
(cd "$build" && cpack -G DEB >/dev/null) || fail "cpack failed"
[ -f "$deb" ] || fail "no $deb"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
dpkg-deb -e "$deb" "$work/control"

# Files.
want=(usr/bin/pellorin usr/share/applications/pellorin.desktop usr/share/man/man1/pellorin.1.gz
  usr/lib/systemd/system/pellorin.service usr/share/doc/pellorin/copyright
  usr/share/doc/pellorin/changelog.gz usr/share/pellorin/pellorin-alerts.yml)
for size in 16 32 48 64 128 256; do want+=("usr/share/icons/hicolor/${size}x${size}/apps/pellorin.png"); done
for path in "${want[@]}"; do [ -f "$work/root/$path" ] || fail "the package lacks /$path"; done
for size in 16 32 48 64 128 256; do
  file "$work/root/usr/share/icons/hicolor/${size}x${size}/apps/pellorin.png" |
    grep -q "PNG image data, $size x $size" || fail "the ${size}x${size} icon is not a $size x $size PNG"
done
file "$work/root/usr/bin/pellorin" | grep -q "ELF.*stripped" || fail "/usr/bin/pellorin is not an ELF program"
file "$work/root/usr/bin/pellorin" | grep -q "not stripped" && fail "/usr/bin/pellorin is not stripped"

# Dependencies computed from the program's libraries, and setcap for the postinst.
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libc6 libprometheus-cpp-pull libcap2-bin; do
  [[ $depends == *"$dep"* ]] || fail "Depends lacks $dep: $depends"
done

# The postinst: executable; silent when setcap works, one line on standard error when it does not;
# never failing the install.
[ -x "$work/control/postinst" ] || fail "no executable postinst"
mkdir -p "$work/bin"
for result in 0 1; do
  printf '#!/bin/sh\necho "$@" >>"%s/setcap.args"\nexit %s\n' "$work" "$result" >"$work/bin/setcap"
  chmod +x "$work/bin/setcap"
  rm -f "$work/setcap.args"
  PATH="$work/bin:$PATH" sh "$work/control/postinst" configure 2>"$work/postinst.err" ||
    fail "the postinst failed when setcap returned $result"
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
unit=$work/root/usr/lib/systemd/system/pellorin.service
for line in ExecStart=/usr/bin/pellorin Environment=UI_HEADLESS=1 DynamicUser=yes \
  AmbientCapabilities=CAP_NET_BIND_SERVICE CapabilityBoundingSet=CAP_NET_BIND_SERVICE; do
  grep -qx "$line" "$unit" || fail "the service lacks $line"
done

# systemd knows every setting of the service (the program itself is not installed here).
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify "$unit" 2>&1 | grep -Ei "unknown|invalid|failed to parse" && fail "systemd rejects settings of the service"
fi

# lintian: no errors.
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.out" 2>&1 || {
  cat "$work/lintian.out" >&2
  fail "lintian found errors"
}
grep '^E:' "$work/lintian.out" && fail "lintian found errors"

desktop-file-validate "$work/root/usr/share/applications/pellorin.desktop" ||
  fail "the desktop entry is not valid"

warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$work/root/usr/share/man/man1/pellorin.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man --warnings: $warnings"

echo "check-package: $deb is sound"
sed 's/^/  lintian: /' "$work/lintian.out"
