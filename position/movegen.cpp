#include "position/movegen.h"

#include <algorithm>

#include "position/attacks.h"
#include "position/bitboard.h"
#include "position/position.h"
#include "position/rules.h"

namespace tobrik {

namespace {

// What the generator of one call needs at hand.
struct Gen {
  const uint8_t* board;
  const uint8_t* attacked;  // the opponent's attack counts
  uint16_t threshold;
};

inline void append(Move m, uint16_t key) {
  if (move_sp < MOVE_STACK_SIZE) move_stack[move_sp++] = {m, key};
}

// Returns whether the move was appended.
inline bool push_move(const Gen& g, int from, int to) {
  const unsigned victim = g.board[to];
  uint16_t base = victim ? static_cast<uint16_t>(CAPTURE_KEY + order_value[victim]) : QUIET_KEY;
  if (g.attacked[to]) base = static_cast<uint16_t>(base - order_value[g.board[from]]);
  if (base < g.threshold || move_sp >= MOVE_STACK_SIZE) return false;
  const Move m = make_move_code(from, to);
  move_stack[move_sp++] = {m, static_cast<uint16_t>(base | history[m])};
  return true;
}

inline void push_promotions(int from, int to) {
  const Move m = make_move_code(from, to);
  const uint16_t key = static_cast<uint16_t>(QUIET_KEY | history[m]);
  for (int index = 0; index < 4; index++)
    append(static_cast<Move>(m + MOVE_SPECIAL + (index << PROMOTION_SHIFT)), key);
}

inline void push_pawn_capture(const Gen& g, int from, int to) {
  const int r = rank_of(to);
  if (r == 0 || r == 7) push_promotions(from, to);
  else push_move(g, from, to);
}

inline void push_steps(const Gen& g, int s, const step_list& steps, int own_low, int own_high) {
  for (int i = 0; i < steps.count; i++) {
    const int t = steps.squares[i];
    const int p = g.board[t];
    if (p < own_low || p > own_high) push_move(g, s, t);
  }
}

inline void push_ray(const Gen& g, int s, const ray& r, int own_low, int own_high) {
  for (int i = 0; i < r.length; i++) {
    const int t = r.squares[i];
    const int p = g.board[t];
    if (p == EMPTY) {
      push_move(g, s, t);
      continue;
    }
    if (p < own_low || p > own_high) push_move(g, s, t);
    return;
  }
}

inline void push_rays(const Gen& g, int s, const uint8_t (&bits)[4], int own_low, int own_high) {
  for (uint8_t b : bits) push_ray(g, s, rays[s][b], own_low, own_high);
}

inline bool is_black(int p) { return p > BLACK_OFFSET; }
inline bool is_white(int p) { return p != EMPTY && p <= BLACK_OFFSET; }

void white_pawn(const Gen& g, int s) {
  const int f = file_of(s);
  if (f != 7 && is_black(g.board[s + 9])) push_pawn_capture(g, s, s + 9);
  if (f != 0 && is_black(g.board[s - 7])) push_pawn_capture(g, s, s - 7);
  if (g.board[s + 1]) return;
  if (rank_of(s + 1) == 7) {
    push_promotions(s, s + 1);
    return;
  }
  push_move(g, s, s + 1);
  if (rank_of(s) == 1 && g.board[s + 2] == EMPTY && push_move(g, s, s + 2) && g.attacked[s + 1])
    move_stack[move_sp - 1].move |= MOVE_SPECIAL;
}

void black_pawn(const Gen& g, int s) {
  const int f = file_of(s);
  if (f != 7 && is_white(g.board[s + 7])) push_pawn_capture(g, s, s + 7);
  if (f != 0 && is_white(g.board[s - 9])) push_pawn_capture(g, s, s - 9);
  if (g.board[s - 1]) return;
  if (rank_of(s - 1) == 0) {
    push_promotions(s, s - 1);
    return;
  }
  push_move(g, s, s - 1);
  if (rank_of(s) == 6 && g.board[s - 2] == EMPTY && push_move(g, s, s - 2) && g.attacked[s - 1])
    move_stack[move_sp - 1].move |= MOVE_SPECIAL;
}

inline void push_castling(Move m) {
  append(m, static_cast<uint16_t>(QUIET_KEY | history[m & SQUARES_MASK]));
}

void castling(const Gen& g, int side) {
  const uint8_t flags = position.castle_flags;
  if (flags == 0 || in_check()) return;
  const uint8_t* b = g.board;
  if (side == 0) {
    if ((flags & WHITE_SHORT) && !b[40] && !b[48] && !g.attacked[40]) push_castling(WHITE_SHORT_CASTLING);
    if ((flags & WHITE_LONG) && !b[24] && !b[16] && !b[8] && !g.attacked[24]) push_castling(WHITE_LONG_CASTLING);
  } else {
    if ((flags & BLACK_SHORT) && !b[47] && !b[55] && !g.attacked[47]) push_castling(BLACK_SHORT_CASTLING);
    if ((flags & BLACK_LONG) && !b[31] && !b[23] && !b[15] && !g.attacked[31]) push_castling(BLACK_LONG_CASTLING);
  }
}

// The en-passant square holds the pawn that has just stepped two squares; after "white" or
// "black" it may hold a pawn of the side to move, which no one takes en passant.
void en_passant(const Gen& g, int side) {
  const int ep = position.ep_square;
  if (ep == 0 || g.board[ep] != (side == 0 ? BLACK_PAWN : WHITE_PAWN)) return;
  const uint8_t pawn = side == 0 ? WHITE_PAWN : BLACK_PAWN;
  const int to = side == 0 ? ep + 1 : ep - 1;
  if (file_of(ep) != 0 && g.board[ep - 8] == pawn && push_move(g, ep - 8, to))
    move_stack[move_sp - 1].move |= MOVE_SPECIAL;
  if (file_of(ep) != 7 && g.board[ep + 8] == pawn && push_move(g, ep + 8, to))
    move_stack[move_sp - 1].move |= MOVE_SPECIAL;
}

}  // namespace

void generate_moves(uint16_t threshold) {
  gen_threshold = threshold;
  const int side = ply & 1;
  const Gen g{position.board, sides[side ^ 1].attacks, threshold};
  const int own_low = side ? BLACK_KING : WHITE_KING;
  const int own_high = side ? BLACK_PAWN : WHITE_PAWN;
  const bool km = knightmate != 0;
  for (uint64_t occupied = occupied_squares(); occupied;) {
    const int s = pop_square(occupied);
    const int p = g.board[s];
    if (p < own_low || p > own_high) continue;
    switch (p - (side ? BLACK_OFFSET : 0)) {
      case WHITE_PAWN: side ? black_pawn(g, s) : white_pawn(g, s); break;
      case WHITE_KNIGHT:
        push_steps(g, s, km ? king_steps[s] : knight_jumps[s], own_low, own_high);
        break;
      case WHITE_KING:
        push_steps(g, s, km ? knight_jumps[s] : king_steps[s], own_low, own_high);
        break;
      case WHITE_ROOK: push_rays(g, s, straight_dir_bits, own_low, own_high); break;
      case WHITE_BISHOP: push_rays(g, s, diagonal_dir_bits, own_low, own_high); break;
      case WHITE_QUEEN:
        for (const ray& r : rays[s]) push_ray(g, s, r, own_low, own_high);
        break;
      default: break;
    }
  }
  castling(g, side);
  en_passant(g, side);
}

namespace {

// The search's generator: pieces by kind from their sets, targets as sets. It writes into
// the room behind the stack as well; generate_search_moves checks the count afterwards.
struct SetGen {
  const uint8_t* board;
  Bitboard attacked;  // the opponent's attacks
  uint16_t threshold;
  move_entry* out;

