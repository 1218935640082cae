// Helpers of the position and move tests: snapshots of the position, move codes from
// coordinate text, and the generator's output as a plain list.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "position/make_move.h"
#include "position/move.h"
#include "position/movegen.h"
#include "position/position.h"
#include "support.h"

namespace tobrik::testing {

using PositionBytes = std::array<uint8_t, POSITION_SIZE>;

inline PositionBytes position_snapshot() {
  PositionBytes b;
  std::memcpy(b.data(), position_bytes(), POSITION_SIZE);
  return b;
}

// Move code of coordinate text, "e2e4" -> from * 64 + to, plus any flag bits given.
constexpr Move code(const char* text, int flags = 0) {
  return static_cast<Move>(sq(text) * 64 + sq(text + 2) + flags);
}

// Coordinate text of a move in the current position; a pawn's move to the last rank gets
// the lower-case letter of its promotion index.
inline std::string text_of(Move m) {
  const int from = move_from(m), to = move_to(m);
  std::string t{char('a' + file_of(from)), char('1' + rank_of(from)), char('a' + file_of(to)),
                char('1' + rank_of(to))};
  const int piece = position.board[from];
  if ((piece == WHITE_PAWN || piece == BLACK_PAWN) && (rank_of(to) == 0 || rank_of(to) == 7))
    t += "qrbn"[promotion_index(m)];
  return t;
}

// The entries generate_moves appends, in generation order; move_sp is left as found.
// (Kept out of line: inlined into deep callers, g++ 12 misreads the copy out of the global
// stack as a free of a non-heap pointer.)
[[gnu::noinline]] inline std::vector<move_entry> generated(uint16_t threshold = 0) {
  const int base = move_sp;
  generate_moves(threshold);
  std::vector<move_entry> v(move_stack + base, move_stack + move_sp);
  move_sp = base;
  return v;
}

inline std::vector<std::string> texts_of(const std::vector<move_entry>& moves) {
  std::vector<std::string> t;
  for (const move_entry& e : moves) t.push_back(text_of(e.move));
  return t;
}

// The generated move whose text_of is the given text; 0 when there is none.
inline Move generated_move(const std::string& text) {
  for (const move_entry& e : generated())
    if (text_of(e.move) == text) return e.move;
  return 0;
}

// Resets the globals that these tests change, before and after each test, and leaves the
// start position with empty stacks behind.
class PositionTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_globals(); }
  void TearDown() override {
    reset_globals();
    load(START_POSITION);
  }
  static void reset_globals() {
    knightmate = 0;
    std::fill(std::begin(history), std::end(history), 0);
  }
};

}  // namespace tobrik::testing
