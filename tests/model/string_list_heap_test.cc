// The heap that a help file's lines take, counted by the replaced operators
// new and delete of bench/heap_counter.cc, in a test program of its own: a
// file is held once as read, with one array of line references made at its
// size, which an edit's added line does not make grow (a grown array holds
// the old one and the new one, twice its size, at once).
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "heap_counter.h"
#include "model/string_list.h"

namespace qvn {
namespace {

TEST(StringListHeapTest, TheLinesOfAFileAndAnEditTakeOneArrayAtItsSize) {
  constexpr int kLines = 100000;
  std::string text;
  for (int i = 0; i < kLines; ++i) text += "2 Topic of the library=lib\r\n";
  TStringList list;
  const size_t before = HeapInUse();
  ResetHeapPeak();
  list.SetText(std::move(text));
  list.Insert(kLines - 5, ":Index Quorvane Help =qvn.hlp");
  ASSERT_EQ(kLines + 1, list.Count());
  // The array, and the added line with what keeps it; the text was made
  // before and is only moved in.
  const size_t array = (kLines + 1) * sizeof(std::string_view);
  EXPECT_LE(HeapPeak() - before, array + 1024);
}

}  // namespace
}  // namespace qvn
