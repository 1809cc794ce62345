// Synchronous commands of the simulated service: adapter status, the name table, stations.
#include <gtest/gtest.h>

#include <cstring>
#include <latch>
#include <thread>

#include "tests/support/sim_test_support.h"

namespace sim {
namespace {

// Holds one adapter status reply: the completion code, the length the service reported, and the
// raw buffer it wrote into.
struct StatusReply {
  UCHAR code;
  WORD length;
  std::vector<UCHAR> buffer;

  ADAPTER_STATUS Status() const {
    ADAPTER_STATUS status;
    // The record sits at offset 0. memcpy avoids reading a possibly misaligned struct straight out
    // of the byte vector.
    std::memcpy(&status, buffer.data(), sizeof status);
    return status;
  }
  NAME_BUFFER Entry(std::size_t index) const {
    NAME_BUFFER entry;
    // Entries follow the record back to back, so entry 2 starts at sizeof(ADAPTER_STATUS) + 2 *
    // sizeof(NAME_BUFFER).
    std::memcpy(&entry, buffer.data() + sizeof(ADAPTER_STATUS) + index * sizeof entry,
                sizeof entry);
    return entry;
  }
};

StatusReply QueryStatus(UCHAR lana, WORD length, const NetbiosName& callname) {
  // The buffer is prefilled with 0xEE so that bytes the service did not write can be told apart
  // from bytes it did.
  StatusReply reply{0, 0, std::vector<UCHAR>(length, 0xEE)};
  NCB ncb{};
  ncb.ncb_command = NCBASTAT;
  ncb.ncb_lana_num = lana;
  ncb.ncb_buffer = reply.buffer.data();
  ncb.ncb_length = length;
  WriteName(ncb.ncb_callname, callname);
  reply.code = Netbios(&ncb);
  // The returned code must match the code stored in the control block as its completion.
  EXPECT_EQ(reply.code, ReadCompletion(ncb));
  // On return ncb_length holds the number of bytes the service placed, not the buffer size passed
  // in.
  reply.length = ncb.ncb_length;
  return reply;
}

NetbiosName LocalAdapter() {
  NetbiosName name{};
  name[0] = '*';
  return name;
}

bool SameEntry(const NAME_BUFFER& a, const NAME_BUFFER& b) {
  // Compares whole entries byte for byte, so name, number and flags all have to match.
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Entries with bytes no real table would hold, in no particular order.
std::vector<NAME_BUFFER> OddEntries(std::size_t count) {
  std::vector<NAME_BUFFER> entries(count);
  for (std::size_t i = 0; i < count; ++i) {
    for (int b = 0; b < NCBNAMSZ; ++b) entries[i].name[b] = static_cast<UCHAR>(i * 31 + b * 17);
    // Entry 0 gets number 255, entry 1 gets 254, and so on. After 256 entries the numbers repeat,
    // so the 300-entry case below holds duplicates.
    entries[i].name_num = static_cast<UCHAR>(255 - i % 256);
    entries[i].name_flags = static_cast<UCHAR>(i * 13);
  }
  return entries;
}

class SimCommandsTest : public SimNetbiosTest {
 protected:
  void SetUp() override { sim_->AddAdapter(kLana0, kSegment, {1, 2, 3, 4, 5, 6}); }
};

TEST_F(SimCommandsTest, AdapterStatusCopiesRecordThenNameTable) {
  ADAPTER_STATUS set{};
  const UCHAR address[6] = {0x00, 0x60, 0x8C, 0x12, 0xAB, 0x0F};
  std::memcpy(set.adapter_address, address, 6);
  set.duration = 65535;
  set.xmit_success = 0x01020304;
  set.recv_success = 0xFFFFFFFF;
  set.iframe_recv_err = 7;
  set.name_count = 99;  // ignored: the table decides
  sim_->SetStatus(kLana0, set);
  const auto entries = OddEntries(5);
  sim_->SetNames(kLana0, entries);

  const StatusReply reply = QueryStatus(0, STATUS_BUFFER_SIZE, LocalAdapter());
  ASSERT_EQ(reply.code, NRC_GOODRET);
  // Five entries follow the record with no gap and no trailing bytes.
  EXPECT_EQ(reply.length, sizeof(ADAPTER_STATUS) + 5 * sizeof(NAME_BUFFER));
  ADAPTER_STATUS expected = set;
  // Apart from name_count, the reply must equal the record that was set, byte for byte.
  expected.name_count = 5;
  const ADAPTER_STATUS got = reply.Status();
  EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0);
  for (std::size_t i = 0; i < entries.size(); ++i)
    EXPECT_TRUE(SameEntry(reply.Entry(i), entries[i]));
  // Works because STATUS_BUFFER_SIZE is larger than the reported length here, so one byte past it
  // is still inside the buffer.
  EXPECT_EQ(reply.buffer[reply.length], 0xEE) << "wrote past the bytes it reported";
}

TEST_F(SimCommandsTest, AdapterStatusFillsWhatFitsAndReportsSetNameCount) {
  struct Case {
    std::size_t entries;
    std::optional<WORD> reported;
    WORD length;
    UCHAR code;
    std::size_t placed_entries;
    WORD name_count;
  };
  // reported overrides the name_count written into the reply, and nullopt means it follows the
  // number of entries. When the entries do not all fit, only whole entries are placed and the code
  // is NRC_INCOMP. For example, room for two entries plus 17 bytes places 2 of 3 entries.
  const Case cases[] = {
      {300, 300, STATUS_BUFFER_SIZE, NRC_INCOMP, 255, 300},
      {3, std::nullopt, sizeof(ADAPTER_STATUS) + 2 * sizeof(NAME_BUFFER) + 17, NRC_INCOMP, 2, 3},
      {3, 0, sizeof(ADAPTER_STATUS) + 3 * sizeof(NAME_BUFFER), NRC_GOODRET, 3, 0},
      {0, std::nullopt, sizeof(ADAPTER_STATUS), NRC_GOODRET, 0, 0},
      {1, std::nullopt, sizeof(ADAPTER_STATUS), NRC_INCOMP, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entries << " entries in " << c.length << " bytes");
    const auto entries = OddEntries(c.entries);
    sim_->SetNames(kLana0, entries);
    sim_->SetReportedNameCount(kLana0, c.reported);
    const StatusReply reply = QueryStatus(0, c.length, LocalAdapter());
    EXPECT_EQ(reply.code, c.code);
    EXPECT_EQ(reply.length, sizeof(ADAPTER_STATUS) + c.placed_entries * sizeof(NAME_BUFFER));
    EXPECT_EQ(reply.Status().name_count, c.name_count);
    // The count written into the reply is also kept as the adapter's stored status.
    EXPECT_EQ(sim_->Status(kLana0).name_count, c.name_count);
    for (std::size_t i = 0; i < c.placed_entries; ++i) {
      EXPECT_TRUE(SameEntry(reply.Entry(i), entries[i]));
    }
  }
}

TEST_F(SimCommandsTest, AdapterStatusRefusesShortBuffersAndOtherNames) {
  // A buffer one byte short of the record is refused outright rather than partly filled.
  EXPECT_EQ(QueryStatus(0, sizeof(ADAPTER_STATUS) - 1, LocalAdapter()).code, NRC_BUFLEN);
  // With no buffer at all, nothing is reported as written.
  EXPECT_EQ(QueryStatus(0, 0, LocalAdapter()).length, 0);
  NetbiosName star_spaces = NameFrom("*", ' ');
  EXPECT_EQ(QueryStatus(0, STATUS_BUFFER_SIZE, star_spaces).code, NRC_NOWILD);
  EXPECT_EQ(QueryStatus(0, STATUS_BUFFER_SIZE, NameFrom("OTHERHOST")).code, NRC_NOWILD);
}

TEST_F(SimCommandsTest, StatusChangedFromAnotherThreadIsReadWhole) {
  // Writer and reader do as many steps each and start together, so that they overlap however
  // the two threads are scheduled.
  constexpr DWORD kSteps = 2000;
  // The latch releases both threads only once both have arrived, so neither can finish its loop
  // before the other starts.
  std::latch start(2);
  std::thread writer([&] {
    start.arrive_and_wait();
    ADAPTER_STATUS status{};
    // Each write sets the three fields to the same value n. A reply copied while a write was half
    // done would show them disagreeing.
    for (DWORD n = 1; n <= kSteps; ++n) {
      status.xmit_success = n;
      status.recv_success = n;
      status.t1_timeouts = static_cast<WORD>(n);
      sim_->SetStatus(kLana0, status);
    }
  });
  start.arrive_and_wait();
  for (DWORD n = 1; n <= kSteps; ++n) {
    const ADAPTER_STATUS status = QueryStatus(0, STATUS_BUFFER_SIZE, LocalAdapter()).Status();
    EXPECT_EQ(status.xmit_success, status.recv_success);
    EXPECT_EQ(static_cast<WORD>(status.xmit_success), status.t1_timeouts);
    // Stops at the first torn read so that one tear does not flood the output with up to 2000
    // failures.
    if (HasFailure()) break;
  }
  writer.join();
}

TEST_F(SimCommandsTest, AddGroupNameRegistersWithFreshNumber) {
  // Numbers 1 and 2 are taken by entries a test put there.
  sim_->SetNames(kLana0, {NameEntry(NameFrom("HOST", 0x00), 1, REGISTERED),
                          NameEntry(NameFrom("HOST", 0x20), 2, REGISTERED)});
  UCHAR number = 0;
  ASSERT_EQ(AddGroupName(0, kGroup, &number), NRC_GOODRET);
  // Numbers 1 and 2 are in use, so the new name gets 3.
  EXPECT_EQ(number, 3);
  const auto names = sim_->Names(kLana0);
  ASSERT_EQ(names.size(), 3u);
  // The new name is appended after the existing entries and flagged as a registered group name.
  EXPECT_TRUE(SameEntry(names[2], NameEntry(kGroup, 3, GROUP_NAME | REGISTERED)));

  UCHAR again = 0;
  EXPECT_EQ(AddGroupName(0, kGroup, &again), NRC_DUPNAME);
  // Duplicates are refused whether the existing name is a unique name or a group name.
  EXPECT_EQ(AddGroupName(0, NameFrom("HOST", 0x20), &again), NRC_DUPNAME);
  EXPECT_EQ(sim_->Names(kLana0).size(), 3u);

  // A deleted name's number is not handed out again at once.
  ASSERT_EQ(DeleteName(0, kGroup), NRC_GOODRET);
  ASSERT_EQ(AddGroupName(0, NameFrom("OTHER"), &again), NRC_GOODRET);
  EXPECT_NE(again, 3);
  EXPECT_NE(again, 0);
}

TEST_F(SimCommandsTest, AddGroupNameRefusesWildcardsAndFullTables) {
  UCHAR number = 0;
  EXPECT_EQ(AddGroupName(0, NameFrom("*"), &number), NRC_NOWILD);
  EXPECT_EQ(AddGroupName(0, NetbiosName{}, &number), NRC_NOWILD);

  // Capacity limits how many entries the table holds, independently of how many numbers are free.
  sim_->SetNameCapacity(kLana0, 2);
  ASSERT_EQ(AddGroupName(0, NameFrom("ONE"), &number), NRC_GOODRET);
  ASSERT_EQ(AddGroupName(0, NameFrom("TWO"), &number), NRC_GOODRET);
  EXPECT_EQ(AddGroupName(0, NameFrom("THREE"), &number), NRC_NAMTFUL);

  // Room in the table but every number from 1 to 254 taken.
  std::vector<NAME_BUFFER> numbered;
  // Every number from 1 to 254 is in use, and the add still fails, so neither 0 nor 255 is ever
  // handed out.
  for (int n = 1; n <= 254; ++n) {
    numbered.push_back(NameEntry(NameFrom("N" + std::to_string(n)), static_cast<UCHAR>(n), 0));
  }
  sim_->SetNames(kLana0, numbered);
  sim_->SetNameCapacity(kLana0, 400);
  EXPECT_EQ(AddGroupName(0, NameFrom("THREE"), &number), NRC_NAMTFUL);
}

TEST_F(SimCommandsTest, DeleteNameRemovesOnlyPresentNames) {
  sim_->SetNames(kLana0, {NameEntry(NameFrom("KEEP"), 1, 0), NameEntry(kGroup, 2, GROUP_NAME)});
  // Deleting an absent name returns NRC_NOWILD, the same code as a second delete of a name already
  // removed.
  EXPECT_EQ(DeleteName(0, NameFrom("ABSENT")), NRC_NOWILD);
  EXPECT_EQ(DeleteName(0, kGroup), NRC_GOODRET);
  EXPECT_EQ(DeleteName(0, kGroup), NRC_NOWILD);
  const auto names = sim_->Names(kLana0);
  ASSERT_EQ(names.size(), 1u);
  // Only the group entry was removed; KEEP keeps its number.
  EXPECT_EQ(names[0].name_num, 1);
}

TEST_F(SimCommandsTest, UnknownCommandsAndLanasFail) {
  NCB ncb{};
  // 0x7F is not a command the service knows. The code is both returned and stored in ncb_cmd_cplt.
  ncb.ncb_command = 0x7F;
  EXPECT_EQ(Netbios(&ncb), NRC_ILLCMD);
  EXPECT_EQ(ncb.ncb_cmd_cplt, NRC_ILLCMD);

  // A receive is only taken asynchronously.
  UCHAR buffer[30];
  ncb = NCB{};
  ncb.ncb_command = NCBDGRECV;
  ncb.ncb_buffer = buffer;
  ncb.ncb_length = sizeof buffer;
  EXPECT_EQ(Netbios(&ncb), NRC_ILLCMD);

  // LANA 1 has no adapter at station 0, and the service reports that as NRC_BRIDGE.
  EXPECT_EQ(QueryStatus(1, STATUS_BUFFER_SIZE, LocalAdapter()).code, NRC_BRIDGE);
  UCHAR number = 0;
  EXPECT_EQ(AddGroupName(7, kGroup, &number), NRC_BRIDGE);
}

TEST_F(SimCommandsTest, ThreadsSeeOnlyTheAdaptersOfTheirStation) {
  sim_->AddAdapter({1, 0}, kSegment, {0xA1, 0, 0, 0, 0, 0});
  sim_->AddAdapter({1, 5}, kSegment, {0xA5, 0, 0, 0, 0, 0});
  // Returns the first address byte on success and the negated code on failure, so a failure can
  // never be mistaken for an address byte.
  auto first_address_byte = [](UCHAR lana) {
    const StatusReply reply = QueryStatus(lana, STATUS_BUFFER_SIZE, LocalAdapter());
    return reply.code == NRC_GOODRET ? int{reply.Status().adapter_address[0]} : -reply.code;
  };

  EXPECT_EQ(first_address_byte(0), 1) << "unbound threads are station 0";
  EXPECT_EQ(first_address_byte(5), -NRC_BRIDGE);

  // The binding applies only to this thread: station 1 sees its LANAs 0 and 5 but not LANA 1,
  // which only station 0 has.
  std::thread station1([&] {
    SimNetbios::BindThreadToStation(1);
    EXPECT_EQ(first_address_byte(0), 0xA1);
    EXPECT_EQ(first_address_byte(5), 0xA5);
    EXPECT_EQ(first_address_byte(1), -NRC_BRIDGE);
  });
  station1.join();

  // BindThreadToStation returns the station the thread was bound to before, which is 0 for an
  // unbound thread.
  EXPECT_EQ(SimNetbios::BindThreadToStation(2), 0);
  // Station 2 has no adapters, so even LANA 0 fails.
  EXPECT_EQ(first_address_byte(0), -NRC_BRIDGE);
  EXPECT_EQ(SimNetbios::BindThreadToStation(0), 2);
  EXPECT_EQ(first_address_byte(0), 1);
}

TEST_F(SimCommandsTest, AsynchronousCommandCompletesThroughPostOnServiceThread) {
  NCB ncb{};
  // ASYNCH makes Netbios return NRC_PENDING at once and report the result later through ncb_post.
  ncb.ncb_command = NCBADDGRNAME | ASYNCH;
  WriteName(ncb.ncb_name, kGroup);
  ncb.ncb_post = RecordPost;
  EXPECT_EQ(Netbios(&ncb), NRC_PENDING);
  EXPECT_TRUE(PostedOnce(&ncb, NRC_GOODRET));
  // SetUp left the table empty, so the group is entry 0, and the number stored in ncb_num is the
  // one the table holds for it.
  EXPECT_EQ(ncb.ncb_num, sim_->Names(kLana0).at(0).name_num);
}

TEST_F(SimCommandsTest, AddingAnExistingAdapterThrows) {
  // Adding a second adapter at an existing LANA throws, and asking for the names of an absent
  // adapter throws out_of_range.
  EXPECT_THROW(sim_->AddAdapter(kLana0, 2, {}), std::invalid_argument);
  EXPECT_THROW(sim_->Names({0, 9}), std::out_of_range);
}

}  // namespace
}  // namespace sim

