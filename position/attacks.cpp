#include "position/attacks.h"

#include <cstring>

#include "front/globals.h"
#include "position/position.h"

namespace tobrik {

namespace {

inline void add_steps(uint8_t* attacks, int s, unsigned mask, const std::array<int8_t, 129>& dirs) {
  for (; mask; mask &= mask - 1) attacks[s + dirs[mask & -mask]]++;
}

inline void add_rays(uint8_t* attacks, int s, unsigned mask) {
  const uint8_t* board = position.board;
  for (; mask; mask &= mask - 1) {
    const unsigned dir = mask & -mask;
    const int step = king_dirs[dir];
    int t = s;
    do {
      t += step;
      attacks[t]++;
    } while (board[t] == EMPTY && (king_step_mask[t] & dir));
  }
}

}  // namespace

void compute_attacks() {
  std::memset(sides, 0, sizeof sides);
  friends = &sides[(ply & 1) ^ 1];
  enemies = &sides[ply & 1];
  const uint8_t* board = position.board;
  const bool km = knightmate != 0;
  for (int s = 0; s < 64; s++) {
    const unsigned p = board[s];
    if (p == EMPTY || p > BLACK_PAWN) continue;
    side_info& me = sides[p > BLACK_OFFSET];
    uint8_t* attacks = me.attacks;
    switch (p > BLACK_OFFSET ? p - BLACK_OFFSET : p) {
      case WHITE_KING:
        me.king_square = s;
        if (km) add_steps(attacks, s, knight_jump_mask[s], knight_dirs);
        else add_steps(attacks, s, king_step_mask[s], king_dirs);
        break;
      case WHITE_KNIGHT:
        if (km) add_steps(attacks, s, king_step_mask[s], king_dirs);
        else add_steps(attacks, s, knight_jump_mask[s], knight_dirs);
        break;
      case WHITE_ROOK: add_rays(attacks, s, king_step_mask[s] & STRAIGHT_DIRS); break;
      case WHITE_BISHOP: add_rays(attacks, s, king_step_mask[s] & DIAGONAL_DIRS); break;
      case WHITE_QUEEN: add_rays(attacks, s, king_step_mask[s]); break;
      case WHITE_PAWN: {
        const int f = file_of(s);
        me.pawns[f + 1]++;
        if (p == WHITE_PAWN) {
          if (f != 7) attacks[s + 9]++;
          if (f != 0) attacks[s - 7]++;
        } else {
          if (f != 7) attacks[s + 7]++;
          if (f != 0) attacks[s - 9]++;
        }
        break;
      }
      default: break;
    }
  }
}

}  // namespace tobrik
