#include "search/root.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "eval/pst.h"
#include "position/attacks.h"
#include "position/bitboard.h"
#include "position/make_move.h"
#include "position/movegen.h"
#include "position/notation.h"
#include "position/position.h"
#include "search/search.h"

namespace tobrik {

namespace {

// A 16-bit code that grows with the node count, complemented so that the moves that took
// the most nodes sort first.
uint16_t node_count_key(uint64_t n) {
  uint32_t exponent = 0;
  while (n >= 2048) {
    n >>= 1;
    exponent += 2048;
  }
  return static_cast<uint16_t>(~(exponent + static_cast<uint32_t>(n)));
}

void print_score_fields(int32_t depth, int32_t score, int64_t elapsed) {
  if (xboard_search_lines) {
    std::printf("\n%d %d %lld %llu ", depth, score, static_cast<long long>(elapsed / 10),
                static_cast<unsigned long long>(nodes));
    return;
  }
  const int32_t magnitude = score < 0 ? -score : score;
  std::printf("\n%i %c%d.%02d %lld %llu ", depth, score < 0 ? '-' : '+', magnitude / 100,
              magnitude % 100, static_cast<long long>(elapsed + 1),
              static_cast<unsigned long long>(nodes));
}

// Prints the line of play on pv_stack from the root, making each move after it is printed,
// and stops at the first move that cannot be played where it stands: the stack can hold a
// move left over from an earlier search. The rest is dropped unprinted; the stack ends empty,
// and the attack maps, which the legality test rebuilds, are put back as they were.
void print_principal_variation() {
  const side_info saved[2] = {sides[0], sides[1]};
  side_info* const saved_friends = friends;
  side_info* const saved_enemies = enemies;
  std::putchar(' ');
  for (; pv_sp > 0; pv_sp--) {
    const Move m = pv_stack[pv_sp - 1];
    if (!is_legal_move(m)) {
      pv_sp = 0;
      break;
    }
    print_move(m);
    std::putchar(' ');
    make_move(m);
  }
  while (ply > root_ply) unmake_move();
  sides[0] = saved[0];
  sides[1] = saved[1];
  friends = saved_friends;
  enemies = saved_enemies;
  std::putchar('\n');
}

// The first root move that does not leave the mover's king attacked, or 0.
Move first_legal_root_move() {
  for (int i = 0; i < move_sp; i++)
    if (!is_illegal(move_stack[i].move)) return move_stack[i].move;
  return 0;
}

// Makes a legal root move, searches it and takes it back; counts are the root's attack
// counts.
int32_t search_root_move(Move m, int32_t d, int32_t alpha, int32_t beta,
                         const AttackCounts (&counts)[2]) {
  const int piece = position.board[move_from(m)], victim = position.board[move_to(m)];
  const uint64_t occupied = occupied_squares();
  make_move(m);
  int32_t score;
  if (d == 1) {
    pv_sp = 0;
    AttackCounts child[2] = {counts[0], counts[1]};
    count_made_move(child, m, piece, victim, occupied);
    score = -qsearch_leaf_counted(-beta, -alpha, child);
  } else {
    score = -search_after_move(d - 1, -beta, -alpha, {counts, m, piece, victim, occupied});
  }
  unmake_move();
  return score;
}

}  // namespace

bool poll_stop() {
  if ((hard_deadline != 0 && search_clock() >= hard_deadline) ||
      (node_limit != 0 && nodes >= node_limit) || stop_request.load(std::memory_order_relaxed))
    search_stopped = true;
  return search_stopped;
}

int64_t clock_ms() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

Move root_search(int32_t depth_limit) {
  depth_limit = std::min(depth_limit, depth_ceiling);
  nodes = 0;
  root_ply = ply;
  prepare_pst();
  const int64_t start = search_clock();
  const int64_t deadline = start + max_time;

  move_sp = 0;  // the root moves fill the bottom of the stack
  generate_moves(0);
  sort_moves(move_stack, move_stack + move_sp);
  if (depth_limit <= 0) {
    last_score = 0;
    move_sp = 0;
    return 0;
  }

  const AttackCounts counts[2] = {count_attacks(0), count_attacks(1)};
  int32_t alpha = -INF_SCORE, beta = INF_SCORE;
  Move best_move = 0;
  int32_t best = -INF_SCORE;
  // Without a time limit the first iteration always runs to its end, and a later one still
  // running at HARD_LIMIT_FACTOR times the budget is abandoned. A time limit holds from the
  // first iteration on.
  search_stopped = false;
  hard_deadline = time_limit > 0 ? start + time_limit : 0;
  Move completed_move = 0;
  int32_t completed_score = 0;
  for (int32_t d = 1;; d++) {
    if (d == 2 && time_limit <= 0) hard_deadline = start + int64_t{max_time} * HARD_LIMIT_FACTOR;
    int i = 0;
    best = -INF_SCORE - 1;
    for (; i < move_sp;) {
      move_entry& e = move_stack[i];
      const uint64_t nodes_before = nodes;
      make_move(e.move);
      const bool illegal = mover_left_king_attacked();
      unmake_move();
      if (illegal) {  // dropped for good
        e = move_stack[--move_sp];
        continue;
      }
      int32_t score = search_root_move(e.move, d, alpha, beta, counts);
      // The first move outside its aspiration window, or a later one that beats the null
      // window, is searched again with the full window.
      while (!search_stopped && (score >= beta || (score <= alpha && i == 0))) {
        alpha = -INF_SCORE;
        beta = INF_SCORE;
        score = search_root_move(e.move, d, alpha, beta, counts);
      }
      if (search_stopped) break;
      e.key = node_count_key(nodes - nodes_before);
      if (score > best) {
        best = score;
        best_move = e.move;
        std::swap(e, move_stack[0]);
        if (pv_sp < PV_STACK_SIZE) pv_stack[pv_sp++] = best_move;
        alpha = score;
        beta = score + 1;
      }
      i++;
    }
    if (search_stopped) {
      if (i == 0 || !stop_plays_current_best) {
        best_move = completed_move;
        best = completed_score;
        if (best_move == 0) best_move = first_legal_root_move();
      }
      break;
    }
    completed_move = best_move;
    completed_score = best;
    if (move_sp <= 1) break;

    const int64_t elapsed = search_clock() - start;
    const bool out_of_time = search_clock() >= deadline;
    if (iteration_sink) {
      iteration_sink({d, best, elapsed, nodes, best_move});
      pv_sp = 0;
      if (out_of_time) break;
    } else if (out_of_time) {
      print_score_fields(d, best, elapsed);
      std::fputs("\n\n", stdout);
      break;
    } else {
      print_score_fields(d, best, elapsed);
      print_principal_variation();
    }
    sort_moves(move_stack + 1, move_stack + move_sp);
    alpha = best - 33;
    beta = best + 33;
    if (d + 1 > depth_limit) break;
  }
  hard_deadline = 0;
  search_stopped = false;
  last_score = best;
  move_sp = 0;
  return best_move;
}

}  // namespace tobrik
