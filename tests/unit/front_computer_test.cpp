// The computer's turn: the ceiling on its searches that the fuzzer sets (the moves it plays
// and "test" both count, and once they are used up it stops as after "force"), and a book
// move played with the book's listing.
#include <memory>
#include <string>

#include "front/commands.h"
#include "front/computer.h"
#include "front/game.h"
#include "search/modern/modern_search.h"
#include "book_loader.h"
#include "position_helpers.h"

namespace tobrik::testing {
namespace {

TEST(ComputerTurn, TheSearchCeilingEndsThePlayOfBothSides) {
  Game game;
  game.position.set_up(START_POSITION);
  game.max_depth = 1;
  game.search_ceiling = 3;
  game.searches = 1;  // one "test" already run
  game.computer_side[0] = game.computer_side[1] = 1;
  output_of([&] { computer_turn(game); });
  EXPECT_EQ(game.position.ply(), 2);
  EXPECT_EQ(game.position.moves_made(), 2);
  EXPECT_EQ(game.computer_side[0], 0);
  EXPECT_EQ(game.computer_side[1], 0);
  EXPECT_EQ(game.searches, 3);
  EXPECT_EQ(output_of([&] { test_command(game, "test 1"); }), "");  // nothing left for "test"
  EXPECT_EQ(game.searches, 3);
  game.search_ceiling = 0;
  EXPECT_NE(output_of([&] { test_command(game, "test 1"); }), "");  // without a ceiling it searches
}

// A position in the book: its listing on one line, each weight before its move, the drawn
// move played without a search, and the game's generator advanced once per listed move.
TEST(ComputerTurn, PlaysTheBookMoveAfterItsListing) {
  Game game;
  game.position.set_up(START_POSITION);
  const uint32_t key = game.position.key();
  const BookEntry book[] = {
      {key, make_move_code(sq("e2"), sq("e4")), 3},
      {key, make_move_code(sq("d2"), sq("d4")), 1},
      {key + 1, make_move_code(sq("c2"), sq("c4")), 9},
  };
  load_book(game.table, book, 3);
  game.random = Random(77);
  game.computer_side[0] = 1;
  game.computer_side[1] = 0;
  const std::string out = output_of([&] { computer_turn(game); });
  Random drawn(77);
  drawn.next();
  drawn.next();
  EXPECT_EQ(game.random.state(), drawn.state());
  ASSERT_EQ(game.position.moves_made(), 1);
  const Move played = game.position.last_move().move;
  EXPECT_TRUE(played == book[0].move || played == book[1].move) << played;
  const std::string text = played == book[0].move ? "e2e4" : "d2d4";
  EXPECT_EQ(out, "book: (1)d4, (3)e4\n\nmove " + text + "\n\n");
  EXPECT_EQ(game.search->nodes(), 0u);  // no search ran
  EXPECT_EQ(game.table.book_size(), 3);  // the book stays for the next move
}

// A clock that moves one millisecond at every reading: the searches below see a time that
// depends on their own work alone.
int64_t clock_now = 0;
int64_t clock_moving_a_millisecond() { return ++clock_now; }

// With the modern search (--search=modern), "st" is a time per move that the move keeps to;
// a clock ("time") gives a budget that the modern search plans by its own rule, which may go
// past it.
TEST(ComputerTurn, TheModernSearchKeepsToTheTimePerMoveOfSt) {
  for (const std::string limit : {"st 1", "time 8571"}) {  // one second; the clock's budget 1,057 ms
    Game game;
    game.modern_search = std::make_unique<modern::ModernSearch>(game.table);
    game.modern_search->set_clock(clock_moving_a_millisecond);
    game.position.set_up(START_POSITION);
    find_command(limit.substr(0, limit.find(' ')).c_str()).handler(game, limit.c_str());
    ASSERT_EQ(game.max_time, limit[0] == 's' ? 1000 : 1057) << limit;
    const int64_t start = clock_now;
    output_of([&] { game.run_search(MAX_SEARCH_DEPTH, nullptr); });
    const int64_t spent = clock_now - start;
    if (limit[0] == 's')
      EXPECT_LE(spent, 1000 + 2) << limit;
    else
      EXPECT_GT(spent, 1057) << limit;
  }
}

}  // namespace
}  // namespace tobrik::testing
