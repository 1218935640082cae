// Tobrik over the UCI protocol: the command reader; the searches run under the engine service.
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

struct Engine;

// The memory of an engine (its engine service, with the table, the searches and their threads,
// and its buffers), kept from one run to the next so that a caller that runs many short
// sessions does not allocate it for each.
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
