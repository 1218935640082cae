// Tobrik over the UCI protocol: the command reader, the search thread and the move text.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "position/move.h"
#include "position/position.h"
#include "search/table.h"

namespace tobrik::uci {

// The longest input line kept; the rest of a longer line is read and dropped. Room for a
// game of the longest length in "position ... moves".
constexpr int LINE_ROOM = 65536;

// A move in UCI's coordinate text: "e2e4", "e7e8q"; in Knightmate the promotion to the
// king-stepping piece is "m". The move must be one of the side to move's in the position.
std::string move_text(const Position& pos, Move m);

// The legal move of the side to move that the coordinate text names, or 0.
Move parse_coordinate_move(Position& pos, const std::string& text);

// The line the table holds from the root position: m first, then the stored best move of
// each following position while that move is legal there, leads to no position already on
// the line, and the line stays within max_length moves. Leaves the position as it was.
std::string table_line(Position& pos, const TranspositionTable& table, Move m, int max_length);

struct Engine;

// The memory of an engine (its table, searches and buffers), kept from one run to the next
// so that a caller that runs many short sessions does not allocate it for each.
class EngineMemory {
 public:
  EngineMemory();
  // An engine whose table starts with 2^table_slot_bits entries instead of the default Hash's
  // (a test's way to the console program's table).
  explicit EngineMemory(int table_slot_bits);
  ~EngineMemory();
  EngineMemory(const EngineMemory&) = delete;
  EngineMemory& operator=(const EngineMemory&) = delete;

 private:
  friend void run(std::FILE* input, EngineMemory& memory);
  std::unique_ptr<Engine> engine_;
};

// Reads commands from input until "quit" or its end; answers on standard output.
void run(std::FILE* input);
// The same in the given memory: the run starts as a new program does (the start position,
// the default options, an empty table, one search, a new random seed).
void run(std::FILE* input, EngineMemory& memory);

}  // namespace tobrik::uci
