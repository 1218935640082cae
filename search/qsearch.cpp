#include "eval/evaluate.h"
#include "position/attacks.h"
#include "position/bitboard.h"
#include "position/hash.h"
#include "position/make_move.h"
#include "position/movegen.h"
#include "position/position.h"
#include "search/search.h"

namespace tobrik {

int32_t qsearch(int32_t alpha, int32_t beta) {
  nodes++;
  if (stop_poll_due() && poll_stop()) return 0;
  hash_history[ply] = hash_key();
  const AttackCounts white = count_attacks(0), black = count_attacks(1);
  const int32_t stand_pat = evaluate(white, black);
  if (stand_pat >= beta || qsearch_nodes_left == 0 || ply - root_ply >= MAX_SEARCH_PLY)
    return stand_pat;
  qsearch_nodes_left--;

  const int base = move_sp;
  generate_search_moves(CAPTURE_KEY, attacked_squares(ply & 1 ? white : black));

  int32_t best = stand_pat;
  while (move_sp > base) {
    bring_best_to_top(move_stack + base, move_stack + move_sp);
    const Move m = move_stack[--move_sp].move;
    make_move(m);
    if (mover_left_king_attacked()) {
      unmake_move();
      continue;
    }
    const int32_t score = -qsearch(-beta, -alpha);
    unmake_move();
    if (search_stopped) {
      move_sp = base;
      return 0;
    }
    if (score > best) {
      best = score;
      if (score > alpha) {
        alpha = score;
        if (score >= beta) {
          move_sp = base;
          break;
        }
      }
    }
  }
  return best;
}

int32_t qsearch_leaf(int32_t alpha, int32_t beta) {
  qsearch_nodes_left = QSEARCH_NODE_BUDGET;
  return qsearch(alpha, beta);
}

}  // namespace tobrik
