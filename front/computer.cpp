#include "front/computer.h"

#include <cstdio>

#include "front/globals.h"
#include "position/attacks.h"
#include "position/hash.h"
#include "position/make_move.h"
#include "position/notation.h"
#include "position/position.h"
#include "search/book.h"
#include "search/root.h"
#include "search/search.h"

namespace tobrik {

namespace {

void game_over(bool move_in_hand) {
  std::fputs("game over: ", stdout);
  compute_attacks();
  if (move_in_hand || !in_check()) {
    std::puts("1/2-1/2");
    std::fputs("game is a draw\n", stdout);
  } else {
    std::puts((ply & 1) == 0 ? "0-1" : "1-0");
  }
  computer_side[0] = computer_side[1] = 0;
}

}  // namespace

void computer_turn() {
  do {
    if (!take_computer_search()) {
      computer_side[0] = computer_side[1] = 0;
      return;
    }
    Move m = book_probe();
    if (m == 0) {
      book_size = 0;
      clear_search_tables();
      m = root_search(max_depth);
      if (m == 0) {
        game_over(false);
        return;
      }
    }
    if (ply >= PLY_LIMIT) {
      game_over(true);
      return;
    }
    std::fputs("\nmove ", stdout);
    print_move(m);
    std::fputs("\n", stdout);
    if (last_score == MATE_SCORE) std::fputs("computer mates\n", stdout);
    std::fputs("\n", stdout);
    make_move(m);
    hash_history[ply] = hash_key();
  } while (computer_side[ply & 1]);
}

}  // namespace tobrik
