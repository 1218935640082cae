#include "position/perft.h"

#include <cstddef>
#include <cstdlib>

#include "position/attacks.h"
#include "position/movegen.h"

namespace tobrik {

namespace {

// The count below one position; the moves of each ply are written from `room` on.
uint64_t count(Position& pos, int depth, MoveEntry* room) {
  MoveEntry* const end = generate_moves(pos, attacked_squares(pos, pos.side_to_move() ^ 1), 0, NO_HISTORY, room);
  uint64_t n = 0;
  for (const MoveEntry* e = room; e < end; e++) {
    pos.make_move(e->move);
    if (!mover_left_king_attacked(pos)) n += depth == 1 ? 1 : count(pos, depth - 1, room + MAX_MOVES);
    pos.unmake_move();
  }
  return n;
}

}  // namespace

uint64_t perft(Position& pos, int depth) {
  if (depth <= 0) return 1;
  // The room of every ply at once, from malloc: nothing here needs unwinding.
  MoveEntry* const room = static_cast<MoveEntry*>(std::malloc(static_cast<size_t>(depth) * MAX_MOVES * sizeof(MoveEntry)));
  if (room == nullptr) std::abort();
  const uint64_t n = count(pos, depth, room);
  std::free(room);
  return n;
}

}  // namespace tobrik
