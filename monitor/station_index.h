// Where each station's row lies in the station list, so that a datagram finds its row at once
// instead of reading every row back, and which row gives way once the list is full. The list
// control keeps every text; this keeps only row numbers, when each row was last heard and
// whether an ageing pass has found it since.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/netbios/nb30.h"

class CStationIndex {
 public:
  // The list never holds more rows than this; past it a new station takes the place of the
  // row that has been "Inactive" longest.
  static constexpr int MAX_ROWS = 4096;

  // The row of the station with this node address on this LANA, or -1.
  int Find(UCHAR lana, const UCHAR* node_address) const;
  // Records that `row` now holds this station, heard just now; a station the row held before
  // is forgotten.
  void Place(int row, UCHAR lana, const UCHAR* node_address);
  // A datagram for the row was shown.
  void Heard(int row);
  // An ageing pass set the row "Inactive".
  void Aged(int row);
  // Of the rows aged since they were last heard, the one heard least recently; -1 when none.
  int LongestInactive() const;
  void Clear();

 private:
  struct ROW_STATE {
    std::uint64_t key;
    std::uint64_t heard;  // order of the last datagram shown for the row
    bool aged;
  };

  static std::uint64_t Key(UCHAR lana, const UCHAR* node_address);

  std::unordered_map<std::uint64_t, int> m_rowOfKey;
  std::vector<ROW_STATE> m_rows;
  std::uint64_t m_heardCount = 0;
};
