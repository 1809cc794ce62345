#include "platform/netbios/sim/sim_netbios.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace sim {
namespace {

thread_local int t_station = 0;

bool NamesLocalAdapter(const UCHAR (&callname)[NCBNAMSZ]) {
  return callname[0] == '*' &&
         std::all_of(callname + 1, callname + NCBNAMSZ, [](UCHAR byte) { return byte == 0; });
}

// Commands carried out when submitted; issued with ASYNCH, only their completion comes later.
bool CarriedOutAtOnce(UCHAR command) {
  return command == NCBASTAT || command == NCBADDGRNAME || command == NCBDELNAME ||
         command == NCBDGSEND || command == NCBCANCEL;
}

void MarkPending(NCB* ncb) {
  ncb->ncb_retcode = NRC_PENDING;
  std::atomic_ref<UCHAR>(ncb->ncb_cmd_cplt).store(NRC_PENDING, std::memory_order_relaxed);
}

// Places a datagram in a receive's buffer; returns the receive's final code.
UCHAR FillReceive(NCB* ncb, const NetbiosName& source, const std::vector<UCHAR>& data) {
  const WORD room = ncb->ncb_length;
  const auto placed = static_cast<WORD>(std::min<std::size_t>(room, data.size()));
  if (placed > 0) std::memcpy(ncb->ncb_buffer, data.data(), placed);
  ncb->ncb_length = placed;
  WriteName(ncb->ncb_callname, source);
  return data.size() > room ? NRC_INCOMP : NRC_GOODRET;
}

void CompleteOnStation(NCB* ncb, int station, UCHAR code) {
  const int previous = SimNetbios::BindThreadToStation(station);
  CompleteCommand(ncb, code);
  SimNetbios::BindThreadToStation(previous);
}

}  // namespace

SimNetbios::~SimNetbios() = default;

int SimNetbios::BindThreadToStation(int station) { return std::exchange(t_station, station); }

UCHAR SimNetbios::Submit(NCB* ncb) {
  const int station = t_station;
  if (!(ncb->ncb_command & ASYNCH)) {
    UCHAR code;
    {
      MutexLock lock(mutex_);
      code = Execute(station, *ncb);
    }
    CompleteCommand(ncb, code);
    return code;
  }
  // Once queued or registered, the block may complete and be released at any moment.
  MarkPending(ncb);
  MutexLock lock(mutex_);
  if ((ncb->ncb_command & ~ASYNCH) == NCBDGRECV) {
    AcceptReceive(station, ncb);
  } else {
    QueueCompletion(ncb, station, Execute(station, *ncb));
  }
  return NRC_PENDING;
}

UCHAR SimNetbios::Execute(int station, NCB& ncb) {
  const UCHAR command = ncb.ncb_command & ~ASYNCH;
  if (!CarriedOutAtOnce(command)) return NRC_ILLCMD;
  const AdapterId id{station, ncb.ncb_lana_num};
  auto found = adapters_.find(id);
  if (found == adapters_.end()) return NRC_BRIDGE;
  Adapter& adapter = found->second;
  const std::optional<UCHAR> fault = TakeFault(adapter, command);
  if (fault && *fault != NRC_PENDING) return *fault;
  switch (command) {
    case NCBASTAT:
      return AdapterStatus(adapter, ncb);
    case NCBADDGRNAME:
      return AddName(adapter, ncb);
    case NCBDELNAME:
      return RemoveName(id, adapter, ncb);
    case NCBDGSEND:
      return Send(id, adapter, ncb);
    default:
      return Cancel(id, ncb, fault.has_value());
  }
}

UCHAR SimNetbios::AdapterStatus(const Adapter& adapter, NCB& ncb) const {
  if (!NamesLocalAdapter(ncb.ncb_callname)) return NRC_NOWILD;
  WORD placed = 0;
  const UCHAR code = CopyAdapterStatus(adapter, ncb.ncb_buffer, ncb.ncb_length, &placed);
  ncb.ncb_length = placed;
  return code;
}

UCHAR SimNetbios::AddName(Adapter& adapter, NCB& ncb) {
  UCHAR number = 0;
  const UCHAR code = AddGroupName(adapter, NameFromBytes(ncb.ncb_name), &number);
  if (code == NRC_GOODRET) ncb.ncb_num = number;
  return code;
}

