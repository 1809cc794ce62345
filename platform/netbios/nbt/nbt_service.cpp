#include "platform/netbios/nbt/nbt_service.h"

#include <arpa/inet.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/log/log_line.h"
#include "platform/mutex.h"
#include "platform/netbios/lana_text.h"
#include "platform/netbios/nbt/adapter_status.h"
#include "platform/netbios/nbt/census_packet.h"
#include "platform/netbios/nbt/census_query.h"
#include "platform/netbios/nbt/completion_queue.h"
#include "platform/netbios/nbt/datagram_packet.h"
#include "platform/netbios/nbt/datagram_socket.h"
#include "platform/netbios/nbt/interfaces.h"
#include "platform/netbios/nbt/link_watch.h"
#include "platform/netbios/nbt/name_answers.h"
#include "platform/netbios/nbt/name_packet.h"
#include "platform/netbios/nbt/name_table.h"
#include "platform/netbios/nbt/receive_share.h"
#include "platform/netbios/nbt/redirector_name.h"

namespace nbt {
namespace {

// A name being registered by broadcast, until the requests have gone unanswered or another
// node has refused it.
struct Registration {
  NetbiosName name;
  std::uint16_t transaction_id;
  bool refused;
};

struct Lana {
  std::string interface_name;
  std::optional<InterfaceInfo> link;  // set while the interface is usable
  NameTable names;
  std::deque<NCB*> receives;  // outstanding, oldest first
  ReceiveShare share;
  std::optional<Registration> registering;
  NETBIOS_LANA_COUNTERS counters;  // receives_outstanding is read from `receives`
  NameCensus census;               // the other hosts heard on it
  CensusQuery census_query{};      // asking for them when it comes up
};

// A B node registers a name by broadcasting the request three times, 250 ms apart; a name no
// node refused in that time is its own.
constexpr int kRegistrationRequests = 3;
constexpr auto kRegistrationWait = std::chrono::milliseconds(250);

// One line on standard error, the program's name first: a problem without anyone to show it.
void PrintProblem(const std::string& problem) {
  std::string line = std::string(program_invocation_short_name) + ": " + problem;
  std::replace(line.begin(), line.end(), '\n', ' ');
  logging::WriteLine(logging::Priority::kError, line);
}

// A packet from another address than the LANA's own: this station's broadcasts come back to it.
bool IsAnotherHost(const Lana& lana, std::uint32_t source_ip) {
  return lana.link && source_ip != ntohl(lana.link->address.s_addr);
}

std::vector<InterfaceInfo> ReadUsableAdapters() {
  std::vector<InterfaceInfo> adapters = ReadIpv4Interfaces();
  std::erase_if(adapters, [](const InterfaceInfo& info) { return !IsUsableAdapter(info); });
  return adapters;
}

bool CloseSignalPending() {
  sigset_t pending;
  return sigpending(&pending) == 0 &&
         (sigismember(&pending, SIGTERM) == 1 || sigismember(&pending, SIGINT) == 1);
}

// The usable interfaces; when there is none, waits up to `wait` for one to get its address,
// unless the process is asked to end meanwhile (the signal stays pending for its handler).
std::vector<InterfaceInfo> UsableAdapters(std::chrono::milliseconds wait) {
  std::vector<InterfaceInfo> adapters = ReadUsableAdapters();
  if (!adapters.empty() || wait <= std::chrono::milliseconds::zero()) return adapters;
  logging::WriteLine(logging::Priority::kNotice,
                     std::string(program_invocation_short_name) +
                         ": no network interface has an IPv4 broadcast address yet; waiting up "
                         "to " +
                         std::to_string(std::chrono::ceil<std::chrono::seconds>(wait).count()) +
                         " s for one");
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (adapters.empty() && std::chrono::steady_clock::now() < deadline && !CloseSignalPending()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    adapters = ReadUsableAdapters();
  }
  return adapters;
}

std::string AddressText(in_addr address) {
  char text[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

// One line telling which interface and addresses a LANA runs on, or that its interface is gone.
void TellLink(UCHAR lana_num, const Lana& lana, logging::Priority priority) {
  const std::string lana_text = LanaText(lana_num);
  std::string line = std::string(program_invocation_short_name) + ": LANA " + lana_text;
  std::vector<logging::Field> fields{{"PELLORIN_LANA", lana_text},
                                     {"PELLORIN_INTERFACE", lana.interface_name}};
  if (lana.link) {
    const std::string address = AddressText(lana.link->address);
    line += " is " + lana.interface_name + ", address " + address + ", broadcast " +
            AddressText(lana.link->broadcast);
    fields.push_back({"PELLORIN_ADDRESS", address});
  } else {
    line += " is down: " + lana.interface_name + " is down or has no IPv4 broadcast address";
  }
  logging::WriteLine(priority, line, fields);
}

void MarkPending(NCB* ncb) {
  std::atomic_ref<UCHAR>(ncb->ncb_cmd_cplt).store(NRC_PENDING, std::memory_order_relaxed);
}

class NbtService;
thread_local const NbtService* t_serving = nullptr;  // set on a service's own thread

class NbtService final : public NetbiosService {
 public:
  NbtService(ProblemReport report_problem, ServiceOptions options);
  ~NbtService() override;
  UCHAR Submit(NCB* ncb) override;
  std::vector<NETBIOS_LANA_COUNTERS> Counters() override;
  NETBIOS_CENSUS Census() override;

 private:
  UCHAR RunAdapterStatus(NCB& ncb);
  UCHAR RunAddGroupName(NCB& ncb);
  UCHAR RunDeleteName(NCB& ncb);
  UCHAR RunSendDatagram(NCB& ncb);
  UCHAR RunCancel(NCB& ncb);
  UCHAR PostReceive(NCB* ncb);
  // Completes a command: at once for a synchronous one, on the service thread for ASYNCH.
  UCHAR Finish(NCB* ncb, UCHAR code);

  Lana* FindLana(UCHAR lana_num) REQUIRES(mutex_);
  Lana* LanaOnInterface(int ifindex) REQUIRES(mutex_);
  template <typename Predicate>
  void EndReceives(Lana& lana, Predicate which, UCHAR code) REQUIRES(mutex_);

  // Waits until every completion queued so far has been delivered, unless called on the
  // service thread itself (from a post routine), where that would never happen.
  void WaitForDelivery(std::uint64_t sequence);

  // Registers name on the LANA by broadcast; false when another node refused it. Releases the
  // mutex while it waits.
  bool RegisterName(MutexLock& lock, UCHAR lana_num, const NetbiosName& name) REQUIRES(mutex_);
  // Broadcasts a name service request about one of the LANA's names.
  void BroadcastNameRequest(const Lana& lana, NameOpcode opcode, std::uint16_t transaction_id,
                            const NetbiosName& name, bool group, std::uint32_t ttl)
      REQUIRES(mutex_);

  void Serve();
  // Sends what the census query has due on each LANA; the milliseconds until it next has
  // something due, -1 for none (a timeout for poll).
  int AskForCensus();
  void RefreshLinks();
  void DeliverArrivals(ReceiveBatch& batch);
  // `packets` are the parsed packets of the batch's slots, kept from one batch to the next.
  void AnswerNamePackets(ReceiveBatch& batch,
                         std::span<NamePacket, ReceiveBatch::kPackets> packets);

  int socket_ = -1;
  int name_socket_ = -1;  // -1 when the name service port could not be opened
  int link_watch_ = -1;
  // Records why the service offers no adapter, to be told at the first command.
  void Fail(ServiceFailure cause, std::string problem);

  std::string problem_;  // why the service offers no adapter
  ServiceFailure failure_{};
  ProblemReport report_problem_;
  std::once_flag problem_reported_;
  CompletionQueue completions_;
  Mutex mutex_;
  std::condition_variable registration_answered_;
  std::vector<Lana> lanas_ GUARDED_BY(mutex_);
  std::uint16_t next_dgm_id_ GUARDED_BY(mutex_) = 1;
  const bool census_query_;
  std::uint16_t next_name_id_ GUARDED_BY(mutex_) =
      static_cast<std::uint16_t>(std::random_device{}());
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

NbtService::NbtService(ProblemReport report_problem, ServiceOptions options)
    : report_problem_(std::move(report_problem)), census_query_(options.census_query) {
  PortOpening port = OpenPort(kDatagramPort);
  if (port.fd < 0) {
    Fail(port.cause, std::move(port.problem));
  } else {
    socket_ = port.fd;
    // Without the name service the datagrams still flow; other NetBIOS tools just don't see
    // this station, and its names are not registered on the wire.
    PortOpening names = OpenPort(kNamePort);
    name_socket_ = names.fd;
    if (name_socket_ < 0) PrintProblem(names.problem);
    link_watch_ = OpenLinkWatch();  // before reading, so that no change is missed
    const NetbiosName redirector = LocalRedirectorName();
    std::vector<InterfaceInfo> adapters = UsableAdapters(options.wait_for_address);
    MutexLock lock(mutex_);
    for (const InterfaceInfo& info : adapters) {
      if (lanas_.size() > MAX_LANA) break;
      lanas_.push_back({info.name, info, MakeNameTable(redirector), {}, {}, {}, {}, {}});
      TellLink(static_cast<UCHAR>(lanas_.size() - 1), lanas_.back(), logging::Priority::kInfo);
    }
    if (lanas_.empty())
      Fail(ServiceFailure::kNoInterface,
           "No network interface is up with an IPv4 address and a broadcast address, so there "
           "is no LAN to monitor.\nConnect this machine to the LAN, then start this program "
           "again.");
  }
  thread_ = std::thread([this] { Serve(); });
}

void NbtService::Fail(ServiceFailure cause, std::string problem) {
  failure_ = cause;
  problem_ = std::move(problem);
  if (!report_problem_) PrintProblem(problem_);
}

// Receives still outstanding end with the service, without a call of their post routine: at
// process exit their blocks may already be gone.
NbtService::~NbtService() {
  {
    // The names this station added leave the LAN with it.
    MutexLock lock(mutex_);
    for (const Lana& lana : lanas_)
      for (const NameEntry& entry : lana.names.added)
        BroadcastNameRequest(lana, NameOpcode::kRelease, next_name_id_++, entry.name, true, 0);
  }
  stopping_.store(true, std::memory_order_release);
  completions_.Wake();
  thread_.join();
  if (socket_ >= 0) close(socket_);
  if (name_socket_ >= 0) close(name_socket_);
  if (link_watch_ >= 0) close(link_watch_);
}

UCHAR NbtService::Submit(NCB* ncb) {
  if (!problem_.empty() && report_problem_)
    std::call_once(problem_reported_, [this] { report_problem_(failure_, problem_); });
  switch (ncb->ncb_command & ~ASYNCH) {
    case NCBASTAT:
      return Finish(ncb, RunAdapterStatus(*ncb));
    case NCBADDGRNAME:
      return Finish(ncb, RunAddGroupName(*ncb));
    case NCBDELNAME:
      return Finish(ncb, RunDeleteName(*ncb));
    case NCBDGSEND:
      return Finish(ncb, RunSendDatagram(*ncb));
    case NCBDGRECV:
      return PostReceive(ncb);
    case NCBCANCEL:
      return Finish(ncb, RunCancel(*ncb));
    default:
      return Finish(ncb, NRC_ILLCMD);
  }
}

UCHAR NbtService::Finish(NCB* ncb, UCHAR code) {
  if (!(ncb->ncb_command & ASYNCH)) {
    CompleteCommand(ncb, code);
    return code;
  }
  MarkPending(ncb);
  completions_.Push(ncb, code);
  return NRC_PENDING;
}

std::vector<NETBIOS_LANA_COUNTERS> NbtService::Counters() {
  MutexLock lock(mutex_);
  std::vector<NETBIOS_LANA_COUNTERS> counters;
  for (std::size_t i = 0; i < lanas_.size(); ++i) {
    counters.push_back(lanas_[i].counters);
    counters.back().lana_num = static_cast<std::uint8_t>(i);
    counters.back().receives_outstanding = static_cast<std::uint32_t>(lanas_[i].receives.size());
    counters.back().census_hosts_turned_away = lanas_[i].census.hosts_turned_away;
    counters.back().interface_name = lanas_[i].interface_name;
    if (lanas_[i].link) counters.back().address = ntohl(lanas_[i].link->address.s_addr);
  }
  return counters;
}

NETBIOS_CENSUS NbtService::Census() {
  MutexLock lock(mutex_);
  NETBIOS_CENSUS census;
  for (std::size_t i = 0; i < lanas_.size(); ++i)
    for (const NETBIOS_CENSUS_HOST& host : lanas_[i].census.hosts) {
      census.push_back(host);
      census.back().lana_num = static_cast<std::uint8_t>(i);
    }
  return census;
}

Lana* NbtService::FindLana(UCHAR lana_num) {
  return lana_num < lanas_.size() ? &lanas_[lana_num] : nullptr;
}

Lana* NbtService::LanaOnInterface(int ifindex) {
  for (Lana& lana : lanas_)
    if (lana.link && lana.link->index == ifindex) return &lana;
  return nullptr;
}

template <typename Predicate>
void NbtService::EndReceives(Lana& lana, Predicate which, UCHAR code) {
  std::erase_if(lana.receives, [&](NCB* receive) {
    if (!which(receive)) return false;
    completions_.Push(receive, code);
    return true;
  });
}

void NbtService::WaitForDelivery(std::uint64_t sequence) {
  if (t_serving != this) completions_.WaitUntilDelivered(sequence);
}

UCHAR NbtService::RunAdapterStatus(NCB& ncb) {
  std::string interface_name;
  std::vector<NAME_BUFFER> names;
  {
    MutexLock lock(mutex_);
    const Lana* lana = FindLana(ncb.ncb_lana_num);
    if (!lana) return NRC_BRIDGE;
    interface_name = lana->interface_name;
    names = ListNames(lana->names);
  }
  if (ncb.ncb_callname[0] != '*') return NRC_ILLCMD;  // remote status needs the name service
  if (!ncb.ncb_buffer && ncb.ncb_length) return NRC_BUFLEN;
  const std::vector<InterfaceInfo> interfaces = ReadIpv4Interfaces();
  const InterfaceInfo* info = FindInterface(interfaces, interface_name);
  if (!info || !IsUsableAdapter(*info)) return NRC_SYSTEM;
  return WriteAdapterStatus(*info, MinutesSinceBoot(), names, ncb.ncb_buffer, ncb.ncb_length,
                            ncb.ncb_length);
}

UCHAR NbtService::RunAddGroupName(NCB& ncb) {
  const NetbiosName name = NameFromBytes(ncb.ncb_name);
  MutexLock lock(mutex_);
  Lana* lana = FindLana(ncb.ncb_lana_num);
  if (!lana) return NRC_BRIDGE;
  UCHAR number = 0;
  NameTable trial = lana->names;  // the table's own checks come before the wire
  const UCHAR code = AddGroupName(trial, name, number);
  if (code != NRC_GOODRET) return code;
  if (!RegisterName(lock, ncb.ncb_lana_num, name)) return NRC_INUSE;
  if (AddGroupName(lana->names, name, number) != NRC_GOODRET) return NRC_DUPNAME;
  ncb.ncb_num = number;
  return NRC_GOODRET;
}

bool NbtService::RegisterName(MutexLock& lock, UCHAR lana_num, const NetbiosName& name) {
  Lana& lana = lanas_[lana_num];  // the LANAs stay as they are from the start
  if (name_socket_ < 0 || !lana.link) return true;
  while (lana.registering) lock.Wait(registration_answered_);  // one at a time
  lana.registering = Registration{name, next_name_id_++, false};
  for (int request = 0; request < kRegistrationRequests && !lana.registering->refused; ++request) {
    BroadcastNameRequest(lana, NameOpcode::kRegistration, lana.registering->transaction_id, name,
                         true, kNameTtl);
    const auto deadline = std::chrono::steady_clock::now() + kRegistrationWait;
    while (!lana.registering->refused && lock.WaitUntil(registration_answered_, deadline)) {
    }
  }
  const bool refused = lana.registering->refused;
  ++(refused ? lana.counters.name_conflicts : lana.counters.name_registrations);
  lana.registering.reset();
  registration_answered_.notify_all();
  return !refused;
}

void NbtService::BroadcastNameRequest(const Lana& lana, NameOpcode opcode,
                                      std::uint16_t transaction_id, const NetbiosName& name,
                                      bool group, std::uint32_t ttl) {
  if (name_socket_ < 0 || !lana.link) return;
  const std::vector<std::uint8_t> packet =
      BuildNameRequest(opcode, transaction_id, name, group, ntohl(lana.link->address.s_addr), ttl);
  SendOnInterface(name_socket_, lana.link->index, lana.link->address, lana.link->broadcast,
                  kNamePort, packet);
}

UCHAR NbtService::RunDeleteName(NCB& ncb) {
  std::uint64_t sequence;
  {
    MutexLock lock(mutex_);
    Lana* lana = FindLana(ncb.ncb_lana_num);
    if (!lana) return NRC_BRIDGE;
    UCHAR number = 0;
    const UCHAR code = DeleteName(lana->names, NameFromBytes(ncb.ncb_name), number);
    if (code != NRC_GOODRET) return code;
    BroadcastNameRequest(*lana, NameOpcode::kRelease, next_name_id_++, NameFromBytes(ncb.ncb_name),
                         true, 0);
    EndReceives(
        *lana, [number](const NCB* receive) { return receive->ncb_num == number; }, NRC_NAMERR);
    sequence = completions_.LastQueued();
  }
  WaitForDelivery(sequence);
  return NRC_GOODRET;
}

UCHAR NbtService::RunSendDatagram(NCB& ncb) {
  DirectDatagram datagram{};
  int ifindex;
  in_addr broadcast;
  {
    MutexLock lock(mutex_);
    Lana* lana = FindLana(ncb.ncb_lana_num);
    if (!lana) return NRC_BRIDGE;
    if (ncb.ncb_length > kMaxUserData || (!ncb.ncb_buffer && ncb.ncb_length)) return NRC_BUFLEN;
    const NameEntry* source = FindNameNumber(lana->names, ncb.ncb_num);
    if (!source) return NRC_NOWILD;
    if (!lana->link) return NRC_SYSTEM;
    datagram.source_name = source->name;
    datagram.destination_name = NameFromBytes(ncb.ncb_callname);
    // A group name of our own table goes as a group datagram. Without a name service any
    // other name cannot be resolved to one station: it goes to the same broadcast address as
    // a unique datagram, and only its holder takes it.
    const NameEntry* destination = FindName(lana->names, datagram.destination_name);
    datagram.msg_type =
        destination && (destination->flags & GROUP_NAME) ? kDirectGroup : kDirectUnique;
    datagram.dgm_id = next_dgm_id_++;
    datagram.source_ip = ntohl(lana->link->address.s_addr);
    datagram.source_port = kDatagramPort;
    ifindex = lana->link->index;
    broadcast = lana->link->broadcast;
  }
  datagram.user_data = {ncb.ncb_buffer, ncb.ncb_length};
  std::array<std::uint8_t, kMaxDirectDatagram> packet;
  const std::size_t size = BuildDirectDatagram(datagram, packet);
  in_addr source{htonl(datagram.source_ip)};
  return SendOnInterface(socket_, ifindex, source, broadcast, kDatagramPort, {packet.data(), size})
             ? NRC_GOODRET
             : NRC_SYSTEM;
}

UCHAR NbtService::PostReceive(NCB* ncb) {
  if (!(ncb->ncb_command & ASYNCH)) return Finish(ncb, NRC_ILLCMD);  // would block for ever
  UCHAR code;
  {
    MutexLock lock(mutex_);
    Lana* lana = FindLana(ncb->ncb_lana_num);
    if (!lana) {
      code = NRC_BRIDGE;
    } else if (!FindNameNumber(lana->names, ncb->ncb_num)) {
      code = NRC_NOWILD;
    } else if (!ncb->ncb_buffer && ncb->ncb_length) {
      code = NRC_BUFLEN;
    } else if (!lana->link) {
      code = NRC_SYSTEM;
    } else {
      MarkPending(ncb);
      lana->receives.push_back(ncb);
      ReceivePostedAgain(lana->share);
      return NRC_PENDING;
    }
  }
  return Finish(ncb, code);
}

// Returns once the cancelled receive's post routine has run, so the caller may release its
// block right away.
UCHAR NbtService::RunCancel(NCB& ncb) {
  NCB* target = reinterpret_cast<NCB*>(ncb.ncb_buffer);
  if (!target) return NRC_CANCEL;
  bool found = false;
  std::uint64_t sequence;
  {
    MutexLock lock(mutex_);
    Lana* lana = FindLana(ncb.ncb_lana_num);
    if (!lana) return NRC_BRIDGE;
    EndReceives(
        *lana,
        [&](const NCB* receive) {
          if (receive != target) return false;
          found = true;
          return true;
        },
        NRC_CMDCAN);
    sequence = completions_.LastQueued();
  }
  WaitForDelivery(sequence);  // also lets a completion already under way finish
  if (found) return NRC_GOODRET;
  return (target->ncb_command & ~ASYNCH) == NCBDGRECV ? NRC_CANOCCR : NRC_CANCEL;
}

void NbtService::Serve() {
  t_serving = this;
  auto batch = std::make_unique<ReceiveBatch>();
  std::array<NamePacket, ReceiveBatch::kPackets> name_packets;
  pollfd fds[] = {{completions_.WakeFd(), POLLIN, 0},
                  {socket_, POLLIN, 0},
                  {link_watch_, POLLIN, 0},
                  {name_socket_, POLLIN, 0}};
  while (!stopping_.load(std::memory_order_acquire)) {
    if (poll(fds, std::size(fds), AskForCensus()) < 0) continue;  // EINTR
    if (fds[0].revents) completions_.ClearWake();
    if (fds[2].revents) {
      DrainLinkWatch(link_watch_);
      RefreshLinks();
    }
    if (fds[1].revents) DeliverArrivals(*batch);
    if (fds[3].revents) AnswerNamePackets(*batch, name_packets);
    completions_.RunPending();
  }
}

int NbtService::AskForCensus() {
  if (!census_query_ || name_socket_ < 0) return -1;
  const std::uint64_t now_ms = CensusNowMs();
  std::optional<std::uint64_t> next_ms;
  MutexLock lock(mutex_);
  for (Lana& lana : lanas_) {
    const QueryStep step = StepCensusQuery(lana.census_query, lana.link, now_ms, next_name_id_);
    for (const QueryPacket& packet : step.packets)
      SendOnInterface(name_socket_, lana.link->index, lana.link->address,
                      in_addr{htonl(packet.destination)}, kNamePort, packet.bytes);
    if (step.next_ms) next_ms = std::min(next_ms.value_or(UINT64_MAX), *step.next_ms);
  }
  if (!next_ms) return -1;
  return *next_ms <= now_ms
             ? 0
             : static_cast<int>(std::min<std::uint64_t>(*next_ms - now_ms, INT32_MAX));
}

void NbtService::RefreshLinks() {
  const std::vector<InterfaceInfo> interfaces = ReadIpv4Interfaces();
  MutexLock lock(mutex_);
  for (std::size_t i = 0; i < lanas_.size(); ++i) {
    Lana& lana = lanas_[i];
    const InterfaceInfo* info = FindInterface(interfaces, lana.interface_name);
    const bool was_up = lana.link.has_value();
    const bool moved = was_up && info &&
                       (info->address.s_addr != lana.link->address.s_addr ||
                        info->broadcast.s_addr != lana.link->broadcast.s_addr);
    if (info && IsUsableAdapter(*info)) {
      lana.link = *info;
    } else {
      lana.link.reset();
      EndReceives(
          lana, [](const NCB*) { return true; }, NRC_SYSTEM);
    }
    if (was_up != lana.link.has_value() || (moved && lana.link))
      TellLink(static_cast<UCHAR>(i), lana, logging::Priority::kNotice);
  }
}

void NbtService::DeliverArrivals(ReceiveBatch& batch) {
  const std::size_t count = ReceivePackets(socket_, batch);
  if (count == 0) return;
  // The datagram service sends from its own port; anything else on the LAN or this machine that
  // sends to it from another port (any unprivileged program can) is not a station.
  const auto from_service = [&](std::size_t i) { return batch.source_port[i] == kDatagramPort; };
  std::optional<DirectDatagram> datagrams[ReceiveBatch::kPackets];
  for (std::size_t i = 0; i < count; ++i)
    if (from_service(i)) datagrams[i] = ParseWholeDatagram({batch.bytes[i], batch.sizes[i]});
  const std::uint64_t now_ms = CensusNowMs();
  MutexLock lock(mutex_);
  for (std::size_t i = 0; i < count; ++i) {
    Lana* lana = LanaOnInterface(batch.ifindex[i]);
    if (!lana) continue;
    if (datagrams[i] && IsAnotherHost(*lana, batch.source_ip[i]))
      TakeDatagramIntoCensus(lana->census, batch.source_ip[i], *datagrams[i], now_ms);
    NETBIOS_LANA_COUNTERS& counters = lana->counters;
    if (!from_service(i) || !datagrams[i] || datagrams[i]->msg_type == kBroadcastDatagram) {
      ++(from_service(i) ? counters.dropped_malformed : counters.dropped_wrong_port);
      continue;
    }
    const NameEntry* name = FindName(lana->names, datagrams[i]->destination_name);
    if (!name) continue;  // for another station's name
    const auto waiting =
        std::find_if(lana->receives.begin(), lana->receives.end(),
                     [&](const NCB* receive) { return receive->ncb_num == name->number; });
    if (waiting == lana->receives.end()) {  // nobody listens: discarded
      ++counters.dropped_no_receive;
      continue;
    }
    if (!MayTakeReceive(lana->share, batch.source_ip[i], lana->receives.size())) {
      ++counters.dropped_share_used;
      continue;
    }
    ++counters.datagrams_taken;
    NCB* receive = *waiting;
    lana->receives.erase(waiting);
    const auto data = datagrams[i]->user_data;
    const std::size_t placed = std::min<std::size_t>(data.size(), receive->ncb_length);
    if (placed) std::copy_n(data.begin(), placed, receive->ncb_buffer);
    receive->ncb_length = static_cast<WORD>(placed);
    WriteName(receive->ncb_callname, datagrams[i]->source_name);
    SetReceivedFromAddress(receive, batch.source_ip[i]);
    completions_.Push(receive, placed < data.size() ? NRC_INCOMP : NRC_GOODRET);
  }
}

void NbtService::AnswerNamePackets(ReceiveBatch& batch,
                                   std::span<NamePacket, ReceiveBatch::kPackets> packets) {
  const std::size_t count = ReceivePackets(name_socket_, batch);
  // Each packet parsed once, before the lock, for the answers and the census alike.
  bool parsed[ReceiveBatch::kPackets];
  for (std::size_t i = 0; i < count; ++i)
    parsed[i] = ParseNamePacket({batch.bytes[i], batch.sizes[i]}, packets[i]);
  const std::uint64_t now_ms = CensusNowMs();
  MutexLock lock(mutex_);
  for (std::size_t i = 0; i < count; ++i) {
    const NamePacket* packet = parsed[i] ? &packets[i] : nullptr;
    Lana* lana = packet ? LanaOnInterface(batch.ifindex[i]) : nullptr;
    if (!lana) continue;
    if (IsAnotherHost(*lana, batch.source_ip[i]))
      TakeNamePacketIntoCensus(lana->census, batch.source_ip[i], *packet, now_ms);
    if (packet->response) {
      TakeQueryAnswer(lana->census_query, lana->census, batch.source_ip[i], *packet, now_ms);
      // Another node refuses a name this station is registering.
      if (packet->opcode == NameOpcode::kRegistration && packet->rcode != 0 && lana->registering &&
          lana->registering->transaction_id == packet->transaction_id &&
          lana->registering->name == packet->name) {
        lana->registering->refused = true;
        registration_answered_.notify_all();
      }
      continue;
    }
    const auto answer = AnswerNameRequest(*packet, lana->names, *lana->link);
    if (answer)
      SendOnInterface(name_socket_, lana->link->index, lana->link->address,
                      in_addr{htonl(batch.source_ip[i])}, batch.source_port[i], *answer);
  }
}

}  // namespace

std::unique_ptr<NetbiosService> MakeService(ProblemReport report_problem, ServiceOptions options) {
  return std::make_unique<NbtService>(std::move(report_problem), options);
}

}  // namespace nbt
