// One search: iterative deepening at the root, the full-width alpha-beta search below it and
// the quiescence search at its leaves, with the state they share: a working copy of the
// root position, the move stack, the principal-variation stack, the history counters, the
// node counts, the limits, the clock, the piece-square table of the root (whose sum the
// working copy keeps) and the pawn cache. The transposition table and the stop flag are the
// caller's, lent to the search.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "eval/evaluate.h"
#include "position/attacks.h"
#include "position/capacity.h"
#include "position/move.h"
#include "position/position.h"
#include "position/processor.h"
#include "search/lookahead.h"
#include "search/table.h"

namespace tobrik {

constexpr int32_t INF_SCORE = 32000;
constexpr int32_t MATE_SCORE = 30000;
constexpr int32_t MATE_BAND = -29000;  // a child's score below this is one ply further from mate

constexpr int32_t START_MAX_TIME = 33554432;  // milliseconds, 2 to the power 25
constexpr int32_t START_MAX_DEPTH = 4;

// An iteration after the first that is still running at this many times max_time since the
// start of the search is abandoned (unless a time limit is given).
constexpr int64_t HARD_LIMIT_FACTOR = 4;

// A quiescence search below one leaf of the full-width search expands at most this many
// nodes; its further nodes score as they stand. Real positions stay far below it; a board
// crowded with pieces that can capture each other or promote would otherwise stall the
// search for hours.
constexpr uint32_t QSEARCH_NODE_BUDGET = 16384;

// The search can be stopped inside an iteration. The clock is read only every so many nodes
// (a mask of the node counter), and once the search has stopped every node returns at once,
// unmaking its moves on the way out and storing nothing.
constexpr uint64_t STOP_POLL_INTERVAL = 1024;

// The root's ordering key of a move whose searches took n nodes: a 16-bit code that grows
// with n (2048 k + n shifted right by k, k the halvings that bring n below 2048),
// complemented so that the moves that took the most nodes sort first.
uint16_t node_count_key(uint64_t n);

// Milliseconds of the steady clock, which does not jump when the system's clock is set: for
// elapsed times and deadlines only.
int64_t clock_ms();
using Clock = int64_t (*)();

// What bounds one search: how deep, how long, how many nodes, and what a stop plays.
struct SearchLimits {
  int32_t depth = START_MAX_DEPTH;  // the iteration limit; below 1 nothing is searched
  int first_depth = 1;              // the first iteration (a helper's may come later)
  // Milliseconds from the start: no further iteration begins once this has passed.
  int32_t max_time = START_MAX_TIME;
  // 0: an iteration after the first still running at HARD_LIMIT_FACTOR times max_time is
  // abandoned. Otherwise a hard limit in milliseconds from the start that no iteration, the
  // first included, runs past.
  int64_t time_limit = 0;
  uint64_t node_limit = 0;  // 0 for none; otherwise the search stops at its next look
  // With one legal root move, answer after the first iteration (as the console does on its
  // clock). False: search a single reply as deep as the other limits allow.
  bool single_reply_at_once = true;
  // What a search stopped inside an iteration plays. False: the best move of the last
  // finished iteration. True: the best move of the stopped iteration when its first root
  // move has been searched, else that of the last finished one. Either way the first legal
  // root move when no iteration has finished.
  bool stop_plays_current_best = false;
};

// What one search reports, and of which root moves; the defaults are the console's.
struct SearchReport {
  // Collect the line of play of every root move that raises the best score (Iteration::lines).
  bool collect_lines = false;
  // Report the best this many root moves, each with its exact score and its line; above 1 the
  // root searches every move with the window of the last of them (it implies collect_lines).
  int multi_pv = 1;
  // Search only these root moves (when at least one of them is legal); empty: all of them.
  // They must live until the search has ended.
  std::span<const Move> root_moves;
};

// The game a search belongs to, as far as the search's scores depend on it.
struct SearchGame {
  uint32_t noise_seed = 0;  // the evaluation's noise term (the game's random state)
  // The fifty-move rule: a node this many reversible plies after the root's last capture or
  // pawn move (the root's count given here) or more scores as a draw. Negative: no rule.
  int root_reversible_plies = -1;
};

// The part a search plays among those of one go on several threads.
enum class SearchRole {
  MAIN,    // the search that decides, reports and keeps the clock
  HELPER,  // lazy SMP: writes no table entry over a deeper one of the current age
};

// One search as a searcher is asked for it.
struct SearchRequest {
  SearchLimits limits;                // what bounds it
  SearchReport report;                // what it reports
  SearchGame game;                    // the game it belongs to
  SearchRole role = SearchRole::MAIN;  // its part beside other searches on the same table
};

// The flag a search reads to stop, every STOP_POLL_INTERVAL nodes: the owner's (the engine
// service has one for all the searches of a go), lent to the search as the table is.
using StopFlag = std::atomic<bool>;

// The plies of check extensions a search may add below a node, as the fifty-move rule's
// horizon counts them.
constexpr int FIFTY_MOVE_MARGIN = 10;

// The longest line of play collected for a root move.
constexpr int PV_LINE_ROOM = 64;
// The most root moves reported at once.
constexpr int MAX_MULTI_PV = 256;

// A root move's line as the search collected it: the move first, then the line below it as
// the nodes that raised alpha handed it up, as far as it goes (a node ended by a table entry
// hands up no line).
struct RootLine {
  int32_t score;
  int length;
  Move moves[PV_LINE_ROOM];
};

// A finished iteration, as the search reports it.
struct Iteration {
  int32_t depth;
  int32_t score;     // the best score, the side to move's view
  int64_t elapsed;   // milliseconds since the start of the search
  uint64_t nodes;    // nodes since the start of the search
  Move best_move;
  // The budget is used up: the search ends after this iteration.
  bool out_of_time;
  // The line of play the search left on its principal-variation stack, first move first. It
  // is the last line searched with a wide window, and it can hold a move left over from an
  // earlier line: whoever shows it stops before its first move that cannot be played.
  const Move* line;
  int line_length;
  // The deepest ply any node of the search has reached, the quiescence search's included.
  int seldepth;
  // With collect_lines: the best root moves (multi_pv of them at most), the best first.
  const RootLine* lines;
  int line_count;
};

// Told of every finished iteration, on the searching thread, while the search waits.
class SearchObserver {
 public:
  virtual ~SearchObserver() = default;
  virtual void iteration_done(const Iteration& it) = 0;
  // A root move's search begins (number counts from 1 in the iteration's order).
  virtual void root_move_started(int32_t /*depth*/, Move /*m*/, int /*number*/) {}
};

class Search {
 public:
  // A search on the table that stops when *stop is set (never, but for its limits, when
  // stop is null). Both must outlive it.
  explicit Search(TranspositionTable& table, const StopFlag* stop = nullptr);
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  // Searches the position by iterative deepening; returns the chosen move, or 0 when the
  // side to move has no legal move (or the depth limit is below 1). The position itself is
  // not touched: the search works on a copy of its board and of the keys of the game it may
  // look back to for repetitions.
  Move run(const GamePosition& root, const SearchRequest& request, SearchObserver* observer = nullptr);
  // The best score of the last run, the side to move's view.
  int32_t last_score() const { return last_score_; }
  // The nodes of the last run.
  uint64_t nodes() const { return nodes_; }
  // The nodes of the running search as it last published them (every STOP_POLL_INTERVAL
  // nodes), readable from any thread.
  uint64_t published_nodes() const { return published_nodes_.load(std::memory_order_relaxed); }
  // Sets the published count back to zero, between searches.
  void forget_published_nodes() { published_nodes_.store(0, std::memory_order_relaxed); }
  // With collect_lines, the line of the move the last run returned, the depth it was searched
  // to, and whether its score is only a lower bound (a stopped iteration's best so far).
  const RootLine& played_line() const { return played_line_; }
  int32_t played_depth() const { return played_depth_; }
  bool played_score_is_lower_bound() const { return played_lower_bound_; }

