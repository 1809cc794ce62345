// Entry point: chooses the NetBIOS service, then hands over to the window layer, which runs
// the application object.
#include <cstdlib>
#include <memory>
#include <string>

#include "app/demo_lan.h"
#include "app/monitor_app.h"
#include "platform/log/log_line.h"
#include "platform/netbios/nbt/nbt_service.h"
#include "platform/ui/display_module.h"
#include "platform/ui/headless/headless_display.h"
#include "platform/ui/snapshot.h"
#include "report/metrics_server.h"
#include "report/station_log.h"
#include "res/resource.h"

CMonitorApp theApp;

namespace {

// NB_SERVICE=sim:N runs on a simulated LAN with N other stations; without it the real
// NetBIOS service on this machine's interfaces is used.
bool ChooseNetbiosService(std::unique_ptr<CDemoLan>* demo) {
  const char* choice = std::getenv("NB_SERVICE");
  if (!choice || !*choice) {
    // Why the service has no adapter, shown before the monitor says it found none.
    InstallNetbiosService(nbt::MakeService(
        [](const std::string& problem) { AfxMessageBox(problem.c_str(), MB_ICONSTOP); }));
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
  ui::BlockCloseSignals();
  std::unique_ptr<CDemoLan> demo;
  if (!ChooseNetbiosService(&demo)) return 2;
  // Headless, the list is shown as a log; with PELLORIN_METRICS it is also served to Prometheus.
  CStationLog log;
  ui::SetHeadlessListView(&log);
  ui::StartSnapshotFromEnvironment();
  std::unique_ptr<CMetricsServer> metrics;
  if (!ServeMetricsFromEnvironment(&metrics)) return 2;
#ifdef PELLORIN_DISPLAY_MODULE
  ui::DisplayFactory desktop = &OpenWindowModule;
#else
  ui::DisplayFactory desktop = nullptr;
#endif
  return AfxWinMain(argc, argv, PellorinResources(), desktop);
}
