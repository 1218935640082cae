// The lines the console and xboard program print for the search: one per finished
// iteration.
#pragma once

#include "front/game.h"
#include "search/search.h"

namespace tobrik {

// At the console: "\n%i %+.2f %lld %llu " (depth, score in pawns, milliseconds plus one,
// nodes), in xboard mode "\n%d %d %d %llu " (score in centipawns, time in centiseconds);
// then the line of play, each move followed by a blank, up to the first move that cannot be
// played where it stands, after one more blank, and a newline. When the budget is used up,
// an empty line in place of the line of play.
class SearchLinePrinter : public SearchObserver {
 public:
  explicit SearchLinePrinter(Game& game) : game_(game) {}
  void iteration_done(const Iteration& it) override;

 private:
  Game& game_;
};

}  // namespace tobrik
