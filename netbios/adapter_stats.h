// The adapter statistics carried in each record: the local status query, the error rate and
// the figures they give the status datagram.
#pragma once

#include "netbios/lana_node.h"

// Queries the local adapter on `lana` into `buffer` (zeroed first) and copies the leading
// ADAPTER_STATUS out of it; the name entries follow it in the buffer. False when the query fails.
bool QueryLocalAdapterStatus(UCHAR lana, UCHAR (&buffer)[STATUS_BUFFER_SIZE],
                             ADAPTER_STATUS* status);

// Writes the minutes running and the low 8 bits of the error rate into a status datagram.
void SetAdapterFigures(STATUS_DGRAM& dgram, WORD minutes, unsigned error_rate);

// Errors per whole hundred frames; the frame total wraps at 32 bits, nothing is rounded.
unsigned ComputeErrorRate(const ADAPTER_STATUS& status);

// Queries the record's adapter; on success rewrites send_dgram's minutes_running and
// error_rate (low 8 bits), on failure leaves the record exactly as it was.
void RefreshAdapterStats(LANA_NODE* node);
