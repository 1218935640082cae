#include "position/perft.h"

#include "position/attacks.h"
#include "position/bitboard.h"
#include "position/make_move.h"
#include "position/movegen.h"

namespace tobrik {

uint64_t perft(int depth) {
  if (depth <= 0) return 1;
  const int base = move_sp;
  generate_search_moves(0, attacked_squares((ply & 1) ^ 1));
  const int end = move_sp;
  uint64_t count = 0;
  for (int i = base; i < end; i++) {
    make_move(move_stack[i].move);
    if (!mover_left_king_attacked()) count += depth == 1 ? 1 : perft(depth - 1);
    unmake_move();
  }
  move_sp = base;
  return count;
}

}  // namespace tobrik
