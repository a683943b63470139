#include "base/text.h"

#include <gtest/gtest.h>

#include "base/exceptions.h"

namespace qvn {
namespace {

TEST(PosTest, IsOneBasedAndFindsTheFirstOccurrence) {
  EXPECT_EQ(1u, Pos("AB", "ABAB"));
  EXPECT_EQ(3u, Pos("AB", "xxAB"));
  EXPECT_EQ(0u, Pos("AB", "A"));
  EXPECT_EQ(0u, Pos("", "ABC"));  // an empty text is never found
  EXPECT_EQ(0u, Pos("A", ""));
}

TEST(FormatTest, FillsPlaceholdersInOrderWithoutRescanning) {
  EXPECT_EQ("Can't load package C:\\%s.bpl.\r\nNot found",
            Format("Can't load package %s.\r\n%s", {"C:\\%s.bpl", "Not found"}));
  EXPECT_EQ("no args %s", Format("no args %s", {}));
}

}  // namespace
}  // namespace qvn
