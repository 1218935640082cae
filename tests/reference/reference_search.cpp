#include "reference/reference_search.h"

#include <algorithm>

#include "eval/evaluate.h"
#include "eval/pst.h"
#include "position/attacks.h"
#include "position/capacity.h"
#include "position/movegen.h"

namespace tobrik::reference {

namespace {

// Scores are centipawns from the side to move's point of view, always strictly inside
// (-INF_SCORE, INF_SCORE). A side to move that is checkmated scores -MATE_SCORE; every ply
// between the mate and the node that sees it brings the score one nearer to zero, so that
// the search prefers the quicker mate and the slower loss.
constexpr int32_t INF_SCORE = 32000;
constexpr int32_t MATE_SCORE = 30000;
constexpr int32_t MATE_BAND = -29000;  // a child's score below this is a mate one ply further

// The first root move of an iteration is searched with this window around the score of
// the iteration before.
constexpr int32_t ASPIRATION = 33;

// The quiescence search below one leaf of the full-width search expands at most this many
// nodes (those that go on to their captures); past that every node scores as it stands, so
// that a board crowded with pieces that can take each other cannot stall the search.
constexpr uint32_t QSEARCH_BUDGET = 16384;

// The console's table: 65,536 slots, the high half of a position's 32-bit key the slot, the
// low half the check. One entry per slot; a store always overwrites it.
constexpr int TABLE_SLOTS = 1 << 16;

// Or-ed into the ordering key of the table's move (and of every move with its from- and
// to-squares: all four promotions), it puts that move before every other.
constexpr uint16_t TABLE_MOVE_MARK = 0xC000;

// Whether entry a is tried before entry b: the higher ordering key first, and among equal
// keys the higher move code (the four promotions of a pawn come knight, bishop, rook, queen).
bool tried_before(const MoveEntry& a, const MoveEntry& b) {
  return a.key != b.key ? a.key > b.key : a.move > b.move;
}

// The root's ordering key of a move whose searches in the last iteration took n nodes: a
// 16-bit code that grows with n, written as 2048 k + (n halved k times), k the halvings that
// bring n below 2048, and complemented, so that the moves that took the most nodes, which
// are the ones hardest to refute, sort lowest and are tried first.
uint16_t node_count_key(uint64_t n) {
  uint32_t code = 0;
  while (n >= 2048) {
    n >>= 1;
    code += 2048;
  }
  return static_cast<uint16_t>(~(code + static_cast<uint32_t>(n)));
}

}  // namespace

ReferenceSearch::ReferenceSearch() : table_(TABLE_SLOTS) {}

void ReferenceSearch::clear() {
  std::fill(table_.begin(), table_.end(), TableEntry{});
  std::fill(std::begin(history_), std::end(history_), uint16_t{0});
}

// ---------------------------------------------------------------------------------------
// The root: iterative deepening.
//
// The root keeps its list of legal moves from iteration to iteration. The first iteration
// takes them in the generator's order of keys, lowest first (so that the likeliest moves come
// last: the program has always done so, and the node counts depend on it); after each
// iteration the best move stays in front and the others follow by the nodes their searches
// took, most first.
// Each iteration searches the first move with a window of ASPIRATION around the last score
// and every later one with a null window at the best score so far, which only asks whether
// it is better; a move that leaves its window on the wrong side is searched again with the
// full window.
Move ReferenceSearch::run(const GamePosition& root, int depth_limit, uint32_t noise_seed) {
  pos_ = root;
  root_ply_ = pos_.ply();
  noise_seed_ = noise_seed;
  nodes_ = 0;
  iterations_.clear();
  pv_.clear();
  // The piece-square table is built from the root alone (the kings' squares, the pawn
  // files, the move number, the variant) and holds for the whole search.
  fill_pst(pos_, pst_);

  // The root's moves, sorted lowest key first: the first iteration goes from the front.
  std::vector<MoveEntry> moves(MAX_MOVES);
  moves.resize(static_cast<size_t>(generate(moves.data(), 0)));
  std::sort(moves.begin(), moves.end(), [](const MoveEntry& a, const MoveEntry& b) { return tried_before(b, a); });
  if (depth_limit <= 0) {
    root_moves_.clear();
    score_ = 0;
    return 0;
  }
  depth_limit = std::min(depth_limit, MAX_SEARCH_DEPTH);

  int32_t alpha = -INF_SCORE, beta = INF_SCORE;
  int32_t best = -INF_SCORE;
  Move best_move = 0;
  for (int depth = 1;; depth++) {
    best = -INF_SCORE - 1;  // below every score, so that the first legal move becomes best
    for (size_t i = 0; i < moves.size();) {
      // A move that leaves the king attacked is dropped for good, the last move taking its
      // place in the list (it is searched next).
      pos_.make_move(moves[i].move);
      const bool illegal = mover_left_king_attacked(pos_);
      pos_.unmake_move();
      if (illegal) {
        moves[i] = moves.back();
        moves.pop_back();
        continue;
      }
      const Move m = moves[i].move;
      const uint64_t nodes_before = nodes_;
      int32_t score = search_root_move(m, depth, alpha, beta);
      // The first move outside its aspiration window (a score on a bound counts as outside),
      // or a later one that beats the null window, again with the full window.
      while (score >= beta || (score <= alpha && i == 0)) {
        alpha = -INF_SCORE;
        beta = INF_SCORE;
        score = search_root_move(m, depth, alpha, beta);
      }
      moves[i].key = node_count_key(nodes_ - nodes_before);
      if (score > best) {
        // The best move so far goes to the front of the list, and on the principal
        // variation, above the line its search left there; the later moves only have to
        // show that they are better.
        best = score;
        best_move = m;
        std::swap(moves[i], moves[0]);
        pv_.push_back(m);
        alpha = score;
        beta = score + 1;
      }
      i++;
    }
    // With one legal move (or none) there is nothing to choose: no line, no deeper search.
    if (moves.size() <= 1) break;

    iterations_.push_back({depth, best, nodes_, best_move, std::vector<Move>(pv_.rbegin(), pv_.rend())});
    pv_.clear();
    // The best move stays in front; the others by their node-count keys.
    std::sort(moves.begin() + 1, moves.end(), [](const MoveEntry& a, const MoveEntry& b) { return tried_before(b, a); });
    alpha = best - ASPIRATION;
    beta = best + ASPIRATION;
    // Here, between iterations, the console also stops once its time budget is spent.
    if (depth + 1 > depth_limit) break;
  }
  root_moves_ = moves;
  score_ = best;
  return best_move;
}

// Makes root move m, searches the position it leads to and takes it back. The first
// iteration scores each root move by the quiescence search alone; the root itself is never
// extended for check.
int32_t ReferenceSearch::search_root_move(Move m, int depth, int32_t alpha, int32_t beta) {
  pos_.make_move(m);
  int32_t score;
  if (depth == 1) {
    pv_.clear();
    score = -quiescence_leaf(-beta, -alpha);
  } else {
    score = -search(depth - 1, -beta, -alpha);
  }
  pos_.unmake_move();
  return score;
}

// ---------------------------------------------------------------------------------------
// The full-width search: fail-soft alpha-beta (a node returns the best score it found, which
// may lie outside its window), searching every pseudo-legal move and dropping those that
// leave the mover's king attacked.
int32_t ReferenceSearch::search(int depth, int32_t alpha, int32_t beta) {
  // The deepest lines end in the quiescence search, whatever depth is left.
  if (pos_.ply() - root_ply_ >= MAX_SEARCH_PLY) return quiescence_leaf(alpha, beta);
  nodes_++;
  // The window the node was entered with: the table may narrow alpha and beta below, but the
  // bound stored at the end is told against these.
  const int32_t alpha0 = alpha, beta0 = beta;
  // Only a node with a wide window builds a line of play; it starts from an empty stack.
  const bool wide = alpha < beta - 1;
  if (wide) pv_.clear();

  // A position that stood twice before on the way here (the game's moves before the root
  // included) has come for the third time: a draw.
  if (repeated_twice()) return 0;

  // The table: an entry of this position searched at least as deep narrows the window by
  // its bound, and ends the node when nothing is left of it (an exact entry always does).
  // An entry of any depth lends its move, which is tried first.
  const uint32_t key = pos_.key();
  TableEntry& slot = table_[key >> 16];
  Move table_move = 0;
  if (slot.check == (key & 0xFFFF)) {  // an empty slot is all zeros: it lends no score and no move
    if (slot.depth >= depth) {
      if (slot.bound >= 0) alpha = std::max<int32_t>(alpha, slot.score);
      if (slot.bound <= 0) beta = std::min<int32_t>(beta, slot.score);
      if (alpha >= beta) return slot.score;
    }
    table_move = slot.move & SQUARES_MASK;
  }

  // A side in check is not left at the horizon: its replies are searched one ply deeper.
  const bool check = in_check(pos_);
  const int child_depth = check ? depth : depth - 1;

  // The moves, highest key first: the table's move, then the captures of a piece worth at
  // least its taker or undefended (the most valuable victim first), then the quiet moves by
  // their history counters; a move onto a square the opponent attacks loses its mover's
  // value from its key, which sends a queen's capture of a defended pawn below the safe
  // quiet moves.
  MoveEntry moves[MAX_MOVES];
  const int count = generate(moves, 0);
  for (int i = 0; i < count; i++)
    if ((moves[i].move & SQUARES_MASK) == table_move && table_move != 0) moves[i].key |= TABLE_MOVE_MARK;
  std::sort(moves, moves + count, tried_before);

  int32_t best = -INF_SCORE;
  Move best_move = 0;
  for (int i = 0; i < count; i++) {
    const Move m = moves[i].move;
    pos_.make_move(m);
    if (mover_left_king_attacked(pos_)) {
      pos_.unmake_move();
      continue;
    }
    int32_t score = child_depth > 0 ? -search(child_depth, -beta, -alpha) : -quiescence_leaf(-beta, -alpha);
    pos_.unmake_move();
    if (score < MATE_BAND) score++;  // a mate one ply further away
    if (score > best) {
      best = score;
      best_move = m;
      if (score > alpha) {
        alpha = score;
        if (score >= beta) break;  // the opponent will not allow this line: a cut
      }
    }
  }
  // No legal move: checkmate or stalemate.
  if (best == -INF_SCORE) best = check ? -MATE_SCORE : 0;

  credit_history(best_move, depth);
  // The table keeps what the node found over whatever the slot held: the score, the move
  // and whether the score is exact or only a bound (it failed high or low).
  const int8_t bound = static_cast<int8_t>((alpha0 < best ? 1 : 0) - (best < beta0 ? 1 : 0));
  slot = {static_cast<uint16_t>(key & 0xFFFF), best_move, static_cast<int16_t>(best), bound,
          static_cast<int8_t>(depth)};

  if (wide && best_move) pv_.push_back(best_move);
  return best;
}

// Whether the position occurred twice before with the same side to move, since the last
// capture or pawn move (no position before such a move can come back).
bool ReferenceSearch::repeated_twice() const {
  int count = 0;
  for (int ply = pos_.ply() - 4; ply >= pos_.irreversible_ply(); ply -= 2)
    if (pos_.key_at(ply) == pos_.key() && ++count == 2) return true;
  return false;
}

// The history counters: the best move of every full-width node earns the square of the
// node's depth on the counter of its squares (a node without a legal move credits counter
// 0, which no move has). Once a counter passes 511 all are divided by 16, so that they stay
// below 512, under the step of the generator's base keys, into which they are or-ed.
void ReferenceSearch::credit_history(Move best_move, int depth) {
  uint16_t& counter = history_[best_move & SQUARES_MASK];
  counter = static_cast<uint16_t>(counter + depth * depth);
  if (counter > 511)
    for (uint16_t& c : history_) c = static_cast<uint16_t>(c >> 4);
}

// ---------------------------------------------------------------------------------------
// The quiescence search: at the horizon, the side to move may take the static score as it
// stands ("stand pat") or try its captures that do not lose material by the generator's
// count (with the promotions and castling, which the generator gives whatever their key),
// until the position is quiet. It knows nothing of check, mate, repetition or the table.

// The quiescence search below a leaf of the full-width search, with a fresh node budget.
int32_t ReferenceSearch::quiescence_leaf(int32_t alpha, int32_t beta) {
  qsearch_budget_ = QSEARCH_BUDGET;
  return quiescence(alpha, beta);
}

int32_t ReferenceSearch::quiescence(int32_t alpha, int32_t beta) {
  nodes_++;
  const int32_t stand_pat = evaluate();
  if (stand_pat >= beta || qsearch_budget_ == 0 || pos_.ply() - root_ply_ >= MAX_SEARCH_PLY) return stand_pat;
  qsearch_budget_--;

  MoveEntry moves[MAX_MOVES];
  const int count = generate(moves, CAPTURE_KEY);
  std::sort(moves, moves + count, tried_before);
  // The static score is the least the side to move gets; it does not raise alpha.
  int32_t best = stand_pat;
  for (int i = 0; i < count; i++) {
    pos_.make_move(moves[i].move);
    if (mover_left_king_attacked(pos_)) {
      pos_.unmake_move();
      continue;
    }
    const int32_t score = -quiescence(-beta, -alpha);
    pos_.unmake_move();
    if (score > best) {
      best = score;
      if (score > alpha) {
        alpha = score;
        if (score >= beta) break;
      }
    }
  }
  return best;
}

// ---------------------------------------------------------------------------------------
// The static evaluation, summed from White's point of view and given to the side to move.
int32_t ReferenceSearch::evaluate() const {
  const Position& pos = pos_;
  const bool knightmate = pos.knightmate();
  int32_t sum = 0;

  // Material and placement: the piece-square table of the root (the empty square's row is 0).
  for (int s = 0; s < 64; s++) sum += pst_[pos.piece_on(s)][s];

  // The pawns of each side on each file; files -1 and 8, off the board, have none.
  int pawns[2][10] = {};
  for (int s = 0; s < 64; s++)
    if (is_pawn(pos.piece_on(s))) pawns[colour_of[pos.piece_on(s)]][file_of(s) + 1]++;
  for (int s = 0; s < 64; s++) {
    const int piece = pos.piece_on(s), f = file_of(s) + 1;
    if (piece == EMPTY) continue;
    const int side = colour_of[piece], sign = side == 0 ? 1 : -1;
    const int* own = pawns[side];
    const int* enemy = pawns[side ^ 1];
    if (is_pawn(piece)) {
      // A doubled pawn costs 15, and a pawn 5 n n for n of: no own pawn on the file to its
      // left, none on the file to its right (isolated), no enemy pawn on its file (exposed).
      const int n = (own[f - 1] == 0) + (own[f + 1] == 0) + (enemy[f] == 0);
      sum -= sign * ((own[f] > 1 ? 15 : 0) + 5 * n * n);
    } else if (kind_of_piece(piece) == WHITE_ROOK && own[f] == 0) {
      // A rook on a file without its own pawns: 20 when the file is open, 10 when half open.
      sum += sign * (enemy[f] == 0 ? 20 : 10);
    }
  }

  // Square control: how many pieces of each side attack each square (pawns, kings and
  // knights as they move in the variant, sliders up to the first piece in their way). The
  // side with more attackers on a square gets its weight, counted from that side's end of
  // the board.
  int attackers[2][64] = {};
  const Bitboard occupied = pos.occupied();
  for (int s = 0; s < 64; s++) {
    const int piece = pos.piece_on(s);
    if (piece == EMPTY) continue;
    for (Bitboard b = piece_attacks(knightmate, piece, s, occupied); b;) attackers[colour_of[piece]][pop_square(b)]++;
  }
  for (int s = 0; s < 64; s++) {
    if (attackers[0][s] > attackers[1][s]) sum += control_weight[s];
    if (attackers[1][s] > attackers[0][s]) sum -= control_weight[s ^ 7];
  }

  // The noise: -8 to 8, from the position's key and the game's seed, so that games vary.
  sum += static_cast<int32_t>((pos.key() ^ noise_seed_) % 17) - 8;

  sum = std::clamp(sum, -EVAL_LIMIT, EVAL_LIMIT);  // no real position comes near the bound
  return pos.side_to_move() == 0 ? sum : -sum;
}

// ---------------------------------------------------------------------------------------
// The pseudo-legal moves of the side to move whose base key reaches the threshold (0 for
// all; CAPTURE_KEY for the quiescence search), with their ordering keys: the base key (a
// capture's victim's value, less the mover's when the square is defended, over CAPTURE_KEY;
// a quiet move's QUIET_KEY, less the mover's value when the square is attacked) with the
// move's history counter in its low bits. Returns the count.
int ReferenceSearch::generate(MoveEntry* out, uint16_t threshold) const {
  const Bitboard enemy_attacks = attacked_squares(pos_, pos_.side_to_move() ^ 1);
  return static_cast<int>(generate_moves(pos_, enemy_attacks, threshold, history_, out) - out);
}

}  // namespace tobrik::reference
