// What the search works out of a child before it makes the move that leads there, and what
// a full-width node's leaves share: the evaluation's view of the position after a move, the
// pawn and rook terms of a node, a bound on the square control after a quiet move, and the
// highest score a position of given static terms can get. The evaluation itself
// (eval/evaluate.h) scores a position or a view; these are the search's ways of asking it
// early.
#pragma once

#include <array>
#include <cstdint>

#include "eval/evaluate.h"
#include "position/attacks.h"
#include "position/position.h"

namespace tobrik {

// The sum of the square values and the key after a move without MOVE_SPECIAL of piece from
// `from` to `to`, onto a square that holds victim (EMPTY for none), from the position before it.
inline int32_t value_sum_after(const Position& pos, int from, int to, int piece, int victim) {
  return pos.value_sum() + pos.square_value(piece, to) - pos.square_value(piece, from) - pos.square_value(victim, to);
}
inline uint32_t key_after(const Position& pos, int from, int to, int piece, int victim) {
  return pos.key() ^ side_key(0) ^ side_key(1) ^ piece_keys[piece][from] ^ piece_keys[piece][to] ^
         piece_keys[victim][to];
}

// The view of the position after a move without MOVE_SPECIAL of piece from `from` to `to`,
// onto a square that holds victim (EMPTY for none), from the position before it.
// The index of each piece code's set among a view's pawns and rooks (in the order of the
// view's fields), 4 for the codes the view has no set of.
inline constexpr uint8_t view_set_index[PIECE_CODES] = {4, 4, 4, 2, 4, 4, 0, 4, 4, 3, 4, 4, 1};
// key: the key after the move, when the caller has it.
inline EvalView eval_view_after(const Position& pos, int from, int to, int piece, int victim, uint32_t key) {
  Bitboard sets[5] = {pos.pieces(WHITE_PAWN), pos.pieces(BLACK_PAWN), pos.pieces(WHITE_ROOK), pos.pieces(BLACK_ROOK),
                      0};
  sets[view_set_index[piece]] ^= bit(from) | bit(to);
  sets[view_set_index[victim]] ^= bit(to);
  return {sets[0], sets[1], sets[2], sets[3], value_sum_after(pos, from, to, piece, victim), key, pos.ply() + 1};
}
inline EvalView eval_view_after(const Position& pos, int from, int to, int piece, int victim) {
  return eval_view_after(pos, from, to, piece, victim, key_after(pos, from, to, piece, victim));
}

// Whether a move of piece, or its capture, leaves the pawn and rook terms as they are: it is
// no pawn and no rook.
constexpr bool keeps_structure(int piece) { return view_set_index[piece] == 4; }

// The view after such a move (no MOVE_SPECIAL) of a piece that keeps the structure onto a
// square that holds victim, which keeps it too: the pawns and rooks stay where they are.
inline EvalView eval_view_after_keeping_structure(const Position& pos, int from, int to, int piece, int victim) {
  return {pos.pieces(WHITE_PAWN),
          pos.pieces(BLACK_PAWN),
          pos.pieces(WHITE_ROOK),
          pos.pieces(BLACK_ROOK),
          value_sum_after(pos, from, to, piece, victim),
          key_after(pos, from, to, piece, victim),
          pos.ply() + 1};
}

// The same for castling m by the king of code king: its move and the rook's beside it.
inline EvalView eval_view_after_castling(const Position& pos, Move m, int king) {
  const int from = move_from(m), to = move_to(m);
  const int rook = king + (WHITE_ROOK - WHITE_KING), rook_from = castling_rook_from(from, to),
            rook_to = castling_rook_to(from, to);
  EvalView v = eval_view(pos);
  (rook == WHITE_ROOK ? v.white_rooks : v.black_rooks) ^= bit(rook_from) | bit(rook_to);
  v.value_sum += pos.square_value(king, to) - pos.square_value(king, from) + pos.square_value(rook, rook_to) -
                 pos.square_value(rook, rook_from);
  v.key ^= side_key(0) ^ side_key(1) ^ piece_keys[king][from] ^ piece_keys[king][to] ^ piece_keys[rook][rook_from] ^
           piece_keys[rook][rook_to];
  v.ply++;
  return v;
}

// The same for move m of piece onto a square that holds victim, of any kind but en passant.
// Promotions change more than the two squares; out of line, as they are rare.
EvalView eval_view_after_special(const Position& pos, Move m, int piece, int victim);
inline EvalView eval_view_after(const Position& pos, Move m, int piece, int victim) {
  if (!(m & MOVE_SPECIAL)) [[likely]]
    return eval_view_after(pos, move_from(m), move_to(m), piece, victim);
  if (is_king(piece)) return eval_view_after_castling(pos, m, piece);
  return eval_view_after_special(pos, m, piece, victim);
}

// The pawn and rook terms of a node, which its children by moves that keep the structure
// share: read from the position when first asked for (out of line, the counting compiled
// twice as the callers of the evaluation are, for the population count).
class NodeStructure {
 public:
  NodeStructure(const Position& pos, EvalContext& ctx) : pos_(&pos), ctx_(&ctx) {}
  int32_t terms() {
    if (pos_) take_position();
    return terms_;
  }

