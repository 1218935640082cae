#include "eval/pst.h"

#include <cstdlib>

#include "position/rules.h"
#include "position/attacks.h"
#include "position/position.h"

namespace tobrik {

void prepare_pst() {
  compute_attacks();
  const side_info& white = sides[0];
  const side_info& black = sides[1];
  const bool km = knightmate != 0;
  const bool early_km = km && ply / 2 + 1 < 40;
  const int wkf = file_of(white.king_square), wkr = rank_of(white.king_square);
  const int bkf = file_of(black.king_square), bkr = rank_of(black.king_square);
  const int32_t* king_table = early_km ? knightmate_king_bonus : center_bonus;
  const int32_t* pawn_table = early_km ? knightmate_pawn_bonus : pawn_bonus;
  const int32_t knight_base = early_km ? 280 : 310;

  for (int s = 0; s < 64; s++) {
    const int f = file_of(s), r = rank_of(s), m = s ^ 7;
    pst[WHITE_KING][s] = 2000 + king_table[s];
    pst[WHITE_QUEEN][s] = 900 + center_bonus[s];
    pst[WHITE_ROOK][s] = 500 + std::abs(f - bkf);
    pst[WHITE_BISHOP][s] = 320;
    pst[WHITE_PAWN][s] = pawn_table[s] + 100 + (black.pawns[f + 1] ? 0 : pawn_bonus[s]);
    pst[BLACK_KING][s] = -(2000 + king_table[s]);
    pst[BLACK_QUEEN][s] = -(900 + center_bonus[s]);
    pst[BLACK_ROOK][s] = -(500 + std::abs(f - wkf));
    pst[BLACK_BISHOP][s] = -320;
    pst[BLACK_PAWN][s] = -(pawn_table[m] + 100) - (white.pawns[f + 1] ? 0 : pawn_bonus[m]);
    if (km) {
      pst[WHITE_KNIGHT][s] = knight_base + center_bonus[s];
      pst[BLACK_KNIGHT][s] = -(knight_base + center_bonus[s]);
    } else {
      pst[WHITE_KNIGHT][s] = 310 + center_bonus[s] - (std::abs(f - bkf) + std::abs(r - bkr));
      pst[BLACK_KNIGHT][s] = -(310 + center_bonus[s]) + (std::abs(f - wkf) + std::abs(r - wkr));
    }
  }
  pst[WHITE_KING][48] += 100;  // g1
  pst[BLACK_KING][55] -= 100;  // g8
  sync_board_sets();  // the sum of the new table
}

}  // namespace tobrik
