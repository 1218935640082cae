/*
 * Prices each piece on each square for one search from the root's variant, move number, king
 * squares and pawn files. These are read once, so the values do not follow kings or pawns that
 * move deeper in the search.
 */
#include "eval/pst.h"

#include <cstdlib>

#include "position/attacks.h"

namespace tobrik {

namespace {

// Whether the side has a pawn on file f.
bool has_pawn_on_file(const Position& pos, int side, int f) {
  return (pos.pieces(side, WHITE_PAWN) & (FILE_A << (8 * f))) != 0;
}

}  // namespace

void fill_pst(const Position& root, SquareValues& pst) {
  const bool km = root.knightmate();
  // Plies 0 to 77 are early: ply 77 gives move 39, ply 78 gives move 40.
  const bool early_km = km && root.ply() / 2 + 1 < LATE_GAME_MOVE;
  const int white_king = king_square_of(root, 0), black_king = king_square_of(root, 1);
  const int wkf = file_of(white_king), wkr = rank_of(white_king);
  const int bkf = file_of(black_king), bkr = rank_of(black_king);
  const int32_t* king_table = early_km ? knightmate_king_bonus : center_bonus;
  const int32_t* pawn_table = early_km ? knightmate_pawn_bonus : pawn_bonus;
  const int32_t knight_base = early_km ? 280 : 310;

  for (int s = 0; s < 64; s++) pst[EMPTY][s] = 0;
  for (int s = 0; s < 64; s++) {
    const int f = file_of(s), r = rank_of(s), m = s ^ 7;
    pst[WHITE_KING][s] = 2000 + king_table[s];
    pst[WHITE_QUEEN][s] = 900 + center_bonus[s];
    pst[WHITE_ROOK][s] = 500 + std::abs(f - bkf);
    pst[WHITE_BISHOP][s] = 320;
    // The square bonus counts again when Black has no pawn on the file: in normal chess e6 then
    // gives 30 + 100 + 30 = 160.
    pst[WHITE_PAWN][s] = pawn_table[s] + 100 + (has_pawn_on_file(root, 1, f) ? 0 : pawn_bonus[s]);
    pst[BLACK_KING][s] = -(2000 + king_table[s]);
    pst[BLACK_QUEEN][s] = -(900 + center_bonus[s]);
    pst[BLACK_ROOK][s] = -(500 + std::abs(f - wkf));
    pst[BLACK_BISHOP][s] = -320;
    pst[BLACK_PAWN][s] = -(pawn_table[m] + 100) - (has_pawn_on_file(root, 0, f) ? 0 : pawn_bonus[m]);
    if (km) {
      pst[WHITE_KNIGHT][s] = knight_base + center_bonus[s];
      pst[BLACK_KNIGHT][s] = -(knight_base + center_bonus[s]);
    } else {
      // One point goes per file and per rank away from the enemy king: e5 against a king on g8
      // gives 310 + 10 - 5 = 315.
      pst[WHITE_KNIGHT][s] = 310 + center_bonus[s] - (std::abs(f - bkf) + std::abs(r - bkr));
      pst[BLACK_KNIGHT][s] = -(310 + center_bonus[s]) + (std::abs(f - wkf) + std::abs(r - wkr));
    }
  }
  // Added after the loop, whose assignments would overwrite it.
  pst[WHITE_KING][48] += 100;  // g1
  pst[BLACK_KING][55] -= 100;  // g8
}

void prepare_pst(Position& root, SquareValues& pst) {
  fill_pst(root, pst);
  root.use_square_values(pst);
}

}  // namespace tobrik
