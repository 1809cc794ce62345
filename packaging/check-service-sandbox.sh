#!/usr/bin/env bash
# Runs the station's package as its service, sandboxed as shipped, under a real systemd: a minimal
# tree of this machine's Debian release (mmdebstrap) with the package installed, booted with
# systemd-nspawn inside a network namespace this script makes, joined by a veth pair to a second
# namespace where a peer station runs. Its metrics are set up as the unit's header says: a drop-in
# with the packaged example web config, its certificate beside it and the key, private to root,
# handed over with LoadCredential=. The service must stay active under its own user with the
# system call filter, find its adapter (its own row, by the veth's address), hear the peer, and
# serve its metrics over TLS with the example's password to curl in the peer's namespace, and
# only so; its lines reach the journal with their priorities and fields (a station down a
# warning). Then apt handles the package there as an administrator would: a reinstall (an upgrade)
# restarts the running service, removal stops it, a purge leaves nothing of the package or its
# state, only the administrator's files, and neither a first install nor an upgrade of the
# stopped service starts it. Nothing runs in this machine's network namespace; the namespaces and
# the tree are removed at the end. The tree comes from this machine's own package sources, as apt
# reaches them. Exits 77 (skipped) without root, network namespaces or the tools.
#
#   bash packaging/check-service-sandbox.sh BUILD_DIR VERSION
set -euo pipefail
build=$(realpath "$1")
version=$2
fail() {
  echo "check-service-sandbox: $*" >&2
  exit 1
}
skip() {
  echo "check-service-sandbox: skipped: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "needs root (namespaces, mmdebstrap, systemd-nspawn)"
for tool in cpack dpkg-deb mmdebstrap systemd-nspawn nsenter ip curl openssl; do
  command -v "$tool" >/dev/null || skip "$tool is missing (tools/install-deps.sh installs it)"
done
# shellcheck source=/dev/null
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$codename" ] || skip "this machine's Debian release is unknown"

station_ns=pellorin-sbx$$-station
peer_ns=pellorin-sbx$$-peer
ip netns add "$station_ns" 2>/dev/null || skip "ip netns add failed: network namespaces unavailable"
work=$(mktemp -d)
tree=$work/tree
container="" peer=""
cleanup() {
  [ -z "$peer" ] || kill "$peer" 2>/dev/null || true
  if [ -n "$container" ] && kill -TERM "$container" 2>/dev/null; then
    for _ in $(seq 60); do kill -0 "$container" 2>/dev/null || break; sleep 0.5; done
    kill -KILL "$container" 2>/dev/null || true
  fi
  wait 2>/dev/null || true
  local ns pids
  for ns in "$station_ns" "$peer_ns"; do
    mapfile -t pids < <(ip netns pids "$ns" 2>/dev/null)
    [ ${#pids[@]} -eq 0 ] || kill -KILL "${pids[@]}" 2>/dev/null || true
    ip netns del "$ns" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
seconds() { awk -v from="$1" -v to="$EPOCHREALTIME" 'BEGIN { printf "%.1f", to - from }'; }

# The package, made apart from check-package.sh's.
arch=$(dpkg --print-architecture)
(cd "$build" && cpack -G DEB -B "$work/debs" >/dev/null) || fail "cpack failed"
deb=$work/debs/pellorin_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $deb"

# The tree: systemd as its init, the package installed by apt; the service enabled with its
# metrics protected.
sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -s "$file" ] && sources+=("$file")
done
[ ${#sources[@]} -gt 0 ] || skip "this machine has no apt sources"
start=$EPOCHREALTIME
mmdebstrap --quiet --variant=minbase --include=systemd,systemd-sysv --include="$deb" \
  --hook-dir=/usr/share/mmdebstrap/hooks/file-mirror-automount "$codename" "$tree" "${sources[@]}" \
  </dev/null >"$work/mmdebstrap.out" 2>&1 || fail "mmdebstrap failed: $(tail -5 "$work/mmdebstrap.out")"
tree_seconds=$(seconds $start)
echo sandboxed >"$tree/etc/hostname"
config=$tree/etc/pellorin
mkdir -p "$config" "$tree/etc/systemd/system/pellorin.service.d" \
  "$tree/etc/systemd/system/multi-user.target.wants"
cp "$tree/usr/share/doc/pellorin/examples/web-config.yml" "$config/"
(umask 077 && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -noenc -days 1 \
  -subj /CN=sandboxed -addext subjectAltName=IP:192.0.2.1 -keyout "$config/web.key" \
  -out "$config/web.crt" 2>"$work/openssl.out") || fail "openssl failed: $(cat "$work/openssl.out")"
chmod 644 "$config/web.crt"
printf '[Service]\n%s\n' Environment=PELLORIN_METRICS=:9138 \
  Environment=PELLORIN_WEB_CONFIG=/etc/pellorin/web-config.yml \
  LoadCredential=web.key:/etc/pellorin/web.key >"$tree/etc/systemd/system/pellorin.service.d/metrics.conf"
ln -s /usr/lib/systemd/system/pellorin.service "$tree/etc/systemd/system/multi-user.target.wants/"

# The LAN: the container's namespace and the peer's, one veth pair made inside them.
ip netns add "$peer_ns"
ip link add lan0 netns "$station_ns" type veth peer name lan0 netns "$peer_ns"
ip -n "$station_ns" addr add 192.0.2.1/24 brd + dev lan0
ip -n "$peer_ns" addr add 192.0.2.2/24 brd + dev lan0
for ns in "$station_ns" "$peer_ns"; do
  ip -n "$ns" link set lo up
  ip -n "$ns" link set lan0 up
done
node_of() { ip -n "$1" -o link show lan0 | sed 's|.*link/ether \([0-9a-f:]*\).*|\1|' | tr -d : | tr a-f A-F; }
station_node=$(node_of "$station_ns")
peer_node=$(node_of "$peer_ns")

# The boot. Its systemd runs on cgroup v2 and may load BPF programs, as on a Debian host, so
# that the service's device policy and any IP address list are enforced. Without systemd on this
# machine there is no manager to register the container with.
start=$EPOCHREALTIME
host_manager=()
[ -d /run/systemd/system ] || host_manager=(--register=no --keep-unit)
SYSTEMD_NSPAWN_UNIFIED_HIERARCHY=1 systemd-nspawn --quiet --boot --directory="$tree" \
  --machine="pellorin-sbx$$" "${host_manager[@]}" --system-call-filter=bpf \
  --network-namespace-path="/run/netns/$station_ns" --console=passive >"$work/nspawn.out" 2>&1 &
container=$!
leader=""
for _ in $(seq 100); do
  leader=$(pgrep -P "$container" | head -1) && [ -n "$leader" ] &&
    nsenter -t "$leader" -a systemctl is-system-running >/dev/null 2>&1 && break
  kill -0 "$container" 2>/dev/null || fail "systemd-nspawn ended: $(tail -5 "$work/nspawn.out")"
  sleep 0.3
done
in_container() { nsenter -t "$leader" -a "$@"; }
state=$(timeout 60 nsenter -t "$leader" -a systemctl is-system-running --wait 2>/dev/null) || true
[[ $state == running || $state == degraded ]] ||
  fail "the container did not boot ($state): $(tail -5 "$work/nspawn.out")"
boot_seconds=$(seconds $start)

# A peer station on the other end of the veth pair.
ip netns exec "$peer_ns" env UI_HEADLESS=1 NB_COMPUTERNAME=PEER XDG_STATE_HOME="$work/peer-state" "$build/pellorin" 2>"$work/peer.err" &
peer=$!

# The service: active, confined, its own row and the peer's in its log and its metrics.
start=$EPOCHREALTIME
journal() { in_container journalctl -q -u pellorin -o cat --no-pager; }
heard() { grep -q "^station first heard: LANA 00, .*, node $1, address $2\$" <<<"$log"; }
for _ in $(seq 60); do
  log=$(journal)
  heard "$station_node" 192.0.2.1 && heard "$peer_node" 192.0.2.2 && break
  sleep 0.5
done
heard "$station_node" 192.0.2.1 || fail "the service did not find its adapter: $(journal | tail -5)"
heard "$peer_node" 192.0.2.2 || fail "the service did not hear the peer station: $(journal | tail -5)"
scrape() { ip netns exec "$peer_ns" curl -s -m 5 --cacert "$config/web.crt" "$@"; }
scrape=$(scrape -f -u 'prometheus:change me' https://192.0.2.1:9138/metrics) ||
  fail "the service's metrics do not answer from the peer's namespace: $(journal | tail -5)"
[ "$(scrape -o /dev/null -w '%{http_code}' https://192.0.2.1:9138/metrics)" = 401 ] ||
  fail "the service's metrics answer without a password"
scrape -o /dev/null http://192.0.2.1:9138/metrics && fail "the service's metrics answer in plain HTTP"
for station in "$station_node 192.0.2.1" "$peer_node 192.0.2.2"; do
  read -r node address <<<"$station"
  grep -q "^pellorin_station_up{lana=\"00\",name=\"[^\"]*\",node=\"$node\",address=\"$address\"} 1\$" <<<"$scrape" ||
    fail "the metrics do not show station $node up"
done
grep -qx 'pellorin_lanas 1' <<<"$scrape" ||
  fail "the metrics do not count its one LANA: $(grep '^pellorin_lanas' <<<"$scrape")"
[ "$(in_container systemctl is-active pellorin)" = active ] || fail "the service is not active"
[ "$(in_container systemctl show -P NRestarts pellorin)" = 0 ] ||
  fail "the service restarted: $(journal | tail -5)"
pid=$(in_container systemctl show -P MainPID pellorin)
status=$(in_container cat "/proc/$pid/status")
for line in 'Uid:\t[1-9][0-9]*\t' 'CapEff:\t0000000000000400$' 'NoNewPrivs:\t1$' 'Seccomp:\t2$'; do
  grep -qP "^$line" <<<"$status" || fail "the service runs without its sandbox: no ${line//\\t/ } in its status"
done

# Its lines reach the journal with their priority and fields: the peer's arrival is a notice and
# no warning, the peer's own lines are found by its field, and once the peer ends its going down
# is a warning.
by_priority() { in_container journalctl -q -u pellorin -o cat --no-pager -p "$1"; }
arrival="station first heard: LANA 00, PEER, node $peer_node, address 192.0.2.2"
grep -qx "$arrival" <<<"$(by_priority notice)" || fail "no notice of the peer's arrival: $(journal | tail -5)"
grep -q 'first heard' <<<"$(by_priority warning)" && fail "a station's arrival is logged as a warning"
[ "$(in_container journalctl -q -u pellorin -o cat --no-pager PELLORIN_STATION=PEER)" = "$arrival" ] ||
  fail "the journal does not find the peer's lines by PELLORIN_STATION"
grep -qx "pellorin: LANA 00 is lan0, address 192.0.2.1, broadcast 192.0.2.255" <<<"$(by_priority info)" ||
  fail "the journal does not tell LANA 00's interface and address: $(journal | head -3)"
kill "$peer"
wait "$peer" 2>/dev/null || true
peer=""
for _ in $(seq 40); do
  grep -qx "station down: LANA 00, PEER, node $peer_node, address 192.0.2.2" <<<"$(by_priority warning)" && break
  sleep 0.5
done
grep -qx "station down: LANA 00, PEER, node $peer_node, address 192.0.2.2" <<<"$(by_priority warning)" ||
  fail "the peer's end is no warning in the journal: $(journal | tail -5)"
service_seconds=$(seconds $start)

# The package's maintainer scripts under this systemd, run by apt as an administrator runs it.
# The service has its state directory (StateDirectory=, set by the unit and by a drop-in here as
# well; with DynamicUser= systemd makes it in /var/lib/private/pellorin and links it from
# /var/lib/pellorin).
# Reinstalled over the running service, as an upgrade is, the package restarts it, and systemd
# makes that directory. Removed, it stops the service and keeps its state; purged, it leaves
# nothing of its own but keeps what the administrator made (/etc/pellorin, the drop-ins).
# Installed afresh, it starts nothing, nor does an upgrade of the stopped service.
start=$EPOCHREALTIME
cp "$deb" "$tree/var/tmp/"
package=/var/tmp/${deb##*/}
apt_in_container() {
  in_container env DEBIAN_FRONTEND=noninteractive apt-get -y -qq "$@" </dev/null >"$work/apt.out" 2>&1 ||
    fail "apt-get $* failed in the container: $(tail -5 "$work/apt.out")"
}
main_pid() { in_container systemctl show -P MainPID pellorin; }
is_active() { in_container systemctl is-active pellorin || true; }
runs() { in_container test -d "/proc/$1"; }
printf '[Service]\nStateDirectory=pellorin\n' >"$tree/etc/systemd/system/pellorin.service.d/state.conf"
apt_in_container install --reinstall "$package"
restarted=$(main_pid)
if [ "$(is_active)" != active ] || [ "$restarted" = 0 ] || [ "$restarted" = "$pid" ]; then
  fail "the reinstall did not restart the running service: $(is_active), MainPID $restarted was $pid"
fi
! runs "$pid" || fail "the reinstall left the service's old process running"
in_container test -L /var/lib/pellorin -a -d /var/lib/private/pellorin ||
  fail "the restarted service has no state directory: was its unit not reloaded?"
mapfile -t owned < <(in_container dpkg-query -L pellorin)
apt_in_container remove pellorin
[ "$(is_active)" = inactive ] || fail "removing the package left the service $(is_active)"
! runs "$restarted" || fail "removing the package left the service's process running"
in_container test -d /var/lib/private/pellorin || fail "removing the package deleted its state"
apt_in_container purge pellorin
in_container dpkg-query -L pellorin >/dev/null 2>&1 && fail "dpkg still lists pellorin after the purge"
# shellcheck disable=SC2016
left=$(in_container sh -c 'for path; do [ ! -e "$path" ] || [ -d "$path" ] || echo "$path"; done
  for path in /var/lib/pellorin /var/lib/private/pellorin /usr/share/pellorin /usr/share/doc/pellorin \
    /var/lib/dpkg/info/pellorin.*; do [ ! -e "$path" ] && [ ! -L "$path" ] || echo "$path"; done' \
  sh "${owned[@]}")
[ -z "$left" ] || fail "the purge left ${left//$'\n'/ }"
in_container test -f /etc/pellorin/web-config.yml -a -f /etc/systemd/system/pellorin.service.d/metrics.conf ||
  fail "the purge deleted the administrator's files"
apt_in_container install "$package"
[ "$(is_active)" = inactive ] || fail "a first install left the service $(is_active)"
apt_in_container install --reinstall "$package"
[ "$(is_active)" = inactive ] || fail "an upgrade left the stopped service $(is_active)"
package_seconds=$(seconds $start)

echo "check-service-sandbox: the service ran sandboxed in a booted $codename container, found" \
  "its adapter, heard the peer and served its metrics over TLS with a password; apt restarted" \
  "it on a reinstall, stopped it on removal, purged its state and started nothing on a first" \
  "install or an upgrade of the stopped service (tree ${tree_seconds} s, boot ${boot_seconds} s, service checks ${service_seconds} s," \
  "package scripts ${package_seconds} s)"
