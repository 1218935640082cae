// The modern search: iterative deepening with aspiration windows, a principal-variation
// search with a transposition table, a staged move order (the table's move, captures by
// value and exchange, killers, the counter-move, quiet moves by history), null-move
// pruning, late-move reductions, reverse futility, futility and late-move pruning, check
// extensions, mate-distance pruning and a quiescence search of captures. Mate scores go to
// the table relative to the node and come back relative to the root, so that their
// distances are exact.
//
// It runs under the same limits, reports through the same observer and plays the same
// draws (the fifty-move rule and repetitions, across the game's moves) as the classic search.
#pragma once

#include <atomic>
#include <cstdint>

#include "position/capacity.h"
#include "position/move.h"
#include "position/position.h"
#include "search/modern/searcher.h"
#include "search/search.h"
#include "search/table.h"

namespace tobrik::modern {

// Scores inside the search: a mate found p plies from the root is MATE - p for the side
// that mates; reports turn them into the classic search's scale (see reported_score).
constexpr int32_t MATE = MATE_SCORE;
constexpr int32_t INF = INF_SCORE;
constexpr int MAX_PLY = MAX_SEARCH_PLY - 2;
// The scores of a mate within the room of any line.
constexpr int32_t MATE_BOUND = MATE - MAX_SEARCH_PLY;

// The nodes one leaf's quiescence search may expand; real positions stay far below it.
constexpr uint32_t QUIESCENCE_BUDGET = 1024;

// Whether a score tells of a mate, for either side.
constexpr bool is_mate_score(int32_t s) { return s >= MATE_BOUND || s <= -MATE_BOUND; }
// A search score on the classic search's scale, which the front ends print: mate with the
// n-th own move is MATE_SCORE + 1 - n, being mated after the opponent's n-th move its
// negative.
constexpr int32_t reported_score(int32_t s) {
  if (s >= MATE_BOUND) return MATE_SCORE + 1 - (MATE - s + 1) / 2;
  if (s <= -MATE_BOUND) return -(MATE_SCORE + 1 - (MATE + s) / 2);
  return s;
}

// Whether the static exchange on the move's square, the move made first, gains at least
// threshold for the side that moves (values of SEE_VALUE; pins not seen).
bool exchange_at_least(const Position& pos, Move m, int32_t threshold);

class ModernSearch final : public Searcher {
 public:
  // On the table, stopped by *stop (null: by its limits only); both must outlive it.
  explicit ModernSearch(TranspositionTable& table, const StopFlag* stop = nullptr);
  ModernSearch(const ModernSearch&) = delete;
  ModernSearch& operator=(const ModernSearch&) = delete;

  Move run(const GamePosition& root, const SearchRequest& request, SearchObserver* observer) override;
  uint64_t nodes() const override { return nodes_; }
  uint64_t published_nodes() const override { return published_nodes_.load(std::memory_order_relaxed); }
  void forget_published_nodes() override { published_nodes_.store(0, std::memory_order_relaxed); }
  const RootLine& played_line() const override { return played_line_; }
  int32_t played_depth() const override { return played_depth_; }
  bool played_score_is_lower_bound() const override { return played_lower_bound_; }
  // The score of the last run on the classic search's scale.
  int32_t last_score() const override { return last_score_; }
  void retime(int64_t soft, int64_t hard) override;
  void forget_retime() override { retimed_.store(false, std::memory_order_relaxed); }
  void clear_history() override;
  void set_clock(Clock clock) override { clock_ = clock; }
  // The move a stop would play now (with stop_plays_current_best and one line): the running
  // iteration's best once a root move has raised its window, else the first root move, the
  // last iteration's best.
  Move move_a_stop_plays() const override { return current_best_ ? current_best_ : root_[0].move; }

 private:
  struct RootMove {
    Move move;
    int32_t score, previous_score;
    int seldepth;
    uint64_t nodes;
    int line_length;
    Move line[PV_LINE_ROOM];
  };
  // What a ply of the line in hand keeps for the plies below it.
  struct Frame {
    int32_t static_eval;
    Move move;       // the move made from this ply (0 for a null move)
    uint8_t piece;   // the piece that made it
    Move killers[2];
    int reversible;  // the reversible plies of the node at this ply
    bool null_made;  // the move from this ply was a null move
  };