 private:
  void take_position();

  const Position* pos_;  // the position still to be read, or none
  EvalContext* ctx_;
  int32_t terms_ = 0;
};

// A bound on the square control after any quiet move of the side to move (no castling,
// promotion or en passant), from the mover's point of view, taken from the position before
// the moves and its counts. A quiet move changes the counts in four ways: the piece's attacks
// from `from` go and those from `to` come, the sliders that saw `from` see beyond it, and
// those that saw `to` no longer see beyond it. Only the piece's new attacks, the mover's
// sliders that saw `from` and the opponent's that saw `to` can turn a square the mover's
// way, and a square can add no more than its weight for the mover where the mover's count
// is not the higher now, and its weight for the opponent on top where the opponent's is.
class QuietControlBound {
 public:
  // Nothing is read until the first call of `after`, which most nodes never make.
  QuietControlBound(const Position& pos, const BothCounts& counts) : pos_(pos), counts_(counts) {}

  // The bound after the quiet move of piece from `from` to `to`.
  int32_t after(int from, int to, int piece) {
    if (!ready_) take_position();
    return control_ + gain(from, to, piece);
  }
  // The bound on the mover's score after that move, whose static terms are own from the
  // mover's point of view; where the node's control alone takes it above limit, that.
  int32_t score_unless_above(int32_t limit, int32_t own, int from, int to, int piece) {
    if (!ready_) take_position();
    return own + control_ > limit ? own + control_ : own + control_ + gain(from, to, piece);
  }

 private:
  // What the move can add to the control.
  int32_t gain(int from, int to, int piece) const {
    const Bitboard occupied = pos_.occupied(), after = (occupied ^ bit(from)) | bit(to);
    Bitboard reach = piece_attacks(pos_.knightmate(), piece, to, after);
    if (mover_straight_ & bit(from)) reach |= rook_attacks(from, after);
    if (mover_diagonal_ & bit(from)) reach |= bishop_attacks(from, after);
    if (enemy_straight_ & bit(to)) reach |= rook_attacks(to, occupied);
    if (enemy_diagonal_ & bit(to)) reach |= bishop_attacks(to, occupied);
    return weight_of(reach & mover_not_more_, *mover_weights_) + weight_of(reach & enemy_more_, *enemy_weights_);
  }
  // Reads the node's control and its sliders; out of line, the counting compiled twice as
  // the callers of the evaluation are, for the population count.
  void take_position();

  const Position& pos_;
  const BothCounts& counts_;
  bool ready_ = false;
  int32_t control_ = 0;
  Bitboard mover_not_more_ = 0, enemy_more_ = 0;
  // The squares the mover's and the opponent's sliders see, along files and ranks and along
  // diagonals: a slider sees a square exactly when it attacks it.
  Bitboard mover_straight_ = 0, mover_diagonal_ = 0, enemy_straight_ = 0, enemy_diagonal_ = 0;
  const std::array<Bitboard, 3>* mover_weights_ = nullptr;
  const std::array<Bitboard, 3>* enemy_weights_ = nullptr;
};

// The highest score that a side can get, whoever is to move, in a position whose static
// terms are `terms`, before the bound on the sum.
constexpr int32_t score_bound(int32_t terms, int side) { return (side == 0 ? terms : -terms) + CONTROL_BOUND; }


}  // namespace tobrik
