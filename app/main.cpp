// Entry point: chooses the NetBIOS service, then hands over to the window layer, which runs
// the application object.
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/demo_lan.h"
#include "app/exit_status.h"
#include "app/monitor_app.h"
#include "platform/log/log_line.h"
#include "platform/netbios/nbt/nbt_service.h"
#include "platform/ui/display.h"
#include "platform/ui/display_module.h"
#include "platform/ui/headless/headless_display.h"
#include "platform/ui/snapshot.h"
#include "report/census_keeper.h"
#include "report/learnt_hosts_command.h"
#include "report/metrics_server.h"
#include "report/station_log.h"
#include "report/station_notices.h"
#include "res/resource.h"

CMonitorApp theApp;

namespace {

// Why the real NetBIOS service offers no adapter, once it has said so.
std::optional<nbt::ServiceFailure> g_serviceFailure;

EXIT_STATUS ExitStatusOf(nbt::ServiceFailure failure) {
  switch (failure) {
    case nbt::ServiceFailure::kNoInterface:
      return EXIT_STATUS::NO_INTERFACE;
    case nbt::ServiceFailure::kNoPrivilege:
      return EXIT_STATUS::NO_PRIVILEGE;
    case nbt::ServiceFailure::kPortHeld:
      return EXIT_STATUS::PORT_HELD;
    case nbt::ServiceFailure::kPortUnavailable:
      break;
  }
  return EXIT_STATUS::PORT_UNAVAILABLE;
}

// PELLORIN_ADDRESS_WAIT=SECONDS: how long a station that finds no IPv4 broadcast interface at
// start waits for one (an address not given yet at boot); 0, the default, waits not at all.
bool ReadAddressWait(std::chrono::seconds* wait) {
  const char* text = std::getenv("PELLORIN_ADDRESS_WAIT");
  if (!text || !*text) return true;
  char* end = nullptr;
  errno = 0;
  const long seconds = std::strtol(text, &end, 10);
  if (errno || *end != '\0' || seconds < 0 || seconds > 3600) {
    logging::WriteLine(logging::Priority::kError,
                       std::string("pellorin: PELLORIN_ADDRESS_WAIT=") + text +
                           " is not understood; give the seconds to wait for an address, 0 to "
                           "3600");
    return false;
  }
  *wait = std::chrono::seconds(seconds);
  return true;
}

// PELLORIN_CENSUS_QUERY=off: the census only listens; on (the default) it also asks the LAN
// once whenever a LANA comes up.
bool ReadCensusQuery(bool* query) {
  const char* text = std::getenv("PELLORIN_CENSUS_QUERY");
  if (!text || !*text) return true;
  const std::string value = text;
  if (value != "on" && value != "off") {
    logging::WriteLine(logging::Priority::kError,
                       "pellorin: PELLORIN_CENSUS_QUERY=" + value +
                           " is not understood; use off to send nothing for the census, or on");
    return false;
  }
  *query = value == "on";
  return true;
}

// NB_SERVICE=sim:N runs on a simulated LAN with N other stations; without it the real
// NetBIOS service on this machine's interfaces is used.
bool ChooseNetbiosService(std::unique_ptr<CDemoLan>* demo) {
  const char* choice = std::getenv("NB_SERVICE");
  if (!choice || !*choice) {
    nbt::ServiceOptions options;
    std::chrono::seconds wait{0};
    if (!ReadAddressWait(&wait) || !ReadCensusQuery(&options.census_query)) return false;
    options.wait_for_address = wait;
    // Why the service has no adapter, shown before the monitor says it found none.
    InstallNetbiosService(nbt::MakeService(
        [](nbt::ServiceFailure cause, const std::string& problem) {
          g_serviceFailure = cause;
          AfxMessageBox(problem.c_str(), MB_ICONSTOP);
        },
        options));
    return true;
  }
  std::string value = choice;
  char* end = nullptr;
  long stations = value.rfind("sim:", 0) == 0 ? std::strtol(value.c_str() + 4, &end, 10) : -1;
  if (!end || *end != '\0' || end == value.c_str() + 4 || stations < 0 ||
      stations > CDemoLan::MAX_STATIONS) {
    logging::WriteLine(logging::Priority::kError,
                       std::string("pellorin: NB_SERVICE=") + choice +
                           " is not understood; use sim:N with N from 0 to " +
                           std::to_string(CDemoLan::MAX_STATIONS) +
                           ", or leave it unset for the real network");
    return false;
  }
  *demo = std::make_unique<CDemoLan>(static_cast<int>(stations));
  return true;
}

#ifdef PELLORIN_DISPLAY_MODULE
// The window comes with the desktop package: its module sits beside the program in the build
// tree and in PELLORIN_MODULE_DIR (relative to the program's folder) when installed. Without it
// the program says so and runs headless.
std::unique_ptr<ui::Display> OpenWindowModule() {
  std::string why;
  std::unique_ptr<ui::Display> display =
      ui::LoadDisplayModule(PELLORIN_DISPLAY_MODULE, {".", PELLORIN_MODULE_DIR}, &why);
  if (!display)
    logging::WriteLine(logging::Priority::kWarning,
                       "pellorin: no window: " + why +
                           " (the window comes with the package pellorin-desktop); running "
                           "headless");
  return display;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = RunLearntHostsCommand(argc, argv)) return *status;
  ui::BlockCloseSignals();
  std::unique_ptr<CDemoLan> demo;
  constexpr int BAD_CONFIGURATION = static_cast<int>(EXIT_STATUS::BAD_CONFIGURATION);
  if (!ChooseNetbiosService(&demo)) return BAD_CONFIGURATION;
  // The census of the real LAN's hosts is judged and kept across restarts; the demonstration
  // LAN's is only logged, as the real one is.
  std::unique_ptr<CCensusKeeper> census;
  if (!demo && !KeepCensusFromEnvironment(&census)) return BAD_CONFIGURATION;
  if (demo) census = std::make_unique<CCensusKeeper>("");
  // Headless, the list is shown as a log; with PELLORIN_METRICS it is also served to Prometheus.
  CStationLog log;
  ui::SetHeadlessListView(&log);
  // With the window, stations going down and coming back, and the census's unknown hosts, are
  // desktop notifications.
  CStationNotices notices;
  if (CStationNotices::WantedByEnvironment()) ui::SetDesktopListView(&notices);
  ui::StartSnapshotFromEnvironment();
  std::unique_ptr<CMetricsServer> metrics;
  if (!ServeMetricsFromEnvironment(&metrics)) return BAD_CONFIGURATION;
#ifdef PELLORIN_DISPLAY_MODULE
  ui::DisplayFactory desktop = &OpenWindowModule;
#else
  ui::DisplayFactory desktop = nullptr;
#endif
  int status = AfxWinMain(argc, argv, PellorinResources(), desktop);
  // The monitor tells that it found no adapter; the service knew why.
  if (status == static_cast<int>(EXIT_STATUS::NO_INTERFACE) && g_serviceFailure)
    status = static_cast<int>(ExitStatusOf(*g_serviceFailure));
  return status;
}
