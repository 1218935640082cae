// Moves as the protocols write and read them: coordinate text with its promotion letter
// (UCI's and the web page's), and what a move does to the fifty-move count.
#pragma once

#include <string>

#include "position/move.h"
#include "position/position.h"

namespace tobrik {

// The square's name: "e4".
std::string square_name(int square);

// Whether m is a pawn's move to the last rank in the position.
bool is_promotion(const Position& pos, Move m);

// The promotion letter the protocols write for m, a promotion: lower case, and "m" for the
// king-stepping piece of Knightmate.
char promotion_char(const Position& pos, Move m);

// A move in coordinate text: "e2e4", "e7e8q"; in Knightmate the promotion to the
// king-stepping piece is "m". The move must be one of the side to move's in the position.
std::string move_text(const Position& pos, Move m);

// The legal move of the side to move that the coordinate text names, or 0. The promotion
// letter may be either case; in Knightmate "n" names the king-stepping piece too.
Move parse_coordinate_move(const Position& pos, const std::string& text);

// Whether m, to be made in the position, starts the fifty-move count afresh: a pawn's move or
// a capture.
inline bool resets_fifty_move_count(const Position& pos, Move m) {
  return is_pawn(pos.piece_on(move_from(m))) || pos.piece_on(move_to(m)) != EMPTY;
}

}  // namespace tobrik
