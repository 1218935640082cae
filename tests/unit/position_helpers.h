// Helpers of the position and move tests: the generator's output as a plain list, move texts,
// and a snapshot of everything a routine that must leave a position alone may not change.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "position/attacks.h"
#include "position/movegen.h"
#include "position/position.h"
#include "support.h"

namespace tobrik::testing {

// Coordinate text of a move in the position; a pawn's move to the last rank gets the
// lower-case letter of its promotion index.
inline std::string text_of(const Position& pos, Move m) {
  const int from = move_from(m), to = move_to(m);
  std::string t{char('a' + file_of(from)), char('1' + rank_of(from)), char('a' + file_of(to)),
                char('1' + rank_of(to))};
  if (is_pawn(pos.piece_on(from)) && (rank_of(to) == 0 || rank_of(to) == 7)) t += "qrbn"[promotion_index(m)];
  return t;
}

// The entries the generator gives in the position, in its order, at the threshold and with
// the history counters given.
inline std::vector<MoveEntry> generated(const Position& pos, uint16_t threshold = 0,
                                        const uint16_t* history = NO_HISTORY, Bitboard reach = ~Bitboard{0}) {
  std::vector<MoveEntry> v(MAX_MOVES);
  const MoveEntry* end = generate_moves(pos, attacked_squares(pos, pos.side_to_move() ^ 1), threshold, history,
                                        v.data(), reach);
  v.resize(static_cast<size_t>(end - v.data()));
  return v;
}

inline std::vector<std::string> texts_of(const Position& pos, const std::vector<MoveEntry>& moves) {
  std::vector<std::string> t;
  for (const MoveEntry& e : moves) t.push_back(text_of(pos, e.move));
  return t;
}

// The generated move whose text_of is the given text; 0 when there is none.
inline Move generated_move(const Position& pos, const std::string& text) {
  for (const MoveEntry& e : generated(pos))
    if (text_of(pos, e.move) == text) return e.move;
  return 0;
}

// Everything of a position that a routine which must leave it alone may not change: the
// board and rights, the ply, the sets beside the board, the key, the value sum, the moves
// made and the keys of the line up to here.
struct PositionSnapshot {
  std::string board;
  int ply, castle_flags, ep_square, irreversible_ply, moves_made;
  uint32_t key;
  int32_t value_sum;
  std::vector<uint32_t> keys;

  static PositionSnapshot of(const Position& pos) {
    PositionSnapshot s{std::string(reinterpret_cast<const char*>(pos.board()), 64), pos.ply(), pos.castle_flags(),
                       pos.ep_square(), pos.irreversible_ply(), pos.moves_made(), pos.key(), pos.value_sum(), {}};
    for (int i = 0; i <= pos.ply(); i++) s.keys.push_back(pos.key_at(i));
    return s;
  }
  bool operator==(const PositionSnapshot&) const = default;
};

}  // namespace tobrik::testing
