#include "platform/netbios/nbt/receive_share.h"

#include <gtest/gtest.h>

namespace nbt {
namespace {

constexpr std::uint32_t kFlooder = 0x0AD500FE;
constexpr std::uint32_t kStationAddress = 0x0AD50002;

// A pool of receives as the service keeps it: datagrams take receives while a sender may, and
// the program posts taken ones again.
struct Pool {
  ReceiveShare share;
  std::size_t waiting;

  bool Arrive(std::uint32_t sender) {
    if (waiting == 0 || !MayTakeReceive(share, sender, waiting)) return false;
    --waiting;
    return true;
  }
  void PostAgain(std::size_t receives) {
    for (std::size_t i = 0; i < receives; ++i) {
      ReceivePostedAgain(share);
      ++waiting;
    }
  }
};

TEST(ReceiveShare, OneSenderTakesAtMostHalfAndOthersFindTheRest) {
  Pool pool{{}, 256};
  int flood_taken = 0;
  for (int i = 0; i < 1000; ++i) flood_taken += pool.Arrive(kFlooder);
  EXPECT_EQ(flood_taken, 128);
  for (std::uint32_t station = 1; station <= 60; ++station) {
    EXPECT_TRUE(pool.Arrive(kStationAddress + station)) << station;
    EXPECT_TRUE(pool.Arrive(kStationAddress + station)) << station;
  }
}

TEST(ReceiveShare, ReceivesPostedAgainAreTheSendersToTakeOnceMore) {
  Pool pool{{}, 8};
  for (int i = 0; i < 8; ++i) pool.Arrive(kFlooder);
  EXPECT_EQ(pool.waiting, 4u);
  EXPECT_FALSE(pool.Arrive(kFlooder));
  // The program takes up what arrived and posts those receives again.
  pool.PostAgain(4);
  EXPECT_EQ(pool.share.held.count(kFlooder), 0u);
  EXPECT_TRUE(pool.Arrive(kFlooder));
  // A sender alone with one receive still gets it: it holds none.
  Pool single{{}, 1};
  EXPECT_TRUE(single.Arrive(kStationAddress));
  single.PostAgain(1);
  EXPECT_TRUE(single.Arrive(kStationAddress));
}

TEST(ReceiveShare, PostingWithNothingTakenChangesNothing) {
  ReceiveShare share;
  ReceivePostedAgain(share);
  EXPECT_TRUE(share.taken.empty());
  EXPECT_TRUE(share.held.empty());
}

}  // namespace
}  // namespace nbt
