// libFuzzer target: arbitrary bytes go through the real command cycle as standard input
// would, one input per fresh game (commands_session.h): a game started as a new program
// starts it, in the memory of the last input's game (start_afresh), so that an input does not
// spend its time taking and zeroing a new table's pages. Output goes nowhere. The game a
// session leaves behind must be sound, and so must every position on the way back to its
// setup.

#include <cstdint>
#include <ctime>
#include <memory>

#include "commands_session.h"
#include "fuzz_support.h"

using namespace tobrik;

// The engine seeds every new game from the calendar clock; a fixed clock makes inputs
// reproducible. (Only the calendar time is fixed: the search's millisecond clock runs.)
extern "C" std::time_t time(std::time_t* t) noexcept {
  if (t) *t = fuzz::FIXED_CALENDAR_TIME;
  return fuzz::FIXED_CALENDAR_TIME;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_standard_output();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const std::unique_ptr<Game> kept = std::make_unique<Game>();
  Game& game = *kept;
  start_afresh(game);
  fuzz::start_session(game);
  if (!fuzz::run_commands(game, data, size)) return 0;

  // The game the session leaves behind is sound, and so is every position back to its
  // setup: taking back each recorded move gives a sound position whose key is the one
  // recorded for its ply, with the moved piece back on its square.
  GamePosition& pos = game.position;
  if (const char* f = fuzz::position_fault(pos, true)) fuzz::fault(f, fuzz::describe(pos));
  while (pos.moves_made() > 0) {
    const Move m = pos.last_move().move;
    pos.unmake_move();
    if (const char* f = fuzz::position_fault(pos, true))
      fuzz::fault(f, "before " + fuzz::move_name(m) + ": " + fuzz::describe(pos));
    if (pos.piece_on(move_from(m)) == EMPTY) fuzz::fault("a recorded move from an empty square", fuzz::move_name(m));
  }
  return 0;
}
