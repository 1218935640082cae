#include "search/search.h"

#include <cstring>

#include "position/attacks.h"
#include "position/bitboard.h"
#include "position/hash.h"
#include "position/make_move.h"
#include "position/movegen.h"
#include "position/position.h"

namespace tobrik {

namespace {

// Two earlier occurrences of the key with the same side to move since the last
// irreversible move.
bool is_repetition(uint32_t key) {
  int count = 0;
  for (int i = ply - 4; i >= position.irreversible_ply; i -= 2)
    if (hash_history[i] == key && ++count == 2) return true;
  return false;
}

void credit_history(Move best_move, int32_t depth) {
  uint16_t& counter = history[best_move & SQUARES_MASK];
  counter = static_cast<uint16_t>(counter + depth * depth);
  if (counter > 511)
    for (uint16_t& c : history) c = static_cast<uint16_t>(c >> 4);
}

}  // namespace

void clear_search_tables() {
  for (uint32_t w = 0; w < TT_SLOTS_USED / 64; w++) {
    // Each set bit is the offset of a written slot within the word's 64.
    for (uint64_t b = tt_written[w]; b;) tt[w * 64 + pop_square(b)] = tt_slot{};
    tt_written[w] = 0;
  }
  std::memset(history, 0, sizeof history);
}

int32_t search(int32_t depth, int32_t alpha, int32_t beta) {
  const AttackCounts counts[2] = {count_attacks(0), count_attacks(1)};
  return search_counted(depth, alpha, beta, counts);
}

namespace {

// Brings a node's counts up to date, or finds them ready.
struct NodeCounts {
  const AttackCounts (*ready)[2];
  const CountsBeforeMove* pending;
  AttackCounts own[2];

  const AttackCounts (&get())[2] {
    if (!ready) {
      own[0] = pending->before[0];
      own[1] = pending->before[1];
      count_made_move(own, pending->move, pending->piece, pending->victim, pending->occupied);
      ready = &own;
    }
    return *ready;
  }
};

int32_t search_node(int32_t depth, int32_t alpha, int32_t beta, NodeCounts& node) {
  if (ply - root_ply >= MAX_SEARCH_PLY) return qsearch_leaf_counted(alpha, beta, node.get());
  nodes++;
  if (stop_poll_due() && poll_stop()) return 0;
  const int32_t alpha0 = alpha, beta0 = beta;
  const bool wide = alpha0 < beta0 - 1;
  if (wide) pv_sp = 0;

  const uint32_t key = hash_key();
  hash_history[ply] = key;
  if (is_repetition(key)) return 0;

  tt_entry& slot = tt[key >> 16].entry;
  Move tt_move = 0;
  if (slot.check == static_cast<uint16_t>(key)) {
    if (slot.depth >= depth) {
      if (slot.bound >= 0 && slot.score > alpha) alpha = slot.score;
      if (slot.bound <= 0 && slot.score < beta) beta = slot.score;
      if (alpha >= beta) return slot.score;
    }
    tt_move = slot.move & SQUARES_MASK;
  }
  if (tt_move) history[tt_move] |= TT_MOVE_MARK;

  const AttackCounts (&counts)[2] = node.get();
  const int side = ply & 1;
  const uint64_t attacked = attacked_squares(counts[side ^ 1]);
  const bool check = (attacked & bit(king_square_of(side))) != 0;
  const int base = move_sp;
  generate_search_moves(0, attacked);
  if (tt_move) history[tt_move] &= static_cast<uint16_t>(~TT_MOVE_MARK);

  int32_t best = -INF_SCORE;
  Move best_move = 0;
  const int32_t child_depth = check ? depth : depth - 1;
  const KingGuard guard(side, check);
  while (move_sp > base) {
    // The moves come in the order of a sorted slice, taken from its top.
    bring_best_to_top_wide(move_stack + base, move_stack + move_sp);
    const Move m = move_stack[--move_sp].move;
    const int piece = position.board[move_from(m)], victim = position.board[move_to(m)];
    const uint64_t occupied = occupied_squares();
    const KingGuard::Verdict verdict = guard.verdict(m, piece, victim);
    if (verdict == KingGuard::ILLEGAL) continue;
    make_move(m);
    if (verdict == KingGuard::LOOK && mover_left_king_attacked()) {  // left in check
      unmake_move(m, piece, victim);
      continue;
    }
    int32_t score;
    if (child_depth > 0) {
      score = -search_after_move(child_depth, -beta, -alpha, {counts, m, piece, victim, occupied});
    } else {  // a leaf, which counts at once
      AttackCounts child[2] = {counts[0], counts[1]};
      count_made_move(child, m, piece, victim, occupied);
      score = -qsearch_leaf_counted(-beta, -alpha, child);
    }
    if (score < MATE_BAND) score++;
    unmake_move(m, piece, victim);
    if (search_stopped) {
      move_sp = base;
      return 0;
    }
    if (score > best) {
      best = score;
      best_move = m;
      if (score > alpha) {
        alpha = score;
        if (score >= beta) {
          move_sp = base;
          break;
        }
      }
    }
  }
  if (best == -INF_SCORE) best = check ? -MATE_SCORE : 0;

  credit_history(best_move, depth);

  mark_slot_written(key >> 16);
  slot.check = static_cast<uint16_t>(key);
  slot.move = best_move;
  slot.score = static_cast<int16_t>(best);
  slot.depth = static_cast<int8_t>(depth);
  slot.bound = static_cast<int8_t>((alpha0 < best ? 1 : 0) - (best < beta0 ? 1 : 0));

  if (wide && best_move && pv_sp < PV_STACK_SIZE) pv_stack[pv_sp++] = best_move;
  return best;
}

}  // namespace

int32_t search_counted(int32_t depth, int32_t alpha, int32_t beta, const AttackCounts (&counts)[2]) {
  NodeCounts node{&counts, nullptr, {}};
  return search_node(depth, alpha, beta, node);
}

int32_t search_after_move(int32_t depth, int32_t alpha, int32_t beta, const CountsBeforeMove& counts) {
  NodeCounts node{nullptr, &counts, {}};
  return search_node(depth, alpha, beta, node);
}

}  // namespace tobrik
