// Iterative deepening at the root under a depth limit and a time budget.
#include <algorithm>
#include <ctime>

#include "eval/pst.h"
#include "position/movegen.h"
#include "search/search.h"

namespace tobrik {

uint16_t node_count_key(uint64_t n) {
  uint32_t exponent = 0;
  while (n >= 2048) {
    n >>= 1;
    exponent += 2048;
  }
  return static_cast<uint16_t>(~(exponent + static_cast<uint32_t>(n)));
}

int64_t clock_ms() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Reads the clock and stops the search when the hard deadline has passed, the node limit is
// reached or a stop was requested. Returns whether it has stopped.
bool Search::poll_stop() {
  if ((hard_deadline_ != 0 && clock_() >= hard_deadline_) || (node_limit_ != 0 && nodes_ >= node_limit_) ||
      stop_request_.load(std::memory_order_relaxed))
    stopped_ = true;
  return stopped_;
}

void Search::start(const Position& root, uint32_t noise_seed) {
  pos_ = root;
  root_ply_ = pos_.ply();
  nodes_ = 0;
  move_sp_ = 0;
  stopped_ = false;
  hard_deadline_ = 0;
  node_limit_ = 0;
  qsearch_nodes_left_ = QSEARCH_NODE_BUDGET;
  eval_.noise_seed = noise_seed;
}

int32_t Search::alpha_beta(const Position& pos, int32_t depth, int32_t alpha, int32_t beta, int plies_below_root) {
  start(pos, eval_.noise_seed);
  root_ply_ = pos.ply() - plies_below_root;
  return search_counted(depth, alpha, beta, count_both(pos_));
}

// Makes a legal root move, searches it and takes it back; counts are the root's attack
// counts.
int32_t Search::search_root_move(Move m, int32_t d, int32_t alpha, int32_t beta, const BothCounts& counts) {
  const int piece = pos_.piece_on(move_from(m)), victim = pos_.piece_on(move_to(m));
  const Bitboard occupied = pos_.occupied();
  pos_.make_move(m);
  int32_t score;
  if (d == 1) {
    pv_sp_ = 0;
    BothCounts child = counts;
    count_made_move(pos_, child, m, piece, victim, occupied);
    score = -qsearch_leaf(-beta, -alpha, child);
  } else {
    score = -search_after_move(d - 1, -beta, -alpha, {counts, m, piece, victim, occupied});
  }
  pos_.unmake_move();
  return score;
}

// The first root move that does not leave the mover's king attacked, or 0.
Move Search::first_legal_root_move() {
  for (int i = 0; i < move_sp_; i++) {
    pos_.make_move(moves_[i].move);
    const bool legal = !mover_left_king_attacked(pos_);
    pos_.unmake_move();
    if (legal) return moves_[i].move;
  }
  return 0;
}

Move Search::run(const Position& root, const SearchLimits& limits, SearchObserver* observer) {
  const int32_t depth_limit = std::min(limits.depth, MAX_SEARCH_DEPTH);
  start(root, limits.noise_seed);
  prepare_pst(pos_);
  const int64_t start_time = clock_();
  const int64_t deadline = start_time + limits.max_time;

  // The root moves fill the bottom of the stack, lowest key first.
  move_sp_ = static_cast<int>(
      generate_moves(pos_, attacked_squares(pos_, pos_.side_to_move() ^ 1), 0, history_, moves_) - moves_);
  sort_moves(moves_, moves_ + move_sp_);
  if (depth_limit <= 0) {
    last_score_ = 0;
    root_moves_ = move_sp_ = 0;
    return 0;
  }

  const BothCounts counts = count_both(pos_);
  int32_t alpha = -INF_SCORE, beta = INF_SCORE;
  Move best_move = 0;
  int32_t best = -INF_SCORE;
  // Without a time limit the first iteration always runs to its end, and a later one still
  // running at HARD_LIMIT_FACTOR times the budget is abandoned. A time limit holds from the
  // first iteration on.
  hard_deadline_ = limits.time_limit > 0 ? start_time + limits.time_limit : 0;
  node_limit_ = limits.node_limit;
  Move completed_move = 0;
  int32_t completed_score = 0;
  for (int32_t d = 1;; d++) {
    if (d == 2 && limits.time_limit <= 0) hard_deadline_ = start_time + int64_t{limits.max_time} * HARD_LIMIT_FACTOR;
    int i = 0;
    best = -INF_SCORE - 1;
    while (i < move_sp_) {
      MoveEntry& e = moves_[i];
      const uint64_t nodes_before = nodes_;
      pos_.make_move(e.move);
      const bool illegal = mover_left_king_attacked(pos_);
      pos_.unmake_move();
      if (illegal) {  // dropped for good
        e = moves_[--move_sp_];
        continue;
      }
      int32_t score = search_root_move(e.move, d, alpha, beta, counts);
      // The first move outside its aspiration window, or a later one that beats the null
      // window, is searched again with the full window.
      while (!stopped_ && (score >= beta || (score <= alpha && i == 0))) {
        alpha = -INF_SCORE;
        beta = INF_SCORE;
        score = search_root_move(e.move, d, alpha, beta, counts);
      }
      if (stopped_) break;
      e.key = node_count_key(nodes_ - nodes_before);
      if (score > best) {
        best = score;
        best_move = e.move;
        std::swap(e, moves_[0]);
        if (pv_sp_ < PV_STACK_SIZE) pv_[pv_sp_++] = best_move;
        alpha = score;
        beta = score + 1;
      }
      i++;
    }
    if (stopped_) {
      if (i == 0 || !limits.stop_plays_current_best) {
        best_move = completed_move;
        best = completed_score;
        if (best_move == 0) best_move = first_legal_root_move();
      }
      break;
    }
    completed_move = best_move;
    completed_score = best;
    if (move_sp_ <= 1) break;

    const int64_t elapsed = clock_() - start_time;
    const bool out_of_time = clock_() >= deadline;
    if (observer) {
      Move line[PV_STACK_SIZE];
      for (int k = 0; k < pv_sp_; k++) line[k] = pv_[pv_sp_ - 1 - k];
      observer->iteration_done({d, best, elapsed, nodes_, best_move, out_of_time, line, pv_sp_});
    }
    pv_sp_ = 0;
    if (out_of_time) break;
    sort_moves(moves_ + 1, moves_ + move_sp_);
    alpha = best - 33;
    beta = best + 33;
    if (d + 1 > depth_limit) break;
  }
  hard_deadline_ = 0;
  stopped_ = false;
  last_score_ = best;
  root_moves_ = move_sp_;
  move_sp_ = 0;
  return best_move;
}

}  // namespace tobrik
