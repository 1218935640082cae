// The one global position: 64 squares, castling rights, en-passant square and the ply of
// the last irreversible move, as 67 consecutive bytes that the undo log addresses by number.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace tobrik {

// Squares are file-major: square = file * 8 + rank, a1 0, a2 1, b1 8, h8 63.
constexpr int file_of(int square) { return square >> 3; }
constexpr int rank_of(int square) { return square & 7; }
constexpr int make_square(int file, int rank) { return file * 8 + rank; }
// The squares of the rook that castles with the king's move from king_from to king_to: its
// corner on the side the king goes to, and the square the king passes over.
constexpr int castling_rook_from(int king_from, int king_to) {
  return make_square(file_of(king_to) == 6 ? 7 : 0, rank_of(king_from));
}
constexpr int castling_rook_to(int king_from, int king_to) {
  return make_square(file_of(king_to) == 6 ? 5 : 3, rank_of(king_from));
}

enum Piece : uint8_t {
  EMPTY = 0,
  WHITE_KING = 1, WHITE_QUEEN, WHITE_ROOK, WHITE_BISHOP, WHITE_KNIGHT, WHITE_PAWN,
  BLACK_KING = 7, BLACK_QUEEN, BLACK_ROOK, BLACK_BISHOP, BLACK_KNIGHT, BLACK_PAWN,
};
constexpr int BLACK_OFFSET = 6;  // a black piece's code is its white code plus 6
constexpr int PIECE_CODES = 13;

// The letter of each piece code, by index.
inline constexpr char PIECE_LETTERS[] = "-KQRBNPkqrbnp";

enum CastleRight : uint8_t { WHITE_SHORT = 1, WHITE_LONG = 2, BLACK_SHORT = 4, BLACK_LONG = 8 };

// Byte locations of the position, as the undo log records them.
enum Location : uint8_t { CASTLE_FLAGS = 64, EP_SQUARE = 65, IRREVERSIBLE_PLY = 66 };
constexpr int POSITION_SIZE = 67;

struct Position {
  uint8_t board[64];
  uint8_t castle_flags;
  uint8_t ep_square;          // square of the pawn that may be taken en passant, 0 for none
  uint8_t irreversible_ply;   // low 8 bits of the ply of the last capture or pawn move
};
static_assert(sizeof(Position) == POSITION_SIZE);

inline Position position;
inline uint8_t* position_bytes() { return reinterpret_cast<uint8_t*>(&position); }

// Half-moves of game and search together; the side to move is ply & 1 (0 White).
inline int32_t ply;

// Kept in step with the board by every change of a square (setup, make and unmake), so that
// nothing has to scan the board:
// the squares of each piece code (bit s for square s; [0] is scratch, written, never read),
inline uint64_t piece_squares[PIECE_CODES];
// the squares of White's pieces and of Black's ([2], by colour_of the empty square, is
// scratch too),
inline uint64_t colour_squares[3];
// and the sum of square_values over the pieces on the board. The evaluation fills
// square_values (its piece-square table) before every search.
inline int32_t square_values[PIECE_CODES][64];
inline int32_t square_value_sum;

// The colour of a piece code: 0 White, 1 Black, 2 for the empty square.
inline constexpr uint8_t colour_of[PIECE_CODES] = {2, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};

// Bit s is set when square s holds a piece.
inline uint64_t occupied_squares() { return colour_squares[0] | colour_squares[1]; }

// Sets everything kept beside the board from the board itself; needed after the board has
// been written directly (a setup does it).
void sync_board_sets();
// Whether everything kept beside the board agrees with the board (for tests and fuzzing).
bool board_sets_match();

// The lowest square of a mask, and the mask without it.
inline int pop_square(uint64_t& mask) {
  const int s = std::countr_zero(mask);
  mask &= mask - 1;
  return s;
}

inline constexpr char START_POSITION[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// Reads a position text; on any fault writes "fen error" (unless told to stay silent) and
// leaves the game untouched. Returns whether the text was accepted.
bool setup_board(const char* text, bool report_error = true);
void reset_stacks();

}  // namespace tobrik
