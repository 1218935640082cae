// Positions as text: the placement field of FEN, with M for Knightmate's king-stepping piece.
#pragma once

#include <string>

#include "position/position.h"

namespace tobrik {

// The placement field of the position's FEN, rank 8 first: "rnbqkbnr/pppppppp/8/...". In
// Knightmate the king-stepping piece is "M" / "m".
std::string placement_text(const Position& pos);

}  // namespace tobrik