  // Gives a running search (from any thread) new time limits, in clock readings: no further
  // iteration begins after soft; hard (0 for none) stops the iteration that runs. A pondering
  // search gets the real clock this way on ponderhit.
  void retime(int64_t soft, int64_t hard);

  // Empties the history counters (the computer's turn does it with the table's clear).
  void clear_history();
  // The history counters, by from * 64 + to: the move ordering learnt so far.
  const uint16_t* history() const { return history_; }
  TranspositionTable& table() { return table_; }

  // Forgets new time limits given after the last search ended, before the next one.
  void forget_retime() { retimed_.store(false, std::memory_order_relaxed); }
  // The clock the search reads; a test may give it a clock of its own.
  void set_clock(Clock clock) { clock_ = clock; }

  // The quiescence search and the full-width search of a position by themselves, as if its
  // root lay the given number of plies above it (for tests). The principal-variation stack
  // and the history counters are left as the search leaves them.
  int32_t quiescence(const GamePosition& pos, int32_t alpha, int32_t beta, int plies_below_root = 0);
  int32_t alpha_beta(const GamePosition& pos, int32_t depth, int32_t alpha, int32_t beta, int plies_below_root = 0);
  // The root moves as the last run left them: the legal ones, the best first, then in the
  // order the last iteration's node counts gave them (their keys; see node_count_key).
  const MoveEntry* root_moves() const { return moves_; }
  int root_move_count() const { return root_moves_; }