  void push(int from, int to) {
    const unsigned victim = board[to];
    uint16_t base = victim ? static_cast<uint16_t>(CAPTURE_KEY + order_value[victim]) : QUIET_KEY;
    if (attacked & bit(to)) base = static_cast<uint16_t>(base - order_value[board[from]]);
    if (base < threshold) return;
    const Move m = make_move_code(from, to);
    *out++ = {m, static_cast<uint16_t>(base | history[m])};
  }
  // The same for a capture onto `to`, with what push reads from the board and the attacks
  // given: the key of the victim (CAPTURE_KEY plus its value) and whether `to` is attacked.
  void push_capture(int from, int to, uint16_t victim_key, bool defended) {
    const uint16_t base = defended ? static_cast<uint16_t>(victim_key - order_value[board[from]]) : victim_key;
    if (base < threshold) return;
    const Move m = make_move_code(from, to);
    *out++ = {m, static_cast<uint16_t>(base | history[m])};
  }
  void push_promotions(int from, int to) {
    const Move m = make_move_code(from, to);
    const uint16_t key = static_cast<uint16_t>(QUIET_KEY | history[m]);
    for (int index = 0; index < 4; index++)
      *out++ = {static_cast<Move>(m + MOVE_SPECIAL + (index << PROMOTION_SHIFT)), key};
  }
  // A pawn's double step, special when the square it passes over is attacked.
  void push_double_step(int from, int to, int passed) {
    const move_entry* before = out;
    push(from, to);
    if (out != before && (attacked & bit(passed))) out[-1].move |= MOVE_SPECIAL;
  }
  void push_targets(int from, Bitboard targets) {
    while (targets) push(from, pop_square(targets));
  }
};

// Pawn moves of the side, by set: captures to each side, then steps and double steps.
// up is the step towards the pawns' last rank (+1 for White, -1 for Black).
void pawn_moves(SetGen& g, int side, Bitboard pawns, Bitboard enemy, Bitboard empty, bool quiets) {
  const Bitboard last_rank = side == 0 ? RANK_8 : RANK_1;
  const int up = side == 0 ? 1 : -1;
  // Captures towards the h-file (+9 White, +7 Black) and the a-file (-7 White, -9 Black).
  const int right = 8 + up, left = -8 + up;
  Bitboard captures = ((pawns & ~FILE_H) << right) & enemy;
  for (Bitboard b = captures; b;) {
    const int to = pop_square(b);
    if (bit(to) & last_rank) g.push_promotions(to - right, to);
    else g.push(to - right, to);
  }
  captures = ((pawns & ~FILE_A) >> -left) & enemy;
  for (Bitboard b = captures; b;) {
    const int to = pop_square(b);
    if (bit(to) & last_rank) g.push_promotions(to - left, to);
    else g.push(to - left, to);
  }
  const Bitboard steps = (side == 0 ? pawns << 1 : pawns >> 1) & empty;
  for (Bitboard b = steps & last_rank; b;) {
    const int to = pop_square(b);
    g.push_promotions(to - up, to);
  }
  if (!quiets) return;
  for (Bitboard b = steps & ~last_rank; b;) {
    const int to = pop_square(b);
    g.push(to - up, to);
  }
  const Bitboard third = side == 0 ? RANK_1 << 2 : RANK_1 << 5;  // one step from home
  const Bitboard doubles = (side == 0 ? (steps & third) << 1 : (steps & third) >> 1) & empty;
  for (Bitboard b = doubles; b;) {
    const int to = pop_square(b);
    g.push_double_step(to - 2 * up, to, to - up);
  }
}

// Captures alone (and the promotions that are no captures), victim by victim: for each
// enemy piece the side attacks, the pieces that attack it. A capture on a square the
// opponent attacks passes the threshold only when the victim is worth at least as much as
// the piece that takes (order_value), so only those pieces are looked for there; a pawn's
// capture onto the last rank is a promotion, which always passes.
void captures_by_victim(SetGen& g, int side, Bitboard enemy, Bitboard occupied, Bitboard reach) {
  const Bitboard pawns = pieces(side, WHITE_PAWN), kings = pieces(side, WHITE_KING);
  const Bitboard knights = pieces(side, WHITE_KNIGHT), bishops = pieces(side, WHITE_BISHOP);
  const Bitboard rooks = pieces(side, WHITE_ROOK), queens = pieces(side, WHITE_QUEEN);
  const Bitboard last_rank = side == 0 ? RANK_8 : RANK_1;
  for (Bitboard victims = enemy & reach; victims;) {
    const int to = pop_square(victims);
    const bool defended = (g.attacked & bit(to)) != 0;
    const uint16_t victim_key = static_cast<uint16_t>(CAPTURE_KEY + order_value[g.board[to]]);
    const unsigned limit = defended ? order_value[g.board[to]] : order_value[WHITE_QUEEN];
    // A pawn takes on `to` from where a pawn of the other colour on `to` would take.
    if (limit >= order_value[WHITE_PAWN] || (bit(to) & last_rank)) {
      const Bitboard pawn_takers =
          pawns & (side == 0 ? black_pawn_attacks(bit(to)) : white_pawn_attacks(bit(to)));
      for (Bitboard b = pawn_takers; b;) {
        const int from = pop_square(b);
        if (bit(to) & last_rank) g.push_promotions(from, to);
        else g.push_capture(from, to, victim_key, defended);
      }
    }
    Bitboard takers = kings & (knightmate ? knight_jump_squares[to] : king_step_squares[to]);
    if (limit >= order_value[WHITE_KNIGHT]) {
      takers |= knights & (knightmate ? king_step_squares[to] : knight_jump_squares[to]);
      const Bitboard diagonal = bishops | (limit >= order_value[WHITE_QUEEN] ? queens : 0);
      if (diagonal) takers |= bishop_attacks(to, occupied) & diagonal;
      const Bitboard straight = (limit >= order_value[WHITE_ROOK] ? rooks : 0) |
                                (limit >= order_value[WHITE_QUEEN] ? queens : 0);
      if (straight) takers |= rook_attacks(to, occupied) & straight;
    }
    while (takers) g.push_capture(pop_square(takers), to, victim_key, defended);
  }
  const Bitboard steps = (side == 0 ? pawns << 1 : pawns >> 1) & ~occupied & last_rank;
  for (Bitboard b = steps; b;) {
    const int to = pop_square(b);
    g.push_promotions(to - (side == 0 ? 1 : -1), to);
  }
}

}  // namespace

void generate_search_moves(uint16_t threshold, uint64_t attacked, uint64_t reach) {
  gen_threshold = threshold;
  const int side = ply & 1;
  const int base = move_sp;
  SetGen g{position.board, attacked, threshold, move_stack + base};
  const Bitboard own = colour_squares[side], enemy = colour_squares[side ^ 1];
  const Bitboard occupied = own | enemy;
  // Quiet moves have a base key of at most QUIET_KEY: above it, captures alone can pass
  // (and the promotions and castling that pass every threshold).
  const bool quiets = threshold <= QUIET_KEY;
  const Bitboard targets = quiets ? ~own : enemy;

  if (!quiets) {
    captures_by_victim(g, side, enemy, occupied, reach);
    goto castling;
  }
  pawn_moves(g, side, pieces(side, WHITE_PAWN), enemy, ~occupied, quiets);
  for (Bitboard b = jumpers(side); b;) {
    const int s = pop_square(b);
    g.push_targets(s, knight_jump_squares[s] & targets);
  }
  for (Bitboard b = steppers(side); b;) {
    const int s = pop_square(b);
    g.push_targets(s, king_step_squares[s] & targets);
  }
  for (Bitboard b = straight_sliders(side); b;) {
    const int s = pop_square(b);
    g.push_targets(s, rook_attacks(s, occupied) & targets);
  }
  for (Bitboard b = diagonal_sliders(side); b;) {
    const int s = pop_square(b);
    g.push_targets(s, bishop_attacks(s, occupied) & targets);
  }

  // Castling: no threshold; not while in check; the square the king passes over not attacked.
castling:
  const uint8_t flags = position.castle_flags;
  if (flags && !(attacked & bit(king_square_of(side)))) {
    const uint8_t* b = position.board;
    auto castle = [&](Move m) { *g.out++ = {m, static_cast<uint16_t>(QUIET_KEY | history[m & SQUARES_MASK])}; };
    if (side == 0) {
      if ((flags & WHITE_SHORT) && !b[40] && !b[48] && !(attacked & bit(40))) castle(WHITE_SHORT_CASTLING);
      if ((flags & WHITE_LONG) && !b[24] && !b[16] && !b[8] && !(attacked & bit(24))) castle(WHITE_LONG_CASTLING);
    } else {
      if ((flags & BLACK_SHORT) && !b[47] && !b[55] && !(attacked & bit(47))) castle(BLACK_SHORT_CASTLING);
      if ((flags & BLACK_LONG) && !b[31] && !b[23] && !b[15] && !(attacked & bit(31))) castle(BLACK_LONG_CASTLING);
    }
  }

  // En passant, keyed as a quiet pawn move (so never at the quiescence threshold).
  const int ep = position.ep_square;
  if (quiets && ep != 0 && position.board[ep] == (side == 0 ? BLACK_PAWN : WHITE_PAWN)) {
    const uint8_t pawn = side == 0 ? WHITE_PAWN : BLACK_PAWN;
    const int to = side == 0 ? ep + 1 : ep - 1;
    for (const int from : {ep - 8, ep + 8}) {
      if ((from == ep - 8 ? file_of(ep) == 0 : file_of(ep) == 7) || position.board[from] != pawn) continue;
      const move_entry* before = g.out;
      g.push(from, to);
      if (g.out != before) g.out[-1].move |= MOVE_SPECIAL;
    }
  }

  move_sp = static_cast<int>(g.out - move_stack);
  if (move_sp > MOVE_STACK_SIZE) {  // beyond the room: the ordered generator decides what fits
    move_sp = base;
    compute_attacks();
    generate_moves(threshold);
  }
}

int compare_moves(const void* a, const void* b) {
  const move_entry& x = *static_cast<const move_entry*>(a);
  const move_entry& y = *static_cast<const move_entry*>(b);
  if (x.key < y.key) return -1;
  if (x.key > y.key) return 1;
  return static_cast<int16_t>(x.move) - static_cast<int16_t>(y.move);
}

void sort_moves(move_entry* first, move_entry* last) {
  // compare_moves is a total order on a slice (no move appears twice), so any sort gives
  // the same result; insertion sort is fastest for the few dozen moves of a node.
  for (move_entry* i = first + 1; i < last; i++) {
    const move_entry e = *i;
    move_entry* j = i;
    while (j > first && compare_moves(&e, j - 1) < 0) {
      *j = *(j - 1);
      j--;
    }
    *j = e;
  }
}

}  // namespace tobrik
