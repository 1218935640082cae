// The static exchange: the captures on one square, least valuable piece first, each side
// free to stop when going on would lose.
#include "eval/modern_eval.h"
#include "position/attacks.h"
#include "search/modern/modern_search.h"

namespace tobrik::modern {

namespace {

// Every piece of either side that attacks square s through the occupancy given.
Bitboard attackers_to(const Position& pos, int s, Bitboard occupied) {
  const bool km = pos.knightmate();
  const Bitboard jumpers = pos.pieces(WHITE_KNIGHT + (km ? -4 : 0)) | pos.pieces(BLACK_KNIGHT + (km ? -4 : 0));
  const Bitboard steppers = pos.pieces(WHITE_KING + (km ? 4 : 0)) | pos.pieces(BLACK_KING + (km ? 4 : 0));
  const Bitboard straight = pos.pieces(WHITE_ROOK) | pos.pieces(BLACK_ROOK) | pos.pieces(WHITE_QUEEN) | pos.pieces(BLACK_QUEEN);
  const Bitboard diagonal =
      pos.pieces(WHITE_BISHOP) | pos.pieces(BLACK_BISHOP) | pos.pieces(WHITE_QUEEN) | pos.pieces(BLACK_QUEEN);
  return (pawn_attack_squares[1][s] & pos.pieces(WHITE_PAWN)) | (pawn_attack_squares[0][s] & pos.pieces(BLACK_PAWN)) |
         (knight_jump_squares[s] & jumpers) | (king_step_squares[s] & steppers) |
         (rook_attacks(s, occupied) & straight) | (bishop_attacks(s, occupied) & diagonal);
}

}  // namespace

bool exchange_at_least(const Position& pos, Move m, int32_t threshold) {
  if (m & MOVE_SPECIAL) return threshold <= 0;  // castling, promotions, en passant, double steps
  const int from = move_from(m), to = move_to(m);
  int32_t swap = SEE_VALUE[kind_of_piece(pos.piece_on(to))] - threshold;
  if (swap < 0) return false;
  swap = SEE_VALUE[kind_of_piece(pos.piece_on(from))] - swap;
  if (swap <= 0) return true;
  Bitboard occupied = pos.occupied() ^ bit(from) ^ bit(to);
  int side = colour_of[pos.piece_on(from)];
  Bitboard attackers = attackers_to(pos, to, occupied);
  const Bitboard straight = pos.pieces(WHITE_ROOK) | pos.pieces(BLACK_ROOK) | pos.pieces(WHITE_QUEEN) | pos.pieces(BLACK_QUEEN);
  const Bitboard diagonal =
      pos.pieces(WHITE_BISHOP) | pos.pieces(BLACK_BISHOP) | pos.pieces(WHITE_QUEEN) | pos.pieces(BLACK_QUEEN);
  // The order in which a side brings its pieces in: the cheapest first.
  constexpr int order[6] = {WHITE_PAWN, WHITE_KNIGHT, WHITE_BISHOP, WHITE_ROOK, WHITE_QUEEN, WHITE_KING};
  bool result = true;
  for (;;) {
    side ^= 1;
    attackers &= occupied;
    const Bitboard own = attackers & pos.colour(side);
    if (!own) break;
    result = !result;
    int code = WHITE_KING;
    Bitboard b = 0;
    for (const int c : order)
      if ((b = own & pos.pieces(side, c))) {
        code = c;
        break;
      }
    if (code == WHITE_KING) {
      // The king takes last, and only when nothing of the other side can take it back.
      return (attackers & ~pos.colour(side)) ? !result : result;
    }
    swap = SEE_VALUE[code] - swap;
    if (swap < static_cast<int32_t>(result)) break;
    occupied ^= b & (~b + 1);
    // Sliders behind the piece that took now look at the square.
    attackers |= (bishop_attacks(to, occupied) & diagonal) | (rook_attacks(to, occupied) & straight);
  }
  return result;
}

}  // namespace tobrik::modern
