#include "search/search.h"

#include <algorithm>

#include "position/movegen.h"

namespace tobrik {

Search::Search(TranspositionTable& table) : table_(table) {}

void Search::clear_history() {
  for (uint16_t& c : history_) c = 0;
}

// Two earlier occurrences of the key with the same side to move since the last
// irreversible move.
bool Search::is_repetition(uint32_t key) const {
  int count = 0;
  for (int i = pos_.ply() - 4; i >= pos_.irreversible_ply(); i -= 2)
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
  move_sp_ = static_cast<int>((captures_first ? generate_good_captures(pos_, attacked, history_, moves_ + base,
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
          move_sp_ = set_aside_low_leaves(base, move_sp_, alpha, guard, structure, quiet_bound);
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
      if (!qsearch_leaf_ahead(alpha, beta, best, counts, m, piece, victim, occupied, verdict == KingGuard::LOOK, score,
                              structure, quiet_bound))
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
  if (low_leaves && !finish_low_leaves(counts, quiet_bound, best, best_move, best_order)) {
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
