// Building simulated stations: names, adapters carrying the redirector, their statistics and
// status datagrams as another station would send them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exchange/status_dgram.h"
#include "platform/netbios/sim/sim_netbios.h"
#include "tests/support/padded_name.h"

NAME_BUFFER NameEntry(const NetbiosName& name, UCHAR number = 1);
NetbiosName GroupName();
// Whether the monitor's group name is in the name table.
bool HasGroupName(const std::vector<NAME_BUFFER>& names);

// Node address 02 00 00 00 <station> <lana>, and its text as the list shows it.
sim::NodeAddress NodeOf(sim::AdapterId id);
std::string NodeText(sim::AdapterId id);

// Adds an adapter whose name table holds the station's redirector name.
void AddStationAdapter(sim::SimNetbios& sim, sim::AdapterId id, int segment, std::string_view name);
// Sets the adapter's duration, its frames (all counted as sent) and errors (as receive errors).
void SetFigures(sim::SimNetbios& sim, sim::AdapterId id, WORD minutes, DWORD frames, WORD errors);

STATUS_DGRAM MakeDatagram(const NetbiosName& name, WORD minutes, UCHAR rate,
                          const sim::NodeAddress& node);
std::vector<UCHAR> BytesOf(const STATUS_DGRAM& dgram);
