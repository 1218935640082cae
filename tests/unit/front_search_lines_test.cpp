// The search lines of the console and of xboard mode, for iterations as the search reports
// them: the fields, the signs of small scores, the line of play up to its first move that
// cannot be played, and the empty line when the budget is used up.
#include <vector>

#include "front/game.h"
#include "front/search_lines.h"
#include "position_helpers.h"

namespace tobrik::testing {
namespace {

std::string printed(Game& game, const Iteration& it) {
  SearchLinePrinter printer(game);
  return output_of([&] { printer.iteration_done(it); });
}

Iteration iteration(int32_t depth, int32_t score, int64_t elapsed, uint64_t nodes, const std::vector<Move>& line,
                    bool out_of_time = false) {
  return {depth, score, elapsed, nodes, line.empty() ? Move{0} : line[0], out_of_time, line.data(),
          static_cast<int>(line.size()), 0, nullptr, 0};
}

TEST(SearchLines, FieldsInBothModes) {
  Game game;
  game.position.set_up(START_POSITION);
  const std::vector<Move> line = {code("e2e4"), code("e7e5")};
  struct Case {
    int32_t score;
    const char* console;
    const char* xboard;
  };
  const Case cases[] = {
      {0, "\n3 +0.00 1235 4567  e2e4 e7e5 \n", "\n3 0 123 4567  e2e4 e7e5 \n"},
      {5, "\n3 +0.05 1235 4567  e2e4 e7e5 \n", "\n3 5 123 4567  e2e4 e7e5 \n"},
      // A score between -1 and 0 keeps its sign.
      {-5, "\n3 -0.05 1235 4567  e2e4 e7e5 \n", "\n3 -5 123 4567  e2e4 e7e5 \n"},
      {-100, "\n3 -1.00 1235 4567  e2e4 e7e5 \n", "\n3 -100 123 4567  e2e4 e7e5 \n"},
      {-1234, "\n3 -12.34 1235 4567  e2e4 e7e5 \n", "\n3 -1234 123 4567  e2e4 e7e5 \n"},
      {MATE_SCORE, "\n3 +300.00 1235 4567  e2e4 e7e5 \n", "\n3 30000 123 4567  e2e4 e7e5 \n"},
  };
  const PositionSnapshot before = PositionSnapshot::of(game.position);
  for (const Case& c : cases) {
    game.xboard_mode = false;
    EXPECT_EQ(printed(game, iteration(3, c.score, 1234, 4567, line)), c.console);
    game.xboard_mode = true;
    EXPECT_EQ(printed(game, iteration(3, c.score, 1234, 4567, line)), c.xboard);
  }
  EXPECT_TRUE(PositionSnapshot::of(game.position) == before);
}

TEST(SearchLines, AnIterationOutOfTimePrintsAnEmptyLineForItsPlay) {
  Game game;
  game.position.set_up(START_POSITION);
  EXPECT_EQ(printed(game, iteration(2, 17, 9, 100, {code("e2e4")}, true)), "\n2 +0.17 10 100 \n\n");
  game.xboard_mode = true;
  EXPECT_EQ(printed(game, iteration(2, 17, 9, 100, {code("e2e4")}, true)), "\n2 17 0 100 \n\n");
}

// The line can hold moves left over from an earlier line: it is played out on the game's
// position as far as its moves can be played, and taken back. Castling again after the king
// has castled is such a move, in either variant.
TEST(SearchLines, TheLineStopsBeforeItsFirstMoveThatCannotBePlayed) {
  for (const bool km : {false, true}) {
    SCOPED_TRACE(km ? "knightmate" : "normal");
    Game game;
    game.position.set_variant(km ? Variant::KNIGHTMATE : Variant::NORMAL);
    game.position.set_up("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
    const PositionSnapshot before = PositionSnapshot::of(game.position);
    const std::vector<Move> line = {WHITE_SHORT_CASTLING, code("a8b8"), WHITE_SHORT_CASTLING, code("b8a8")};
    EXPECT_EQ(printed(game, iteration(4, 0, 0, 10, line)), "\n4 +0.00 1 10  e1g1 a8b8 \n");
    EXPECT_TRUE(PositionSnapshot::of(game.position) == before);
    EXPECT_TRUE(game.position.sets_match_board());
    // A move of the side not to move, and no move at all, end it too.
    EXPECT_EQ(printed(game, iteration(1, 0, 0, 10, {code("a8b8")})), "\n1 +0.00 1 10  \n");
    EXPECT_EQ(printed(game, iteration(1, 0, 0, 10, {code("h1g1"), 0, code("a8b8")})), "\n1 +0.00 1 10  h1g1 \n");
    EXPECT_TRUE(PositionSnapshot::of(game.position) == before);
  }
}

}  // namespace
}  // namespace tobrik::testing
