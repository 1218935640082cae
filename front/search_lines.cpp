/*
 * Prints one line per finished search iteration, borrowing the game's position to check and write
 * the moves and leaving it as it was.
 */
#include "front/search_lines.h"

#include <cstdio>

#include "position/movegen.h"
#include "position/notation.h"

namespace tobrik {

void SearchLinePrinter::iteration_done(const Iteration& it) {
  if (game_.xboard_mode) {
    std::printf("\n%d %d %lld %llu ", it.depth, it.score, static_cast<long long>(it.elapsed / 10),
                static_cast<unsigned long long>(it.nodes));
  } else {
    // The sign is printed apart because -50 / 100 is 0 and would lose it: a score of -50 comes out
    // as -0.50.
    const int32_t magnitude = it.score < 0 ? -it.score : it.score;
    std::printf("\n%i %c%d.%02d %lld %llu ", it.depth, it.score < 0 ? '-' : '+', magnitude / 100,
                magnitude % 100, static_cast<long long>(it.elapsed + 1), static_cast<unsigned long long>(it.nodes));
  }
  if (it.out_of_time) {
    std::fputs("\n\n", stdout);
    return;
  }
  // The line is played out on the game's position as it is printed, and taken back.
  GamePosition& pos = game_.position;
  std::putchar(' ');
  int made = 0;
  // Each move is tested where the earlier ones have led; if the third fails, made is 2 and two
  // moves are taken back.
  for (; made < it.line_length && is_legal_move(pos, it.line[made]); made++) {
    std::printf("%s ", coordinate_text(pos, it.line[made]).c_str());
    pos.make_move(it.line[made]);
  }
  while (made-- > 0) pos.unmake_move();
  std::putchar('\n');
}

}  // namespace tobrik
