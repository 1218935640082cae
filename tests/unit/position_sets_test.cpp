// The piece sets, key and value sum kept beside the board; the attack sets and counts built
// from them, from scratch and move by move; the generator, which must give the very moves
// and keys of the square-by-square reference; the legal moves; and the king guard's
// verdicts before each move. Checked on every position two plies deep from the positions of
// the perft table, in both variants.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "eval/pst.h"
#include "position_helpers.h"

namespace tobrik::testing {
namespace {

// The key of the board and the side to move, from the keys of the pieces.
uint32_t key_by_walking(const Position& pos) {
  uint32_t k = 0;
  for (int s = 0; s < 64; s++) k ^= piece_keys[pos.piece_on(s)][s];
  return k ^ static_cast<uint32_t>((pos.ply() & 1) ^ 1);
}

// The square of a side's king as the engine takes it: its last king in square order, a1
// when it has none.
int last_king_square(const Position& pos, int side) {
  int k = 0;
  for (int s = 0; s < 64; s++)
    if (pos.piece_on(s) == code_of(side, WHITE_KING)) k = s;
  return k;
}

struct Walk {
  std::string where;
  int positions = 0, failures = 0;
  uint16_t history[4096];

  explicit Walk(std::string w) : where(std::move(w)) {
    for (int i = 0; i < 4096; i++) history[i] = static_cast<uint16_t>((i * 37) % 509);
  }

  void fail(const std::string& what) {
    if (failures++ < 5) ADD_FAILURE() << what << " at " << where;
  }

  // Everything this test knows how to check about the position.
  void check(GamePosition& pos) {
    positions++;
    if (!pos.sets_match_board()) fail("board sets");
    if (pos.key() != key_by_walking(pos) || pos.key_at(pos.ply()) != pos.key()) fail("key");
    const int us = pos.side_to_move();
    const AttackCounts c[2] = {count_attacks(pos, 0), count_attacks(pos, 1)};
    std::array<int, 64> walked[2];
    for (int side = 0; side < 2; side++) {
      walked[side] = counts_by_walking(pos, side);
      if (counts_of(c[side]) != walked[side]) fail(side ? "Black's counts" : "White's counts");
      if (attacked_squares(c[side]) != attacked_squares(pos, side)) fail("attacked squares");
      for (int s = 0; s < 64; s++)
        if (attacked_by(pos, side, s) != (walked[side][s] > 0)) fail("attacked_by");
    }
    const BothCounts both = count_both(pos);
    if (counts_of(both.side[0]) != walked[0] || counts_of(both.side[1]) != walked[1]) fail("both counts");
    if (king_square_of(pos, us) != last_king_square(pos, us)) fail("king square");
    if (in_check(pos) != (walked[us ^ 1][last_king_square(pos, us)] > 0)) fail("in check");
    if (mover_left_king_attacked(pos) != (walked[us][last_king_square(pos, us ^ 1)] > 0)) fail("mover's king");

    // The generator against the reference, at both thresholds the search uses, with the
    // reach the quiescence search gives it.
    for (uint16_t threshold : {uint16_t{0}, CAPTURE_KEY}) {
      std::vector<MoveEntry> moves(MAX_MOVES);
      moves.resize(static_cast<size_t>(generate_moves(pos, attacked_squares(c[us ^ 1]), threshold, history,
                                                      moves.data(), attacked_squares(c[us])) -
                                       moves.data()));
      if (sorted_values(moves) != sorted_values(reference_moves(pos, threshold, history)))
        fail(threshold ? "generated captures" : "generated moves");
    }

    // The legal moves: the reference's that leave the mover's king unattacked.
    std::vector<MoveEntry> legal;
    for (const MoveEntry& e : reference_moves(pos, 0, history)) {
      pos.make_move(e.move);
      if (counts_by_walking(pos, pos.side_to_move())[last_king_square(pos, us)] == 0) legal.push_back(e);
      pos.unmake_move();
    }
    const LegalMoves found(pos, history);
    if (sorted_values(std::vector<MoveEntry>(found.begin(), found.end())) != sorted_values(legal)) fail("legal moves");
    if (has_legal_move(pos) != !legal.empty()) fail("has a legal move");
  }

