#include "app/demo_lan.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/demo_hosts.h"
#include "exchange/status_dgram.h"
#include "platform/mutex.h"
#include "platform/netbios/nbt/redirector_name.h"
#include "platform/netbios/sim/sim_netbios.h"

namespace {

constexpr int SEGMENT = 1;
constexpr sim::AdapterId LOCAL_ADAPTER{0, 0};
constexpr sim::NodeAddress LOCAL_NODE{0x02, 0x00, 0x4C, 0x4F, 0x43, 0x41};
// Stations tick every second, each on the grid of the moment it started: they start at random
// within the first second, as the stations of a LAN come up at any time.
constexpr auto TICK = std::chrono::milliseconds(10);
constexpr int TICKS_PER_SEND = 100;
constexpr int TICKS_PER_MINUTE = 6000;

const char* const STATION_NAMES[] = {"ALDER",  "BIRCH",    "CEDAR",  "DOGWOOD",  "ELM",
                                     "FIR",    "GINKGO",   "HAZEL",  "IRONWOOD", "JUNIPER",
                                     "LARCH",  "MAPLE",    "OAK",    "PINE",     "ROWAN",
                                     "SPRUCE", "SYCAMORE", "WALNUT", "WILLOW",   "YEW"};

struct DEMO_STATION {
  STATUS_DGRAM status{};
  ADAPTER_STATUS counters{};
  int next_send = 0;     // tick of its next send: its start, then every TICKS_PER_SEND
  int paused_sends = 0;  // while positive the station sends nothing
  int noise = 0;         // how error-prone its adapter is
};

sim::NodeAddress NodeAddress(int index) {
  return {0x02, 0x00, 0x4C, 0x4E, static_cast<UCHAR>(index >> 8), static_cast<UCHAR>(index)};
}

std::string StationName(int index) {
  int count = static_cast<int>(std::size(STATION_NAMES));
  std::string name = STATION_NAMES[index % count];
  if (index >= count) name += std::to_string(index / count + 1);
  return name;
}

// Traffic of a busy adapter over one send period; `noise` sets how many receive errors come
// with it (0: none; about noise / 2 a period).
void AdvanceCounters(ADAPTER_STATUS& c, std::mt19937& random, int noise) {
  c.xmit_success += 2 + random() % 5;
  c.recv_success += 10 + random() % 40;
  if (noise > 0) c.iframe_recv_err = static_cast<WORD>(c.iframe_recv_err + random() % (noise + 1));
}

}  // namespace

struct CDemoLan::STATE {
  sim::SimNetbios* service = nullptr;
  std::vector<DEMO_STATION> stations;
  std::mt19937 random{20261211};
  ADAPTER_STATUS local{};
  std::uint64_t started_ms = CensusNowMs();
  Mutex mutex;
  std::condition_variable stop_signal;
  bool stopping GUARDED_BY(mutex) = false;
  std::thread thread;

  // Runs what is due at `tick` and returns the next tick at which something is: the thread
  // sleeps through the ticks between, so the LAN wakes the process only when a station sends.
  int Tick(int tick) {
    // What the monitor sent is of no use here; dropped so that it does not pile up.
    service->ClearSentDatagrams();
    if (tick % TICKS_PER_SEND == 0) {
      AdvanceCounters(local, random, 0);
      local.duration = static_cast<WORD>(tick / TICKS_PER_MINUTE);
      service->SetStatus(LOCAL_ADAPTER, local);
      HearDemoHosts(*service, SEGMENT, started_ms, tick / TICKS_PER_SEND);
    }
    for (auto& s : stations) {
      if (tick < s.next_send) continue;
      s.next_send += TICKS_PER_SEND;
      if (tick % TICKS_PER_MINUTE < TICKS_PER_SEND)
        SetMinutesRunning(s.status, static_cast<WORD>(GetMinutesRunning(s.status) + 1));
      if (s.paused_sends > 0) {
        --s.paused_sends;
        continue;
      }
      // After the first minute a station stops now and then, for 15 to 45 s.
      if (tick > TICKS_PER_MINUTE && random() % 200 == 0)
        s.paused_sends = 15 + static_cast<int>(random() % 30);
      AdvanceCounters(s.counters, random, s.noise);
      std::uint32_t frames = s.counters.xmit_success + s.counters.recv_success;
      s.status.error_rate =
          frames >= 100 ? static_cast<UCHAR>(s.counters.iframe_recv_err / (frames / 100)) : 0;
      auto bytes =
          std::span<const UCHAR>(reinterpret_cast<const UCHAR*>(&s.status), sizeof s.status);
      for (int copy = 0; copy < 2; ++copy)
        service->InjectDatagram(SEGMENT, NameFromBytes(s.status.station_name),
                                NameFromBytes(MONITOR_GROUP_NAME), bytes);
    }
    int next = (tick / TICKS_PER_SEND + 1) * TICKS_PER_SEND;
    for (const auto& s : stations) next = std::min(next, s.next_send);
    return next;
  }

  void Run() {
    auto start = std::chrono::steady_clock::now();
    for (int tick = 1;;) {
      {
        MutexLock lock(mutex);
        while (!stopping && lock.WaitUntil(stop_signal, start + tick * TICK)) {
        }
        if (stopping) return;
      }
      tick = Tick(tick);
    }
  }
};

CDemoLan::CDemoLan(int stations) : m_pState(std::make_unique<STATE>()) {
  auto service = std::make_unique<sim::SimNetbios>();
  service->AddAdapter(LOCAL_ADAPTER, SEGMENT, LOCAL_NODE);
  NAME_BUFFER entry{};
  WriteName(entry.name, nbt::LocalRedirectorName());
  entry.name_num = 1;
  entry.name_flags = REGISTERED;
  service->SetNames(LOCAL_ADAPTER, {entry});
  std::memcpy(m_pState->local.adapter_address, LOCAL_NODE.data(), LOCAL_NODE.size());
  service->SetStatus(LOCAL_ADAPTER, m_pState->local);

  for (int i = 0; i < stations; ++i) {
    DEMO_STATION s;
    WriteName(s.status.station_name, nbt::RedirectorName(StationName(i)));
    sim::NodeAddress node = NodeAddress(i + 1);
    std::memcpy(s.status.node_address, node.data(), node.size());
    SetMinutesRunning(s.status, static_cast<WORD>(m_pState->random() % 2000));
    s.noise = i % 4 == 3 ? 3 : i % 4 == 1 ? 1 : 0;  // a few stations with a poor line
    s.next_send = 1 + static_cast<int>(m_pState->random() % TICKS_PER_SEND);
    m_pState->stations.push_back(s);
  }
  m_pState->service = service.get();
  InstallNetbiosService(std::move(service));
  m_pState->thread = std::thread([state = m_pState.get()] { state->Run(); });
}

CDemoLan::~CDemoLan() {
  {
    MutexLock lock(m_pState->mutex);
    m_pState->stopping = true;
  }
  m_pState->stop_signal.notify_all();
  m_pState->thread.join();
}
