// A position: the squares and the piece sets kept beside them, castling rights, the
// en-passant square, the ply, the key and the sum of the square values of a table it is lent.
// Making and taking back a move are its operations (make_move.h), each with the record the
// caller keeps. A position with its past (PlayedPosition: the records of the moves made on it
// and the keys of the positions on the way) is what a game and a search play on.
#pragma once

#include <cstdint>

#include "position/bitboard.h"
#include "position/capacity.h"
#include "position/hash.h"
#include "position/move.h"

namespace tobrik {

enum Piece : uint8_t {
  EMPTY = 0,
  WHITE_KING = 1, WHITE_QUEEN, WHITE_ROOK, WHITE_BISHOP, WHITE_KNIGHT, WHITE_PAWN,
  BLACK_KING = 7, BLACK_QUEEN, BLACK_ROOK, BLACK_BISHOP, BLACK_KNIGHT, BLACK_PAWN,
};
constexpr int BLACK_OFFSET = 6;  // a black piece's code is its white code plus 6
constexpr int PIECE_CODES = 13;

// The letter of each piece code, by index.
inline constexpr char PIECE_LETTERS[] = "-KQRBNPkqrbnp";

// The colour of a piece code: 0 White, 1 Black, 2 for the empty square.
inline constexpr uint8_t colour_of[PIECE_CODES] = {2, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
// The code of a side's piece of a kind, the kind given by its white code.
constexpr int code_of(int side, int white_code) { return white_code + side * BLACK_OFFSET; }
// The kind of a piece as its white code (0 for the empty square).
constexpr int kind_of_piece(int p) { return p > BLACK_OFFSET ? p - BLACK_OFFSET : p; }
// Whether a code is a pawn or a king of either colour.
constexpr bool is_pawn(int p) { return p == WHITE_PAWN || p == BLACK_PAWN; }
constexpr bool is_king(int p) { return p == WHITE_KING || p == BLACK_KING; }

enum CastleRight : uint8_t { WHITE_SHORT = 1, WHITE_LONG = 2, BLACK_SHORT = 4, BLACK_LONG = 8 };

// The rights cleared by a move from or to each square (the kings' and rooks' home squares).
inline constexpr uint8_t castle_mask[64] = {
    2, 0, 0, 0, 0, 0, 0, 8,  0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,  3, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,  1, 0, 0, 0, 0, 0, 0, 4,
};

// The squares of the rook that castles with the king's move from king_from to king_to: its
// corner on the side the king goes to, and the square the king passes over.
constexpr int castling_rook_from(int king_from, int king_to) {
  return make_square(file_of(king_to) == 6 ? 7 : 0, rank_of(king_from));
}
constexpr int castling_rook_to(int king_from, int king_to) {
  return make_square(file_of(king_to) == 6 ? 5 : 3, rank_of(king_from));
}

// What a move does beyond taking its piece from one square to another: the moves with
// MOVE_SPECIAL are castling (the king's), a promotion (a pawn's to the last rank), en passant
// (a pawn's to another file, onto an empty square) and a double step that gives the right to
// it (the mark is set only when the square passed over is attacked).
enum class MoveKind : uint8_t { PLAIN, CASTLING, PROMOTION, EN_PASSANT, DOUBLE_STEP };
// The kind of move m of the piece p that stands on its from-square.
constexpr MoveKind kind_of(Move m, int p) {
  if (!(m & MOVE_SPECIAL)) return MoveKind::PLAIN;
  if (is_king(p)) return MoveKind::CASTLING;
  const int to = move_to(m);
  if (rank_of(to) == 0 || rank_of(to) == 7) return MoveKind::PROMOTION;
  return file_of(move_from(m)) != file_of(to) ? MoveKind::EN_PASSANT : MoveKind::DOUBLE_STEP;
}

// The rights of a position that no move gives back: the castling rights, the square of the
// pawn that may be taken en passant (0 for none) and the low 8 bits of the ply of the last
// capture or pawn move (or of the setup). One word, which the record of a move keeps whole.
struct Rights {
  uint8_t castle_flags, ep_square, irreversible_ply, unused;
};

// The piece that the pawn of code `pawn` becomes by the promotion m.
constexpr uint8_t promoted_piece(int pawn, Move m) {
  return static_cast<uint8_t>(code_of(colour_of[pawn], WHITE_QUEEN) + promotion_index(m));
}

// One made move and what it changed that the move itself does not tell.
struct UndoRecord {
  Move move;
  uint8_t piece;     // the piece that moved, as it stood on the from-square
  uint8_t captured;  // what stood on the to-square (EMPTY for en passant too)
  Rights rights;     // as they were before the move
  int32_t value_sum;   // the sum of the square values before the move
  uint64_t piece_key;  // both keys of the pieces before the move (see both_keys)
};
static_assert(sizeof(UndoRecord) == 24);

// A square a move changed, and what stood there before it.
struct SquareChange {
  uint8_t square, before;
};
struct MoveChanges {
  int count;
  SquareChange squares[4];
};
// The squares the recorded move changed (two; three for en passant, four for castling).
constexpr MoveChanges changes_of(const UndoRecord& r) {
  const int from = move_from(r.move), to = move_to(r.move);
  const auto sq = [](int s) { return static_cast<uint8_t>(s); };
  switch (kind_of(r.move, r.piece)) {
    case MoveKind::CASTLING:
      return {4, {{sq(from), r.piece}, {sq(to), EMPTY},
                  {sq(castling_rook_from(from, to)), static_cast<uint8_t>(r.piece + (WHITE_ROOK - WHITE_KING))},
                  {sq(castling_rook_to(from, to)), EMPTY}}};
    case MoveKind::EN_PASSANT:
      return {3, {{sq(from), r.piece}, {sq(to), EMPTY},
                  {sq(make_square(file_of(to), rank_of(from))),
                   static_cast<uint8_t>(r.piece == WHITE_PAWN ? BLACK_PAWN : WHITE_PAWN)}}};
    default:
      return {2, {{sq(from), r.piece}, {sq(to), r.captured}}};
  }
}

enum class Variant : uint8_t { NORMAL, KNIGHTMATE };

// The values of each piece code on each square whose sum the position keeps; the evaluation
// fills them (its piece-square table) before every search and lends them to the search's
// position. Row 0, the empty square, is 0.
using SquareValues = int32_t[PIECE_CODES][64];
// The values of a position that has been lent none: all 0.
inline constexpr SquareValues NO_SQUARE_VALUES = {};

inline constexpr char START_POSITION[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

class Position {
 public:
  // An empty board, White to move, normal chess.
  Position();

  Variant variant() const { return variant_; }
  void set_variant(Variant v) { variant_ = v; }
  // Knightmate: each king jumps like a knight and each knight steps like a king.
  bool knightmate() const { return variant_ == Variant::KNIGHTMATE; }

  uint8_t piece_on(int s) const { return board_[s]; }
  const uint8_t* board() const { return board_; }
  // The squares of a piece code, of a side's pieces of a kind, of a side, of every piece.
  Bitboard pieces(int code) const { return piece_squares_[code]; }
  Bitboard pieces(int side, int white_code) const { return piece_squares_[code_of(side, white_code)]; }
  Bitboard colour(int side) const { return colour_squares_[side]; }
  Bitboard occupied() const { return colour_squares_[0] | colour_squares_[1]; }

  // Half-moves of the game and of any search on it; the side to move is ply & 1 (0 White).
  int ply() const { return ply_; }
  int side_to_move() const { return ply_ & 1; }
  uint8_t castle_flags() const { return rights_.castle_flags; }
  // The square of the pawn that may be taken en passant, 0 for none.
  uint8_t ep_square() const { return rights_.ep_square; }
  // The low 8 bits of the ply reached by the last capture or pawn move, or by the setup.
  uint8_t irreversible_ply() const { return rights_.irreversible_ply; }

  // The key of the pieces and the side to move.
  uint32_t key() const { return static_cast<uint32_t>(piece_key_) ^ side_key(ply_); }
  // A 64-bit key whose upper half is key() and whose lower half is the second key of the
  // pieces (wide_keys): the top k bits address a table of 2^k slots, the 16 below them check
  // the slot's entry, and for k = 16 these are key()'s halves.
  uint64_t wide_key() const { return uint64_t{key()} << 32 | (piece_key_ >> 32); }
  // Both keys of the pieces alone (see both_keys): a plain move changes them as make_move
  // does.
  uint64_t piece_key() const { return piece_key_; }

  // The sum of the square values over the pieces on the board.
  int32_t value_sum() const { return value_sum_; }
  int32_t square_value(int code, int s) const { return (*values_)[code][s]; }
  // Keeps the sum of these square values from now on (the sum is made afresh). The table is
  // the lender's, read by every move made, and must outlive its use by this position and by
  // its copies; a copy keeps the same table.
  void use_square_values(const SquareValues& values);
  void use_square_values(const SquareValues&&) = delete;

  // Makes a move of the side to move (one that the generator gives), writing its record,
  // and takes back the move of a record, the last one made (make_move.h).
  void make_move(Move m, UndoRecord& r);
  void unmake_move(const UndoRecord& r);
  // Passes the turn without a move (a search's null move): the other side to move, no
  // en-passant square, and the ply counted as irreversible, so that no repetition reaches
  // back across it. Taken back by unmake_null_move alone.
  void make_null_move(UndoRecord& r);
  void unmake_null_move(const UndoRecord& r);

  // Whether everything kept beside the board agrees with the board (for tests and fuzzing).
  bool sets_match_board() const;

 protected:
  // Sets the position from a position text (placement, side to move, castling rights,
  // en-passant file; the rest ignored), the irreversible ply at the ply. A malformed text (a
  // bad character, fewer or more than eight squares in a rank, a ninth rank, a pawn on the
  // first or last rank) changes nothing and returns false. Castling rights whose king and
  // rook are not at home are dropped, and so is an en-passant square without the pawn that
  // has just stepped two squares. The variant and the square values lent stay. (A position
  // with a past forgets it then too: only PlayedPosition sets up.)
  bool set_up(const char* text);
  // Gives the move to a side: the ply becomes 0 or 1; the board, the rights and the
  // en-passant square stay.
  void give_move_to(int side) { ply_ = side; }

 private:
  void place(int s, uint8_t p);
  void move_piece(int from, int to, uint8_t piece, uint8_t victim);
  void make_special_move(Move m, uint8_t piece, uint8_t victim);
  void unmake_special_move(const UndoRecord& r);
  void sync_board_sets();

  uint8_t board_[64];
  Rights rights_{};
  Variant variant_ = Variant::NORMAL;
  int32_t ply_ = 0;
  // The squares of each piece code ([0], the empty square's, is scratch: written, never
  // read) and of each colour ([2] is scratch too).
  Bitboard piece_squares_[PIECE_CODES];
  Bitboard colour_squares_[3];
  uint64_t piece_key_ = 0;  // both keys of the pieces: the second in the upper half
  int32_t value_sum_ = 0;
  const SquareValues* values_ = &NO_SQUARE_VALUES;
};

// A position with its past: the record of each move made on it since it began (at its setup,
// at the last give_move_to, or as the root a search started from), and the key of each
// position by ply, from its first ply on (where it began, or for a search's copy as far back
// in the game as the search looks). ROOM moves at most are made on it at once; a copy of it
// as a Position is the board alone.
template <int ROOM>
class PlayedPosition : public Position {
 public:
  PlayedPosition() { forget_past(); }

  // As Position's (which see), and the moves made so far are forgotten.
  bool set_up(const char* text) {
    if (!Position::set_up(text)) return false;
    forget_past();
    return true;
  }
  void give_move_to(int side) {
    Position::give_move_to(side);
    forget_past();
  }
  // Becomes the position root stands in, with no move made, and with root's keys from ply
  // first on (as far back as root knows them): what a search from root reads of the game.
  template <int OTHER>
  void start_from(const PlayedPosition<OTHER>& root, int first) {
    static_cast<Position&>(*this) = root;
    undo_count_ = 0;
    first_ply_ = first < root.first_ply() ? root.first_ply() : first > ply() ? ply() : first;
    for (int p = first_ply_; p <= ply(); p++) keys_[p] = root.key_at(p);
  }

  // Position's moves, with their records kept here (make_move.h).
  void make_move(Move m);
  void unmake_move();
  void make_null_move();
  void unmake_null_move();
  // The moves made since it began, and the record of the last one.
  int moves_made() const { return undo_count_; }
  const UndoRecord& last_move() const { return undo_[undo_count_ - 1]; }
  // The first ply whose key is known.
  int first_ply() const { return first_ply_; }
  // The key of the position at an earlier ply of the line that leads here, from the first ply
  // on.
  uint32_t key_at(int ply) const { return keys_[ply]; }

 private:
  void forget_past() {
    undo_count_ = 0;
    first_ply_ = ply();
    keys_[first_ply_] = key();
  }

  int first_ply_ = 0;
  int undo_count_ = 0;
  UndoRecord undo_[ROOM];
  uint32_t keys_[HASH_HISTORY_SIZE];
};

// A game's position: room for every move of the game and of a line of play shown from its end.
using GamePosition = PlayedPosition<HASH_HISTORY_SIZE>;
// A search's working copy: room for the deepest line below its root.
using SearchPosition = PlayedPosition<MAX_SEARCH_PLY + 1>;

}  // namespace tobrik

#include "position/make_move.h"
