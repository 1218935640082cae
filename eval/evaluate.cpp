#include "eval/evaluate.h"

#include <algorithm>

#include "eval/pst.h"
#include "position/attacks.h"
#include "position/hash.h"
#include "position/position.h"

namespace tobrik {

int32_t evaluate() {
  const uint8_t* board = position.board;
  const uint8_t* wp = sides[0].pawns;  // index file + 1
  const uint8_t* bp = sides[1].pawns;
  int32_t sum = 0;
  for (int s = 0; s < 64; s++) {
    const int p = board[s];
    if (p == EMPTY) continue;
    sum += pst[p][s];
    const int i = file_of(s) + 1;
    switch (p) {
      case WHITE_PAWN: {
        if (wp[i] > 1) sum -= 15;
        const int n = (wp[i - 1] == 0) + (wp[i + 1] == 0) + (bp[i] == 0);
        sum -= 5 * n * n;
        break;
      }
      case BLACK_PAWN: {
        if (bp[i] > 1) sum += 15;
        const int n = (bp[i - 1] == 0) + (bp[i + 1] == 0) + (wp[i] == 0);
        sum += 5 * n * n;
        break;
      }
      case WHITE_ROOK:
        if (wp[i] == 0) sum += bp[i] == 0 ? 20 : 10;
        break;
      case BLACK_ROOK:
        if (bp[i] == 0) sum -= wp[i] == 0 ? 20 : 10;
        break;
      default: break;
    }
  }
  const uint8_t* wa = sides[0].attacks;
  const uint8_t* ba = sides[1].attacks;
  for (int s = 0; s < 64; s++) {
    if (wa[s] > ba[s]) sum += control_weight[s];
    else if (ba[s] > wa[s]) sum -= control_weight[s ^ 7];
  }
  sum += static_cast<int32_t>((hash_history[ply] ^ static_cast<uint32_t>(rand_seed)) % 17) - 8;
  sum = std::clamp(sum, -EVAL_LIMIT, EVAL_LIMIT);
  return (ply & 1) ? -sum : sum;
}

}  // namespace tobrik
