#include "search/modern/modern_search.h"

#include <algorithm>

#include "eval/modern_eval.h"
#include "position/attacks.h"
#include "position/movegen.h"
#include "search/time_manager.h"

namespace tobrik::modern {

namespace {

constexpr int32_t NO_EVAL = -INF - 1;
// Move ordering scores: the captures worth trying first, the killers and the counter-move,
// quiet moves by history, and last the captures that lose material.
constexpr int32_t GOOD_CAPTURE = 1 << 24;
constexpr int32_t FIRST_KILLER = 900000, SECOND_KILLER = 800000, COUNTER_MOVE = 700000;
constexpr int32_t BAD_CAPTURE = -(1 << 24);
constexpr int32_t HISTORY_LIMIT = 16384;
constexpr int MAX_TRIED = 64;

// Plies of fifty-move count that check extensions and quiescence may add below a node.
constexpr int FIFTY_MARGIN = 10;

// A table score of a node at ply, relative to the node, and back relative to the root.
constexpr int32_t score_to_table(int32_t s, int ply) {
  return s >= MATE_BOUND ? s + ply : s <= -MATE_BOUND ? s - ply : s;
}
constexpr int32_t score_from_table(int32_t s, int ply) {
  return s >= MATE_BOUND ? s - ply : s <= -MATE_BOUND ? s + ply : s;
}

// Whether a table entry's bound makes its score usable against the window.
constexpr bool bound_cuts(int8_t bound, int32_t score, int32_t alpha, int32_t beta) {
  return bound == EXACT_BOUND || (bound == LOWER_BOUND ? score >= beta : score <= alpha);
}

// Whether a move stored in the table can be played as it is here: a plain move (no special
// mark, no double step) of a piece of the side to move along its way onto a square without
// a piece of its own. Special moves come from the generator instead.
bool plain_move_possible(const Position& pos, Move m) {
  if (m == 0 || (m & MOVE_SPECIAL)) return false;
  const int from = move_from(m), to = move_to(m);
  const int piece = pos.piece_on(from), victim = pos.piece_on(to);
  const int side = pos.side_to_move();
  if (piece == EMPTY || colour_of[piece] != side) return false;
  if (victim != EMPTY && (colour_of[victim] == side || is_king(victim))) return false;
  if (is_pawn(piece)) {
    const int up = side == 0 ? 1 : -1;
    if (rank_of(to) == 0 || rank_of(to) == 7) return false;  // a promotion is special
    if (file_of(from) == file_of(to)) return to == from + up && victim == EMPTY;
    return (pawn_attack_squares[side][from] & bit(to)) && victim != EMPTY;
  }
  return (piece_attacks(pos.knightmate(), piece, from, pos.occupied()) & bit(to)) != 0;
}

// Whether the side has a piece other than pawns and its king (null moves need one).
bool has_pieces(const Position& pos, int side) {
  return (pos.pieces(side, WHITE_KNIGHT) | pos.pieces(side, WHITE_BISHOP) | pos.pieces(side, WHITE_ROOK) |
          pos.pieces(side, WHITE_QUEEN)) != 0;
}

// The history bonus of a move that cut at this depth.
constexpr int32_t history_bonus(int depth) { return std::min(16 * depth * depth + 32 * depth, 1600); }

// A history counter moved towards the limit by a bonus (or away by a malus): the closer it
// is already, the less it moves.
inline void apply_gravity(int16_t& h, int32_t bonus) {
  const int32_t v = h + bonus - h * (bonus < 0 ? -bonus : bonus) / HISTORY_LIMIT;
  h = static_cast<int16_t>(std::clamp(v, -HISTORY_LIMIT, HISTORY_LIMIT));
}

// The natural logarithm, worked out while compiling (so that every processor and library
// gets the same reductions): the binary exponent, then the series of the inverse hyperbolic
// tangent for the rest, which lies in [1, 2).
constexpr double natural_log(double x) {
  int k = 0;
  for (; x >= 2; k++) x /= 2;
  const double y = (x - 1) / (x + 1), y2 = y * y;
  double term = y, sum = 0;
  for (int i = 1; i < 80; i += 2, term *= y2) sum += term / i;
  return 2 * sum + k * 0.6931471805599453;
}

// Late-move reductions by depth and move number: the product of their logarithms.
struct Reductions {
  uint8_t r[64][64];
};
constexpr Reductions make_reductions() {
  Reductions t{};
  for (int d = 1; d < 64; d++)
    for (int n = 1; n < 64; n++) t.r[d][n] = static_cast<uint8_t>(0.75 + natural_log(d) * natural_log(n) / 2.25);
  return t;
}
constexpr Reductions reductions = make_reductions();

// Moves tried at low depth before the remaining quiet moves are passed over.
constexpr int late_move_limit(int depth, bool improving) { return (3 + depth * depth) / (improving ? 1 : 2); }

}  // namespace

ModernSearch::ModernSearch(TranspositionTable& table, const StopFlag* stop) : table_(table), stop_(stop) {}

int ModernSearch::reduction(int depth, int number) { return reductions.r[std::min(depth, 63)][std::min(number, 63)]; }

void ModernSearch::clear_history() {
  for (auto& side : history_)
    for (auto& from : side)
      for (int16_t& h : from) h = 0;
  for (auto& piece : capture_history_)
    for (auto& to : piece)
      for (int16_t& h : to) h = 0;
  for (auto& a : continuation_)
    for (auto& b : a)
      for (auto& c : b)
        for (int16_t& h : c) h = 0;
  for (auto& piece : counter_moves_)
    for (Move& m : piece) m = 0;
}

void ModernSearch::retime(int64_t soft, int64_t hard) {
  retime_soft_.store(soft, std::memory_order_relaxed);
  retime_hard_.store(hard, std::memory_order_relaxed);
  retimed_.store(true, std::memory_order_release);
}

void ModernSearch::apply_retime() {
  if (!retimed_.exchange(false, std::memory_order_acquire)) return;
  soft_deadline_ = retime_soft_.load(std::memory_order_relaxed);
  hard_deadline_ = retime_hard_.load(std::memory_order_relaxed);
  hard_fixed_ = true;
}

bool ModernSearch::poll_stop() {
  published_nodes_.store(nodes_, std::memory_order_relaxed);
  if (retimed_.load(std::memory_order_relaxed)) apply_retime();
  if ((hard_deadline_ != 0 && clock_() >= hard_deadline_) || (stop_ != nullptr && stop_->load(std::memory_order_relaxed)))
    stopped_ = true;
  return stopped_;
}

// A node counted: the node limit holds exactly, the clock is read every so many nodes.
bool ModernSearch::count_node() {
  if (stopped_) return false;
  nodes_++;
  if (node_limit_ != 0 && nodes_ >= node_limit_) stopped_ = true;
  if ((nodes_ & (STOP_POLL_INTERVAL - 1)) == 0) poll_stop();
  return !stopped_;
}

// A draw by the fifty-move rule (unless the move that reached it mated) or by repetition: a
// position met before on the line from the root, or twice before it in the game.
bool ModernSearch::is_draw(int ply) {
  const int reversible = frames_[ply].reversible;
  if (fifty_rule_ && reversible >= 100) return !(in_check(pos_) && !has_legal_move(pos_));
  const uint32_t key = pos_.key();
  const int reach = std::min(reversible, pos_.ply() - pos_.first_ply());
  int count = 0;
  for (int i = 4; i <= reach; i += 2)
    if (pos_.key_at(pos_.ply() - i) == key && (i <= ply || ++count == 2)) return true;
  return false;
}

void ModernSearch::update_line(int ply, Move m, bool from_child) {
  lines_[ply][0] = m;
  const int n = from_child ? line_length_[ply + 1] : 0;
  for (int k = 0; k < n; k++) lines_[ply][k + 1] = lines_[ply + 1][k];
  line_length_[ply] = n + 1;
}

int32_t ModernSearch::quiet_score(int ply, Move m) const {
  const Frame& f = frames_[ply];
  if (m == f.killers[0]) return FIRST_KILLER;
  if (m == f.killers[1]) return SECOND_KILLER;
  if (ply > 0) {
    const Frame& before = frames_[ply - 1];
    if (before.move && counter_moves_[before.piece][move_to(before.move)] == m) return COUNTER_MOVE;
  }
  return history_score(ply, m);
}

// A quiet move's history: by its squares, and by the moves one and two plies before it.
int32_t ModernSearch::history_score(int ply, Move m) const {
  const int piece = pos_.piece_on(move_from(m)), to = move_to(m);
  int32_t score = history_[pos_.side_to_move()][move_from(m)][to];
  for (int back = 1; back <= 2 && back <= ply; back++) {
    const Frame& before = frames_[ply - back];
    if (before.move) score += continuation_[before.piece][move_to(before.move)][piece][to];
  }
  return score;
}

// The continuation counters of a quiet move after the moves one and two plies before it.
void ModernSearch::credit_continuation(int ply, Move m, int32_t bonus) {
  const int piece = pos_.piece_on(move_from(m)), to = move_to(m);
  for (int back = 1; back <= 2 && back <= ply; back++) {
    const Frame& before = frames_[ply - back];
    if (before.move) apply_gravity(continuation_[before.piece][move_to(before.move)][piece][to], bonus);
  }
}

// The score of a capture by the value of what it takes, then by its history.
int32_t ModernSearch::capture_score(Move m, int piece, int victim) const {
  return GOOD_CAPTURE + SEE_VALUE[kind_of_piece(victim)] * 16 + capture_history_[piece][move_to(m)][kind_of_piece(victim)];
}

void ModernSearch::reward_quiet(int ply, Move m, int depth, const Move* tried, int tried_count) {
  Frame& f = frames_[ply];
  if (f.killers[0] != m) {
    f.killers[1] = f.killers[0];
    f.killers[0] = m;
  }
  if (ply > 0) {
    const Frame& before = frames_[ply - 1];
    if (before.move) counter_moves_[before.piece][move_to(before.move)] = m;
  }
  const int side = pos_.side_to_move();
  const int32_t bonus = history_bonus(depth);
  apply_gravity(history_[side][move_from(m)][move_to(m)], bonus);
  credit_continuation(ply, m, bonus);
  for (int i = 0; i < tried_count; i++)
    if (tried[i] != m) {
      apply_gravity(history_[side][move_from(tried[i])][move_to(tried[i])], -bonus);
      credit_continuation(ply, tried[i], -bonus);
    }
}

void ModernSearch::reward_capture(Move m, int depth, const Move* tried, int tried_count) {
  const int32_t bonus = history_bonus(depth);
  const auto counter = [&](Move c) -> int16_t& {
    return capture_history_[pos_.piece_on(move_from(c))][move_to(c)][kind_of_piece(pos_.piece_on(move_to(c)))];
  };
  if (m) apply_gravity(counter(m), bonus);
  for (int i = 0; i < tried_count; i++)
    if (tried[i] != m) apply_gravity(counter(tried[i]), -bonus);
}

// The moves of a slice in the order of their scores, the highest first; of equal scores the
// one generated first first.
static void sort_by_score(MoveEntry* moves, int32_t* scores, int first, int last) {
  for (int i = first + 1; i < last; i++) {
    const MoveEntry m = moves[i];
    const int32_t v = scores[i];
    int j = i;
    for (; j > first && scores[j - 1] < v; j--) {
      moves[j] = moves[j - 1];
      scores[j] = scores[j - 1];
    }
    moves[j] = m;
    scores[j] = v;
  }
}

// The moves a node brings to the top one by one before it sorts the rest: most nodes that
// cut do so within them.
constexpr int PICKS_BEFORE_SORTING = 3;

// The entry of the move stack with the highest score from first on, swapped to first.
static void pick_best(MoveEntry* moves, int32_t* scores, int first, int last) {
  int best = first;
  for (int i = first + 1; i < last; i++)
    if (scores[i] > scores[best]) best = i;
  std::swap(moves[first], moves[best]);
  std::swap(scores[first], scores[best]);
}

template <bool pv>
int32_t ModernSearch::quiescence(int32_t alpha, int32_t beta, int ply) {
  if (pv) line_length_[ply] = 0;
  if (!count_node()) return 0;
  if (ply > seldepth_) seldepth_ = ply;
  if (is_draw(ply)) return 0;
  // A board crowded with pieces that can take each other would keep one leaf's quiescence
  // search going for hours: past its budget a node scores as it stands.
  if (ply >= MAX_PLY || qsearch_left_ == 0) return evaluate(pos_);
  qsearch_left_--;

  const int reversible = frames_[ply].reversible;
  const bool table_scores = !fifty_rule_ || reversible + FIFTY_MARGIN < 100;
  const uint64_t key = pos_.wide_key();
  const TableEntry e = table_.entry(key);
  const bool hit = table_.matches(e, key) && e.depth > 0;
  const int32_t table_score = hit ? score_from_table(e.score, ply) : 0;
  if (!pv && hit && table_scores && bound_cuts(e.bound, table_score, alpha, beta)) return table_score;

  const int side = pos_.side_to_move();
  const Bitboard attacked = attacked_squares(pos_, side ^ 1);
  const bool check = pos_.pieces(side, WHITE_KING) && (attacked & bit(king_square_of(pos_, side)));
  const int32_t alpha0 = alpha;
  int32_t best = -INF, stand_pat = -INF;
  if (!check) {
    stand_pat = evaluate(pos_);
    if (hit && table_scores && !is_mate_score(table_score) &&
        (e.bound == EXACT_BOUND || (e.bound == LOWER_BOUND) == (table_score > stand_pat)))
      stand_pat = table_score;
    if (stand_pat >= beta) return stand_pat;
    if (stand_pat > alpha) alpha = stand_pat;
    best = stand_pat;
  }

  const int base = move_sp_;
  const int end = static_cast<int>(
      (check ? generate_all_moves(pos_, attacked, NO_HISTORY, moves_ + base)
             : generate_captures(pos_, attacked, NO_HISTORY, moves_ + base)) - moves_);
  move_sp_ = end;
  for (int i = base; i < end; i++) {
    const Move m = moves_[i].move;
    const int piece = pos_.piece_on(move_from(m)), victim = pos_.piece_on(move_to(m));
    const MoveKind kind = kind_of(m, piece);
    if (kind == MoveKind::PROMOTION) {
      scores_[i] = promotion_index(m) == 0 ? GOOD_CAPTURE + 950 * 16 + SEE_VALUE[kind_of_piece(victim)] * 16
                                           : (check ? BAD_CAPTURE : NO_EVAL);
    } else if (victim != EMPTY) {
      scores_[i] = GOOD_CAPTURE + SEE_VALUE[kind_of_piece(victim)] * 16 - SEE_VALUE[kind_of_piece(piece)] / 64;
    } else {
      // En passant, castling, or a quiet evasion.
      scores_[i] = kind == MoveKind::EN_PASSANT ? GOOD_CAPTURE + 100 * 16 : check ? quiet_score(ply, m) : NO_EVAL;
    }
  }

  const KingGuard guard(pos_, check);
  Move best_move = 0;
  int legal = 0;
  for (int i = base; i < end; i++) {
    pick_best(moves_, scores_, i, end);
    if (scores_[i] == NO_EVAL) break;  // what is left is no quiescence move
    const Move m = moves_[i].move;
    const int piece = pos_.piece_on(move_from(m)), victim = pos_.piece_on(move_to(m));
    const KingGuard::Verdict verdict = guard.verdict(m, piece, victim);
    if (verdict == KingGuard::ILLEGAL) continue;
    // A capture that cannot bring the score up to alpha, or that loses material, is passed
    // over, unless it gives check.
    bool futile = false;
    if (!check) {
      const bool promotion = (m & MOVE_SPECIAL) && kind_of(m, piece) == MoveKind::PROMOTION;
      futile = (!promotion && stand_pat + SEE_VALUE[kind_of_piece(victim)] + 200 <= alpha) ||
               !exchange_at_least(pos_, m, 0);
    }
    pos_.make_move(m);
    if ((verdict == KingGuard::LOOK && mover_left_king_attacked(pos_)) || (futile && !in_check(pos_))) {
      pos_.unmake_move();
      continue;
    }
    legal++;
    frames_[ply].move = m;
    frames_[ply].piece = static_cast<uint8_t>(piece);
    frames_[ply + 1].reversible = (victim != EMPTY || is_pawn(piece)) ? 0 : reversible + 1;
    const int32_t score = -quiescence<pv>(-beta, -alpha, ply + 1);
    pos_.unmake_move();
    if (stopped_) {
      move_sp_ = base;
      return 0;
    }
    if (score > best) {
      best = score;
      if (score > alpha) {
        best_move = m;
        if (pv) update_line(ply, m, true);
        if (score >= beta) break;
        alpha = score;
      }
    }
  }
  move_sp_ = base;
  if (check && legal == 0) return -MATE + ply;
  if (table_scores) {
    const int8_t bound = best >= beta ? LOWER_BOUND : (pv && best > alpha0 ? EXACT_BOUND : UPPER_BOUND);
    const Move keep = best_move ? best_move : (hit ? e.move : 0);
    if (keep_deeper_)
      table_.store_unless_deeper(key, keep, score_to_table(best, ply), bound, 1);
    else if (!hit || e.depth <= 1 || bound == EXACT_BOUND)
      table_.store(key, keep, score_to_table(best, ply), bound, 1);
  }
  return best;
}

template <bool pv>
int32_t ModernSearch::search(int depth, int32_t alpha, int32_t beta, int ply, bool cut_node) {
  if (depth <= 0) {
    qsearch_left_ = QUIESCENCE_BUDGET;
    return quiescence<pv>(alpha, beta, ply);
  }
  if (pv) line_length_[ply] = 0;
  if (!count_node()) return 0;
  if (ply > seldepth_) seldepth_ = ply;
  if (is_draw(ply)) return 0;
  if (ply >= MAX_PLY) return evaluate(pos_);

  // Mate-distance pruning: no line from here can do better than mate at the next ply.
  alpha = std::max(alpha, -MATE + ply);
  beta = std::min(beta, MATE - ply - 1);
  if (alpha >= beta) return alpha;

  Frame& f = frames_[ply];
  const int reversible = f.reversible;
  // Near the fifty-move draw a score depends on the path: the table lends only its move.
  const bool table_scores = !fifty_rule_ || reversible + depth + FIFTY_MARGIN < 100;
  const uint64_t key = pos_.wide_key();
  const TableEntry e = table_.entry(key);
  const bool hit = table_.matches(e, key) && e.depth > 0;
  const Move table_move = hit ? e.move : 0;
  const int32_t table_score = hit ? score_from_table(e.score, ply) : 0;
  if (!pv && hit && table_scores && e.depth - 1 >= depth && bound_cuts(e.bound, table_score, alpha, beta))
    return table_score;

  const int side = pos_.side_to_move();
  const Bitboard attacked = attacked_squares(pos_, side ^ 1);
  const bool check = pos_.pieces(side, WHITE_KING) && (attacked & bit(king_square_of(pos_, side)));
  frames_[ply + 2].killers[0] = frames_[ply + 2].killers[1] = 0;

  int32_t eval = NO_EVAL;
  bool improving = false;
  if (check) {
    f.static_eval = NO_EVAL;
  } else {
    eval = f.static_eval = evaluate(pos_);
    if (hit && table_scores && !is_mate_score(table_score) &&
        (e.bound == EXACT_BOUND || (e.bound == LOWER_BOUND) == (table_score > eval)))
      eval = table_score;
    improving = ply >= 2 && frames_[ply - 2].static_eval != NO_EVAL && f.static_eval > frames_[ply - 2].static_eval;
  }

  if (!pv && !check) {
    // Reverse futility: far enough above beta that a shallow search will not come down.
    if (depth <= 7 && f.static_eval - 80 * (depth - (improving ? 1 : 0)) >= beta && f.static_eval < MATE_BOUND)
      return f.static_eval;
    // The null move: when passing still leaves the opponent below beta, the node fails high.
    // Not with pawns alone (zugzwang), nor twice in a row.
    if (depth >= 3 && eval >= beta && f.static_eval >= beta && !frames_[ply - 1].null_made && has_pieces(pos_, side) &&
        beta > -MATE_BOUND) {
      const int r = 3 + depth / 3 + std::min((eval - beta) / 200, 3);
      f.null_made = true;
      f.move = 0;
      frames_[ply + 1].reversible = 0;
      pos_.make_null_move();
      const int32_t score = -search<false>(depth - r, -beta, -beta + 1, ply + 1, !cut_node);
      pos_.unmake_null_move();
      f.null_made = false;
      if (stopped_) return 0;
      if (score >= beta) return score >= MATE_BOUND ? beta : score;
    }
  }
  // Without a move from the table, a node expected to matter is searched a ply shallower.
  if ((pv || cut_node) && depth >= 4 && !table_move) depth--;

  const int32_t alpha0 = alpha;
  const int base = move_sp_;
  const KingGuard guard(pos_, check);
  const bool table_move_first = plain_move_possible(pos_, table_move);
  int end = base, next = base;
  int stage = table_move_first ? 0 : 1;  // 0: the table's move; 1: generate; 2: the generated moves
  Move quiets[MAX_TRIED], captures[MAX_TRIED], losing[MAX_TRIED];
  int quiet_count = 0, capture_count = 0, losing_count = 0, losing_next = 0, picks = 0;
  int32_t best = -INF;
  Move best_move = 0;
  int legal = 0, searched = 0;
  bool skip_quiets = false;
  for (;;) {
    Move m;
    int32_t order;
    if (stage == 0) {
      m = table_move;
      order = 2 * GOOD_CAPTURE;
      stage = 1;
    } else {
      if (stage == 1) {
        stage = 2;
        const int generated = static_cast<int>(generate_all_moves(pos_, attacked, NO_HISTORY, moves_ + base) - moves_);
        end = base;
        for (int i = base; i < generated; i++) {
          const Move g = moves_[i].move;
          if (table_move_first && g == table_move) continue;
          const int piece = pos_.piece_on(move_from(g)), victim = pos_.piece_on(move_to(g));
          const MoveKind kind = kind_of(g, piece);
          int32_t s;
          if (g == table_move)
            s = 2 * GOOD_CAPTURE;  // a special move from the table
          else if (kind == MoveKind::PROMOTION)
            s = promotion_index(g) == 0 ? GOOD_CAPTURE + 950 * 16 + SEE_VALUE[kind_of_piece(victim)] * 16
                                        : BAD_CAPTURE - 1;
          else if (victim != EMPTY)
            s = capture_score(g, piece, victim);
          else if (kind == MoveKind::EN_PASSANT)
            s = GOOD_CAPTURE + 100 * 16;
          else
            s = quiet_score(ply, g);
          moves_[end] = moves_[i];
          scores_[end++] = s;
        }
        move_sp_ = end;
      }
      if (next < end) {
        if (picks < PICKS_BEFORE_SORTING) pick_best(moves_, scores_, next, end);
        else if (picks == PICKS_BEFORE_SORTING) sort_by_score(moves_, scores_, next, end);
        picks++;
        m = moves_[next].move;
        order = scores_[next];
        next++;
        // A capture that loses material waits until after the quiet moves.
        if (order >= GOOD_CAPTURE && order < 2 * GOOD_CAPTURE && !(m & MOVE_SPECIAL) && losing_count < MAX_TRIED &&
            !exchange_at_least(pos_, m, 0)) {
          losing[losing_count++] = m;
          continue;
        }
      } else if (losing_next < losing_count) {
        m = losing[losing_next++];
        order = BAD_CAPTURE;
      } else {
        break;
      }
    }
    const int piece = pos_.piece_on(move_from(m)), victim = pos_.piece_on(move_to(m));
    const MoveKind kind = kind_of(m, piece);
    const bool capture = victim != EMPTY || kind == MoveKind::EN_PASSANT;
    const bool quiet = !capture && kind != MoveKind::PROMOTION;
    const KingGuard::Verdict verdict = guard.verdict(m, piece, victim);
    if (verdict == KingGuard::ILLEGAL) continue;

    // Low-depth pruning decided before the move is made, applied once it is known not to
    // give check.
    bool prune = false;
    int lmr_depth = depth - 1;
    if (best > -MATE_BOUND && has_pieces(pos_, side) && !check) {
      if (quiet) {
        lmr_depth = std::max(depth - 1 - reduction(depth, searched + 1), 0);
        if (depth <= 8 && quiet_count >= late_move_limit(depth, improving)) prune = true;
        else if (lmr_depth <= 8 && f.static_eval + 100 + 90 * lmr_depth <= alpha) prune = true;
        else if (depth <= 4 && order < COUNTER_MOVE && order < -3000 * depth) prune = true;  // a bad history
        else if (lmr_depth <= 8 && !exchange_at_least(pos_, m, -25 * lmr_depth * lmr_depth)) prune = true;
      } else if (capture && depth <= 8 && order < GOOD_CAPTURE && !exchange_at_least(pos_, m, -100 * depth)) {
        prune = true;
      }
    }

    pos_.make_move(m);
    if (verdict == KingGuard::LOOK && mover_left_king_attacked(pos_)) {
      pos_.unmake_move();
      continue;
    }
    legal++;
    const bool gives_check = in_check(pos_);
    // Past the late-move limit the remaining quiet moves are passed over, but for checks.
    if (skip_quiets && quiet && m != table_move && order < COUNTER_MOVE) prune = true;
    if (prune && !gives_check) {
      if (quiet && quiet_count >= late_move_limit(depth, improving)) skip_quiets = true;
      pos_.unmake_move();
      continue;
    }
    searched++;
    if (quiet && quiet_count < MAX_TRIED) quiets[quiet_count++] = m;
    else if (capture && capture_count < MAX_TRIED) captures[capture_count++] = m;
    f.move = m;
    f.piece = static_cast<uint8_t>(piece);
    frames_[ply + 1].reversible = (capture || is_pawn(piece)) ? 0 : reversible + 1;
    const int extension = gives_check && ply < 2 * root_depth_ ? 1 : 0;
    const int new_depth = depth - 1 + extension;

    int32_t score = 0;
    bool child_pv = false;
    if (depth >= 3 && searched > 1 + (pv ? 1 : 0) && (quiet || order < GOOD_CAPTURE)) {
      int r = reduction(depth, searched);
      if (!pv) r++;
      if (cut_node) r++;
      if (improving) r--;
      if (order >= COUNTER_MOVE && quiet) r--;
      if (gives_check) r--;
      if (quiet) r -= history_score_made(ply, m, piece) / 10000;
      r = std::clamp(r, 0, new_depth - 1 > 0 ? new_depth - 1 : 0);
      score = -search<false>(new_depth - r, -alpha - 1, -alpha, ply + 1, true);
      if (score > alpha && r > 0 && !stopped_) score = -search<false>(new_depth, -alpha - 1, -alpha, ply + 1, !cut_node);
    } else if (!pv || searched > 1) {
      score = -search<false>(new_depth, -alpha - 1, -alpha, ply + 1, !cut_node);
    }
    if (pv && !stopped_ && (searched == 1 || (score > alpha && score < beta))) {
      score = -search<true>(new_depth, -beta, -alpha, ply + 1, false);
      child_pv = true;
    }
    pos_.unmake_move();
    if (stopped_) {
      move_sp_ = base;
      return 0;
    }
    if (score > best) {
      best = score;
      if (score > alpha) {
        best_move = m;
        if (pv) update_line(ply, m, child_pv);
        if (score >= beta) break;
        alpha = score;
      }
    }
  }
  move_sp_ = base;
  if (legal == 0) return check ? -MATE + ply : 0;

  if (best >= beta && best_move) {
    const int mover = pos_.piece_on(move_from(best_move)), taken = pos_.piece_on(move_to(best_move));
    if (taken == EMPTY && !((best_move & MOVE_SPECIAL) && kind_of(best_move, mover) != MoveKind::CASTLING &&
                            kind_of(best_move, mover) != MoveKind::DOUBLE_STEP))
      reward_quiet(ply, best_move, depth, quiets, quiet_count);
    else
      reward_capture(best_move, depth, captures, capture_count);
  }
  if (table_scores) {
    const int8_t bound = best >= beta ? LOWER_BOUND : (pv && best > alpha0 ? EXACT_BOUND : UPPER_BOUND);
    const Move keep = best_move ? best_move : table_move;
    if (keep_deeper_)
      table_.store_unless_deeper(key, keep, score_to_table(best, ply), bound, depth + 1);
    else
      table_.store(key, keep, score_to_table(best, ply), bound, depth + 1);
  }
  return best;
}

int32_t ModernSearch::search_root(int depth, int32_t alpha, int32_t beta, int first) {
  count_node();
  int32_t best = -INF;
  const int32_t beta0 = beta;
  for (int i = first; i < root_count_; i++) root_[i].score = -INF;
  for (int i = first; i < root_count_ && !stopped_; i++) {
    RootMove& rm = root_[i];
    const Move m = rm.move;
    if (observer_) observer_->root_move_started(depth, m, i + 1);
    const int piece = pos_.piece_on(move_from(m)), victim = pos_.piece_on(move_to(m));
    const bool quiet = victim == EMPTY && !(m & MOVE_SPECIAL);
    frames_[0].move = m;
    frames_[0].piece = static_cast<uint8_t>(piece);
    frames_[1].reversible = (victim != EMPTY || is_pawn(piece)) ? 0 : frames_[0].reversible + 1;
    const uint64_t before = nodes_;
    seldepth_ = 0;
    pos_.make_move(m);
    const bool gives_check = in_check(pos_);
    const int new_depth = depth - 1 + (gives_check ? 1 : 0);
    int32_t score;
    bool child_pv = false;
    if (i == first) {
      score = -search<true>(new_depth, -beta, -alpha, 1, false);
      child_pv = true;
    } else {
      int r = depth >= 3 && quiet && !gives_check && i >= first + 4 ? reduction(depth, i - first + 1) / 2 : 0;
      r = std::min(r, std::max(new_depth - 1, 0));
      score = -search<false>(new_depth - r, -alpha - 1, -alpha, 1, true);
      if (score > alpha && r > 0 && !stopped_) score = -search<false>(new_depth, -alpha - 1, -alpha, 1, false);
      if (score > alpha && !stopped_) {
        score = -search<true>(new_depth, -beta, -alpha, 1, false);
        child_pv = true;
      }
    }
    pos_.unmake_move();
    rm.nodes += nodes_ - before;
    if (stopped_) break;
    if (i == first || score > alpha) {
      rm.score = score;
      rm.seldepth = seldepth_;
      rm.line[0] = m;
      const int n = child_pv ? std::min(line_length_[1], PV_LINE_ROOM - 1) : 0;
      for (int k = 0; k < n; k++) rm.line[k + 1] = lines_[1][k];
      rm.line_length = n + 1;
    }
    if (score > best) best = score;
    if (score > alpha) {
      if (first == 0) current_best_ = m, current_best_score_ = score;
      alpha = score;
      if (score >= beta0) break;
    }
  }
  return best;
}

// Sorts root moves first to last by score, the highest first, keeping the order of equal
// scores (in place: std::stable_sort may take memory).
void ModernSearch::sort_root_moves(int first, int last) {
  for (int i = first + 1; i < last; i++) {
    if (root_[i].score <= root_[i - 1].score) continue;
    const RootMove m = root_[i];
    int j = i;
    for (; j > first && root_[j - 1].score < m.score; j--) root_[j] = root_[j - 1];
    root_[j] = m;
  }
}

void ModernSearch::fill_root_line(RootLine& line, const RootMove& rm) const {
  line.score = reported_score(rm.score);
  line.length = rm.line_length;
  for (int k = 0; k < rm.line_length; k++) line.moves[k] = rm.line[k];
}

Move ModernSearch::run(const GamePosition& root, const SearchRequest& request, SearchObserver* observer) {
  const SearchLimits& limits = request.limits;
  const std::span<const Move> named_moves = request.report.root_moves;
  const int depth_limit = std::min(limits.depth, MAX_SEARCH_DEPTH);
  fifty_rule_ = request.game.root_reversible_plies >= 0;
  const int root_reversible = fifty_rule_ ? request.game.root_reversible_plies
                                          : static_cast<uint8_t>(root.ply() - root.irreversible_ply());
  // The repetitions look back as far as the reversible plies go.
  pos_.start_from(root, root.ply() - std::min(root_reversible, root.ply() - root.first_ply()));
  root_ply_ = pos_.ply();
  nodes_ = 0;
  move_sp_ = 0;
  stopped_ = false;
  hard_fixed_ = false;
  observer_ = observer;
  published_nodes_.store(0, std::memory_order_relaxed);
  played_line_ = {};
  played_depth_ = 0;
  played_lower_bound_ = false;
  keep_deeper_ = request.role == SearchRole::HELPER;
  frames_[0] = {};
  frames_[0].reversible = root_reversible;
  for (Frame& f : frames_) f.killers[0] = f.killers[1] = 0, f.null_made = false;
  const int64_t start = clock_();
  soft_deadline_ = start + limits.max_time;
  hard_deadline_ = limits.time_limit > 0 ? start + limits.time_limit : 0;
  node_limit_ = limits.node_limit;

  // The legal root moves (those named, when one of them is legal).
  root_count_ = 0;
  {
    const int side = pos_.side_to_move();
    const MoveEntry* gen_end = generate_all_moves(pos_, attacked_squares(pos_, side ^ 1), NO_HISTORY, moves_);
    int named = 0;
    for (const MoveEntry* g = moves_; g < gen_end; g++) {
      pos_.make_move(g->move);
      const bool legal = !mover_left_king_attacked(pos_);
      pos_.unmake_move();
      if (!legal) continue;
      const bool is_named = std::find(named_moves.begin(), named_moves.end(), g->move) != named_moves.end();
      RootMove& rm = root_[root_count_++];
      rm = {};
      rm.move = g->move;
      rm.line[0] = g->move;
      rm.line_length = 1;
      if (is_named) std::swap(root_[named++], rm);
    }
    if (named > 0) root_count_ = named;
  }
  if (depth_limit <= 0 || root_count_ == 0) {
    last_score_ = 0;
    return 0;
  }
  // A first order: each move by the quiescence search of what it leads to.
  for (int i = 0; i < root_count_; i++) {
    RootMove& rm = root_[i];
    const int piece = pos_.piece_on(move_from(rm.move)), victim = pos_.piece_on(move_to(rm.move));
    frames_[1].reversible = (victim != EMPTY || is_pawn(piece)) ? 0 : frames_[0].reversible + 1;
    pos_.make_move(rm.move);
    qsearch_left_ = QUIESCENCE_BUDGET;
    rm.score = rm.previous_score = -quiescence<false>(-INF, INF, 1);
    pos_.unmake_move();
  }
  sort_root_moves(0, root_count_);

  multi_pv_ = std::clamp(request.report.multi_pv, 1, std::min(MAX_MULTI_PV, root_count_));
  Move completed_move = 0, last_best = 0;
  int32_t completed_score = 0;
  int stable_iterations = 0;
  for (int d = std::max(limits.first_depth, 1); d <= depth_limit && !stopped_; d++) {
    if (d == 2 && limits.time_limit <= 0 && !hard_fixed_)
      hard_deadline_ = start + int64_t{limits.max_time} * HARD_LIMIT_FACTOR;
    root_depth_ = d;
    current_best_ = 0;
    for (int i = 0; i < root_count_; i++) root_[i].previous_score = root_[i].score;
    for (int k = 0; k < multi_pv_ && !stopped_; k++) {
      const int32_t previous = root_[k].previous_score;
      int32_t delta = 18;
      int32_t alpha = -INF, beta = INF;
      if (d >= 4 && !is_mate_score(previous) && previous > -INF) {
        alpha = std::max(previous - delta, -INF);
        beta = std::min(previous + delta, INF);
      }
      for (;;) {
        const int32_t score = search_root(d, alpha, beta, k);
        sort_root_moves(k, root_count_);
        if (stopped_) break;
        if (score <= alpha && alpha > -INF) {
          beta = (alpha + beta) / 2;
          alpha = std::max(score - delta, -INF);
          current_best_ = 0;
        } else if (score >= beta && beta < INF) {
          beta = std::min(score + delta, INF);
        } else {
          break;
        }
        delta += delta / 2 + 5;
        if (delta > 600) alpha = -INF, beta = INF;
      }
      sort_root_moves(0, k + 1);
    }
    if (stopped_) {
      if (multi_pv_ == 1 && limits.stop_plays_current_best && current_best_ != 0) {
        // The stopped iteration's best so far: a move that raised the window.
        int i = 0;
        while (root_[i].move != current_best_) i++;
        fill_root_line(played_line_, root_[i]);
        // The move's score as it raised the window: a search again with a wider window, stopped
        // before the move came back, has left none of its own.
        played_line_.score = reported_score(current_best_score_);
        played_depth_ = d;
        played_lower_bound_ = true;
        last_score_ = played_line_.score;
        published_nodes_.store(nodes_, std::memory_order_relaxed);
        return current_best_;
      }
      break;
    }
    completed_move = root_[0].move;
    completed_score = root_[0].score;
    fill_root_line(played_line_, root_[0]);
    played_depth_ = d;
    stable_iterations = completed_move == last_best ? stable_iterations + 1 : 0;
    last_best = completed_move;

    if (retimed_.load(std::memory_order_relaxed)) apply_retime();
    const int64_t now = clock_();
    // The budget: the clock's whole target for the move, of which the soft limit is the share
    // after which the classic search, whose iterations grow several times over, starts no
    // further one (a stopped iteration is not lost, its best move so far is played; the hard
    // limit holds as it is); less while the best move holds, more when it has just changed.
    // A fixed time (the hard limit no later than the soft one, as "go movetime" gives) is all
    // spent: no further iteration starts after it, and the hard limit stops the last one.
    const bool fixed_time = hard_deadline_ != 0 && hard_deadline_ <= soft_deadline_;
    const int64_t budget = (soft_deadline_ - start) * 10 / SOFT_TARGET_TENTHS;
    const int64_t scaled = fixed_time ? soft_deadline_ - start
                           : d < 5    ? budget
                           : stable_iterations >= 4 ? budget * 6 / 10
                           : stable_iterations == 0 ? budget * 13 / 10
                                                    : budget;
    const bool out_of_time = now - start >= scaled;
    if (observer) {
      int seldepth = 0;
      for (int k = 0; k < multi_pv_; k++) {
        fill_root_line(report_lines_[k], root_[k]);
        seldepth = std::max(seldepth, root_[k].seldepth);
      }
      observer->iteration_done({d, reported_score(completed_score), now - start, nodes_, completed_move, out_of_time,
                                root_[0].line, root_[0].line_length, seldepth, report_lines_, multi_pv_});
    }
    if (out_of_time || (root_count_ == 1 && limits.single_reply_at_once)) break;
  }
  if (completed_move == 0) {
    completed_move = root_[0].move;
    played_line_ = {0, 1, {completed_move}};
    completed_score = 0;
  }
  last_score_ = reported_score(completed_score);
  published_nodes_.store(nodes_, std::memory_order_relaxed);
  return completed_move;
}

template int32_t ModernSearch::search<true>(int, int32_t, int32_t, int, bool);
template int32_t ModernSearch::search<false>(int, int32_t, int32_t, int, bool);

}  // namespace tobrik::modern
