// Injected faults: commands failing with a chosen code, for a number of calls or until cleared,
// and receives and cancels that never complete.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <thread>

#include "tests/support/sim_test_support.h"

namespace sim {
namespace {

// Group number passed to AddAdapterWithGroup and reused by every group receive and group send
// below, so receives and sends address the same group.
constexpr UCHAR kFaultsGroupNumber = 2;

class SimFaultsTest : public SimNetbiosTest {
 protected:
  // Each test starts with one adapter on kLana0 holding its group;
  // FailedCommandsChangeNothingUntilCleared relies on that being the adapter's only name.
  void SetUp() override { AddAdapterWithGroup(kLana0, kSegment, kFaultsGroupNumber); }

  // Adapter status query for "*" into status_buffer_. It returns the code Netbios gives and is the
  // simplest command to fail.
  UCHAR Status() {
    NCB ncb{};
    ncb.ncb_command = NCBASTAT;
    ncb.ncb_callname[0] = '*';
    ncb.ncb_buffer = status_buffer_.data();
    ncb.ncb_length = STATUS_BUFFER_SIZE;
    return Netbios(&ncb);
  }

  // Posts a datagram receive on lana 0 for the fixture's group into buffer_. Tests that post two
  // receives share buffer_, which is fine because only one of them ever takes data.
  UCHAR PostGroupReceive(NCB& ncb) {
    return PostReceive(ncb, 0, kFaultsGroupNumber, buffer_.data(), buffer_.size());
  }

