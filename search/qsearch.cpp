#include "eval/evaluate.h"
#include "position/attacks.h"
#include "position/bitboard.h"
#include "position/hash.h"
#include "position/make_move.h"
#include "position/movegen.h"
#include "position/position.h"
#include "position/processor.h"
#include "search/search.h"

namespace tobrik {

TOBRIK_POPCOUNT_CLONES
int32_t qsearch_moves(int32_t alpha, int32_t beta, const AttackCounts (&counts)[2], int32_t stand_pat);

// The part of a node up to its static score, which ends most nodes: small enough to be
// inlined into the move loop of the parent, without the loop's frame.
inline int32_t qsearch_node(int32_t alpha, int32_t beta, const AttackCounts (&counts)[2]) {
  nodes++;
  if (stop_poll_due() && poll_stop()) return 0;
  hash_history[ply] = hash_key();
  const int32_t stand_pat = evaluate_in_line(counts[0], counts[1]);
  if (stand_pat >= beta || qsearch_nodes_left == 0 || ply - root_ply >= MAX_SEARCH_PLY)
    return stand_pat;
  return qsearch_moves(alpha, beta, counts, stand_pat);
}

// The rest of a node whose static score stays below beta: its captures, one by one.
// Compiled twice, once with the processor's population count where it has one: the
// evaluation inlined into it counts with it.
TOBRIK_POPCOUNT_CLONES
int32_t qsearch_moves(int32_t alpha, int32_t beta, const AttackCounts (&counts)[2], int32_t stand_pat) {
  qsearch_nodes_left--;

  const int side = ply & 1;
  const int base = move_sp;
  generate_search_moves(CAPTURE_KEY, attacked_squares(counts[side ^ 1]),
                        attacked_squares(counts[side]));

  int32_t best = stand_pat;
  if (move_sp == base) return best;
  const KingGuard guard(side, (attacked_squares(counts[side ^ 1]) & bit(king_square_of(side))) != 0);
  while (move_sp > base) {
    const Move m = take_best(move_stack + base, move_stack + move_sp);
    move_sp--;
    const int piece = position.board[move_from(m)], victim = position.board[move_to(m)];
    const uint64_t occupied = occupied_squares();
    const KingGuard::Verdict verdict = guard.verdict(m, piece, victim);
    if (verdict == KingGuard::ILLEGAL) continue;
    make_move(m);
    if (verdict == KingGuard::LOOK && mover_left_king_attacked()) {  // left in check
      unmake_move(m, piece, victim);
      continue;
    }
    AttackCounts child[2] = {counts[0], counts[1]};
    count_made_move(child, m, piece, victim, occupied);
    const int32_t score = -qsearch_node(-beta, -alpha, child);
    unmake_move(m, piece, victim);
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

// One node, with both sides' attack counts of its position at hand. Compiled twice, as the
// move loop is, for the evaluation inlined into it; the functions the rest of the program
// calls are plain ones that call it.
TOBRIK_POPCOUNT_CLONES
int32_t counted_node(int32_t alpha, int32_t beta, const AttackCounts (&counts)[2]) {
  return qsearch_node(alpha, beta, counts);
}


int32_t qsearch_counted(int32_t alpha, int32_t beta, const AttackCounts (&counts)[2]) {
  return counted_node(alpha, beta, counts);
}

int32_t qsearch(int32_t alpha, int32_t beta) {
  const AttackCounts counts[2] = {count_attacks(0), count_attacks(1)};
  return qsearch_counted(alpha, beta, counts);
}

int32_t qsearch_leaf(int32_t alpha, int32_t beta) {
  qsearch_nodes_left = QSEARCH_NODE_BUDGET;
  return qsearch(alpha, beta);
}

int32_t qsearch_leaf_counted(int32_t alpha, int32_t beta, const AttackCounts (&counts)[2]) {
  qsearch_nodes_left = QSEARCH_NODE_BUDGET;
  return counted_node(alpha, beta, counts);
}

}  // namespace tobrik
