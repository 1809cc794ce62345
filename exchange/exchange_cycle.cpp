// The exchange cycle: three timers of the monitor dialog send this station's status, take up
// received datagrams and age the list while refreshing the adapter statistics.
#include <chrono>
#include <cstring>

#include "monitor/monitor_dlg.h"
#include "netbios/adapter_stats.h"
#include "netbios/message_pump.h"
#include "netbios/nb_commands.h"
#include "platform/netbios/netbios.h"
#include "report/program_counters.h"

void CMonitorDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == IDT_SEND) {
    // Datagrams are not acknowledged and nothing is sent again: the status goes out twice,
    // back to back, so that when one copy is lost on the LAN the other still refreshes the
    // station's row at this tick.
    SendStatusToGroup();
    SendStatusToGroup();
  } else if (nIDEvent == IDT_POLL) {
    const auto start = std::chrono::steady_clock::now();
    PollReceives();
    RecordPollTick(static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                  std::chrono::steady_clock::now() - start)
                                                  .count()));
  } else if (nIDEvent == IDT_SWEEP) {
    SweepAndRefresh();
  }
  Default();
}

void CMonitorDlg::StartTimers() {
  SetTimer(IDT_SEND, SEND_PERIOD_MS, nullptr);
  SetTimer(IDT_POLL, POLL_PERIOD_MS, nullptr);
  SetTimer(IDT_SWEEP, SWEEP_PERIOD_MS, nullptr);
}

void CMonitorDlg::StopTimers() {
  KillTimer(IDT_SEND);
  KillTimer(IDT_POLL);
  KillTimer(IDT_SWEEP);
}

void CMonitorDlg::SendStatusToGroup() {
  if (!UpdateData(TRUE) || !m_pLanaList) return;
  for (LANA_NODE* node = m_pLanaList->next; node; node = node->next) {
    std::memset(&m_SendNcb, 0, sizeof m_SendNcb);
    std::memcpy(m_SendNcb.ncb_callname, MONITOR_GROUP_NAME, NCBNAMSZ);
    m_SendNcb.ncb_num = node->name_num;
    m_SendNcb.ncb_buffer = reinterpret_cast<UCHAR*>(&node->send_dgram);
    m_SendNcb.ncb_length = STATUS_DGRAM_SIZE;
    m_SendNcb.ncb_lana_num = node->lana_num;
    NbSendDatagram(&m_SendNcb);
  }
}

// Takes every receive that has completed since the last tick, on every LANA: at most
// RECEIVES_PER_LANA a LANA, so a tick stays short however much arrives.
void CMonitorDlg::PollReceives() {
  if (!UpdateData(TRUE) || !m_pLanaList) return;
  for (LANA_NODE* node = m_pLanaList->next; node; node = node->next)
    ForEachReceiveSlot(node->lana_num, true, [&](int slot) { TakeReceive(node, slot); });
}

void CMonitorDlg::TakeReceive(LANA_NODE* node, int slot) {
  NCB& ncb = node->recv_ncb[slot];
  STATUS_DGRAM& dgram = node->recv_dgram[slot];
  // A datagram too short to carry a node address would make a row for a station that is not
  // there; a receive that ended without data leaves byte 0 zero.
  if (dgram.station_name[0] != 0 && ncb.ncb_length >= MIN_STATUS_DGRAM_SIZE)
    ShowStationDatagram(node, dgram, ReceivedFromAddress(ncb));
  else if (ncb.ncb_command != 0 && ncb.ncb_retcode == NRC_GOODRET &&  // not a fresh slot
           ncb.ncb_length < MIN_STATUS_DGRAM_SIZE)
    CountProgramDrop(node->lana_num, PROGRAM_DROP::TOO_SHORT);
  std::memset(&ncb, 0, sizeof ncb);
  ncb.ncb_num = node->name_num;
  ncb.ncb_lsn = static_cast<UCHAR>(slot);
  std::memset(&dgram, 0, sizeof dgram);
  ncb.ncb_buffer = reinterpret_cast<UCHAR*>(&dgram);
  ncb.ncb_length = STATUS_DGRAM_SIZE;
  ncb.ncb_lana_num = node->lana_num;
  // Cleared before the receive is handed over, so a completion that comes at once is kept.
  MarkReceiveOutstanding(node->lana_num, slot);
  NbPostReceive(&ncb);
}

void CMonitorDlg::SweepAndRefresh() {
  StopTimers();
  AgeStationList();
  if (!m_pLanaList) return;
  for (LANA_NODE* node = m_pLanaList->next; node; node = node->next) {
    RefreshAdapterStats(node);
    PumpPendingMessages();
    // A close request handled by the pump has released every record: stop, and no restart.
    if (!m_pLanaList) return;
  }
  StartTimers();
}
