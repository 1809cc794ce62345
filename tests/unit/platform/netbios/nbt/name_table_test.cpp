/*
 * Checks the nbt name table, which starts with one redirector name and takes group names after it.
 * AddGroupName hands out a nonzero number that no other name in the table holds. It refuses
 * duplicates, the wildcard "*" and an all-zero name. ListNames returns entries in the order they
 * were added. FindName and FindNameNumber look an entry up by name or by number. DeleteName
 * removes only added group names, and the table holds at most MAX_STATUS_NAMES entries, the
 * redirector name included.
 */
#include "platform/netbios/nbt/name_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/support/padded_name.h"

namespace nbt {
namespace {

TEST(NameTable, AddsGroupNamesAfterTheRedirectorName) {
  // The table is never empty: its first entry is the redirector name, flagged REGISTERED without
  // GROUP_NAME.
  NameTable table = MakeNameTable(SpacePaddedName("HOST"));
  UCHAR first = 0, second = 0;
  ASSERT_EQ(AddGroupName(table, SpacePaddedName("GROUP A"), first), NRC_GOODRET);
  ASSERT_EQ(AddGroupName(table, SpacePaddedName("GROUP B"), second), NRC_GOODRET);
  EXPECT_NE(first, 0);
  EXPECT_NE(second, 0);
  EXPECT_NE(first, second);

  const auto names = ListNames(table);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(NameFromBytes(names[0].name), SpacePaddedName("HOST"));
  // The redirector name carries only REGISTERED, while each added name also carries GROUP_NAME, as
  // checked for entry 1.
  EXPECT_EQ(names[0].name_flags, REGISTERED);
  EXPECT_EQ(NameFromBytes(names[1].name), SpacePaddedName("GROUP A"));
  EXPECT_EQ(names[1].name_num, first);
  EXPECT_EQ(names[1].name_flags, GROUP_NAME | REGISTERED);
  EXPECT_EQ(NameFromBytes(names[2].name), SpacePaddedName("GROUP B"));
  // FindNameNumber and FindName return pointers to entries, so the test dereferences them directly
  // once the names are known to be present.
  EXPECT_EQ(FindNameNumber(table, second)->name, SpacePaddedName("GROUP B"));
  EXPECT_EQ(FindName(table, SpacePaddedName("GROUP A"))->number, first);
}

TEST(NameTable, RefusesDuplicatesWildcardsAndDeletesOnlyAddedNames) {
  NameTable table = MakeNameTable(SpacePaddedName("HOST"));
  UCHAR number = 0;
  // A group name may not repeat the redirector name, just as it may not repeat another group name.
  EXPECT_EQ(AddGroupName(table, SpacePaddedName("HOST"), number), NRC_DUPNAME);
  ASSERT_EQ(AddGroupName(table, SpacePaddedName("GROUP"), number), NRC_GOODRET);
  EXPECT_EQ(AddGroupName(table, SpacePaddedName("GROUP"), number), NRC_DUPNAME);
  EXPECT_EQ(AddGroupName(table, SpacePaddedName("*"), number), NRC_NOWILD);
  // An all-zero name is refused with the same code as "*".
  NetbiosName zero{};
  EXPECT_EQ(AddGroupName(table, zero, number), NRC_NOWILD);

  UCHAR deleted = 0;
  // The redirector name cannot be deleted, and an absent name gives back NRC_NOWILD rather than a
  // separate not-found code.
  EXPECT_EQ(DeleteName(table, SpacePaddedName("HOST"), deleted), NRC_NOWILD);
  EXPECT_EQ(DeleteName(table, SpacePaddedName("GROUP"), deleted), NRC_GOODRET);
  // On success the out parameter receives the number the deleted name held, here the one GROUP was
  // given.
  EXPECT_EQ(deleted, number);
  EXPECT_EQ(DeleteName(table, SpacePaddedName("GROUP"), deleted), NRC_NOWILD);
  EXPECT_EQ(FindNameNumber(table, number), nullptr);
}

TEST(NameTable, HoldsAsManyNamesAsAStatusBufferLists) {
  NameTable table = MakeNameTable(SpacePaddedName("HOST"));
  std::set<UCHAR> numbers;
  // The redirector name takes one of the MAX_STATUS_NAMES places, so only MAX_STATUS_NAMES - 1
  // group names fit before the table is full.
  for (int i = 0; i < MAX_STATUS_NAMES - 1; ++i) {
    UCHAR number = 0;
    ASSERT_EQ(AddGroupName(table, SpacePaddedName("G" + std::to_string(i)), number), NRC_GOODRET)
        << i;
    EXPECT_NE(number, 0);
    numbers.insert(number);
  }
  // The set's size proves the numbers handed out are all distinct.
  EXPECT_EQ(numbers.size(), static_cast<std::size_t>(MAX_STATUS_NAMES - 1));
  UCHAR number = 0;
  EXPECT_EQ(AddGroupName(table, SpacePaddedName("ONE TOO MANY"), number), NRC_NAMTFUL);
  // The refused add left the table unchanged at its full size.
  EXPECT_EQ(ListNames(table).size(), static_cast<std::size_t>(MAX_STATUS_NAMES));

  // A freed number is given out again; 0 never is.
  UCHAR freed = 0;
  ASSERT_EQ(DeleteName(table, SpacePaddedName("G7"), freed), NRC_GOODRET);
  ASSERT_EQ(AddGroupName(table, SpacePaddedName("AGAIN"), number), NRC_GOODRET);
  EXPECT_EQ(number, freed);
}

}  // namespace
}  // namespace nbt
