// Netbios(): hands a control block to the one NetBIOS service of the process.
//
// Every service honours this contract:
// - A synchronous command completes before Netbios() returns; its final code is in
//   ncb_cmd_cplt (and ncb_retcode) and is also the return value.
// - An ASYNCH receive returns at once with NRC_PENDING in ncb_cmd_cplt. Later, on a thread of
//   the service, never the caller's, the service fills the buffer, sets ncb_length to the bytes
//   placed (NRC_INCOMP when the datagram was longer), ncb_callname to the sender's name, stores
//   the final code last and then calls ncb_post. Where the service knows the sender's IPv4
//   address, it is in the block too (ReceivedFromAddress). A receive the service cannot accept (no
//   such LANA, bad name number) completes the same way with its error code, so every receive ends
//   in exactly one call of its post routine.
// - While a command is outstanding, ncb_cmd_cplt is only accessed atomically (ReadCompletion),
//   so the submitting thread may look at it without racing the service thread.
// - A datagram that arrives while no receive is outstanding for its name is discarded.
// - NCBCANCEL names the outstanding block in ncb_buffer; the cancelled receive completes with
//   NRC_CMDCAN through its post routine, on the service's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/netbios/host_census.h"
#include "platform/netbios/nb30.h"
#include "platform/netbios/netbios_counters.h"

class NetbiosService {
 public:
  virtual ~NetbiosService() = default;
  // Carries out one command; returns the code Netbios() returns.
  virtual UCHAR Submit(NCB* ncb) = 0;
  // The counts of each LANA, in LANA order; from any thread, never blocking for long.
  virtual std::vector<NETBIOS_LANA_COUNTERS> Counters() { return {}; }
  // The other NetBIOS hosts heard on each LANA (host_census.h); from any thread, never
  // blocking for long.
  virtual NETBIOS_CENSUS Census() { return {}; }
};

UCHAR Netbios(NCB* ncb);

// The installed service's counts (NetbiosService::Counters), from any thread.
std::vector<NETBIOS_LANA_COUNTERS> ReadNetbiosCounters();

// The installed service's census of the LAN's hosts (NetbiosService::Census), from any thread.
NETBIOS_CENSUS ReadNetbiosCensus();

// Replaces the service of the process and returns the previous one. Without an installed
// service, Netbios() behaves as a service with no adapter: every command fails with NRC_BRIDGE.
std::unique_ptr<NetbiosService> InstallNetbiosService(std::unique_ptr<NetbiosService> service);

// Reads a control block's completion code without racing the thread that completes it.
UCHAR ReadCompletion(const NCB& ncb);

// The IPv4 address (host byte order) a completed datagram receive came from, kept in the first
// four bytes of ncb_reserve; 0 where the service has none (a simulated LAN).
std::uint32_t ReceivedFromAddress(const NCB& ncb);
// For services: records where a datagram receive came from, before completing it.
void SetReceivedFromAddress(NCB* ncb, std::uint32_t address);

// For services: completes a command. Stores the final code with release ordering (after
// every other field the service filled) and, for an asynchronous command, calls ncb_post.
void CompleteCommand(NCB* ncb, UCHAR code);
