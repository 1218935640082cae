// Helpers of the position and move tests: the generator's output as a plain list, move texts,
// a snapshot of everything a routine that must leave a position alone may not change, and
// references that walk the board square by square as the rules say: the attack counts and
// the pseudo-legal moves with their keys, which the engine's set-based code must equal.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <sstream>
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

// Plays the moves of a text ("e2e4 e7e5", as text_of writes them) as the generator gives
// them; fails the test on a move it does not give or that is illegal.
template <int ROOM>
void play(PlayedPosition<ROOM>& pos, const std::string& moves) {
  std::istringstream in(moves);
  for (std::string text; in >> text;) {
    const Move m = generated_move(pos, text);
    ASSERT_NE(m, 0) << text;
    ASSERT_TRUE(is_legal_move(pos, m)) << text;
    pos.make_move(m);
  }
}

// The first legal quiet move of a king of the side to move, or 0.
inline Move first_king_step(GamePosition& pos) {
  for (const MoveEntry& e : LegalMoves(pos))
    if (is_king(pos.piece_on(move_from(e.move))) && !(e.move & MOVE_SPECIAL) && pos.piece_on(move_to(e.move)) == EMPTY)
      return e.move;
  return 0;
}

// Plays n plies of king moves, in cycles of four in which each side's king goes out and
// comes back, so that the board is as it was after each cycle; the plies left over go out.
inline void pass_plies(GamePosition& pos, int n) {
  for (; n >= 4; n -= 4) {
    Move out[2] = {0, 0};
    for (Move& m : out) {
      m = first_king_step(pos);
      ASSERT_NE(m, 0) << "no king move at ply " << pos.ply();
      pos.make_move(m);
    }
    for (const Move m : out) {
      const Move back = make_move_code(move_to(m), move_from(m));
      ASSERT_TRUE(is_legal_move(pos, back)) << "no way back at ply " << pos.ply();
      pos.make_move(back);
    }
  }
  for (; n > 0; n--) {
    const Move m = first_king_step(pos);
    ASSERT_NE(m, 0) << "no king move at ply " << pos.ply();
    pos.make_move(m);
  }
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

  static PositionSnapshot of(const GamePosition& pos) {
    PositionSnapshot s{std::string(reinterpret_cast<const char*>(pos.board()), 64), pos.ply(), pos.castle_flags(),
                       pos.ep_square(), pos.irreversible_ply(), pos.moves_made(), pos.key(), pos.value_sum(), {}};
    for (int i = 0; i <= pos.ply(); i++) s.keys.push_back(pos.key_at(i));
    return s;
  }
  bool operator==(const PositionSnapshot&) const = default;
};

// The squares a piece attacks; at most 27 (a queen in the middle of an empty board).
struct Targets {
  int count = 0;
  uint8_t squares[28];
  const uint8_t* begin() const { return squares; }
  const uint8_t* end() const { return squares + count; }
};

// The squares one step of (df, dr) from s and on, up to the edge or to and including the
// first occupied square (a slider), or just the one step (a stepper or a jumper).
inline void walk_targets(const Position& pos, int s, int df, int dr, bool slide, Targets& out) {
  for (int f = file_of(s) + df, r = rank_of(s) + dr; f >= 0 && f < 8 && r >= 0 && r < 8; f += df, r += dr) {
    out.squares[out.count++] = static_cast<uint8_t>(make_square(f, r));
    if (!slide || pos.piece_on(make_square(f, r)) != EMPTY) break;
  }
}