UCHAR SimNetbios::RemoveName(AdapterId id, Adapter& adapter, const NCB& ncb) {
  const std::optional<UCHAR> number = DeleteName(adapter, NameFromBytes(ncb.ncb_name));
  if (!number) return NRC_NOWILD;
  if (FindNameByNumber(adapter, *number)) return NRC_GOODRET;  // the number still names an entry
  std::erase_if(receives_[id], [&](const PendingReceive& receive) {
    if (receive.name_number != *number || receive.never_completes) {
      return false;
    }
    QueueCompletion(receive.ncb, id.station, NRC_NAMERR);
    return true;
  });
  return NRC_GOODRET;
}

UCHAR SimNetbios::Send(AdapterId id, const Adapter& adapter, const NCB& ncb) {
  const NAME_BUFFER* source = FindNameByNumber(adapter, ncb.ncb_num);
  if (source == nullptr) return NRC_NAMERR;
  if (ncb.ncb_length > kMaxSendLength || (ncb.ncb_buffer == nullptr && ncb.ncb_length > 0)) {
    return NRC_BUFLEN;
  }
  const std::span<const UCHAR> data(ncb.ncb_buffer, ncb.ncb_length);
  SentDatagram sent{++send_sequence_, id, NameFromBytes(source->name),
                    NameFromBytes(ncb.ncb_callname), std::vector<UCHAR>(data.begin(), data.end())};
  Deliver(adapter.segment, sent.source, sent.destination, data);
  sent_.push_back(std::move(sent));
  return NRC_GOODRET;
}

UCHAR SimNetbios::Cancel(AdapterId id, const NCB& ncb, bool target_never_completes) {
  const auto* target = reinterpret_cast<const NCB*>(ncb.ncb_buffer);
  std::list<PendingReceive>& waiting = receives_[id];
  auto receive = std::find_if(waiting.begin(), waiting.end(),
                              [&](const PendingReceive& r) { return r.ncb == target; });
  if (receive == waiting.end()) return NRC_CANOCCR;
  if (!receive->never_completes && !target_never_completes) {
    QueueCompletion(receive->ncb, id.station, NRC_CMDCAN);
  }
  waiting.erase(receive);
  return NRC_GOODRET;
}

void SimNetbios::AcceptReceive(int station, NCB* ncb) {
  const AdapterId id{station, ncb->ncb_lana_num};
  auto found = adapters_.find(id);
  if (found == adapters_.end()) return QueueCompletion(ncb, station, NRC_BRIDGE);
  Adapter& adapter = found->second;
  const std::optional<UCHAR> fault = TakeFault(adapter, NCBDGRECV);
  if (fault && *fault != NRC_PENDING) return QueueCompletion(ncb, station, *fault);
  if (ncb->ncb_num != kAnyNameNumber && !FindNameByNumber(adapter, ncb->ncb_num)) {
    return QueueCompletion(ncb, station, NRC_NAMERR);
  }
  if (ncb->ncb_buffer == nullptr && ncb->ncb_length > 0) {
    return QueueCompletion(ncb, station, NRC_BUFLEN);
  }
  receives_[id].push_back({ncb, ncb->ncb_num, fault.has_value()});
}

std::vector<NETBIOS_LANA_COUNTERS> SimNetbios::Counters() {
  const int station = t_station;
  MutexLock lock(mutex_);
  std::vector<NETBIOS_LANA_COUNTERS> counters;
  for (const auto& [id, adapter] : adapters_) {
    if (id.station != station) continue;
    counters.push_back(counters_[id]);
    counters.back().lana_num = id.lana;
    counters.back().receives_outstanding = static_cast<std::uint32_t>(receives_[id].size());
  }
  return counters;
}

NETBIOS_CENSUS SimNetbios::Census() {
  const int station = t_station;
  MutexLock lock(mutex_);
  NETBIOS_CENSUS census;
  for (const auto& [id, adapter] : adapters_) {
    if (id.station != station) continue;
    for (const NETBIOS_CENSUS_HOST& host : other_hosts_[adapter.segment]) {
      census.push_back(host);
      census.back().lana_num = id.lana;
    }
  }
  return census;
}

void SimNetbios::SetOtherHost(int segment, const NETBIOS_CENSUS_HOST& host) {
  MutexLock lock(mutex_);
  auto& hosts = other_hosts_[segment];
  const auto same = std::find_if(hosts.begin(), hosts.end(),
                                 [&](const auto& other) { return other.address == host.address; });
  if (same != hosts.end())
    *same = host;
  else
    hosts.push_back(host);
}

