// Move text in and out: standard algebraic notation, coordinate notation and mixtures read,
// coordinate notation (e2e4, e7e8=Q) and standard algebraic notation (Nbd2, exd6, O-O, Rxe7+)
// written.
#pragma once

#include "position/move.h"
#include "position/position.h"

namespace tobrik {

// The text of one move, at most "Qa1xb2+" or "e7e8=Q" and the NUL.
struct MoveText {
  char text[12];
  const char* c_str() const { return text; }
};

// The one legal move the text names, or 0 (no move named, none legal, or more than one).
// When end is given it receives the character behind the move text (after any annotation
// characters).
Move parse_move(const Position& pos, const char* text, const char** end = nullptr);

// The two characters of a square, "e4".
MoveText square_text(int square);
// A move of the side to move in coordinate notation: e2e4, e1g1 for castling, e7e8=Q for a
// promotion (the letter upper case for both sides; M for the king-stepping piece of
// Knightmate).
MoveText coordinate_text(const Position& pos, Move m);
// A legal move of the side to move in standard algebraic notation, with "+" for check and
// "#" for mate. The position is as it was afterwards.
MoveText san_text(const Position& pos, Move m);

}  // namespace tobrik
