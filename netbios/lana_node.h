// The record kept for each adapter that carries the redirector, in a singly linked list behind
// a sentinel, ascending by LANA number.
#pragma once

#include "exchange/status_dgram.h"
#include "netbios/nb_commands.h"
#include "platform/netbios/nb30.h"

struct LANA_NODE {
  UCHAR lana_num;
  UCHAR name_num;  // the group name's number on this LANA; never 0
  STATUS_DGRAM send_dgram;
  // The receives kept outstanding on this LANA: slot i's block carries i in ncb_lsn, so the
  // post routine can mark that slot done, and places its datagram in recv_dgram[i].
  NCB recv_ncb[RECEIVES_PER_LANA];
  STATUS_DGRAM recv_dgram[RECEIVES_PER_LANA];
  LANA_NODE* next;
};

// The call name of every status query: "*" and 15 zero bytes, the local adapter.
inline constexpr UCHAR LOCAL_CALLNAME[NCBNAMSZ] = {'*'};