  template <bool pv>
  int32_t search(int depth, int32_t alpha, int32_t beta, int ply, bool cut_node);
  template <bool pv>
  int32_t quiescence(int32_t alpha, int32_t beta, int ply);
  int32_t search_root(int depth, int32_t alpha, int32_t beta, int first);

  bool poll_stop();
  bool count_node();
  void apply_retime();
  bool is_draw(int ply);
  void update_line(int ply, Move m, bool from_child);
  static int reduction(int depth, int number);
  int32_t capture_score(Move m, int piece, int victim) const;
  void reward_quiet(int ply, Move m, int depth, const Move* tried, int tried_count);
  void reward_capture(Move m, int depth, const Move* tried, int tried_count);
  int32_t quiet_score(int ply, Move m) const;
  int32_t history_score(int ply, Move m) const;
  // The same for a move already made, whose piece is given.
  int32_t history_score_made(int ply, Move m, int piece) const {
    int32_t score = history_[(pos_.side_to_move() ^ 1)][move_from(m)][move_to(m)];
    for (int back = 1; back <= 2 && back <= ply; back++) {
      const Frame& before = frames_[ply - back];
      if (before.move) score += continuation_[before.piece][move_to(before.move)][piece][move_to(m)];
    }
    return score;
  }
  void credit_continuation(int ply, Move m, int32_t bonus);
  void fill_root_line(RootLine& line, const RootMove& rm) const;
  void sort_root_moves(int first, int last);

  TranspositionTable& table_;
  SearchPosition pos_;
  int root_ply_ = 0;
  int root_depth_ = 0;
  int seldepth_ = 0;
  bool fifty_rule_ = false;
  bool keep_deeper_ = false;
  uint64_t nodes_ = 0;
  uint64_t node_limit_ = 0;
  int64_t hard_deadline_ = 0;
  int64_t soft_deadline_ = 0;
  bool stopped_ = false;
  uint32_t qsearch_left_ = QUIESCENCE_BUDGET;  // the nodes the quiescence search in hand may still expand
  bool hard_fixed_ = false;  // retimed: the second iteration sets no hard limit
  SearchObserver* observer_ = nullptr;
  // The best move of the running iteration so far (0 before one has raised the window).
  Move current_best_ = 0;
  int32_t current_best_score_ = 0;  // its score then: at least what the move is worth

  const StopFlag* const stop_;  // null: none
  std::atomic<bool> retimed_{false};
  std::atomic<int64_t> retime_soft_{0}, retime_hard_{0};
  std::atomic<uint64_t> published_nodes_{0};
  Clock clock_ = clock_ms;
  int32_t last_score_ = 0;
  RootLine played_line_{};
  int32_t played_depth_ = 0;
  bool played_lower_bound_ = false;

  int root_count_ = 0;
  int multi_pv_ = 1;
  RootMove root_[MAX_MOVES];
  RootLine report_lines_[MAX_MULTI_PV];

  Frame frames_[MAX_SEARCH_PLY + 4] = {};
  Move lines_[MAX_SEARCH_PLY + 2][MAX_SEARCH_PLY + 2];
  int line_length_[MAX_SEARCH_PLY + 2] = {};
  // Quiet history by side, from and to; capture history by piece, to-square and victim;
  // the counter-move to the previous move, by its piece and to-square.
  int16_t history_[2][64][64] = {};
  int16_t capture_history_[PIECE_CODES][64][7] = {};
  Move counter_moves_[PIECE_CODES][64] = {};
  // Quiet history by the piece and to-square of a move one or two plies before, and the
  // move's own.
  int16_t continuation_[PIECE_CODES][64][PIECE_CODES][64] = {};
  int move_sp_ = 0;
  MoveEntry moves_[MOVE_STACK_SIZE];
  int32_t scores_[MOVE_STACK_SIZE];
};

}  // namespace tobrik::modern
