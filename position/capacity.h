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

// One key per ply of the game followed by the deepest search line.
constexpr int HASH_HISTORY_SIZE = DEEPEST_PLY + 1;

// A record takes at most 15 bytes (castling), and there is never more than one record
// per ply, so this room is never exceeded while ply stays inside hash_history.
constexpr int MAX_UNDO_RECORD = 15;
constexpr int UNDO_LOG_SIZE = MAX_UNDO_RECORD * HASH_HISTORY_SIZE;

// Shared by every ply of the game and the search. A position has far fewer pseudo-legal
// moves than this, so the root never runs short; deep in a search the generator drops
// what would not fit rather than write past the end.
constexpr int MOVE_STACK_SIZE = 8192;

// Room behind the move stack for the moves of one position, however crowded (64 pieces of at
// most 27 moves each): the search's generator writes a whole position before it counts.
constexpr int MOVE_STACK_SLACK = 2048;

}  // namespace tobrik
