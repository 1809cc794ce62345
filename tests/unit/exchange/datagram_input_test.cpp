// Datagrams that are not what a monitor sends, arriving through the simulated service: empty
// names, short and long datagrams, and bytes without any zero to stop a reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/list_view.h"
#include "tests/support/sim_lan.h"
#include "tests/support/virtual_lan.h"

namespace {

class DatagramInputTest : public VirtualLanTest {};

TEST_F(DatagramInputTest, EachDatagramIsReadWithinItsThirtyBytes) {
  AddStationAdapter(Sim(), {1, 0}, 1, "VIEWER");
  StationThread& station = AddStation(1);

  const auto status = [](const char* name, UCHAR last_node_byte) {
    return BytesOf(
        MakeDatagram(PaddedName(name), 7, 9, {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, last_node_byte}));
  };
  const auto cut = [](std::vector<UCHAR> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
  };
  std::vector<UCHAR> nameless(30, 'Z');
  nameless[0] = 0;
  std::vector<UCHAR> too_long = status("LONG", 0x01);
  too_long.insert(too_long.end(), 10, 0xEE);
  // Too short to carry the whole node address, these would make rows for stations that are
  // not there; 29 bytes carry it and lack only the last filler byte.
  const std::vector<std::vector<UCHAR>> datagrams = {
      nameless,
      cut(status("NAMEONLY", 0x02), 16),
      cut(status("SHORT28", 0x03), 28),
      cut(status("SHORT29", 0x04), 29),
      too_long,
      std::vector<UCHAR>(30, 'A'),
  };
  At(75, [this, &datagrams] {
    for (const auto& datagram : datagrams)
      Sim().InjectDatagram(1, PaddedName("SENDER"), GroupName(), datagram);
  });
  std::vector<ListRow> rows;
  At(500, [&] { rows = ListRows(station.Dlg().Window()); });
  RunStations(510);

  EXPECT_EQ(rows,
            (std::vector<ListRow>{{"00", NameCell("SHORT29"), "0A0B0C0D0E04", "7", "", "9%"},
                                  {"00", NameCell("LONG"), "0A0B0C0D0E01", "7", "", "9%"},
                                  {"00", "AAAAAAAAAAAAAAA", "414141414141", "16705", "", "65%"}}));
}

}  // namespace
