#include "position/attacks.h"

#include <cstring>

#include "position/rules.h"
#include "position/position.h"

namespace tobrik {

namespace {

inline void add_steps(uint8_t* attacks, const step_list& steps) {
  for (int i = 0; i < steps.count; i++) attacks[steps.squares[i]]++;
}

inline void add_ray(uint8_t* attacks, const uint8_t* board, const ray& r) {
  for (int i = 0; i < r.length; i++) {
    const int t = r.squares[i];
    attacks[t]++;
    if (board[t] != EMPTY) break;
  }
}

inline void add_rays(uint8_t* attacks, const uint8_t* board, int s, const uint8_t (&bits)[4]) {
  for (uint8_t b : bits) add_ray(attacks, board, rays[s][b]);
}

}  // namespace

void compute_attacks() {
  std::memset(sides, 0, sizeof sides);
  friends = &sides[(ply & 1) ^ 1];
  enemies = &sides[ply & 1];
  const uint8_t* board = position.board;
  const bool km = knightmate != 0;
  for (uint64_t occupied = occupied_squares(); occupied;) {
    const int s = pop_square(occupied);
    const unsigned p = board[s];
    if (p > BLACK_PAWN) continue;
    side_info& me = sides[p > BLACK_OFFSET];
    uint8_t* attacks = me.attacks;
    switch (p > BLACK_OFFSET ? p - BLACK_OFFSET : p) {
      case WHITE_KING:
        me.king_square = s;
        add_steps(attacks, km ? knight_jumps[s] : king_steps[s]);
        break;
      case WHITE_KNIGHT:
        add_steps(attacks, km ? king_steps[s] : knight_jumps[s]);
        break;
      case WHITE_ROOK: add_rays(attacks, board, s, straight_dir_bits); break;
      case WHITE_BISHOP: add_rays(attacks, board, s, diagonal_dir_bits); break;
      case WHITE_QUEEN:
        for (const ray& r : rays[s]) add_ray(attacks, board, r);
        break;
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
