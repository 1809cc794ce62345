// The six NetBIOS commands the monitor issues, the post routine of its receives and the
// receive-completion table through which a completion reaches the main thread.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

#include "platform/netbios/netbios.h"

// Receives kept outstanding on each LANA. A datagram that finds no receive is discarded, so
// there must be room for everything a busy LAN sends between two polls (every station sends a
// pair a second; stations started together send in the same instant). A slot's number travels
// in its block's ncb_lsn, which a datagram receive does not otherwise use: hence at most 256.
inline constexpr int RECEIVES_PER_LANA = 256;
inline constexpr int RECV_DONE_WORDS = RECEIVES_PER_LANA / 32;
static_assert(RECEIVES_PER_LANA % 32 == 0 && RECEIVES_PER_LANA <= 256);

// One bit per receive slot of each LANA (slot i: word i / 32, bit i % 32), set when no receive
// is outstanding in that slot: none posted yet, or the last one completed and not yet taken
// up. The post routine sets a bit with release ordering; the main thread loads a word with
// acquire ordering, so the received datagram is visible once its bit reads 1.
extern std::atomic<std::uint32_t> g_LanaRecvDone[256][RECV_DONE_WORDS];

// Marks every slot of the LANA as having no receive outstanding (a new record).
void MarkAllReceivesDone(UCHAR lana);
// Clears a slot's bit; the main thread does so just before it posts the slot's receive.
void MarkReceiveOutstanding(UCHAR lana, int slot);
// Whether no slot of the LANA has a receive outstanding.
bool AllReceivesDone(UCHAR lana);

// Calls fn(slot) for every slot of the LANA whose receive has completed (done) or is still
// outstanding (!done), as the table reads when each word is loaded (acquire).
template <typename Fn>
void ForEachReceiveSlot(UCHAR lana, bool done, Fn fn) {
  for (int word = 0; word < RECV_DONE_WORDS; ++word) {
    std::uint32_t bits = g_LanaRecvDone[lana][word].load(std::memory_order_acquire);
    if (!done) bits = ~bits;
    for (; bits != 0; bits &= bits - 1) fn(word * 32 + std::countr_zero(bits));
  }
}

// Status of the local adapter (call name "*") into buffer, which holds STATUS_BUFFER_SIZE bytes.
bool NbAdapterStatus(UCHAR* buffer, UCHAR lana, const UCHAR* callname);
// The group name's number on the LANA, or 0 on failure.
UCHAR NbAddGroupName(UCHAR lana, const UCHAR* name);
bool NbDeleteName(UCHAR lana, const UCHAR* name);
bool NbSendDatagram(NCB* ncb);
// Hands ncb to the service as an asynchronous receive; it belongs to the service until
// NetbiosPost has run for it. True only when it completed at once.
bool NbPostReceive(NCB* ncb);
// The cancel command's own completion code (0: cancelled).
UCHAR NbCancel(NCB* outstanding, UCHAR lana);

// Sets the bit of the completed receive's slot (ncb_lsn) on its LANA.
void NetbiosPost(NCB* ncb);
