// The line of play a door shows for a search: the search's own line while it can be played,
// continued from the table.
#pragma once

#include <cstdint>

#include "position/move.h"
#include "position/position.h"
#include "search/search.h"
#include "search/table.h"

namespace tobrik {

// The longest line of play shown while the engine thinks; well inside the room the stacks
// keep for one.
constexpr int SHOWN_LINE_LENGTH = 64;

// The moves of a line as shown, in order from the position it starts in.
struct ShownLine {
  int length = 0;
  Move moves[SHOWN_LINE_LENGTH];
};

// The number of the line's first moves (at most most) that can be played one after the other
// from the position, each legal where it stands. Leaves the position as it was.
int playable_prefix(GamePosition& pos, const Move* moves, int length, int most);

// Appends to out the moves the table holds from the position after move m (made from pos):
// the stored best move of each following position while that move is legal there and leads
// to no position already on the line (from the one before m on), until the line from m is
// max_length moves long. m itself is not appended. Leaves the position as it was.
void append_table_line(GamePosition& pos, const TranspositionTable& table, Move m, int max_length, ShownLine& out);

// The line of a finished iteration: the search's own line while each move is legal where it
// stands, then, when all of it was, the table's line from where it ends, as far as the depth
// searched, at most SHOWN_LINE_LENGTH moves. Leaves the position as it was.
ShownLine shown_line(GamePosition& pos, const TranspositionTable& table, const RootLine& line, int32_t depth);

// Calls visit(pos, move) with each move of the line in the position it is played from, as
// text is written for it. Leaves the position as it was.
template <typename Visit>
void visit_line(GamePosition& pos, const ShownLine& line, Visit visit) {
  for (int k = 0; k < line.length; k++) {
    visit(static_cast<const Position&>(pos), line.moves[k]);
    pos.make_move(line.moves[k]);
  }
  for (int k = 0; k < line.length; k++) pos.unmake_move();
}

}  // namespace tobrik
