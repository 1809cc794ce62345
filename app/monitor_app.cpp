#include "app/monitor_app.h"

#include <cstring>
#include <new>

#include "app/exit_status.h"
#include "app/splash_dlg.h"
#include "monitor/init_done.h"
#include "monitor/monitor_dlg.h"
#include "platform/ui/instance_claim.h"
#include "res/resource.h"

BEGIN_MESSAGE_MAP(CMonitorApp, CWinApp)
ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CMonitorApp::CMonitorApp() : CWinApp(nullptr) {}

BOOL CMonitorApp::InitInstance() {
  Enable3dControls();
  LoadStdProfileSettings(4);
  // Copies started in the same instant would all pass the walk before any of their windows
  // exists: the one that holds the claim runs, and the others defer to it as to a copy whose
  // window was found, whether or not its window is there yet.
  CString title;
  title.LoadString(IDS_TITLE);
  bool claimed = ui::ClaimInstance(title.str());
  if (ActivatePreviousInstance() || !claimed) return FALSE;

  g_bInitDone.store(0, std::memory_order_relaxed);
  // Without memory for the splash the monitor runs without one.
  if (auto* splash = new (std::nothrow) CSplashDlg(nullptr)) {
    if (!AfxBeginThread(SplashThreadProc, splash, THREAD_PRIORITY_NORMAL, 0, 0, nullptr))
      delete splash;  // no thread will run it
  }

  CMonitorDlg dlg(nullptr);
  m_pMainWnd = &dlg;
  const INT_PTR result = dlg.DoModal();
  m_pMainWnd = nullptr;
  if (result == CMonitorDlg::END_NO_ADAPTER)
    m_nExitStatus = static_cast<int>(EXIT_STATUS::NO_INTERFACE);
  else if (result == CMonitorDlg::END_NAME_REFUSED)
    m_nExitStatus = static_cast<int>(EXIT_STATUS::NAME_REFUSED);
  return FALSE;
}

int CMonitorApp::ExitInstance() { return m_nExitStatus; }

BOOL CMonitorApp::ActivatePreviousInstance() {
  CString title;
  title.LoadString(IDS_TITLE);
  HWND w = GetTopWindow(GetDesktopWindow());
  while (w) {
    char buffer[255];
    std::memset(buffer, 0, sizeof buffer);
    GetWindowText(w, buffer, 255);
    if (std::strcmp(buffer, title) == 0) break;
    w = GetWindow(w, GW_HWNDNEXT);
  }
  if (!w) return 0;
  SetForegroundWindow(w);
  ShowWindow(w, SW_SHOWNORMAL);
  return 1;
}
