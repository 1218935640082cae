#include <algorithm>

#include "eval/evaluate.h"
#include "position/movegen.h"
#include "search/search.h"

namespace tobrik {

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

// The static terms of the child that move m leads to, from its view (a leaf of a full-width
// node by a move that keeps the pawns and rooks has the node's terms of them).
[[gnu::always_inline]] inline int32_t Search::child_terms(Move m, int piece, int victim, NodeStructure* structure,
                                                          EvalView& view) {
  const bool same_structure = structure && !(m & MOVE_SPECIAL) && keeps_structure(piece) && keeps_structure(victim);
  view = same_structure ? eval_view_after_keeping_structure(pos_, move_from(m), move_to(m), piece, victim)
                        : eval_view_after(pos_, m, piece, victim);
  return view.value_sum + (same_structure ? structure->terms() : structure_terms(view, eval_)) +
         noise_term(view.key, eval_);
}

// Whether the child of move m, of these static terms, would stand pat, whatever its square
// control, with a score no higher than alpha and floor (the best score so far here): it is
// then counted as a node, no more, and score gets a score that changes nothing here either
// (the evaluation's bound on the sum only brings a score nearer to 0, so the bound holds for
// it once it is no lower than -EVAL_LIMIT).
[[gnu::always_inline]] inline bool Search::counted_low(int32_t alpha, int32_t floor, int32_t terms, Move m, int piece,
                                                       int victim, bool look, QuietControlBound* quiet,
                                                       int32_t& score) {
  const int side = pos_.side_to_move();
  int32_t bound = score_bound(terms, side);
  // Where that bound does not do for a quiet leaf, the one its node's square control gives.
  if (quiet && bound > std::min(floor, alpha) && !look && victim == EMPTY && !(m & MOVE_SPECIAL))
    bound = quiet->score_unless_above(std::min(floor, alpha), side == 0 ? terms : -terms, move_from(m), move_to(m),
                                      piece);
  if (bound <= std::min(floor, alpha) && bound >= -EVAL_LIMIT) {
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

// The child that move m (any kind but en passant, which the guard did not find illegal)
// leads to, searched before the move is made (as qsearch_child) with the window alpha, beta
// of this node, the mover's: its score from here goes to score. Returns false, with nothing
// searched, when the move leaves the mover's king attacked (look: the guard could not tell).
// A child whose static terms tell that it cannot raise the best score is only counted (see
// child_terms).
[[gnu::always_inline]] inline bool Search::child_ahead(int32_t alpha, int32_t beta, int32_t floor,
                                                       const BothCounts& counts, Move m, int piece, int victim,
                                                       Bitboard occupied, bool look, int32_t& score,
                                                       NodeStructure* structure, QuietControlBound* quiet) {
  const int side = pos_.side_to_move();
  if (look && is_king(piece) && pos_.pieces(side, WHITE_KING) == bit(move_from(m))) {
    if (king_lands_attacked(counts, m, side)) return false;  // the one king's move
    look = false;
  }
  BothCounts child;
  if (look) {
    child = counts;
    count_move_ahead(pos_, child, m, piece, victim, occupied);
    if (king_attacked_after(pos_, m, piece, child.side[side ^ 1])) return false;
  }
  EvalView view;
  const int32_t terms = child_terms(m, piece, victim, structure, view);
  if (counted_low(alpha, floor, terms, m, piece, victim, look, quiet, score)) return true;
  if (!look) {
    child = counts;
    count_move_ahead(pos_, child, m, piece, victim, occupied);
  }
  score = -qsearch_child(-beta, -alpha, child, m, view, terms);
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

  int32_t best = stand_pat;
  if (move_sp_ == base) return best;
  const KingGuard guard(pos_, (enemy_attacks & bit(king_square_of(pos_, side))) != 0);
  const Bitboard occupied = pos_.occupied();
  while (move_sp_ > base) {
    const Move m = take_best(moves_ + base, moves_ + move_sp_);
    move_sp_--;
    const int piece = pos_.piece_on(move_from(m)), victim = pos_.piece_on(move_to(m));
    // No en passant among them: each is counted and evaluated before it is made.
    const KingGuard::Verdict verdict = guard.verdict_beside_en_passant(m);
    if (verdict == KingGuard::ILLEGAL) continue;
    const bool look = verdict == KingGuard::LOOK;
    int32_t score;
    if (!child_ahead(alpha, beta, best, counts, m, piece, victim, occupied, look, score, nullptr, nullptr)) continue;
    if (stopped_) {
      move_sp_ = base;
      return 0;
    }
    if (score > best) {
      best = score;
      if (score > alpha) {
        alpha = score;
        if (score >= beta) {
          move_sp_ = base;
          break;
        }
      }
    }
  }
  return best;
}

// One node, with both sides' attack counts of its position at hand. Compiled twice, as the
// move loop is, for the evaluation inlined into it.
TOBRIK_POPCOUNT_CLONES
int32_t Search::counted_node(int32_t alpha, int32_t beta, const BothCounts& counts) {
  return qsearch_node(alpha, beta, counts);
}

TOBRIK_POPCOUNT_CLONES
bool Search::counted_leaf(int32_t alpha, int32_t beta, int32_t floor, const BothCounts& counts, Move m, int piece,
                          int victim, Bitboard occupied, bool look, int32_t& score, NodeStructure& structure,
                          QuietControlBound& quiet) {
  return child_ahead(alpha, beta, floor, counts, m, piece, victim, occupied, look, score, &structure, &quiet);
}

int32_t Search::quiescence(const Position& pos, int32_t alpha, int32_t beta, int plies_below_root) {
  start(pos, eval_.noise_seed);
  root_ply_ = pos.ply() - plies_below_root;
  return counted_node(alpha, beta, count_both(pos_));
}

// The quiescence search of a leaf of the full-width search, with a fresh node budget.
int32_t Search::qsearch_leaf(int32_t alpha, int32_t beta, const BothCounts& counts) {
  if (fifty_move_draw()) return fifty_move_score();  // a capture would end the count, but the count came first
  qsearch_nodes_left_ = QSEARCH_NODE_BUDGET;
  return counted_node(alpha, beta, counts);
}

// The same for a leaf of the full-width search that move m leads to, as child_ahead, with a
// fresh node budget.
bool Search::qsearch_leaf_ahead(int32_t alpha, int32_t beta, int32_t floor, const BothCounts& counts, Move m,
                                int piece, int victim, Bitboard occupied, bool look, int32_t& score,
                                NodeStructure& structure, QuietControlBound& quiet) {
  qsearch_nodes_left_ = QSEARCH_NODE_BUDGET;
  return counted_leaf(alpha, beta, floor, counts, m, piece, victim, occupied, look, score, structure, quiet);
}

int Search::set_aside_low_leaves(int first, int last, int32_t alpha, const KingGuard& guard, NodeStructure& structure,
                                 QuietControlBound& quiet) {
  return split_low_leaves(first, last, alpha, guard, structure, quiet);
}

bool Search::finish_low_leaves(const BothCounts& counts, QuietControlBound& quiet, int32_t& best, Move& best_move,
                               uint32_t& best_order) {
  return look_at_low_leaves(counts, quiet, best, best_move, best_order);
}

}  // namespace tobrik
