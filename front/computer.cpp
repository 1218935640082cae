/*
 * Plays the computer's moves. Each turn asks the book first and searches only when it gives none,
 * then prints the move and makes it on the game's position. The loop goes on while the computer
 * also has the side now to move, so one call plays on when it has both.
 */
#include "front/computer.h"

#include <cstdio>

#include "front/search_lines.h"
#include "position/attacks.h"
#include "position/notation.h"
#include "search/book.h"

namespace tobrik {

namespace {

// The book's listing on one line: "book: (3)e4, (1)d4", each weight before its move.
class BookPrinter : public BookListener {
 public:
  explicit BookPrinter(GamePosition& pos) : pos_(pos) {}
  void book_move(Move m, uint16_t weight, bool first) override {
    std::printf("%s (%d)%s", first ? "book:" : ",", weight, san_text(pos_, m).c_str());
  }
  void listing_done() override { std::putchar('\n'); }

 private:
  GamePosition& pos_;
};

// With move_in_hand the game stopped at the ply limit, which is a draw even in check. Otherwise no
// move was found: in check that is mate and the side to move has lost, so White to move gives 0-1.
void game_over(Game& game, bool move_in_hand) {
  std::fputs("game over: ", stdout);
  if (move_in_hand || !in_check(game.position)) {
    std::puts("1/2-1/2");
    std::fputs("game is a draw\n", stdout);
  } else {
    std::puts(game.position.side_to_move() == 0 ? "0-1" : "1-0");
  }
  game.computer_side[0] = game.computer_side[1] = 0;
}

}  // namespace

void computer_turn(Game& game) {
  GamePosition& pos = game.position;
  do {
    if (!game.take_search()) {
      game.computer_side[0] = game.computer_side[1] = 0;
      return;
    }
    BookPrinter book(pos);
    Move m = book_probe(pos, game.table, game.random, book);
    if (m == 0) {
      game.table.clear();  // the book lives in the table's memory
      game.clear_history();
      SearchLinePrinter lines(game);
      m = game.run_search(game.max_depth, &lines);
      if (m == 0) {
        game_over(game, false);
        return;
      }
    }
    // Tested before the move is printed, so at ply 1000 the move found is neither announced nor
    // made.
    if (pos.ply() >= PLY_LIMIT) {
      game_over(game, true);
      return;
    }
    std::printf("\nmove %s\n", coordinate_text(pos, m).c_str());
    if (game.last_score() == MATE_SCORE) std::fputs("computer mates\n", stdout);
    std::fputs("\n", stdout);
    pos.make_move(m);
  } while (game.computer_side[pos.side_to_move()]);
}

}  // namespace tobrik