  // Every pseudo-legal move of the position and of the positions after the legal ones; the
  // counts after each move brought up to date from those before it.
  void walk(GamePosition& pos, int depth) {
    check(pos);
    if (depth == 0) return;
    const std::vector<MoveEntry> moves = generated(pos, 0, history);
    const BothCounts before = count_both(pos);
    const int us = pos.side_to_move();
    const KingGuard guard(pos, (attacked_squares(before.side[us ^ 1]) & bit(king_square_of(pos, us))) != 0);
    for (const MoveEntry& e : moves) {
      const Move m = e.move;
      const int piece = pos.piece_on(move_from(m)), victim = pos.piece_on(move_to(m));
      const Bitboard occupied = pos.occupied();
      const PositionSnapshot snapshot = PositionSnapshot::of(pos);
      const std::string text = text_of(pos, m);
      const KingGuard::Verdict verdict = guard.verdict(m, piece, victim);
      const bool en_passant = kind_of(m, piece) == MoveKind::EN_PASSANT;
      BothCounts ahead = before;
      if (!en_passant) count_move_ahead(pos, ahead, m, piece, victim, occupied);
      const bool attacked_ahead = king_attacked_after(pos, m, piece, ahead.side[us ^ 1]);
      const bool step_attacked_ahead =
          king_step_lands_attacked(pos, move_from(m), move_to(m), attacked_squares(before.side[us ^ 1]));
      pos.make_move(m);
      if (!en_passant && attacked_ahead != mover_left_king_attacked(pos))
        fail(std::string("the king's attack told before ").append(text));
      if (kind_of(m, piece) == MoveKind::CASTLING && !several(pos.pieces(us, WHITE_KING)) &&
          castling_lands_attacked(m, attacked_squares(before.side[us ^ 1])) != mover_left_king_attacked(pos))
        fail(std::string("the castling king's attack told before ").append(text));
      if (kind_of(m, piece) == MoveKind::PLAIN && is_king(piece) && !several(pos.pieces(us, WHITE_KING)) &&
          step_attacked_ahead != mover_left_king_attacked(pos))
        fail(std::string("the stepping king's attack told before ").append(text));
      // The guard's verdict before the move against the look after it.
      if (verdict != KingGuard::LOOK && (verdict == KingGuard::ILLEGAL) != mover_left_king_attacked(pos))
        fail(std::string("the king guard's verdict on ").append(text));
      BothCounts updated = before;
      count_made_move(pos, updated, m, piece, victim, occupied);
      BothCounts generic = before;
      count_last_move(pos, changes_of(pos.last_move()), generic, occupied);
      for (int side = 0; side < 2; side++) {
        const std::array<int, 64> walked = counts_by_walking(pos, side);
        if (counts_of(updated.side[side]) != walked)
          fail(std::string("counts brought up to date after ").append(text));
        if (counts_of(generic.side[side]) != walked)
          fail(std::string("counts brought up to date in general after ").append(text));
        if (!en_passant && counts_of(ahead.side[side]) != walked)
          fail(std::string("counts brought up to date before ").append(text));
      }
      if (!mover_left_king_attacked(pos)) {
        const size_t outer = where.size();
        where.append(1, ' ').append(text);
        walk(pos, depth - 1);
        where.resize(outer);
      }
      pos.unmake_move();
      if (!(PositionSnapshot::of(pos) == snapshot) || !pos.sets_match_board())
        fail(std::string("unmake of ").append(text));
    }
  }
};

TEST(BoardSets, SetsCountsAndGeneratorAgreeTwoPliesDeep) {
  std::ifstream in(TOBRIK_TEST_DATA "/perft.tsv");
  ASSERT_TRUE(in) << "perft table";
  std::vector<std::pair<bool, std::string>> fens;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string variant, fen;
    if (!std::getline(fields, variant, '\t') || !std::getline(fields, fen, '\t')) continue;
    if (variant != "normal" && variant != "knightmate") continue;
    const std::pair<bool, std::string> p{variant == "knightmate", fen};
    if (std::find(fens.begin(), fens.end(), p) == fens.end()) fens.push_back(p);
  }
  ASSERT_GE(fens.size(), 10u);
  // And positions rich in what the table has little of: en passant beside pins and checks,
  // promotions onto pieces, both castlings with attacked squares, crowded boards.
  for (const char* fen : {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
                          "4k3/8/8/K1pP3r/8/8/8/8 w - c6",
                          "r3k2r/1P4P1/8/3pP3/8/2b5/6p1/R3K2R w KQkq d6",
                          "rnb1k1nr/1p2b2p/3pppp1/p1p2P2/q1P1P1P1/3R4/1P1PB2P/1NBQK1NR w Kkq -",
                          "qqqqkqqq/qqqq1qqq/8/8/8/8/QQQQ1QQQ/QQQQKQQQ w - -",
                          "8/3n4/2k5/8/3P4/2N2K2/8/8 w - -",
                          // Castling beside a queen on the back rank, with bishops looking
                          // at the squares the kings and rooks land on.
                          "r2qk2r/8/8/2b5/2B5/8/8/R2QK2R w KQkq -"})
    for (bool km : {false, true}) fens.emplace_back(km, fen);
  // A table with values of its own, so that the value sum is checked too; the setups keep it.
  GamePosition pos = position_of(START_POSITION);
  SquareValues pos_pst;
  prepare_pst(pos, pos_pst);
  int positions = 0;
  for (const auto& [km, fen] : fens) {
    pos.set_variant(km ? Variant::KNIGHTMATE : Variant::NORMAL);
    ASSERT_TRUE(pos.set_up(fen.c_str())) << fen;
    Walk w{std::string(km ? "knightmate " : "normal ").append(fen)};
    w.walk(pos, 2);
    positions += w.positions;
    EXPECT_EQ(w.failures, 0) << w.where;
  }
  EXPECT_GT(positions, 20000) << "positions walked";
}

TEST(BoardSets, UndoRestoresTheSetsThroughEverySpecialMove) {
  // Castling both ways, en passant, promotions with and without capture, in both variants,
  // made and taken back in a line, the sets checked after every step. (Some of the moves
  // ignore a check: the generator gives them all the same.)
  struct Line {
    bool km;
    const char* fen;
    std::vector<const char*> moves;
  };
  const Line lines[] = {
      {false, "r3k2r/1P4P1/8/3pP3/8/8/6p1/R3K2R w KQkq d6", {"e5d6", "e8c8", "b7b8q", "g2h1n", "e1c1"}},
      {true, "r3k2r/1P4P1/8/3pP3/8/8/6p1/R3K2R w KQkq d6", {"e5d6", "e8c8", "b7b8r", "g2h1b", "e1c1"}},
  };
  for (const Line& l : lines) {
    GamePosition pos = position_of(l.fen, l.km);
    SquareValues pos_pst;
    prepare_pst(pos, pos_pst);
    std::vector<PositionSnapshot> before;
    for (const char* text : l.moves) {
      const Move m = generated_move(pos, text);
      ASSERT_NE(m, 0) << text;
      before.push_back(PositionSnapshot::of(pos));
      pos.make_move(m);
      EXPECT_TRUE(pos.sets_match_board()) << "after " << text;
      EXPECT_EQ(pos.key(), key_by_walking(pos)) << "after " << text;
    }
    while (!before.empty()) {
      pos.unmake_move();
      EXPECT_TRUE(PositionSnapshot::of(pos) == before.back());
      EXPECT_TRUE(pos.sets_match_board());
      before.pop_back();
    }
  }
}

}  // namespace
}  // namespace tobrik::testing
