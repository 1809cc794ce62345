#include "platform/netbios/netbios.h"

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/mutex.h"

namespace {

// Every command fails with "no such LANA"; an asynchronous one completes on a thread of its
// own, never the caller's, as every service's do.
class NoAdapterService final : public NetbiosService {
 public:
  UCHAR Submit(NCB* ncb) override {
    if (ncb->ncb_command & ASYNCH) {
      ncb->ncb_cmd_cplt = NRC_PENDING;
      std::thread([ncb] { CompleteCommand(ncb, NRC_BRIDGE); }).detach();
      return NRC_PENDING;
    }
    CompleteCommand(ncb, NRC_BRIDGE);
    return NRC_BRIDGE;
  }
};

std::unique_ptr<NetbiosService>& CurrentService() {
  static std::unique_ptr<NetbiosService> service = std::make_unique<NoAdapterService>();
  return service;
}

// Held while a service is installed and while its counts are read, which another thread (a
// metrics scrape) may do at any time.
Mutex& InstallMutex() {
  static Mutex mutex;
  return mutex;
}

}  // namespace

UCHAR Netbios(NCB* ncb) { return CurrentService()->Submit(ncb); }

std::unique_ptr<NetbiosService> InstallNetbiosService(std::unique_ptr<NetbiosService> service) {
  if (!service) service = std::make_unique<NoAdapterService>();
  MutexLock lock(InstallMutex());
  CurrentService().swap(service);
  return service;
}

std::vector<NETBIOS_LANA_COUNTERS> ReadNetbiosCounters() {
  MutexLock lock(InstallMutex());
  return CurrentService()->Counters();
}

NETBIOS_CENSUS ReadNetbiosCensus() {
  MutexLock lock(InstallMutex());
  return CurrentService()->Census();
}

UCHAR ReadCompletion(const NCB& ncb) {
  return std::atomic_ref<UCHAR>(const_cast<UCHAR&>(ncb.ncb_cmd_cplt))
      .load(std::memory_order_acquire);
}

std::uint32_t ReceivedFromAddress(const NCB& ncb) {
  std::uint32_t address;
  std::memcpy(&address, ncb.ncb_reserve, sizeof address);
  return address;
}

void SetReceivedFromAddress(NCB* ncb, std::uint32_t address) {
  std::memcpy(ncb->ncb_reserve, &address, sizeof address);
}

void CompleteCommand(NCB* ncb, UCHAR code) {
  ncb->ncb_retcode = code;
  std::atomic_ref<UCHAR>(ncb->ncb_cmd_cplt).store(code, std::memory_order_release);
  if ((ncb->ncb_command & ASYNCH) && ncb->ncb_post) ncb->ncb_post(ncb);
}
