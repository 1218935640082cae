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
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Reads the clock and stops the search when the hard deadline has passed, the node limit is
// reached or a stop was requested. Returns whether it has stopped.
bool Search::poll_stop() {
  published_nodes_.store(nodes_, std::memory_order_relaxed);
  if (retimed_.load(std::memory_order_relaxed)) apply_retime();
  if ((hard_deadline_ != 0 && clock_() >= hard_deadline_) || (node_limit_ != 0 && nodes_ >= node_limit_) ||
      (stop_ != nullptr && stop_->load(std::memory_order_relaxed)))
    stopped_ = true;
  return stopped_;
}

void Search::retime(int64_t soft, int64_t hard) {
  retime_soft_.store(soft, std::memory_order_relaxed);
  retime_hard_.store(hard, std::memory_order_relaxed);
  retimed_.store(true, std::memory_order_release);
}

void Search::apply_retime() {
  if (!retimed_.exchange(false, std::memory_order_acquire)) return;
  soft_deadline_ = retime_soft_.load(std::memory_order_relaxed);
  hard_deadline_ = retime_hard_.load(std::memory_order_relaxed);
  hard_deadline_fixed_ = true;
}

void Search::take_root_line(RootLine& line, Move m, int32_t score) const {
  line.score = score;
  line.moves[0] = m;
  const int n = std::min<int>(line_length_[1], PV_LINE_ROOM - 1);
  for (int k = 0; k < n; k++) line.moves[k + 1] = lines_[1][k];
  line.length = n + 1;
}

void Search::start(const GamePosition& root, uint32_t noise_seed) {
  // The repetitions look back to the ply of the irreversible ply's low 8 bits.
  pos_.start_from(root, root.irreversible_ply());
  root_ply_ = pos_.ply();
  nodes_ = 0;
  move_sp_ = 0;
  low_leaf_count_ = 0;
  stopped_ = false;
  hard_deadline_ = 0;
  node_limit_ = 0;
  qsearch_nodes_left_ = QSEARCH_NODE_BUDGET;
  eval_.noise_seed = noise_seed;
  seldepth_ = 0;
  published_nodes_.store(0, std::memory_order_relaxed);
  hard_deadline_fixed_ = false;
  root_irreversible_ = pos_.irreversible_ply();
  line_length_[1] = 0;
}