namespace sim {
namespace {

// The other hosts a station's census hears are those of its adapters' segments, each with the
// LANA of the adapter there; a host given again under its address replaces the one before.
TEST(SimCensusTest, StationHearsTheOtherHostsOfItsSegments) {
  // Station 0 has adapters on segments 1 and 2. Station 5 alone is on segment 3.
  SimNetbios service;
  service.AddAdapter({0, 0}, 1, {1, 2, 3, 4, 5, 6});
  service.AddAdapter({0, 1}, 2, {1, 2, 3, 4, 5, 7});
  service.AddAdapter({5, 0}, 3, {1, 2, 3, 4, 5, 8});
  NETBIOS_CENSUS_HOST host;
  host.address = 0x0A000001;
  host.names.push_back({NameFrom("FILESERVER"), false, false, HEARD_REGISTRATION, 1, 2});
  service.SetOtherHost(2, host);
  host.address = 0x0A000002;
  service.SetOtherHost(3, host);
  host.address = 0x0A000001;
  host.names[0].released = true;
  service.SetOtherHost(2, host);

  const NETBIOS_CENSUS census = service.Census();  // this thread acts as station 0
  // The host on segment 3 is not heard by station 0, and the second report for 0x0A000001 replaced
  // the first rather than adding a second host.
  ASSERT_EQ(census.size(), 1u);
  // lana_num is the LANA of station 0's adapter on segment 2.
  EXPECT_EQ(census[0].lana_num, 1);
  EXPECT_EQ(census[0].address, 0x0A000001u);
  EXPECT_TRUE(IsHostReleased(census[0]));
}

}  // namespace
}  // namespace sim
