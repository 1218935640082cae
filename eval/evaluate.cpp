#include "eval/evaluate.h"

#include <algorithm>
#include <array>

#include "eval/pst.h"
#include "position/attacks.h"
#include "position/hash.h"
#include "position/position.h"

namespace tobrik {

namespace {

// control_weight read at the rank-mirrored square: Black's weights from its own side.
constexpr std::array<int32_t, 64> mirrored_control_weight = [] {
  std::array<int32_t, 64> t{};
  for (int s = 0; s < 64; s++) t[s] = control_weight[s ^ 7];
  return t;
}();

// The pawn terms of one side's pawns on one file, all alike: 15 each when doubled, and
// 5 n n each for n of: no own pawn on the left file, none on the right, no enemy pawn here.
inline int32_t pawn_file_terms(int own_here, int own_left, int own_right, int enemy_here) {
  const int n = (own_left == 0) + (own_right == 0) + (enemy_here == 0);
  return own_here * ((own_here > 1 ? 15 : 0) + 5 * n * n);
}

}  // namespace

int32_t evaluate() {
  const uint8_t* board = position.board;
  const uint8_t* wp = sides[0].pawns;  // index file + 1
  const uint8_t* bp = sides[1].pawns;
  int32_t sum = 0;
  for (uint64_t occupied = occupied_squares(); occupied;) {
    const int s = pop_square(occupied);
    const int p = board[s];
    sum += pst[p][s];
    if (p == WHITE_ROOK) {
      const int i = file_of(s) + 1;
      if (wp[i] == 0) sum += bp[i] == 0 ? 20 : 10;
    } else if (p == BLACK_ROOK) {
      const int i = file_of(s) + 1;
      if (bp[i] == 0) sum -= wp[i] == 0 ? 20 : 10;
    }
  }
  for (int i = 1; i <= 8; i++) {
    sum -= pawn_file_terms(wp[i], wp[i - 1], wp[i + 1], bp[i]);
    sum += pawn_file_terms(bp[i], bp[i - 1], bp[i + 1], wp[i]);
  }
  const uint8_t* wa = sides[0].attacks;
  const uint8_t* ba = sides[1].attacks;
  for (int s = 0; s < 64; s++)
    sum += (wa[s] > ba[s]) * control_weight[s] - (ba[s] > wa[s]) * mirrored_control_weight[s];
  sum += static_cast<int32_t>((hash_history[ply] ^ static_cast<uint32_t>(rand_seed)) % 17) - 8;
  sum = std::clamp(sum, -EVAL_LIMIT, EVAL_LIMIT);
  return (ply & 1) ? -sum : sum;
}

}  // namespace tobrik
