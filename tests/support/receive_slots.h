// How many receive slots of a LANA have no receive outstanding, as the completion table says.
#pragma once

#include <bit>

#include "netbios/nb_commands.h"

inline int ReceivesDone(UCHAR lana) {
  int done = 0;
  for (const auto& word : g_LanaRecvDone[lana]) done += std::popcount(word.load());
  return done;
}
