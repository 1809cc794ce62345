#include "app/demo_lan.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/demo_hosts.h"
#include "exchange/status_dgram.h"
#include "platform/netbios/nbt/redirector_name.h"
#include "platform/netbios/sim/sim_netbios.h"

namespace {

constexpr int kSegment = 1;
constexpr sim::AdapterId kLocalAdapter{0, 0};
constexpr sim::NodeAddress kLocalNode{0x02, 0x00, 0x4C, 0x4F, 0x43, 0x41};
// Stations tick every second, each on the grid of the moment it started: they start at random
// within the first second, as the stations of a LAN come up at any time.
constexpr auto kTick = std::chrono::milliseconds(10);
constexpr int kTicksPerSend = 100;
constexpr int kTicksPerMinute = 6000;

const char* const kStationNames[] = {"ALDER",  "BIRCH",    "CEDAR",  "DOGWOOD",  "ELM",
                                     "FIR",    "GINKGO",   "HAZEL",  "IRONWOOD", "JUNIPER",
                                     "LARCH",  "MAPLE",    "OAK",    "PINE",     "ROWAN",
                                     "SPRUCE", "SYCAMORE", "WALNUT", "WILLOW",   "YEW"};

struct DemoStation {
  STATUS_DGRAM status{};
  ADAPTER_STATUS counters{};
  int next_send = 0;     // tick of its next send: its start, then every kTicksPerSend
  int paused_sends = 0;  // while positive the station sends nothing
  int noise = 0;         // how error-prone its adapter is
};

sim::NodeAddress NodeAddress(int index) {
  return {0x02, 0x00, 0x4C, 0x4E, static_cast<UCHAR>(index >> 8), static_cast<UCHAR>(index)};
}

std::string StationName(int index) {
  int count = static_cast<int>(std::size(kStationNames));
  std::string name = kStationNames[index % count];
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

struct DemoLan::State {
  sim::SimNetbios* service = nullptr;
  std::vector<DemoStation> stations;
  std::mt19937 random{20261211};
  ADAPTER_STATUS local{};
  std::uint64_t started_ms = CensusNowMs();
  std::mutex mutex;
  std::condition_variable stop_signal;
  bool stopping = false;
  std::thread thread;

  void Tick(int tick) {
    // What the monitor sent is of no use here; dropped so that it does not pile up.
    service->ClearSentDatagrams();
    if (tick % kTicksPerSend == 0) {
      AdvanceCounters(local, random, 0);
      local.duration = static_cast<WORD>(tick / kTicksPerMinute);
      service->SetStatus(kLocalAdapter, local);
      HearDemoHosts(*service, kSegment, started_ms, tick / kTicksPerSend);
    }
    for (auto& s : stations) {
      if (tick < s.next_send) continue;
      s.next_send += kTicksPerSend;
      if (tick % kTicksPerMinute < kTicksPerSend)
        SetMinutesRunning(s.status, static_cast<WORD>(GetMinutesRunning(s.status) + 1));
      if (s.paused_sends > 0) {
        --s.paused_sends;
        continue;
      }
      // After the first minute a station stops now and then, for 15 to 45 s.
      if (tick > kTicksPerMinute && random() % 200 == 0)
        s.paused_sends = 15 + static_cast<int>(random() % 30);
      AdvanceCounters(s.counters, random, s.noise);
      std::uint32_t frames = s.counters.xmit_success + s.counters.recv_success;
      s.status.error_rate =
          frames >= 100 ? static_cast<UCHAR>(s.counters.iframe_recv_err / (frames / 100)) : 0;
      auto bytes =
          std::span<const UCHAR>(reinterpret_cast<const UCHAR*>(&s.status), sizeof s.status);
      for (int copy = 0; copy < 2; ++copy)
        service->InjectDatagram(kSegment, NameFromBytes(s.status.station_name),
                                NameFromBytes(MONITOR_GROUP_NAME), bytes);
    }
  }

  void Run() {
    auto next = std::chrono::steady_clock::now();
    for (int tick = 1;; ++tick) {
      next += kTick;
      std::unique_lock lock(mutex);
      if (stop_signal.wait_until(lock, next, [&] { return stopping; })) return;
      lock.unlock();
      Tick(tick);
    }
  }
};

DemoLan::DemoLan(int stations) : state_(std::make_unique<State>()) {
  auto service = std::make_unique<sim::SimNetbios>();
  service->AddAdapter(kLocalAdapter, kSegment, kLocalNode);
  NAME_BUFFER entry{};
  WriteName(entry.name, nbt::LocalRedirectorName());
  entry.name_num = 1;
  entry.name_flags = REGISTERED;
  service->SetNames(kLocalAdapter, {entry});
  std::memcpy(state_->local.adapter_address, kLocalNode.data(), kLocalNode.size());
  service->SetStatus(kLocalAdapter, state_->local);

  for (int i = 0; i < stations; ++i) {
    DemoStation s;
    WriteName(s.status.station_name, nbt::RedirectorName(StationName(i)));
    sim::NodeAddress node = NodeAddress(i + 1);
    std::memcpy(s.status.node_address, node.data(), node.size());
    SetMinutesRunning(s.status, static_cast<WORD>(state_->random() % 2000));
    s.noise = i % 4 == 3 ? 3 : i % 4 == 1 ? 1 : 0;  // a few stations with a poor line
    s.next_send = 1 + static_cast<int>(state_->random() % kTicksPerSend);
    state_->stations.push_back(s);
  }
  state_->service = service.get();
  InstallNetbiosService(std::move(service));
  state_->thread = std::thread([state = state_.get()] { state->Run(); });
}

DemoLan::~DemoLan() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->stop_signal.notify_all();
  state_->thread.join();
}