  // The principal-variation stack, bottom first.
  const Move* pv_stack() const { return pv_; }
  int pv_size() const { return pv_sp_; }

 private:
  // A node's attack counts given as those of the position before the move that led to it,
  // and the move: the node brings them up to date only once it needs them, so that a node
  // that ends on a repetition or on a table entry never does.
  struct PendingCounts {
    const BothCounts& before;
    Move move;
    int piece, victim;  // on the move's from- and to-square before it
    Bitboard occupied;  // the occupancy before it
  };
  // A node's counts, ready or pending.
  struct NodeCounts {
    const BothCounts* ready;
    const PendingCounts* pending;
    BothCounts own;  // written only when needed
    NodeCounts(const BothCounts* counts, const PendingCounts* pending) : ready(counts), pending(pending) {}
    const BothCounts& get(const Position& pos) {
      if (!ready) {
        own = pending->before;
        count_made_move(pos, own, pending->move, pending->piece, pending->victim, pending->occupied);
        ready = &own;
      }
      return *ready;
    }
  };

  bool poll_stop();
  // The reversible plies of the node: those since its last capture or pawn move.
  int reversible_plies() const {
    return pos_.irreversible_ply() == root_irreversible_ ? root_reversible_ + pos_.ply() - root_ply_
                                                          : static_cast<uint8_t>(pos_.ply() - pos_.irreversible_ply());
  }
  bool fifty_move_draw() const { return root_reversible_ >= 0 && reversible_plies() >= 100; }
  // Whether a search of this depth from the node may reach the fifty-move count (with a few
  // plies of check extensions to spare).
  bool near_fifty_move_draw(int32_t depth) const {
    return root_reversible_ >= 0 && reversible_plies() + depth + FIFTY_MOVE_MARGIN >= 100;
  }
  int32_t fifty_move_score();
  void hand_up_line(int plies, Move m, bool from_child);
  void note_ply() {
    const int p = pos_.ply() - root_ply_;
    if (p > seldepth_) seldepth_ = p;
  }
  // The root's line of move m: m, then the line the node below it handed up.
  void take_root_line(RootLine& line, Move m, int32_t score) const;
  void apply_retime();
  void restrict_root_moves(std::span<const Move> named);
  void add_best_line(Move m, int32_t score, int n);
  void put_best_lines_first();
  bool stop_poll_due() const { return (nodes_ & (STOP_POLL_INTERVAL - 1)) == 0; }
  void start(const GamePosition& root, uint32_t noise_seed);

  // The full-width search (search.cpp).
  int32_t search_node(int32_t depth, int32_t alpha, int32_t beta, NodeCounts& node);
  int32_t search_after_move(int32_t depth, int32_t alpha, int32_t beta, const PendingCounts& pending);
  int32_t search_counted(int32_t depth, int32_t alpha, int32_t beta, const BothCounts& counts);
  bool is_repetition(uint32_t key) const;
  void credit_history(Move best_move, int32_t depth);

