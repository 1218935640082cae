// The room of the fixed stacks, and the limits that keep every line of play inside it.
#pragma once

namespace tobrik {

// Deepest iteration any search may be asked for ("test N" is clamped to it; the time
// commands raise the computer's limit to exactly this).
constexpr int MAX_SEARCH_DEPTH = 32;

// Longest line a search may build below its root, check extensions and quiescence
// included. A node this far from the root is scored statically.
constexpr int MAX_SEARCH_PLY = 128;

// Highest ply the game itself may reach: the move handler refuses a move beyond it.
// The computer stops playing at ply 1000, well inside this room.
constexpr int GAME_PLY_ROOM = 1200;

// One move per wide-window node of the deepest line, and the root's own.
constexpr int PV_STACK_SIZE = MAX_SEARCH_PLY + 1;

// The deepest ply ever reached: the game's room, then a search line, then the printing of a
// principal variation, which plays at most PV_STACK_SIZE moves from the root.
constexpr int DEEPEST_PLY = GAME_PLY_ROOM + PV_STACK_SIZE;

// One key and one move record per ply of the game followed by the deepest search line.
constexpr int HASH_HISTORY_SIZE = DEEPEST_PLY + 1;

// The most moves the generator gives in one position, however crowded: a piece has at most
// 27 (a queen; a pawn 12 with its four promotions on each of three squares, a king 10 with
// castling), and there are at most 64 pieces.
constexpr int MAX_MOVES = 2048;

// The search's move stack: the moves of every node on the deepest line at once (the root's
// and those of the nodes below it that generate, at most MAX_SEARCH_PLY), so that it never
// runs short.
constexpr int MOVE_STACK_SIZE = (MAX_SEARCH_PLY + 1) * MAX_MOVES;

}  // namespace tobrik
