// The piece sets, key and value sum kept beside the board; the attack sets and counts built
// from them, from scratch and move by move; the search's generator, which must give the
// very moves and keys of the ordered one; and the king guard's verdicts before each move.
// Checked on every position two plies deep from the positions of the perft table, in both
// variants.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "eval/pst.h"
#include "position/bitboard.h"
#include "position_helpers.h"

namespace tobrik::testing {
namespace {

// The attack counts of one side, square by square, walking the board as the rules say:
// the reference the bit-sliced counts must equal.
std::array<int, 64> counts_by_walking(int side) {
  std::array<int, 64> c{};
  const bool km = knightmate != 0;
  for (int s = 0; s < 64; s++) {
    const int p = position.board[s];
    if (p == EMPTY || colour_of[p] != side) continue;
    const int kind = p > BLACK_OFFSET ? p - BLACK_OFFSET : p;
    auto steps = [&](const step_list& l) {
      for (int i = 0; i < l.count; i++) c[l.squares[i]]++;
    };
    auto slide = [&](const uint8_t (&bits)[4]) {
      for (uint8_t b : bits)
        for (int i = 0; i < rays[s][b].length; i++) {
          c[rays[s][b].squares[i]]++;
          if (position.board[rays[s][b].squares[i]] != EMPTY) break;
        }
    };
    if (kind == WHITE_KING) steps(km ? knight_jumps[s] : king_steps[s]);
    if (kind == WHITE_KNIGHT) steps(km ? king_steps[s] : knight_jumps[s]);
    if (kind == WHITE_ROOK || kind == WHITE_QUEEN) slide(straight_dir_bits);
    if (kind == WHITE_BISHOP || kind == WHITE_QUEEN) slide(diagonal_dir_bits);
    if (kind == WHITE_PAWN) {
      const int f = file_of(s);
      if (side == 0) {
        if (f != 7) c[s + 9]++;
        if (f != 0) c[s - 7]++;
      } else {
        if (f != 7) c[s + 7]++;
        if (f != 0) c[s - 9]++;
      }
    }
  }
  return c;
}

std::array<int, 64> counts_of(const AttackCounts& c) {
  std::array<int, 64> out{};
  for (int s = 0; s < 64; s++)
    for (int i = 0; i < 5; i++) out[s] += static_cast<int>((c.plane[i] >> s) & 1) << i;
  return out;
}

std::vector<uint32_t> sorted_entries(int base, int end) {
  std::vector<uint32_t> v;
  for (int i = base; i < end; i++) v.push_back(sort_value(move_stack[i]));
  std::sort(v.begin(), v.end());
  return v;
}

struct Walk {
  std::string where;
  int positions = 0, failures = 0;

  void fail(const std::string& what) {
    if (failures++ < 5) ADD_FAILURE() << what << " at " << where;
  }

  // Everything this test knows how to check about the current position.
  void check() {
    positions++;
    if (!board_sets_match()) fail("board sets");
    if (hash_key() != [] {
          uint32_t k = 0;
          for (int s = 0; s < 64; s++)
            if (position.board[s]) k ^= zobrist[position.board[s] - 1][s];
          return k ^ static_cast<uint32_t>((ply & 1) ^ 1);
        }())
      fail("key");
    const AttackCounts c[2] = {count_attacks(0), count_attacks(1)};
    for (int side = 0; side < 2; side++) {
      if (counts_of(c[side]) != counts_by_walking(side)) fail(side ? "Black's counts" : "White's counts");
      if (attacked_squares(c[side]) != attacked_squares(side)) fail("attacked squares");
    }
    // The search's generator against the ordered one, at both thresholds the search uses.
    const int us = ply & 1;
    compute_attacks();
    for (uint16_t threshold : {uint16_t{0}, CAPTURE_KEY}) {
      const int base = move_sp;
      generate_moves(threshold);
      const std::vector<uint32_t> ordered = sorted_entries(base, move_sp);
      move_sp = base;
      generate_search_moves(threshold, attacked_squares(c[us ^ 1]), attacked_squares(c[us]));
      const std::vector<uint32_t> by_sets = sorted_entries(base, move_sp);
      move_sp = base;
      if (ordered != by_sets) fail(threshold ? "generated captures" : "generated moves");
    }
  }

