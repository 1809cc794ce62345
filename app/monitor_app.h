// The application object: start-up, the single-instance guard and the run of the monitor.
#pragma once

#include "platform/ui/framework.h"

class CMonitorApp : public CWinApp {
 public:
  CMonitorApp();
  BOOL InitInstance() override;
  // The exit status: 0, or why a monitor without a window could not start (exit_status.h).
  int ExitInstance() override;

 protected:
  // Finds a running copy's monitor window by its title and brings it to the front.
  BOOL ActivatePreviousInstance();

  int m_nExitStatus = 0;

  DECLARE_MESSAGE_MAP()
};
