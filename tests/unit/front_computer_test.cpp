// The ceiling on the computer's searches that the fuzzer sets: the moves it plays and "test"
// both count, and once they are used up it stops as after "force".
#include "front/commands.h"
#include "front/computer.h"
#include "front/globals.h"
#include "position_helpers.h"
#include "search/root.h"
#include "search/search.h"

namespace tobrik::testing {
namespace {

TEST_F(PositionTest, TheSearchCeilingEndsThePlayOfBothSides) {
  load(START_POSITION);
  const int32_t saved_depth = max_depth;
  max_depth = 1;
  computer_search_ceiling = 3;
  computer_searches = 1;  // one "test" already run
  computer_side[0] = computer_side[1] = 1;
  output_of(computer_turn);
  EXPECT_EQ(ply, 2);
  EXPECT_EQ(computer_side[0], 0);
  EXPECT_EQ(computer_side[1], 0);
  EXPECT_EQ(computer_searches, 3);
  EXPECT_EQ(output_of([] { test_command("test 1"); }), "");  // nothing left for "test"
  computer_search_ceiling = 0;
  computer_searches = 0;
  max_depth = saved_depth;
  EXPECT_NE(output_of([] { test_command("test 1"); }), "");  // without a ceiling it searches
  clear_search_tables();
}

}  // namespace
}  // namespace tobrik::testing