// The squares the piece on s attacks, by the rules of the position's variant.
inline Targets attack_targets(const Position& pos, int s) {
  static constexpr int STEPS[8][2] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
  static constexpr int JUMPS[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
  const int p = pos.piece_on(s);
  const int kind = kind_of_piece(p);
  const bool km = pos.knightmate();
  Targets out;
  if (kind == WHITE_PAWN) {
    const int up = p == WHITE_PAWN ? 1 : -1;
    walk_targets(pos, s, -1, up, false, out);
    walk_targets(pos, s, 1, up, false, out);
  } else if ((kind == WHITE_KING && !km) || (kind == WHITE_KNIGHT && km)) {
    for (const auto& d : STEPS) walk_targets(pos, s, d[0], d[1], false, out);
  } else if (kind == WHITE_KING || kind == WHITE_KNIGHT) {
    for (const auto& d : JUMPS) walk_targets(pos, s, d[0], d[1], false, out);
  } else {
    for (const auto& d : STEPS) {
      const bool diagonal = d[0] != 0 && d[1] != 0;
      if (kind == WHITE_QUEEN || (kind == WHITE_BISHOP) == diagonal) walk_targets(pos, s, d[0], d[1], true, out);
    }
  }
  return out;
}

// How many of the side's pieces attack each square.
inline std::array<int, 64> counts_by_walking(const Position& pos, int side) {
  std::array<int, 64> c{};
  for (int s = 0; s < 64; s++)
    if (pos.piece_on(s) != EMPTY && colour_of[pos.piece_on(s)] == side)
      for (const int t : attack_targets(pos, s)) c[t]++;
  return c;
}

inline std::array<int, 64> counts_of(const AttackCounts& c) {
  std::array<int, 64> out{};
  for (int s = 0; s < 64; s++) out[s] = count_on(c, s);
  return out;
}

// The pseudo-legal moves of the side to move and their keys, square by square: the moves
// the generator must give at the threshold, as a set. A capture's base key is its victim's
// value above CAPTURE_KEY, a quiet move's QUIET_KEY, less the mover's value when the
// opponent attacks the destination; a move is kept when that reaches the threshold, except
// promotions (QUIET_KEY) and castling (QUIET_KEY), kept whatever the threshold; the history
// counter of the move's squares is or-ed in. A double step is marked special when the square
// it passes over is attacked, and so are en passant, castling and the promotions.
inline std::vector<MoveEntry> reference_moves(const Position& pos, uint16_t threshold,
                                              const uint16_t* history = NO_HISTORY) {
  const int side = pos.side_to_move();
  const std::array<int, 64> enemy = counts_by_walking(pos, side ^ 1);
  std::vector<MoveEntry> out;
  const auto keyed = [&](Move m, int base) {
    out.push_back({m, static_cast<uint16_t>(base | history[m & SQUARES_MASK])});
  };
  // Returns whether the move was kept.
  const auto add = [&](int from, int to, Move flags = 0) {
    const int victim = pos.piece_on(to);
    int base = victim != EMPTY ? CAPTURE_KEY + order_value[victim] : QUIET_KEY;
    if (enemy[to]) base -= order_value[pos.piece_on(from)];
    if (base < threshold) return false;
    keyed(static_cast<Move>(make_move_code(from, to) | flags), base);
    return true;
  };
  const auto promotions = [&](int from, int to) {
    for (int index = 0; index < 4; index++)
      keyed(static_cast<Move>(make_move_code(from, to) | MOVE_SPECIAL | index << PROMOTION_SHIFT), QUIET_KEY);
  };
  const int up = side == 0 ? 1 : -1, last_rank = side == 0 ? 7 : 0, home_rank = side == 0 ? 1 : 6;
  for (int s = 0; s < 64; s++) {
    const int p = pos.piece_on(s);
    if (p == EMPTY || colour_of[p] != side) continue;
    if (!is_pawn(p)) {
      for (const int t : attack_targets(pos, s))
        if (pos.piece_on(t) == EMPTY || colour_of[pos.piece_on(t)] != side) add(s, t);
      continue;
    }
    for (const int t : attack_targets(pos, s)) {
      if (pos.piece_on(t) == EMPTY || colour_of[pos.piece_on(t)] == side) continue;
      if (rank_of(t) == last_rank) promotions(s, t);
      else add(s, t);
    }
    const int one = s + up;
    if (pos.piece_on(one) != EMPTY) continue;
    if (rank_of(one) == last_rank) {
      promotions(s, one);
      continue;
    }
    add(s, one);
    if (rank_of(s) == home_rank && pos.piece_on(one + up) == EMPTY)
      add(s, one + up, enemy[one] ? MOVE_SPECIAL : 0);
  }
  // Castling: the right, the king not attacked, the squares between king and rook empty,
  // the square the king passes over not attacked.
  struct Castling {
    uint8_t right;
    Move move;
    const char* king;
    const char* empty;
    const char* passed;
  };
  static constexpr Castling castlings[4] = {
      {WHITE_SHORT, WHITE_SHORT_CASTLING, "e1", "f1g1", "f1"},
      {WHITE_LONG, WHITE_LONG_CASTLING, "e1", "d1c1b1", "d1"},
      {BLACK_SHORT, BLACK_SHORT_CASTLING, "e8", "f8g8", "f8"},
      {BLACK_LONG, BLACK_LONG_CASTLING, "e8", "d8c8b8", "d8"},
  };
  for (const Castling& c : castlings) {
    if ((c.king[1] == '1') != (side == 0)) continue;
    if (!(pos.castle_flags() & c.right) || enemy[sq(c.king)] || enemy[sq(c.passed)]) continue;
    bool clear = true;
    for (const char* e = c.empty; *e; e += 2) clear = clear && pos.piece_on(sq(e)) == EMPTY;
    if (clear) keyed(c.move, QUIET_KEY);
  }
  // En passant: the square names the pawn that has just stepped two squares; the pawns
  // beside it take it, onto the square it passed over.
  const int ep = pos.ep_square();
  if (ep != 0 && pos.piece_on(ep) == code_of(side ^ 1, WHITE_PAWN))
    for (const int df : {-1, 1}) {
      const int f = file_of(ep) + df;
      if (f >= 0 && f < 8 && pos.piece_on(make_square(f, rank_of(ep))) == code_of(side, WHITE_PAWN))
        add(make_square(f, rank_of(ep)), ep + up, MOVE_SPECIAL);
    }
  return out;
}

// The sort values of a list of entries, sorted: the list as a set, keys included.
inline std::vector<uint32_t> sorted_values(const std::vector<MoveEntry>& moves) {
  std::vector<uint32_t> v;
  for (const MoveEntry& e : moves) v.push_back(sort_value(e));
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace tobrik::testing
