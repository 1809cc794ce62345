#include "monitor/station_index.h"

std::uint64_t CStationIndex::Key(UCHAR lana, const UCHAR* node_address) {
  std::uint64_t key = lana;
  for (int i = 0; i < 6; ++i) key = key << 8 | node_address[i];
  return key;
}

int CStationIndex::Find(UCHAR lana, const UCHAR* node_address) const {
  auto found = m_rowOfKey.find(Key(lana, node_address));
  return found == m_rowOfKey.end() ? -1 : found->second;
}

void CStationIndex::Place(int row, UCHAR lana, const UCHAR* node_address) {
  const auto at = static_cast<std::size_t>(row);
  if (at < m_rows.size()) {
    m_rowOfKey.erase(m_rows[at].key);
  } else {
    m_rows.resize(at + 1);
  }
  m_rows[at].key = Key(lana, node_address);
  m_rowOfKey[m_rows[at].key] = row;
  Heard(row);
}

void CStationIndex::Heard(int row) {
  m_rows[static_cast<std::size_t>(row)].heard = ++m_heardCount;
  m_rows[static_cast<std::size_t>(row)].aged = false;
}

void CStationIndex::Aged(int row) {
  if (static_cast<std::size_t>(row) < m_rows.size())
    m_rows[static_cast<std::size_t>(row)].aged = true;
}

int CStationIndex::LongestInactive() const {
  int oldest = -1;
  for (std::size_t row = 0; row < m_rows.size(); ++row) {
    if (!m_rows[row].aged) continue;
    if (oldest < 0 || m_rows[row].heard < m_rows[static_cast<std::size_t>(oldest)].heard)
      oldest = static_cast<int>(row);
  }
  return oldest;
}

void CStationIndex::Clear() {
  m_rowOfKey.clear();
  m_rows.clear();
  m_heardCount = 0;
}
