// What the doors share (protocol/): coordinate move text both ways with the promotion letters
// of both variants, the line of play shown for an iteration, and the moves to a mate.
#include <string>
#include <vector>

#include "position/position.h"
#include "protocol/line.h"
#include "protocol/move_text.h"
#include "protocol/score.h"
#include "support.h"

namespace tobrik::testing {
namespace {

// A white pawn that promotes by moving (e7e8) and by taking (e7d8), a black one on a2.
constexpr char PROMOTIONS[] = "3q3k/4P3/8/8/8/8/p7/4K3 w - - 0 1";

TEST(ProtocolMoveText, CoordinateTextBothWays) {
  struct Case {
    Variant variant;
    const char* text;
    const char* written;  // the text of the move it names, "" when it names none
  };
  const Case cases[] = {
      {Variant::NORMAL, "e1f1", "e1f1"},
      {Variant::NORMAL, "e7e8q", "e7e8q"},
      {Variant::NORMAL, "e7d8n", "e7d8n"},
      {Variant::NORMAL, "e7e8Q", "e7e8q"},  // either case of the letter
      {Variant::NORMAL, "e7e8", ""},        // a promotion needs its letter
      {Variant::NORMAL, "e7e8m", ""},
      {Variant::NORMAL, "e1f1q", ""},  // and no other move takes one
      {Variant::NORMAL, "e1e3", ""},
      {Variant::NORMAL, "E1f1", ""},
      {Variant::NORMAL, "e1f", ""},
      {Variant::NORMAL, "e1f1qq", ""},
      {Variant::NORMAL, "i1f1", ""},
      {Variant::KNIGHTMATE, "e7e8m", "e7e8m"},
      {Variant::KNIGHTMATE, "e7e8n", "e7e8m"},  // n names the king-stepping piece too
      {Variant::KNIGHTMATE, "e7e8N", "e7e8m"},
      {Variant::KNIGHTMATE, "e7e8r", "e7e8r"},
      {Variant::KNIGHTMATE, "e1f1", ""},  // the king steps as a knight: e1f3, e1d3, e1c2, e1g2
      {Variant::KNIGHTMATE, "e1g2", "e1g2"},
  };
  for (const Case& c : cases) {
    GamePosition pos;
    pos.set_variant(c.variant);
    ASSERT_TRUE(pos.set_up(PROMOTIONS));
    const Move m = parse_coordinate_move(pos, c.text);
    EXPECT_EQ(m ? move_text(pos, m) : std::string(), c.written) << c.text;
  }
}

TEST(ProtocolMoveText, FiftyMoveCountStartsAfreshOnPawnMovesAndCaptures) {
  GamePosition pos;
  ASSERT_TRUE(pos.set_up("4k3/8/8/3p4/4P3/8/8/R3K3 w - - 0 1"));
  EXPECT_TRUE(resets_fifty_move_count(pos, parse_coordinate_move(pos, "e4e5")));
  EXPECT_TRUE(resets_fifty_move_count(pos, parse_coordinate_move(pos, "e4d5")));
  EXPECT_FALSE(resets_fifty_move_count(pos, parse_coordinate_move(pos, "a1a7")));
  EXPECT_FALSE(resets_fifty_move_count(pos, parse_coordinate_move(pos, "e1e2")));
}

// The texts of a shown line.
std::vector<std::string> texts(GamePosition& pos, const ShownLine& line) {
  std::vector<std::string> t;
  visit_line(pos, line, [&](const Position& at, Move m) { t.push_back(move_text(at, m)); });
  return t;
}

// A root line of the given moves, each read in the position after the ones before it (one
// that is not legal there as code() writes it).
RootLine root_line(GamePosition& pos, const std::vector<std::string>& moves) {
  RootLine line{0, 0, {}};
  for (const std::string& text : moves) {
    const Move m = parse_coordinate_move(pos, text);
    line.moves[line.length++] = m ? m : code(text.c_str());
    if (m) pos.make_move(m);
  }
  while (pos.ply() > 0) pos.unmake_move();
  return line;
}

TEST(ProtocolLine, TheTableContinuesAWholeLineUpToARepetition) {
  GamePosition pos;
  ASSERT_TRUE(pos.set_up(START_POSITION));
  TranspositionTable table(TranspositionTable::MIN_SLOT_BITS);
  // The table's line after g1f3 goes back to the start position with its fourth move.
  const char* stored[] = {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3"};
  for (const char* text : stored) {
    const Move m = parse_coordinate_move(pos, text);
    table.store(pos.wide_key(), m, 0, 0, 1);
    pos.make_move(m);
  }
  while (pos.ply() > 0) pos.unmake_move();
  const RootLine line = root_line(pos, {"g1f3"});
  const std::vector<std::string> whole = {"g1f3", "g8f6", "f3g1"};
  EXPECT_EQ(texts(pos, shown_line(pos, table, line, 8)), whole);
  // No further than the depth searched; and the position stays as it was.
  EXPECT_EQ(texts(pos, shown_line(pos, table, line, 2)), std::vector<std::string>(whole.begin(), whole.begin() + 2));
  EXPECT_EQ(texts(pos, shown_line(pos, table, line, 1)), std::vector<std::string>{"g1f3"});
  GamePosition start;
  ASSERT_TRUE(start.set_up(START_POSITION));
  EXPECT_EQ(pos.ply(), 0);
  EXPECT_EQ(pos.wide_key(), start.wide_key());
  // A line cut at a move that cannot be played where it stands shows its playable prefix
  // alone.
  const RootLine cut = root_line(pos, {"g1f3", "e7e5", "f3f5"});
  EXPECT_EQ(playable_prefix(pos, cut.moves, cut.length, SHOWN_LINE_LENGTH), 2);
  EXPECT_EQ(texts(pos, shown_line(pos, table, cut, 8)), (std::vector<std::string>{"g1f3", "e7e5"}));
}

TEST(ProtocolScore, MateMoves) {
  struct Case {
    int32_t score, moves;
  };
  const Case cases[] = {
      {0, 0},           {-250, 0},         {-MATE_BAND, 0},    {MATE_BAND, 0},
      {MATE_SCORE, 1},  {-MATE_SCORE, -1}, {MATE_SCORE - 2, 3}, {-(MATE_SCORE - 1), -2},
      {-MATE_BAND + 1, MATE_SCORE + MATE_BAND},
  };
  for (const Case& c : cases) EXPECT_EQ(mate_moves(c.score), c.moves) << c.score;
}

}  // namespace
}  // namespace tobrik::testing
