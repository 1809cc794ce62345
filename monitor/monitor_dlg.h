// The monitor window: the station list and the QUIT button; owner of the adapter records, the
// exchange timers and the close-time teardown.
#pragma once

#include "monitor/station_index.h"
#include "netbios/lana_node.h"
#include "platform/ui/framework.h"

class CMonitorDlg : public CDialog {
 public:
  explicit CMonitorDlg(CWnd* pParent = nullptr);
  ~CMonitorDlg() override;

  // Exchange timers and their periods.
  static constexpr UINT_PTR IDT_SEND = 101;
  static constexpr UINT SEND_PERIOD_MS = 1000;
  static constexpr UINT_PTR IDT_POLL = 102;
  static constexpr UINT POLL_PERIOD_MS = 50;
  static constexpr UINT_PTR IDT_SWEEP = 103;
  static constexpr UINT SWEEP_PERIOD_MS = 8000;

  // What DoModal returns when the monitor runs without a window and cannot start: no one would
  // read an empty list, so the dialog ends at once and its caller tells why by its exit status.
  static constexpr INT_PTR END_NO_ADAPTER = 0x100;
  static constexpr INT_PTR END_NAME_REFUSED = 0x101;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  void OnPaint();
  HCURSOR OnQueryDragIcon();
  void OnClose();
  void OnTimer(UINT_PTR nIDEvent);

  // Close-time teardown: timers, outstanding receives, group names, records, rows.
  void ShutdownNetwork();

  // Adapter discovery and records.
  int DiscoverAdapters(UCHAR name_suffix);
  BOOL AppendLanaNode(UCHAR lana, UCHAR name_num, const UCHAR* station_name,
                      const ADAPTER_STATUS& status, WORD minutes, unsigned error_rate);

  // Station list.
  void CreateStationColumns();
  // Enters a datagram received on node's LANA from sender_address (IPv4, host byte order; 0
  // when unknown), which the row keeps as its item data.
  void ShowStationDatagram(const LANA_NODE* node, const STATUS_DGRAM& dgram,
                           std::uint32_t sender_address = 0);
  void AgeStationList();

  // Exchange cycle.
  void StartTimers();
  void StopTimers();
  void SendStatusToGroup();
  void PollReceives();
  // Shows the datagram of a completed receive slot and posts the slot's next receive.
  void TakeReceive(LANA_NODE* node, int slot);
  void SweepAndRefresh();

  // The sentinel at the head of the adapter list; null once the teardown has released it (or
  // when it could not be allocated), so every walk and a second close see that it is gone.
  LANA_NODE* m_pLanaList = nullptr;
  bool m_bNameRefused = false;  // discovery stopped: the group name could not be added
  NCB m_SendNcb;
  CListCtrl m_StationList;
  CStationIndex m_StationIndex;
  HICON m_hIcon;
  CBitmapButton m_QuitButton;

  DECLARE_MESSAGE_MAP()
};
