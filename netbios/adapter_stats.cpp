#include "netbios/adapter_stats.h"

#include <cstring>

#include "netbios/nb_commands.h"

bool QueryLocalAdapterStatus(UCHAR lana, UCHAR (&buffer)[STATUS_BUFFER_SIZE],
                             ADAPTER_STATUS* status) {
  std::memset(buffer, 0, sizeof buffer);
  if (!NbAdapterStatus(buffer, lana, LOCAL_CALLNAME)) return false;
  std::memcpy(status, buffer, sizeof *status);
  return true;
}

void SetAdapterFigures(STATUS_DGRAM& dgram, WORD minutes, unsigned error_rate) {
  SetMinutesRunning(dgram, minutes);
  dgram.error_rate = static_cast<UCHAR>(error_rate & 0xFF);
}

unsigned ComputeErrorRate(const ADAPTER_STATUS& status) {
  std::uint32_t frames = static_cast<std::uint32_t>(status.frmr_recv) + status.frmr_xmit +
                         status.xmit_success + status.recv_success;
  std::uint32_t hundreds = frames / 100;
  if (hundreds == 0) return 0;
  std::uint32_t errors = static_cast<std::uint32_t>(status.iframe_recv_err) + status.xmit_aborts +
                         status.iframe_xmit_err;
  return errors / hundreds;
}

void RefreshAdapterStats(LANA_NODE* node) {
  alignas(ADAPTER_STATUS) UCHAR buffer[STATUS_BUFFER_SIZE];
  ADAPTER_STATUS status;
  if (!QueryLocalAdapterStatus(node->lana_num, buffer, &status)) return;
  SetAdapterFigures(node->send_dgram, status.duration, ComputeErrorRate(status));
}