  std::array<UCHAR, STATUS_BUFFER_SIZE> status_buffer_{};
  std::array<UCHAR, 30> buffer_{};
};

// Each case arms one fault and issues its command twice, and both calls must return the chosen
// code. Then nothing may have moved: one name, no sent datagram, no post, and the early receive
// still pending. ClearFaults at the end of each pass keeps a fault from reaching the next case.
TEST_F(SimFaultsTest, FailedCommandsChangeNothingUntilCleared) {
  NCB outstanding{};
  // Posted before any fault so the DGSEND and CANCEL cases have a receive they could wrongly
  // complete or cancel; the send after the loop must complete it.
  ASSERT_EQ(PostGroupReceive(outstanding), NRC_PENDING);
  const NetbiosName added = NameFrom("ADDED");
  struct Case {
    UCHAR command;
    UCHAR code;
    std::function<UCHAR()> issue;
  };
  // Filled by AddGroupName; shared by the failing case and the successful add after the loop.
  UCHAR number = 0;
  const Case cases[] = {
      {NCBASTAT, NRC_SYSTEM, [&] { return Status(); }},
      {NCBADDGRNAME, NRC_NAMCONF, [&] { return AddGroupName(0, added, &number); }},
      {NCBDELNAME, NRC_INUSE, [&] { return DeleteName(0, kGroup); }},
      {NCBDGSEND, NRC_SYSTEM, [&] { return Send(0, kFaultsGroupNumber, kGroup, Pattern(8)); }},
      {NCBCANCEL, NRC_CANCEL, [&] { return Cancel(0, &outstanding); }},
  };
  for (const Case& c : cases) {
    // Tags every failure from this pass with the command in hex.
    SCOPED_TRACE(testing::Message() << "command 0x" << std::hex << int{c.command});
    sim_->FailCommand(kLana0, c.command, c.code);
    EXPECT_EQ(c.issue(), c.code);
    EXPECT_EQ(c.issue(), c.code) << "a fault lasts until cleared";
    // Lets any asynchronous work settle before the checks that nothing changed.
    sim_->WaitIdle();
    EXPECT_EQ(sim_->Names(kLana0).size(), 1u);
    EXPECT_TRUE(sim_->SentDatagrams().empty());
    EXPECT_TRUE(TakePosts().empty());
    EXPECT_EQ(ReadCompletion(outstanding), NRC_PENDING);
    sim_->ClearFaults(kLana0);
  }
  // With faults cleared, the same commands succeed, and this send reaches the receive still
  // outstanding from the start.
  EXPECT_EQ(Status(), NRC_GOODRET);
  EXPECT_EQ(AddGroupName(0, added, &number), NRC_GOODRET);
  EXPECT_EQ(Send(0, kFaultsGroupNumber, kGroup, Pattern(8)), NRC_GOODRET);
  EXPECT_TRUE(PostedOnce(&outstanding, NRC_GOODRET)) << "the send completed the receive";
}

// A count of 2 covers exactly the next two calls: calls one and two fail, three and four succeed.
TEST_F(SimFaultsTest, CountedFaultHitsTheNextCallsOnly) {
  sim_->FailCommand(kLana0, NCBASTAT, NRC_SYSTEM, 2);
  EXPECT_EQ(Status(), NRC_SYSTEM);
  EXPECT_EQ(Status(), NRC_SYSTEM);
  EXPECT_EQ(Status(), NRC_GOODRET);
  EXPECT_EQ(Status(), NRC_GOODRET);
}

// The fault is armed on kLana0 only. The same send on lana 1, and on lana 0 from a thread bound to
// station 1, addresses another adapter and must succeed.
TEST_F(SimFaultsTest, FaultsBelongToOneAdapter) {
  AddAdapterWithGroup({0, 1}, kSegment, kFaultsGroupNumber);
  AddAdapterWithGroup({1, 0}, kSegment, kFaultsGroupNumber);
  sim_->FailCommand(kLana0, NCBDGSEND | ASYNCH, NRC_SYSTEM);
  EXPECT_EQ(Send(0, kFaultsGroupNumber, kGroup, Pattern(1)), NRC_SYSTEM)
      << "ASYNCH is not part of the key";
  EXPECT_EQ(Send(1, kFaultsGroupNumber, kGroup, Pattern(1)), NRC_GOODRET);
  // A fresh thread is bound so the main thread's station stays as it was; join waits for the check
  // inside.
  std::thread([&] {
    SimNetbios::BindThreadToStation(1);
    EXPECT_EQ(Send(0, kFaultsGroupNumber, kGroup, Pattern(1)), NRC_GOODRET);
  }).join();
}

// A failing receive still answers NRC_PENDING when posted and delivers its code through the post.
// The count of 1 is used up by it, so the second receive works normally.
TEST_F(SimFaultsTest, FailedReceiveCompletesThroughPost) {
  sim_->FailCommand(kLana0, NCBDGRECV, NRC_SYSTEM, 1);
  NCB failing{}, working{};
  EXPECT_EQ(PostGroupReceive(failing), NRC_PENDING);
  EXPECT_TRUE(PostedOnce(&failing, NRC_SYSTEM));

  EXPECT_EQ(PostGroupReceive(working), NRC_PENDING);
  sim_->InjectDatagram(kSegment, kGroup, kGroup, Pattern(3));
  EXPECT_TRUE(PostedOnce(&working, NRC_GOODRET));
}

// NRC_PENDING as the fault code makes the receive accepted but inert: it takes no datagram, so the
// next receive gets it. Cancelling it succeeds yet posts nothing and leaves its code pending.
TEST_F(SimFaultsTest, ReceiveThatNeverCompletes) {
  sim_->FailCommand(kLana0, NCBDGRECV, NRC_PENDING, 1);
  NCB hung{}, next{};
  EXPECT_EQ(PostGroupReceive(hung), NRC_PENDING);
  EXPECT_EQ(PostGroupReceive(next), NRC_PENDING);
  sim_->InjectDatagram(kSegment, kGroup, kGroup, Pattern(3));
  EXPECT_TRUE(PostedOnce(&next, NRC_GOODRET)) << "the hung receive takes no datagram";

  EXPECT_EQ(Cancel(0, &hung), NRC_GOODRET);
  sim_->WaitIdle();
  EXPECT_TRUE(TakePosts().empty());
  EXPECT_EQ(ReadCompletion(hung), NRC_PENDING);
}

// A pending fault on NCBCANCEL makes the cancel report success while its receive never completes.
// The receive no longer takes datagrams, and a second cancel finds nothing to cancel.
TEST_F(SimFaultsTest, CancelWhoseReceiveNeverCompletes) {
  NCB receive{};
  ASSERT_EQ(PostGroupReceive(receive), NRC_PENDING);
  sim_->FailCommand(kLana0, NCBCANCEL, NRC_PENDING);
  EXPECT_EQ(Cancel(0, &receive), NRC_GOODRET);
  sim_->InjectDatagram(kSegment, kGroup, kGroup, Pattern(3));
  sim_->WaitIdle();
  EXPECT_TRUE(TakePosts().empty());
  EXPECT_EQ(ReadCompletion(receive), NRC_PENDING);
  EXPECT_EQ(Cancel(0, &receive), NRC_CANOCCR) << "no longer outstanding";
}

// NRC_PENDING is refused for NCBASTAT, a count of 0 is refused, and an adapter that does not exist
// is out of range.
TEST_F(SimFaultsTest, RejectsFaultsThatCannotHappen) {
  EXPECT_THROW(sim_->FailCommand(kLana0, NCBASTAT, NRC_PENDING), std::invalid_argument);
  EXPECT_THROW(sim_->FailCommand(kLana0, NCBDGSEND, NRC_SYSTEM, 0), std::invalid_argument);
  EXPECT_THROW(sim_->FailCommand({5, 5}, NCBDGSEND, NRC_SYSTEM), std::out_of_range);
}

}  // namespace
}  // namespace sim