  // The quiescence search and the leaves of the full-width search (search.cpp too). What a
  // node's move loop hands each child it searches ahead of the child's move: the node's
  // window (its side's), the best score so far, its counts and occupancy, and for a
  // full-width node the structure terms and the quiet control bound its leaves share (none
  // in the quiescence search).
  struct NodeContext {
    int32_t alpha, beta, best;
    const BothCounts& counts;
    Bitboard occupied;
    NodeStructure* structure;
    QuietControlBound* quiet;
  };
  // One move of such a node: the move, the pieces on its from- and to-squares before it, and
  // whether the king guard asks for a look at the mover's king after it.
  struct ChildMove {
    Move move;
    int piece, victim;
    bool look;
  };
  int32_t qsearch_node(int32_t alpha, int32_t beta, const BothCounts& counts);
  int32_t qsearch_child(int32_t alpha, int32_t beta, const BothCounts& counts, Move m, const EvalView& view,
                        int32_t terms);
  int32_t child_terms(const NodeContext& node, const ChildMove& c, EvalView& view);
  bool counted_low(const NodeContext& node, const ChildMove& c, int32_t terms, int32_t& score);
  bool king_lands_attacked(const BothCounts& counts, Move m, int side);
  bool child_ahead(const NodeContext& node, ChildMove c, int32_t& score);
  // A quiet leaf of a full-width node that cannot raise alpha (the bound on its score, from
  // the node's side, is no higher): it stands pat whatever the window, so that where it comes
  // in the order matters only for ties of the best score. Such leaves are set aside from the
  // node's list and are looked at after the others, as few of them as the best score asks
  // for; only one node at a time has them (their children are leaves).
  struct LowLeaf {
    uint32_t order;  // the move's sort value
    int32_t bound;
    int32_t terms;  // the leaf's static terms
    Move move;
    uint8_t piece;
  };
  bool count_low_leaves_before(uint32_t order);
  bool count_nodes(int n);
  // The entries of the leaf machinery, each compiled twice, once with the processor's
  // population count (the evaluation is inlined into them); the loader picks the copies.
  // Called only from search.cpp, which defines them: the compiler puts the choice of copy
  // beside every call in another file, where the copies are not known.
  TOBRIK_POPCOUNT_CLONES int32_t qsearch_moves(int32_t alpha, int32_t beta, const BothCounts& counts,
                                               int32_t stand_pat);
  TOBRIK_POPCOUNT_CLONES int32_t counted_node(int32_t alpha, int32_t beta, const BothCounts& counts);
  TOBRIK_POPCOUNT_CLONES bool counted_leaf(const NodeContext& node, const ChildMove& c, int32_t& score);
  TOBRIK_POPCOUNT_CLONES int split_low_leaves(int first, int last, int32_t alpha, const KingGuard& guard,
                                              NodeStructure& structure, QuietControlBound& quiet);
  TOBRIK_POPCOUNT_CLONES bool look_at_low_leaves(const BothCounts& counts, QuietControlBound& quiet, int32_t& best,
                                                 Move& best_move, uint32_t& best_order);
  // The quiescence search of a leaf of the full-width search, with a fresh node budget.
  int32_t qsearch_leaf(int32_t alpha, int32_t beta, const BothCounts& counts);

  // The root (root.cpp).
  int32_t search_root_move(Move m, int32_t d, int32_t alpha, int32_t beta, const BothCounts& counts);
  Move first_legal_root_move();

  TranspositionTable& table_;
  SearchPosition pos_;
  SquareValues pst_ = {};  // the piece-square table of the root of the last run, lent to pos_
  bool collect_lines_ = false;
  bool keep_deeper_entries_ = false;
  int root_reversible_ = -1;
  uint8_t root_irreversible_ = 0;
  int seldepth_ = 0;
  std::atomic<uint64_t> published_nodes_{0};
  std::atomic<bool> retimed_{false};
  std::atomic<int64_t> retime_soft_{0}, retime_hard_{0};
  int64_t soft_deadline_ = 0;
  bool hard_deadline_fixed_ = false;  // retimed: the second iteration sets no hard limit
  // The lines handed up, by ply below the root: what the node at that ply found.
  uint8_t line_length_[MAX_SEARCH_PLY + 2] = {};
  Move lines_[MAX_SEARCH_PLY + 2][PV_LINE_ROOM];
  RootLine best_lines_[MAX_MULTI_PV];
  int best_line_count_ = 0;
  RootLine played_line_{};
  int32_t played_depth_ = 0;
  bool played_lower_bound_ = false;
  int root_ply_ = 0;
  uint64_t nodes_ = 0;
  uint64_t node_limit_ = 0;
  uint32_t qsearch_nodes_left_ = QSEARCH_NODE_BUDGET;
  bool stopped_ = false;
  int64_t hard_deadline_ = 0;  // 0 for none; the clock reading at which a running search stops
  const StopFlag* const stop_;  // null: none
  Clock clock_ = clock_ms;
  int32_t last_score_ = 0;
  int root_moves_ = 0;
  int pv_sp_ = 0;
  Move pv_[PV_STACK_SIZE];
  uint16_t history_[4096] = {};
  PawnCache pawns_;
  EvalContext eval_{pawns_, 0};
  int low_leaf_count_ = 0;
  LowLeaf low_leaves_[MAX_MOVES];
  int move_sp_ = 0;  // the first free entry of the move stack
  MoveEntry moves_[MOVE_STACK_SIZE];
};

}  // namespace tobrik
