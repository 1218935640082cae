#include "position/movegen.h"

#include <algorithm>

#include "position/rules.h"
#include "position/attacks.h"
#include "position/position.h"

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