void SimNetbios::Deliver(int segment, const NetbiosName& source, const NetbiosName& destination,
                         std::span<const UCHAR> data) {
  std::shared_ptr<const std::vector<UCHAR>> copy;
  for (const auto& [id, adapter] : adapters_) {
    if (adapter.segment != segment) continue;
    std::list<PendingReceive>& waiting = receives_[id];
    auto receive = ReceiverFor(waiting, adapter, destination);
    NETBIOS_LANA_COUNTERS& counters = counters_[id];
    if (receive == waiting.end()) {
      if (HasName(adapter, destination)) ++counters.dropped_no_receive;
      continue;
    }
    ++counters.datagrams_taken;
    if (!copy) copy = std::make_shared<const std::vector<UCHAR>>(data.begin(), data.end());
    completions_.Queue([ncb = receive->ncb, station = id.station, source, copy] {
      CompleteOnStation(ncb, station, FillReceive(ncb, source, *copy));
    });
    waiting.erase(receive);
  }
}

std::list<SimNetbios::PendingReceive>::iterator SimNetbios::ReceiverFor(
    std::list<PendingReceive>& waiting, const Adapter& adapter, const NetbiosName& destination) {
  auto for_name = std::find_if(waiting.begin(), waiting.end(), [&](const PendingReceive& r) {
    return !r.never_completes && r.name_number != kAnyNameNumber &&
           HasNameWithNumber(adapter, r.name_number, destination);
  });
  if (for_name != waiting.end() || !HasName(adapter, destination)) return for_name;
  return std::find_if(waiting.begin(), waiting.end(), [&](const PendingReceive& r) {
    return !r.never_completes && r.name_number == kAnyNameNumber;
  });
}

void SimNetbios::QueueCompletion(NCB* ncb, int station, UCHAR code) {
  completions_.Queue([ncb, station, code] { CompleteOnStation(ncb, station, code); });
}

Adapter& SimNetbios::AdapterOf(AdapterId id) { return adapters_.at(id); }

const Adapter& SimNetbios::AdapterOf(AdapterId id) const { return adapters_.at(id); }

void SimNetbios::AddAdapter(AdapterId id, int segment, const NodeAddress& address) {
  Adapter adapter;
  adapter.segment = segment;
  std::copy(address.begin(), address.end(), adapter.status.adapter_address);
  adapter.status.max_dgram_size = kMaxSendLength;
  MutexLock lock(mutex_);
  if (!adapters_.emplace(id, std::move(adapter)).second) {
    throw std::invalid_argument("SimNetbios: adapter already exists");
  }
}

void SimNetbios::SetStatus(AdapterId id, const ADAPTER_STATUS& status) {
  MutexLock lock(mutex_);
  AdapterOf(id).status = status;
}

ADAPTER_STATUS SimNetbios::Status(AdapterId id) const {
  MutexLock lock(mutex_);
  return ReportedStatus(AdapterOf(id));
}

void SimNetbios::SetNames(AdapterId id, std::vector<NAME_BUFFER> names) {
  MutexLock lock(mutex_);
  AdapterOf(id).names = std::move(names);
}

std::vector<NAME_BUFFER> SimNetbios::Names(AdapterId id) const {
  MutexLock lock(mutex_);
  return AdapterOf(id).names;
}

void SimNetbios::SetReportedNameCount(AdapterId id, std::optional<WORD> count) {
  MutexLock lock(mutex_);
  AdapterOf(id).reported_name_count = count;
}

void SimNetbios::SetNameCapacity(AdapterId id, std::size_t capacity) {
  MutexLock lock(mutex_);
  AdapterOf(id).name_capacity = capacity;
}

void SimNetbios::FailCommand(AdapterId id, UCHAR command, UCHAR code, int times) {
  command &= ~ASYNCH;
  if (times == 0) throw std::invalid_argument("SimNetbios: a fault needs at least one hit");
  if (code == NRC_PENDING && command != NCBDGRECV && command != NCBCANCEL) {
    throw std::invalid_argument("SimNetbios: only receives and cancels can never complete");
  }
  MutexLock lock(mutex_);
  AdapterOf(id).faults[command] = Fault{code, times};
}

void SimNetbios::ClearFaults(AdapterId id) {
  MutexLock lock(mutex_);
  AdapterOf(id).faults.clear();
}

void SimNetbios::InjectDatagram(int segment, const NetbiosName& source,
                                const NetbiosName& destination, std::span<const UCHAR> data) {
  MutexLock lock(mutex_);
  Deliver(segment, source, destination, data);
}

std::vector<SentDatagram> SimNetbios::SentDatagrams() const {
  MutexLock lock(mutex_);
  return sent_;
}

void SimNetbios::ClearSentDatagrams() {
  MutexLock lock(mutex_);
  sent_.clear();
}

void SimNetbios::WaitIdle() { completions_.WaitIdle(); }

}  // namespace sim
