// Squares, and sets of squares as 64-bit words: bit s stands for square s. Squares are
// file-major (square = file * 8 + rank, a1 0, a2 1, b1 8, h8 63), so each file is one byte of
// the word (a-file the lowest), one step towards rank 8 is a shift left by 1, one file
// towards h a shift left by 8. Everything here is fixed by the board's geometry; the tables
// are built while compiling.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace tobrik {

using Bitboard = uint64_t;

// The file (0 for a), the rank (0 for the first) and the square of a file and a rank.
constexpr int file_of(int square) { return square >> 3; }
constexpr int rank_of(int square) { return square & 7; }
constexpr int make_square(int file, int rank) { return file * 8 + rank; }

// The set holding square s alone.
constexpr Bitboard bit(int s) { return Bitboard{1} << s; }

constexpr Bitboard FILE_A = 0x00000000000000FFULL;
constexpr Bitboard FILE_H = 0xFF00000000000000ULL;
constexpr Bitboard RANK_1 = 0x0101010101010101ULL;
constexpr Bitboard RANK_8 = RANK_1 << 7;

// The lowest square of a non-empty set, taken out of it (b & (b - 1) clears the lowest bit).
inline int pop_square(Bitboard& b) {
  const int s = std::countr_zero(b);
  b &= b - 1;
  return s;
}
// The highest square of a non-empty set.
inline int last_square(Bitboard b) { return 63 - std::countl_zero(b); }
// Whether the set holds more than one square.
constexpr bool several(Bitboard b) { return (b & (b - 1)) != 0; }

// Squares attacked by white pawns: one rank up and one file right (+9) or left (-7).
constexpr Bitboard white_pawn_attacks(Bitboard pawns) {
  return ((pawns & ~FILE_H) << 9) | ((pawns & ~FILE_A) >> 7);
}
// Squares attacked by black pawns: one rank down and one file right (+7) or left (-9).
constexpr Bitboard black_pawn_attacks(Bitboard pawns) {
  return ((pawns & ~FILE_H) << 7) | ((pawns & ~FILE_A) >> 9);
}
// Squares attacked by the pawns of a side (0 White).
constexpr Bitboard pawn_attacks(int side, Bitboard pawns) {
  return side == 0 ? white_pawn_attacks(pawns) : black_pawn_attacks(pawns);
}

// The squares a pawn of each side (0 White) on each square attacks.
constexpr std::array<std::array<Bitboard, 64>, 2> pawn_attack_sets() {
  std::array<std::array<Bitboard, 64>, 2> t{};
  for (int s = 0; s < 64; s++) {
    t[0][s] = white_pawn_attacks(bit(s));
    t[1][s] = black_pawn_attacks(bit(s));
  }
  return t;
}
inline constexpr std::array<std::array<Bitboard, 64>, 2> pawn_attack_squares = pawn_attack_sets();

// The eight directions by bit number: up, up-right, right, down-right, down, down-left,
// left, up-left, as file and rank steps.
inline constexpr int DIRECTION_FILES[8] = {0, 1, 1, 1, 0, -1, -1, -1};
inline constexpr int DIRECTION_RANKS[8] = {1, 1, 0, -1, -1, -1, 0, 1};
// The knight's eight jumps, in the order of their direction bits.
inline constexpr int JUMP_FILES[8] = {-1, 1, 2, 2, -1, 1, -2, -2};
inline constexpr int JUMP_RANKS[8] = {2, 2, 1, -1, -2, -2, 1, -1};
// Direction bits of rook rays (files and ranks) and of bishop rays (the diagonals).
inline constexpr uint8_t STRAIGHT_DIRECTIONS[4] = {0, 2, 4, 6};
inline constexpr uint8_t DIAGONAL_DIRECTIONS[4] = {1, 3, 5, 7};

// The square one step of (df, dr) from s, or -1 off the board.
constexpr int step_from(int s, int df, int dr) {
  const int f = file_of(s) + df, r = rank_of(s) + dr;
  return f >= 0 && f < 8 && r >= 0 && r < 8 ? make_square(f, r) : -1;
}