int32_t Search::alpha_beta(const GamePosition& pos, int32_t depth, int32_t alpha, int32_t beta, int plies_below_root) {
  start(pos, eval_.noise_seed);
  root_ply_ = pos.ply() - std::max(plies_below_root, 0);  // no deeper than the working copy's room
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
    line_length_[1] = 0;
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

Move Search::run(const GamePosition& root, const SearchRequest& request, SearchObserver* observer) {
  const SearchLimits& limits = request.limits;
  const SearchReport& report = request.report;
  const int32_t depth_limit = std::min(limits.depth, MAX_SEARCH_DEPTH);
  start(root, request.game.noise_seed);
  collect_lines_ = report.collect_lines || report.multi_pv > 1;
  keep_deeper_entries_ = request.role == SearchRole::HELPER;
  root_reversible_ = request.game.root_reversible_plies;
  played_line_ = {};
  played_depth_ = 0;
  played_lower_bound_ = false;
  best_line_count_ = 0;
  prepare_pst(pos_, pst_);
  const int64_t start_time = clock_();
  soft_deadline_ = start_time + limits.max_time;

  // The root moves fill the bottom of the stack, lowest key first.
  move_sp_ = static_cast<int>(
      generate_all_moves(pos_, attacked_squares(pos_, pos_.side_to_move() ^ 1), history_, moves_) - moves_);
  restrict_root_moves(report.root_moves);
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
  const int multi_pv = std::clamp(report.multi_pv, 1, MAX_MULTI_PV);
  // Without a time limit the first iteration always runs to its end, and a later one still
  // running at HARD_LIMIT_FACTOR times the budget is abandoned. A time limit holds from the
  // first iteration on.
  hard_deadline_ = limits.time_limit > 0 ? start_time + limits.time_limit : 0;
  node_limit_ = limits.node_limit;
  Move completed_move = 0;
  int32_t completed_score = 0;
  for (int32_t d = std::max(limits.first_depth, 1);; d++) {
    if (d == 2 && limits.time_limit <= 0 && !hard_deadline_fixed_)
      hard_deadline_ = start_time + int64_t{limits.max_time} * HARD_LIMIT_FACTOR;
    int i = 0;
    best = -INF_SCORE - 1;
    best_line_count_ = 0;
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
      if (observer) observer->root_move_started(d, e.move, i + 1);
      if (multi_pv > 1) {
        // Every move with the window of the last of the best: above it a score is exact.
        alpha = best_line_count_ == multi_pv ? best_lines_[multi_pv - 1].score : -INF_SCORE;
        const int32_t score = search_root_move(e.move, d, alpha, INF_SCORE, counts);
        if (stopped_) break;
        e.key = node_count_key(nodes_ - nodes_before);
        if (score > alpha) add_best_line(e.move, score, multi_pv);
        i++;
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
        if (collect_lines_) {
          take_root_line(best_lines_[0], best_move, score);
          best_line_count_ = 1;
        }
        alpha = score;
        beta = score + 1;
      }
      i++;
    }
    if (multi_pv > 1 && best_line_count_ > 0) {
      best = best_lines_[0].score;
      best_move = best_lines_[0].moves[0];
    }
    if (stopped_) {
      if (i == 0 || !limits.stop_plays_current_best || multi_pv > 1) {
        best_move = completed_move;
        best = completed_score;
        if (best_move == 0) {
          best_move = first_legal_root_move();
          played_line_ = {0, best_move ? 1 : 0, {best_move}};
        }
      } else if (collect_lines_) {
        played_line_ = best_lines_[0];
        played_depth_ = d;
        played_lower_bound_ = true;
      }
      break;
    }
    completed_move = best_move;
    completed_score = best;
    if (collect_lines_) {
      played_line_ = best_lines_[0];
      played_depth_ = d;
    }
    if (multi_pv > 1) put_best_lines_first();
    if (move_sp_ <= 1 && limits.single_reply_at_once) break;

    if (retimed_.load(std::memory_order_relaxed)) apply_retime();
    const int64_t elapsed = clock_() - start_time;
    const bool out_of_time = clock_() >= soft_deadline_;
    if (observer) {
      Move line[PV_STACK_SIZE];
      for (int k = 0; k < pv_sp_; k++) line[k] = pv_[pv_sp_ - 1 - k];
      observer->iteration_done({d, best, elapsed, nodes_, best_move, out_of_time, line, pv_sp_, seldepth_,
                                best_lines_, best_line_count_});
    }
    pv_sp_ = 0;
    if (out_of_time) break;
    sort_moves(moves_ + (multi_pv > 1 ? best_line_count_ : 1), moves_ + move_sp_);
    alpha = best - 33;
    beta = best + 33;
    if (d + 1 > depth_limit) break;
  }
  hard_deadline_ = 0;
  stopped_ = false;
  last_score_ = best;
  root_moves_ = move_sp_;
  move_sp_ = 0;
  published_nodes_.store(nodes_, std::memory_order_relaxed);
  return best_move;
}

// Keeps the root moves the caller named, when at least one of them is among them.
void Search::restrict_root_moves(std::span<const Move> named) {
  if (named.empty()) return;
  int kept = 0;
  for (int i = 0; i < move_sp_; i++)
    if (std::find(named.begin(), named.end(), moves_[i].move) != named.end()) std::swap(moves_[kept++], moves_[i]);
  if (kept > 0) move_sp_ = kept;
}

// Puts a root move's line among the best, which stay sorted by score (the first found first
// among equals) and at most n long.
void Search::add_best_line(Move m, int32_t score, int n) {
  int k = best_line_count_ < n ? best_line_count_++ : n - 1;
  while (k > 0 && best_lines_[k - 1].score < score) {
    best_lines_[k] = best_lines_[k - 1];
    k--;
  }
  take_root_line(best_lines_[k], m, score);
}

// Brings the root moves of the best lines, in their order, to the front of the root moves.
void Search::put_best_lines_first() {
  for (int k = 0; k < best_line_count_; k++)
    for (int j = k; j < move_sp_; j++)
      if (moves_[j].move == best_lines_[k].moves[0]) {
        std::swap(moves_[j], moves_[k]);
        break;
      }
}

}  // namespace tobrik
