// The 16-bit move code: to-square bits 0-5, from-square bits 6-11, MOVE_SPECIAL bit 12,
// promotion index bits 13-14 into "QRBN". 0 means no move.
#pragma once

#include <cstdint>

namespace tobrik {

using Move = uint16_t;

constexpr Move MOVE_SPECIAL = 4096;
constexpr int PROMOTION_SHIFT = 13;
constexpr Move SQUARES_MASK = 0x0FFF;  // from and to: the index of the history counters

inline constexpr char PROMOTION_LETTERS[] = "QRBN";

constexpr int move_to(Move m) { return m & 63; }
constexpr int move_from(Move m) { return (m >> 6) & 63; }
constexpr int promotion_index(Move m) { return (m >> PROMOTION_SHIFT) & 3; }
constexpr Move make_move_code(int from, int to) { return static_cast<Move>(from * 64 + to); }

// Castling is the king's move with MOVE_SPECIAL.
constexpr Move WHITE_SHORT_CASTLING = 6192;  // e1g1
constexpr Move WHITE_LONG_CASTLING = 6160;   // e1c1
constexpr Move BLACK_SHORT_CASTLING = 6647;  // e8g8
constexpr Move BLACK_LONG_CASTLING = 6615;   // e8c8

}  // namespace tobrik