  // Every legal move of the position and of the positions after it; the counts after each
  // move brought up to date from those before it.
  void walk(int depth) {
    check();
    if (depth == 0) return;
    compute_attacks();
    const int base = move_sp;
    generate_moves(0);
    const int end = move_sp;
    const AttackCounts before[2] = {count_attacks(0), count_attacks(1)};
    const int us = ply & 1;
    const KingGuard guard(us, (attacked_squares(before[us ^ 1]) & bit(king_square_of(us))) != 0);
    for (int i = base; i < end; i++) {
      const Move m = move_stack[i].move;
      const int piece = position.board[move_from(m)], victim = position.board[move_to(m)];
      const uint64_t occupied = occupied_squares();
      const PositionBytes bytes = position_snapshot();
      const KingGuard::Verdict verdict = guard.verdict(m, piece, victim);
      make_move(m);
      // The guard's verdict before the move against the look after it.
      if (verdict != KingGuard::LOOK && (verdict == KingGuard::ILLEGAL) != mover_left_king_attacked())
        fail(std::string("the king guard's verdict on ").append(text_of(m)));
      AttackCounts updated[2] = {before[0], before[1]};
      count_made_move(updated, m, piece, victim, occupied);
      AttackCounts generic[2] = {before[0], before[1]};
      count_last_move(generic, occupied);
      for (int side = 0; side < 2; side++) {
        if (counts_of(updated[side]) != counts_by_walking(side))
          fail(std::string("counts brought up to date after ").append(text_of(m)));
        if (counts_of(generic[side]) != counts_by_walking(side))
          fail(std::string("counts brought up to date in general after ").append(text_of(m)));
      }
      if (!mover_left_king_attacked()) {
        const size_t outer = where.size();
        where.append(1, ' ').append(text_of(m));
        walk(depth - 1);
        where.resize(outer);
      }
      unmake_move();
      if (position_snapshot() != bytes || !board_sets_match()) fail(std::string("unmake of ").append(text_of(m)));
    }
    move_sp = base;
  }
};

class BoardSetsTest : public PositionTest {};

TEST_F(BoardSetsTest, SetsCountsAndGeneratorsAgreeTwoPliesDeep) {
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
  // A table with values of its own, so that the value sum is checked too.
  load(START_POSITION);
  prepare_pst();
  int positions = 0;
  for (const auto& [km, fen] : fens) {
    load(fen.c_str(), km);
    Walk w{std::string(km ? "knightmate " : "normal ").append(fen)};
    w.walk(2);
    positions += w.positions;
    EXPECT_EQ(w.failures, 0) << w.where;
  }
  EXPECT_GT(positions, 20000) << "positions walked";
}

TEST_F(BoardSetsTest, UndoRestoresTheSetsThroughEverySpecialMove) {
  // Castling both ways, en passant, promotions with and without capture, in both variants,
  // made and taken back in a line, the sets checked after every step.
  struct Line {
    bool km;
    const char* fen;
    std::vector<const char*> moves;
  };
  const Line lines[] = {
      {false, "r3k2r/1P4P1/8/3pP3/8/8/6p1/R3K2R w KQkq d6", {"e5d6", "e8c8", "b7b8q", "g2h1n", "e1c1"}},
      {true, "r3k2r/1P4P1/8/3pP3/8/8/6p1/R3K2R w KQkq d6", {"e5d6", "e8c8", "b7b8r", "g2h1q", "e1c1"}},
  };
  for (const Line& l : lines) {
    load(l.fen, l.km);
    prepare_pst();
    std::vector<PositionBytes> before;
    for (const char* text : l.moves) {
      const Move m = generated_move(text);
      ASSERT_NE(m, 0) << text;
      before.push_back(position_snapshot());
      make_move(m);
      EXPECT_TRUE(board_sets_match()) << "after " << text;
    }
    while (!before.empty()) {
      unmake_move();
      EXPECT_EQ(position_snapshot(), before.back());
      EXPECT_TRUE(board_sets_match());
      before.pop_back();
    }
  }
}

TEST_F(BoardSetsTest, SearchGeneratorDropsWhatTheOrderedOneDropsAtTheEndOfTheStack) {
  load("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
  compute_attacks();
  for (int room : {0, 1, 7, 30}) {
    move_sp = MOVE_STACK_SIZE - room;
    generate_moves(0);
    const std::vector<uint32_t> ordered = sorted_entries(MOVE_STACK_SIZE - room, move_sp);
    move_sp = MOVE_STACK_SIZE - room;
    generate_search_moves(0, attacked_squares(1));
    const std::vector<uint32_t> by_sets = sorted_entries(MOVE_STACK_SIZE - room, move_sp);
    EXPECT_EQ(ordered, by_sets) << room;
    EXPECT_EQ(static_cast<int>(by_sets.size()), room);
    move_sp = 0;
  }
}

}  // namespace
}  // namespace tobrik::testing