// The squares of one step in each of eight directions from every square.
constexpr std::array<Bitboard, 64> step_sets(const int (&files)[8], const int (&ranks)[8]) {
  std::array<Bitboard, 64> t{};
  for (int s = 0; s < 64; s++)
    for (int d = 0; d < 8; d++)
      if (const int to = step_from(s, files[d], ranks[d]); to >= 0) t[s] |= bit(to);
  return t;
}
// Squares a king steps to from s, and a knight jumps to.
inline constexpr std::array<Bitboard, 64> king_step_squares = step_sets(DIRECTION_FILES, DIRECTION_RANKS);
inline constexpr std::array<Bitboard, 64> knight_jump_squares = step_sets(JUMP_FILES, JUMP_RANKS);

// A ray: the squares from a square in one direction up to the edge, nearest first.
struct Ray {
  uint8_t length;
  uint8_t squares[7];
};
constexpr std::array<std::array<Ray, 8>, 64> make_rays() {
  std::array<std::array<Ray, 8>, 64> t{};
  for (int s = 0; s < 64; s++)
    for (int d = 0; d < 8; d++)
      for (int to = step_from(s, DIRECTION_FILES[d], DIRECTION_RANKS[d]); to >= 0;
           to = step_from(to, DIRECTION_FILES[d], DIRECTION_RANKS[d]))
        t[s][d].squares[t[s][d].length++] = static_cast<uint8_t>(to);
  return t;
}
// rays[s][d]: the ray from s in direction d.
inline constexpr std::array<std::array<Ray, 8>, 64> rays = make_rays();

// The squares strictly between a and b when they share a file, rank or diagonal; none
// otherwise.
constexpr std::array<std::array<Bitboard, 64>, 64> between_sets() {
  std::array<std::array<Bitboard, 64>, 64> t{};
  for (int a = 0; a < 64; a++)
    for (int d = 0; d < 8; d++) {
      Bitboard nearer = 0;
      for (int i = 0; i < rays[a][d].length; i++) {
        t[a][rays[a][d].squares[i]] = nearer;
        nearer |= bit(rays[a][d].squares[i]);
      }
    }
  return t;
}
inline constexpr std::array<std::array<Bitboard, 64>, 64> between_squares = between_sets();

// The squares on the file and rank through s, and on its diagonals, s itself not.
struct Lines {
  Bitboard straight, diagonal;
};
constexpr std::array<Lines, 64> line_sets() {
  std::array<Lines, 64> t{};
  for (int s = 0; s < 64; s++)
    for (int i = 0; i < 4; i++) {
      for (int k = 0; k < rays[s][STRAIGHT_DIRECTIONS[i]].length; k++)
        t[s].straight |= bit(rays[s][STRAIGHT_DIRECTIONS[i]].squares[k]);
      for (int k = 0; k < rays[s][DIAGONAL_DIRECTIONS[i]].length; k++)
        t[s].diagonal |= bit(rays[s][DIAGONAL_DIRECTIONS[i]].squares[k]);
    }
  return t;
}
inline constexpr std::array<Lines, 64> line_squares = line_sets();

// Slider attacks by multiply-and-shift lookup: the occupancy of the squares that can block
// a ray (the rays without their last square) is multiplied by a number chosen so that the
// top bits of the product tell all occupancies with different attacks apart; those bits
// index a table of the attacks.
struct SliderTable {
  Bitboard mask;
  uint64_t magic;
  uint32_t offset;
  uint8_t shift;
};
struct SliderTables {
  SliderTable rook[64];
  SliderTable bishop[64];
  Bitboard attacks[102400 + 5248];
};
// Filled while compiling, in the one file that defines them (slider_tables.cpp).
extern const SliderTables slider_tables;

// Squares a rook on s attacks: along its file and rank up to and including the first
// occupied square in each direction.
inline Bitboard rook_attacks(int s, Bitboard occupied) {
  const SliderTable& t = slider_tables.rook[s];
  return slider_tables.attacks[t.offset + (((occupied & t.mask) * t.magic) >> t.shift)];
}
// Squares a bishop on s attacks, along its diagonals.
inline Bitboard bishop_attacks(int s, Bitboard occupied) {
  const SliderTable& t = slider_tables.bishop[s];
  return slider_tables.attacks[t.offset + (((occupied & t.mask) * t.magic) >> t.shift)];
}

}  // namespace tobrik
