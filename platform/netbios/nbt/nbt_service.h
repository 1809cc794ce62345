// NetBIOS over TCP/IP (RFC 1001/1002 datagram service, B node) on this machine's IPv4
// interfaces: the real NetBIOS service of the process.
//
// LANAs are the interfaces that are up, broadcast-capable and not loopback when the service
// starts, in interface-index order. A LANA stays bound to its interface by name: while the
// interface is down or gone, its sends and status queries fail with NRC_SYSTEM and its
// receives complete with NRC_SYSTEM; when it is back, it works again.
//
// A datagram completes the oldest receive outstanding for its name on the LANA it arrived on;
// without one it is discarded. When more arrives than the receives can take, they are shared
// between senders by address (receive_share.h): one sender cannot take them all.
//
// Counters() tells, per LANA, the datagrams taken and those dropped on the datagram port: sent
// from another port, malformed (not a whole direct datagram), for one of its names with no
// receive outstanding, or from a sender that already holds its share; and the names registered
// on the wire and those another node refused. Packets for names it does not hold are not counted.
//
// Census() tells the other NetBIOS hosts heard on each LANA (name_census.h) from what arrives
// anyway: name registrations, refreshes, releases and positive answers on the name service
// port, and every whole datagram from the datagram port (browser announcements among them),
// packets from the LANA's own address left out; and, unless `census_query` is off, from the
// answers to what it asks once when a LANA comes up (census_query.h): a broadcast name query
// for "*" and a node status request to each host that answers. Nothing else is sent for it.
//
// When the datagram port cannot be opened, or no interface is usable, the service offers no
// adapter (every command ends with NRC_BRIDGE) and tells why, with the fix: through
// `report_problem`, once, on the thread of the first command issued (before that command is
// carried out), or on standard error when no report is given.
//
// With `wait_for_address`, a service that finds no usable interface at start waits up to that
// long for one (an address not yet given at boot), unless SIGINT or SIGTERM is pending.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/netbios/nbt/service_failure.h"
#include "platform/netbios/netbios.h"

namespace nbt {

using ProblemReport = std::function<void(ServiceFailure cause, const std::string& problem)>;

struct ServiceOptions {
  std::chrono::milliseconds wait_for_address{0};
  // Asks the LAN once whenever a LANA comes up (census_query.h); off, the census only listens.
  bool census_query = true;
};

// Install with InstallNetbiosService(nbt::MakeService()).
std::unique_ptr<NetbiosService> MakeService(ProblemReport report_problem = nullptr,
                                            ServiceOptions options = {});

}  // namespace nbt
