// The search of the console program written out plainly, as a reference: iterative
// deepening at the root, the fail-soft alpha-beta search with its transposition table and
// history counters below it, and the quiescence search over captures at its leaves, on the
// evaluation of the current root. It plays the same game as the engine's own search
// (search/), node for node, but without any of that search's devices for speed: every node
// makes its moves on the board, generates its moves with the plain generator, tests
// legality after the move and evaluates from scratch. Tests compare the two.
//
// What the console program does not use is left out: time limits and stopping (a search
// here runs to its depth), the fifty-move rule (only the UCI program asks for it), MultiPV
// and the lines of every root move, several threads.
#pragma once

#include <cstdint>
#include <vector>

#include "position/move.h"
#include "position/position.h"

namespace tobrik::reference {

// One finished iteration of the root, as the console prints it.
struct Iteration {
  int depth;
  int32_t score;     // the best score, from the side to move's point of view
  uint64_t nodes;    // the nodes since the start of the search
  Move best_move;
  std::vector<Move> line;  // the principal variation, the root's move first
};

class ReferenceSearch {
 public:
  ReferenceSearch();

  // Empties the transposition table and the history counters, as the computer's turn does
  // before it searches (the console's "test" command does not: its searches learn from the
  // ones before).
  void clear();

  // Searches the position to the depth given, with the evaluation's noise seed (the game's
  // random state), and returns the best move, or 0 when the side to move has none (or the
  // depth is below 1). The position itself is not touched.
  Move run(const GamePosition& root, int depth, uint32_t noise_seed);

  // What the last run found: its iterations (none is reported when the root has one legal
  // move or none), its best score and its node count.
  const std::vector<Iteration>& iterations() const { return iterations_; }
  int32_t score() const { return score_; }
  uint64_t nodes() const { return nodes_; }
  // The root's legal moves as the last run left them: the best first, then the others by
  // the node-count keys of the last iteration (the nodes each move's searches took).
  const std::vector<MoveEntry>& root_moves() const { return root_moves_; }
  // The history counters, by from * 64 + to.
  const uint16_t* history() const { return history_; }

 private:
  // One slot of the transposition table: what the last search of a position found.
  struct TableEntry {
    uint16_t check;  // the low 16 bits of the position's key (the high 16 chose the slot)
    Move move;       // the best move found, 0 when the position had no legal move
    int16_t score;   // the fail-soft result
    int8_t bound;    // +1 a lower bound (the node failed high), -1 an upper bound, 0 exact
    int8_t depth;    // the remaining depth of that search
  };

  int32_t search_root_move(Move m, int depth, int32_t alpha, int32_t beta);
  int32_t search(int depth, int32_t alpha, int32_t beta);
  int32_t quiescence_leaf(int32_t alpha, int32_t beta);
  int32_t quiescence(int32_t alpha, int32_t beta);
  int32_t evaluate() const;

  int generate(MoveEntry* out, uint16_t threshold) const;
  bool repeated_twice() const;
  void credit_history(Move best_move, int depth);

  GamePosition pos_;           // the working copy of the root: moves are made and taken back here
  int root_ply_ = 0;
  uint32_t noise_seed_ = 0;
  SquareValues pst_;       // the piece-square table of the current root, material included
  std::vector<TableEntry> table_;
  uint16_t history_[4096] = {};
  uint64_t nodes_ = 0;
  uint32_t qsearch_budget_ = 0;  // the expansions left to the quiescence search of this leaf
  std::vector<Move> pv_;   // the principal-variation stack, the deepest move first
  std::vector<MoveEntry> root_moves_;
  std::vector<Iteration> iterations_;
  int32_t score_ = 0;
};

}  // namespace tobrik::reference
