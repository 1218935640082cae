// Move generation: the pseudo-legal moves of the side to move with their 16-bit ordering
// keys, and the list of the legal ones.
#pragma once

#include <cstdint>

#include "position/attacks.h"
#include "position/capacity.h"
#include "position/move.h"
#include "position/position.h"

namespace tobrik {

// Each side's two castlings: the right, the king's move, the squares between king and rook
// and the square the king passes over.
struct Castling { uint8_t right; Move move; Bitboard empty; int passed; };
inline constexpr Castling castlings[2][2] = {
    {{WHITE_SHORT, WHITE_SHORT_CASTLING, bit(40) | bit(48), 40},
     {WHITE_LONG, WHITE_LONG_CASTLING, bit(24) | bit(16) | bit(8), 24}},
    {{BLACK_SHORT, BLACK_SHORT_CASTLING, bit(47) | bit(55), 47},
     {BLACK_LONG, BLACK_LONG_CASTLING, bit(31) | bit(23) | bit(15), 31}},
};

// Base keys are multiples of 512 (the history counters, below 512, fill the bits under
// them): a capture's key is its victim's value above CAPTURE_KEY, a quiet move's QUIET_KEY,
// less the mover's value when the opponent attacks the destination.
inline constexpr uint16_t order_value[13] = {0,    0,    4608, 2560, 1536, 1536, 512,
                                             0,    4608, 2560, 1536, 1536, 512};
constexpr uint16_t QUIET_KEY = 5120;
constexpr uint16_t CAPTURE_KEY = 5632;

// The base key of a move of mover onto a square that holds victim (EMPTY for none) and that
// the opponent attacks or not.
constexpr uint16_t base_key(int mover, int victim, bool attacked) {
  const int base = (victim != EMPTY ? CAPTURE_KEY + order_value[victim] : QUIET_KEY) -
                   (attacked ? order_value[mover] : 0);
  return static_cast<uint16_t>(base);
}

// A generated move's key without its history counter: its base key.
constexpr uint16_t base_of_key(uint16_t key) { return static_cast<uint16_t>(key & ~511u); }

// History counters of no search: every key its base key.
inline constexpr uint16_t NO_HISTORY[4096] = {};

// Appends to out the pseudo-legal moves of the side to move whose base key reaches the
// threshold (promotions and castling whatever their key), each with the key base |
// history[its from and to squares], and returns the end. attacked: the squares the side not
// to move attacks. With a threshold that no quiet move reaches, only captures (and the
// promotions that take nothing) are looked for, and only of the enemy pieces on the squares
// of reach. At most MAX_MOVES entries.
MoveEntry* generate_moves(const Position& pos, Bitboard attacked, uint16_t threshold, const uint16_t* history,
                          MoveEntry* out, Bitboard reach = ~Bitboard{0});

// The moves of generate_moves at threshold 0, in an order of their own (each piece's quiet
// moves, then its captures), for callers that take them by key.
MoveEntry* generate_all_moves(const Position& pos, Bitboard attacked, const uint16_t* history, MoveEntry* out);

// The same at CAPTURE_KEY: the captures, the promotions and castling.
MoveEntry* generate_captures(const Position& pos, Bitboard attacked, const uint16_t* history, MoveEntry* out,
                             Bitboard reach = ~Bitboard{0});

// The moves a full generation (threshold 0) gives in two parts: generate_captures' moves,
// those whose key reaches CAPTURE_KEY, which come before every quiet move, with the
// promotions and castling; and, here, all moves with a key below CAPTURE_KEY, which come
// after them. Together they are the full generation's moves once each, keys alike, the
// promotions and castling twice (their keys are below CAPTURE_KEY). With the squares the
// side to move attacks as generate_captures' reach, the first part leaves out no capture.
MoveEntry* generate_all_but_good_captures(const Position& pos, Bitboard attacked, const uint16_t* history,
                                          MoveEntry* out);

// Whether move m, one the generator gives in the position, leaves the mover's king (the
// square king_square_of gives it after the move) attacked, told before the move is made: the
// guard's verdict (a KingGuard of the position), and for the moves it cannot judge the
// attackers of the king's square once the move's squares have changed.
bool leaves_king_attacked(const Position& pos, const KingGuard& guard, Move m);

// The legal moves of a position with their ordering keys (base keys, or with the history
// counters given), in the generator's order: the moves that do not leave the mover's king
// attacked.
class LegalMoves {
 public:
  explicit LegalMoves(const Position& pos, const uint16_t* history = NO_HISTORY);
  int size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const MoveEntry* begin() const { return moves_; }
  const MoveEntry* end() const { return moves_ + count_; }
  MoveEntry* begin() { return moves_; }
  MoveEntry* end() { return moves_ + count_; }
  bool contains(Move m) const;

 private:
  MoveEntry moves_[MAX_MOVES];
  int count_ = 0;
};

// Whether the side to move has a legal move.
bool has_legal_move(const Position& pos);

// Whether m is one of the legal moves of the position, code for code as the generator gives
// it (special-move mark included).
bool is_legal_move(const Position& pos, Move m);

}  // namespace tobrik
