// The full-width search below the root, its quiescence search, and their shared tables.
#pragma once

#include <atomic>
#include <cstdint>

#include "position/bitboard.h"
#include "position/capacity.h"
#include "position/move.h"

namespace tobrik {

constexpr int32_t INF_SCORE = 32000;
constexpr int32_t MATE_SCORE = 30000;
constexpr int32_t MATE_BAND = -29000;  // a child's score below this is one ply further from mate

enum Bound : int8_t { UPPER_BOUND = -1, EXACT_BOUND = 0, LOWER_BOUND = 1 };

struct tt_entry {
  uint16_t check;  // the low 16 bits of the key
  uint16_t move;
  int16_t score;
  int8_t bound;
  int8_t depth;
};
static_assert(sizeof(tt_entry) == 8);

// The opening book shares the table's memory.
struct book_entry {
  uint32_t key;
  uint16_t move;
  uint16_t weight;
};
static_assert(sizeof(book_entry) == 8);

union tt_slot {
  tt_entry entry;
  book_entry book;
};

constexpr int TT_ENTRIES = 2000000;   // 16,000,000 bytes
constexpr int TT_SLOTS_USED = 65536;  // the slot is the key's upper 16 bits
inline tt_slot tt[TT_ENTRIES];

// One bit per slot below TT_SLOTS_USED, set when the slot is written: emptying the table
// zeroes only the slots written since the last time.
inline uint64_t tt_written[TT_SLOTS_USED / 64];

// Notes slot i as written; every store into the table or the book's memory passes here.
inline void mark_slot_written(uint32_t i) {
  if (i < TT_SLOTS_USED) tt_written[i / 64] |= uint64_t{1} << (i % 64);
}

constexpr uint16_t TT_MOVE_MARK = 0xC000;

// The move the table holds for a position key (as a node stores it), or 0.
inline Move table_move(uint32_t key) {
  const tt_entry& slot = tt[key >> 16].entry;
  return slot.check == static_cast<uint16_t>(key) ? slot.move : 0;
}

inline Move pv_stack[PV_STACK_SIZE];
inline int pv_sp;

inline uint64_t nodes;
inline int32_t root_ply;

// A quiescence search below one leaf of the full-width search expands at most this many
// nodes; its further nodes score as they stand. Real positions stay far below it; a board
// crowded with pieces that can capture each other or promote would otherwise stall the
// search for hours.
constexpr uint32_t QSEARCH_NODE_BUDGET = 16384;
inline uint32_t qsearch_nodes_left = QSEARCH_NODE_BUDGET;

// The search can be stopped inside an iteration. The clock is read only every so many nodes
// (a mask of the node counter), and once the search has stopped every node returns at once,
// unmaking its moves on the way out and storing nothing.
constexpr uint64_t STOP_POLL_INTERVAL = 1024;
inline bool search_stopped;
// 0 for none; otherwise the clock reading at which a running search stops.
inline int64_t hard_deadline;
// Set from another thread (a GUI's "stop" or "quit"); the search notices it at its next look
// at the clock. The root search never clears it: whoever sets it clears it before starting
// the next search.
inline std::atomic<bool> stop_request{false};
// 0 for none; otherwise a search that has counted this many nodes stops at its next look.
inline uint64_t node_limit;
// Reads the clock and sets search_stopped when the hard deadline has passed, the node limit
// is reached or a stop was requested. Returns it.
bool poll_stop();
// Whether a node just counted should look at the clock.
inline bool stop_poll_due() { return (nodes & (STOP_POLL_INTERVAL - 1)) == 0; }

int32_t qsearch(int32_t alpha, int32_t beta);
// The quiescence search of a leaf, with a fresh node budget.
int32_t qsearch_leaf(int32_t alpha, int32_t beta);
int32_t search(int32_t depth, int32_t alpha, int32_t beta);

// The same with both sides' attack counts of the position at hand: the searches hand them
// from node to node, brought up to date move by move, instead of counting afresh.
int32_t qsearch_counted(int32_t alpha, int32_t beta, const AttackCounts (&counts)[2]);
int32_t qsearch_leaf_counted(int32_t alpha, int32_t beta, const AttackCounts (&counts)[2]);
int32_t search_counted(int32_t depth, int32_t alpha, int32_t beta, const AttackCounts (&counts)[2]);

// The attack counts of a node given as those before the move that led to it, and the move:
// the node brings them up to date only once it needs them, so that a node that ends on a
// repetition or on a table entry never does.
struct CountsBeforeMove {
  const AttackCounts (&before)[2];
  Move move;
  int piece, victim;   // on the move's from- and to-square before it
  uint64_t occupied;   // the occupancy before it
};
int32_t search_after_move(int32_t depth, int32_t alpha, int32_t beta, const CountsBeforeMove& counts);

// Empties the transposition table and the history counters, as before every computer move.
void clear_search_tables();

}  // namespace tobrik
