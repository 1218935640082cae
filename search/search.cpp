#include "search/search.h"

#include <algorithm>

#include "position/movegen.h"

namespace tobrik {

Search::Search(TranspositionTable& table, const StopFlag* stop) : table_(table), stop_(stop) {}

void Search::clear_history() {
  for (uint16_t& c : history_) c = 0;
}

// Two earlier occurrences of the key with the same side to move since the last
// irreversible move (the ply of its low 8 bits, or earlier, as far as the keys reach).
bool Search::is_repetition(uint32_t key) const {
  const int latest = pos_.ply() - 4;
  if (latest < pos_.irreversible_ply()) return false;  // most nodes: too few reversible plies
  int count = 0;
  const int floor = std::max<int>(pos_.irreversible_ply(), pos_.first_ply());
  for (int i = latest; i >= floor; i -= 2)
    if (pos_.key_at(i) == key && ++count == 2) return true;
  return false;
}

// The best move earns depth squared; once a counter passes 511 all are divided by 16, so
// that at rest they stay below the base keys' step of 512.
void Search::credit_history(Move best_move, int32_t depth) {
  uint16_t& counter = history_[best_move & SQUARES_MASK];
  counter = static_cast<uint16_t>(counter + depth * depth);
  if (counter > 511)
    for (uint16_t& c : history_) c = static_cast<uint16_t>(c >> 4);
}

// The moves a full-width node brings to the top of its list one by one before it sorts the rest.
constexpr int PICKS_BEFORE_SORTING = 3;

// The mark that puts the table's move, and every move with its squares (the four
// promotions), before all others.
constexpr uint16_t TABLE_MOVE_MARK = 0xC000;

// The leaves: the quiescence search, and the leaves of the full-width search searched ahead
// of their moves.


// The part of a node up to its static score, which ends most nodes: small enough to be
// inlined into the move loop of the parent, without the loop's frame.
inline int32_t Search::qsearch_node(int32_t alpha, int32_t beta, const BothCounts& counts) {
  nodes_++;
  note_ply();
  if (stop_poll_due() && poll_stop()) return 0;
  const int32_t stand_pat = evaluate_in_line(pos_, counts.side[0], counts.side[1], eval_);
  if (stand_pat >= beta || qsearch_nodes_left_ == 0 || pos_.ply() - root_ply_ >= MAX_SEARCH_PLY)
    return stand_pat;
  return qsearch_moves(alpha, beta, counts, stand_pat);
}

// The same for the child that a legal move m (any kind but en passant) leads to, taken
// before the move is made, from the child's counts, the view of its position and its static
// terms: a child that stands pat at once is never made.
[[gnu::always_inline]] inline int32_t Search::qsearch_child(int32_t alpha, int32_t beta, const BothCounts& counts,
                                                            Move m, const EvalView& view, int32_t terms) {
  nodes_++;
  if (stop_poll_due() && poll_stop()) return 0;
  const int32_t stand_pat = side_score(view, terms + control_term(counts.side[0], counts.side[1]));
  if (stand_pat >= beta || qsearch_nodes_left_ == 0 || view.ply - root_ply_ >= MAX_SEARCH_PLY) return stand_pat;
  pos_.make_move(m);
  const int32_t score = qsearch_moves(alpha, beta, counts, stand_pat);
  pos_.unmake_move();
  return score;
}

// The static terms of the child that a move leads to, from its view (a leaf of a full-width
// node by a move that keeps the pawns and rooks has the node's terms of them).
[[gnu::always_inline]] inline int32_t Search::child_terms(const NodeContext& node, const ChildMove& c,
                                                          EvalView& view) {
  const Move m = c.move;
  const bool same_structure =
      node.structure && !(m & MOVE_SPECIAL) && keeps_structure(c.piece) && keeps_structure(c.victim);
  view = same_structure ? eval_view_after_keeping_structure(pos_, move_from(m), move_to(m), c.piece, c.victim)
                        : eval_view_after(pos_, m, c.piece, c.victim);
  return view.value_sum + (same_structure ? node.structure->terms() : structure_terms(view, eval_)) +
         noise_term(view.key, eval_);
}

// Whether the child of a move, of these static terms, would stand pat, whatever its square
// control, with a score no higher than alpha and the best score so far here: it is then
// counted as a node, no more, and score gets a score that changes nothing here either (the
// evaluation's bound on the sum only brings a score nearer to 0, so the bound holds for it
// once it is no lower than -EVAL_LIMIT).
[[gnu::always_inline]] inline bool Search::counted_low(const NodeContext& node, const ChildMove& c, int32_t terms,
                                                       int32_t& score) {
  const Move m = c.move;
  const int side = pos_.side_to_move();
  const int32_t limit = std::min(node.best, node.alpha);
  int32_t bound = score_bound(terms, side);
  // Where that bound does not do for a quiet leaf, the one its node's square control gives.
  if (node.quiet && bound > limit && !c.look && c.victim == EMPTY && !(m & MOVE_SPECIAL))
    bound = node.quiet->score_unless_above(limit, side == 0 ? terms : -terms, move_from(m), move_to(m), c.piece);
  if (bound <= limit && bound >= -EVAL_LIMIT) {
    nodes_++;
    score = stop_poll_due() && poll_stop() ? 0 : bound;
    return true;
  }
  return false;
}

// Whether move m of the side's one king (any kind but en passant) lands on an attacked square,
// as the squares the opponent attacks now tell.
[[gnu::always_inline]] inline bool Search::king_lands_attacked(const BothCounts& counts, Move m, int side) {
  const Bitboard enemy_attacks = attacked_squares(counts.side[side ^ 1]);
  return (m & MOVE_SPECIAL) ? castling_lands_attacked(m, enemy_attacks)
                            : king_step_lands_attacked(pos_, move_from(m), move_to(m), enemy_attacks);
}

// The child that a move (any kind but en passant, which the guard did not find illegal)
// leads to, searched before the move is made (as qsearch_child) with the node's window, the
// mover's: its score from here goes to score. Returns false, with nothing searched, when the
// move leaves the mover's king attacked (look: the guard could not tell). A child whose
// static terms tell that it cannot raise the best score is only counted (see counted_low).
[[gnu::always_inline]] inline bool Search::child_ahead(const NodeContext& node, ChildMove c, int32_t& score) {
  const Move m = c.move;
  const int side = pos_.side_to_move();
  if (c.look && is_king(c.piece) && pos_.pieces(side, WHITE_KING) == bit(move_from(m))) {
    if (king_lands_attacked(node.counts, m, side)) return false;  // the one king's move
    c.look = false;
  }
  BothCounts child;
  if (c.look) {
    child = node.counts;
    count_move_ahead(pos_, child, m, c.piece, c.victim, node.occupied);
    if (king_attacked_after(pos_, m, c.piece, child.side[side ^ 1])) return false;
  }
  EvalView view;
  const int32_t terms = child_terms(node, c, view);
  if (counted_low(node, c, terms, score)) return true;
  if (!c.look) {
    child = node.counts;
    count_move_ahead(pos_, child, m, c.piece, c.victim, node.occupied);
  }
  score = -qsearch_child(-node.beta, -node.alpha, child, m, view, terms);
  return true;
}

// Sets aside the low leaves among the moves first..last of the move stack (the node's, whose
// children are leaves, none of them at the fifty-move count) and keeps the others there, in
// the slice from first that it returns the end of.
TOBRIK_POPCOUNT_CLONES
int Search::split_low_leaves(int first, int last, int32_t alpha, const KingGuard& guard, NodeStructure& structure,
                             QuietControlBound& quiet) {
  int kept = first;
  low_leaf_count_ = 0;
  for (int i = first; i < last; i++) {
    const MoveEntry e = moves_[i];
    const Move m = e.move;
    const int from = move_from(m), to = move_to(m), piece = pos_.piece_on(from);
    if (!(m & MOVE_SPECIAL) && pos_.piece_on(to) == EMPTY && guard.verdict(m, piece, EMPTY) == KingGuard::LEGAL) {
      const bool same_structure = keeps_structure(piece);
      const EvalView view = same_structure ? eval_view_after_keeping_structure(pos_, from, to, piece, EMPTY)
                                           : eval_view_after(pos_, from, to, piece, EMPTY);
      const int32_t terms = view.value_sum + (same_structure ? structure.terms() : structure_terms(view, eval_)) +
                            noise_term(view.key, eval_);
      const int32_t own = colour_of[piece] == 0 ? terms : -terms;
      int32_t bound = own + CONTROL_BOUND;
      if (bound > alpha) bound = std::min(bound, quiet.score_unless_above(alpha, own, from, to, piece));
      if (bound <= alpha && bound >= -EVAL_LIMIT) {
        low_leaves_[low_leaf_count_++] = {sort_value(e), bound, terms, m, static_cast<uint8_t>(piece)};
        continue;
      }
    }
    moves_[kept++] = e;
  }
  return kept;
}

// The low leaves of a node whose other moves are all tried without a cut: those whose bound
// reaches the best score so far are looked at, the highest bound first, and the best score
// and move take any of them that the order would have taken (a higher score, or the same
// score by a move that comes first); the others are counted. Returns false once the search
// has stopped.
TOBRIK_POPCOUNT_CLONES
bool Search::look_at_low_leaves(const BothCounts& counts, QuietControlBound& quiet, int32_t& best, Move& best_move,
                                uint32_t& best_order) {
  const int n = low_leaf_count_;
  low_leaf_count_ = 0;
  // The highest bound first: its score mostly ends the rest.
  int top = 0;
  for (int i = 1; i < n; i++)
    if (low_leaves_[i].bound > low_leaves_[top].bound) top = i;
  std::swap(low_leaves_[0], low_leaves_[top]);
  const Bitboard occupied = pos_.occupied();
  int looked_at = 0;
  for (int i = 0; i < n; i++) {
    if (low_leaves_[i].bound < best) continue;
    const LowLeaf& leaf = low_leaves_[i];
    const int from = move_from(leaf.move), to = move_to(leaf.move);
    // A bound set by the evaluation's bound alone may give way to the control's.
    const int32_t own = colour_of[leaf.piece] == 0 ? leaf.terms : -leaf.terms;
    if (quiet.score_unless_above(best - 1, own, from, to, leaf.piece) < best) continue;
    // The leaf stands pat: its score is its static score, with the counts after its move.
    looked_at++;
    BothCounts child = counts;
    count_step(pos_, child, from, to, leaf.piece, leaf.piece, EMPTY, occupied);
    nodes_++;
    if (stop_poll_due() && poll_stop()) return false;
    const int32_t score = -side_score(pos_.ply() + 1, leaf.terms + control_term(child.side[0], child.side[1]));
    if (score > best || (score == best && leaf.order > best_order)) {
      best = score;
      best_move = leaf.move;
      best_order = leaf.order;
    }
  }
  return count_nodes(n - looked_at);
}

// The rest of a node whose static score stays below beta: its captures, one by one.
// Compiled twice, once with the processor's population count where it has one: the
// evaluation inlined into it counts with it.
TOBRIK_POPCOUNT_CLONES
int32_t Search::qsearch_moves(int32_t alpha, int32_t beta, const BothCounts& counts, int32_t stand_pat) {
  qsearch_nodes_left_--;

  const int side = pos_.side_to_move();
  const int base = move_sp_;
  const Bitboard enemy_attacks = attacked_squares(counts.side[side ^ 1]);
  move_sp_ = static_cast<int>(
      generate_captures(pos_, enemy_attacks, history_, moves_ + base, attacked_squares(counts.side[side])) - moves_);

  if (move_sp_ == base) return stand_pat;
  const KingGuard guard(pos_, (enemy_attacks & bit(king_square_of(pos_, side))) != 0);
  NodeContext node{alpha, beta, stand_pat, counts, pos_.occupied(), nullptr, nullptr};
  while (move_sp_ > base) {
    const Move m = take_best(moves_ + base, moves_ + move_sp_);
    move_sp_--;
    // No en passant among them: each is counted and evaluated before it is made.
    const KingGuard::Verdict verdict = guard.verdict_beside_en_passant(m);
    if (verdict == KingGuard::ILLEGAL) continue;
    int32_t score;
    if (!child_ahead(node, {m, pos_.piece_on(move_from(m)), pos_.piece_on(move_to(m)), verdict == KingGuard::LOOK},
                     score))
      continue;
    if (stopped_) {
      move_sp_ = base;
      return 0;
    }
    if (score > node.best) {
      node.best = score;
      if (score > node.alpha) {
        node.alpha = score;
        if (score >= beta) {
          move_sp_ = base;
          break;
        }
      }
    }
  }
  return node.best;
}

// One node, with both sides' attack counts of its position at hand; and a leaf of the
// full-width search that a move leads to, as child_ahead with the full-width node's context.
// Each compiled twice, as the move loop is, for the evaluation inlined into them: with
// qsearch_moves, split_low_leaves and look_at_low_leaves, the entries of the leaf machinery
// that the loader picks a copy of, called directly by the full-width search and the root.
TOBRIK_POPCOUNT_CLONES
int32_t Search::counted_node(int32_t alpha, int32_t beta, const BothCounts& counts) {
  return qsearch_node(alpha, beta, counts);
}
TOBRIK_POPCOUNT_CLONES
bool Search::counted_leaf(const NodeContext& node, const ChildMove& c, int32_t& score) {
  return child_ahead(node, c, score);
}

int32_t Search::quiescence(const GamePosition& pos, int32_t alpha, int32_t beta, int plies_below_root) {
  start(pos, eval_.noise_seed);
  root_ply_ = pos.ply() - std::max(plies_below_root, 0);  // no deeper than the working copy's room
  return counted_node(alpha, beta, count_both(pos_));
}

// The quiescence search of a leaf of the full-width search, with a fresh node budget.
int32_t Search::qsearch_leaf(int32_t alpha, int32_t beta, const BothCounts& counts) {
  if (fifty_move_draw()) return fifty_move_score();  // a capture would end the count, but the count came first
  qsearch_nodes_left_ = QSEARCH_NODE_BUDGET;
  return counted_node(alpha, beta, counts);
}

// The full-width search.

int32_t Search::search_node(int32_t depth, int32_t alpha, int32_t beta, NodeCounts& node) {
  const int plies = pos_.ply() - root_ply_;
  if (collect_lines_) line_length_[plies] = 0;
  if (plies >= MAX_SEARCH_PLY) return qsearch_leaf(alpha, beta, node.get(pos_));
  nodes_++;
  note_ply();
  if (stop_poll_due() && poll_stop()) return 0;
  const int32_t alpha0 = alpha, beta0 = beta;
  const bool wide = alpha0 < beta0 - 1;
  if (wide) pv_sp_ = 0;

  const uint32_t key = pos_.key();
  if (is_repetition(key)) return 0;
  if (fifty_move_draw()) return fifty_move_score();
  // Near the fifty-move draw a score depends on the path that led here, not only on the
  // position: the table lends only its move, and takes no score.
  const bool table_scores = !near_fifty_move_draw(depth);

  const uint64_t wide_key = pos_.wide_key();
  const TableEntry slot = table_.entry(wide_key);
  Move table_move = 0;
  if (table_.matches(slot, wide_key)) {
    if (slot.depth >= depth && table_scores) {
      if (slot.bound >= 0 && slot.score > alpha) alpha = slot.score;
      if (slot.bound <= 0 && slot.score < beta) beta = slot.score;
      if (alpha >= beta) return slot.score;
    }
    table_move = slot.move & SQUARES_MASK;
  }

  const BothCounts& counts = node.get(pos_);
  const int side = pos_.side_to_move();
  const Bitboard attacked = attacked_squares(counts.side[side ^ 1]);
  const bool check = (attacked & bit(king_square_of(pos_, side))) != 0;
  const int32_t child_depth = check ? depth : depth - 1;
  const int base = move_sp_;
  // Without a table move, a node above the leaves generates first the captures that come
  // before every quiet move: a cut by one of them spares generating the rest. Its children
  // leave the history counters alone, so the rest get the keys they would have got at once.
  bool captures_first = table_move == 0 && child_depth == 0;
  move_sp_ = static_cast<int>((captures_first ? generate_captures(pos_, attacked, history_, moves_ + base,
                                                                  attacked_squares(counts.side[side]))
                                              : generate_all_moves(pos_, attacked, history_, moves_ + base)) -
                              moves_);
  if (table_move)
    for (MoveEntry* e = moves_ + base; e < moves_ + move_sp_; e++)
      if ((e->move & SQUARES_MASK) == table_move) e->key |= TABLE_MOVE_MARK;

  int32_t best = -INF_SCORE;
  Move best_move = 0;
  uint32_t best_order = 0;  // the sort value of the best move
  const KingGuard guard(pos_, check);
  // A leaf that may stand at the fifty-move count is made, to be looked at as it stands.
  const bool leaf_at_fifty = root_reversible_ >= 0 && reversible_plies() + 1 >= 100;
  NodeStructure structure(pos_, eval_);
  QuietControlBound quiet_bound(pos_, counts);
  // The moves come in the order of a sorted slice, taken from its top: the best one brought
  // there move by move while a cut may soon end the node, the rest sorted at once when it has
  // not come by then (most nodes cut within their first few moves or try nearly all).
  int picks_left = PICKS_BEFORE_SORTING;
  bool leaves_to_set_aside = false, low_leaves = false;  // to be set aside, and set aside
  while (move_sp_ > base || captures_first) {
    if (picks_left > 0 && move_sp_ > base) {
      if (--picks_left > 0) {
        bring_best_to_top_wide(moves_ + base, moves_ + move_sp_);
      } else {
        // A node that has come this far mostly tries every move: its low leaves are set aside.
        if (leaves_to_set_aside) {
          leaves_to_set_aside = false;
          move_sp_ = split_low_leaves(base, move_sp_, alpha, guard, structure, quiet_bound);
          low_leaves = low_leaf_count_ > 0;
          if (move_sp_ == base) break;
        }
        sort_moves(moves_ + base, moves_ + move_sp_);
      }
    }
    if (captures_first && (move_sp_ == base || moves_[move_sp_ - 1].key < CAPTURE_KEY)) {
      // Those captures are tried: the other moves now, in their places in the order.
      captures_first = false;
      move_sp_ = static_cast<int>(generate_all_but_good_captures(pos_, attacked, history_, moves_ + base) - moves_);
      picks_left = PICKS_BEFORE_SORTING;
      leaves_to_set_aside = child_depth == 0 && !leaf_at_fifty;
      continue;
    }
    const MoveEntry entry = moves_[--move_sp_];
    const Move m = entry.move;
    const int piece = pos_.piece_on(move_from(m)), victim = pos_.piece_on(move_to(m));
    const Bitboard occupied = pos_.occupied();
    const KingGuard::Verdict verdict = guard.verdict(m, piece, victim);
    if (verdict == KingGuard::ILLEGAL) continue;
    int32_t score;
    if (child_depth == 0 && kind_of(m, piece) != MoveKind::EN_PASSANT && !leaf_at_fifty) {
      // A leaf, counted and evaluated before its move is made: one that stands pat is never made.
      qsearch_nodes_left_ = QSEARCH_NODE_BUDGET;
      if (!counted_leaf({alpha, beta, best, counts, occupied, &structure, &quiet_bound},
                        {m, piece, victim, verdict == KingGuard::LOOK}, score))
        continue;
    } else {
      pos_.make_move(m);
      if (verdict == KingGuard::LOOK && mover_left_king_attacked(pos_)) {  // left in check
        pos_.unmake_move();
        continue;
      }
      if (child_depth > 0) {
        score = -search_after_move(child_depth, -beta, -alpha, {counts, m, piece, victim, occupied});
      } else {  // a leaf by en passant or at the fifty-move count, which counts at once
        BothCounts child = counts;
        count_made_move(pos_, child, m, piece, victim, occupied);
        score = -qsearch_leaf(-beta, -alpha, child);
      }
      pos_.unmake_move();
    }
    if (score < MATE_BAND) score++;
    if (stopped_) {
      move_sp_ = base;
      low_leaf_count_ = 0;
      return 0;
    }
    if (score > best) {
      best = score;
      best_move = m;
      best_order = sort_value(entry);
      if (score > alpha) {
        alpha = score;
        if (wide && collect_lines_) hand_up_line(plies, m, child_depth > 0);
        if (score >= beta) {
          move_sp_ = base;
          if (low_leaves && !count_low_leaves_before(best_order)) return 0;
          break;
        }
      }
    }
  }
  if (low_leaves && !look_at_low_leaves(counts, quiet_bound, best, best_move, best_order)) {
    move_sp_ = base;
    return 0;
  }
  if (best == -INF_SCORE) best = check ? -MATE_SCORE : 0;

  credit_history(best_move, depth);
  // The bound against the window the node was entered with, not the one the table narrowed.
  const int8_t bound = static_cast<int8_t>((alpha0 < best ? 1 : 0) - (best < beta0 ? 1 : 0));
  if (table_scores) {
    if (keep_deeper_entries_)
      table_.store_unless_deeper(wide_key, best_move, best, bound, depth);
    else
      table_.store(wide_key, best_move, best, bound, depth);
  }

  if (wide && best_move && pv_sp_ < PV_STACK_SIZE) pv_[pv_sp_++] = best_move;
  return best;
}

// Counts n leaves as their searches would, one node each, looking at the clock on the way
// exactly where they would have. Returns false once the search has stopped.
bool Search::count_nodes(int n) {
  while (n > 0) {
    const int room = static_cast<int>(STOP_POLL_INTERVAL - (nodes_ & (STOP_POLL_INTERVAL - 1)));
    const int step = std::min(n, room);
    nodes_ += static_cast<uint64_t>(step);
    n -= step;
    if (stop_poll_due() && poll_stop()) return false;
  }
  return true;
}

// A cut by the move of that sort value: the low leaves set aside that come before it in the
// order are counted, as they would have been searched. Returns false once the search has stopped.
bool Search::count_low_leaves_before(uint32_t order) {
  int n = 0;
  for (int i = 0; i < low_leaf_count_; i++) n += low_leaves_[i].order > order;
  low_leaf_count_ = 0;
  return count_nodes(n);
}

// A node at the fifty-move count: a draw, unless the move that brought the count there mated.
int32_t Search::fifty_move_score() {
  return in_check(pos_) && !has_legal_move(pos_) ? -MATE_SCORE : 0;
}

// The node at this ply takes m and, when the child searched below it was a full-width node,
// the line that child handed up.
void Search::hand_up_line(int plies, Move m, bool from_child) {
  Move* line = lines_[plies];
  line[0] = m;
  const int n = from_child ? std::min<int>(line_length_[plies + 1], PV_LINE_ROOM - 1) : 0;
  for (int k = 0; k < n; k++) line[k + 1] = lines_[plies + 1][k];
  line_length_[plies] = static_cast<uint8_t>(n + 1);
}

int32_t Search::search_counted(int32_t depth, int32_t alpha, int32_t beta, const BothCounts& counts) {
  NodeCounts node(&counts, nullptr);
  return search_node(depth, alpha, beta, node);
}

int32_t Search::search_after_move(int32_t depth, int32_t alpha, int32_t beta, const PendingCounts& pending) {
  NodeCounts node(nullptr, &pending);
  return search_node(depth, alpha, beta, node);
}

}  // namespace tobrik
