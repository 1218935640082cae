// Levels of play below full strength, by rating: each rating gives the modern search a node
// budget and a way of choosing among its best few root moves, so that it plays as a weaker
// player does (it sees less, and now and then prefers a move a little worse than the best)
// rather than as a random one.
#pragma once

#include <cstdint>

#include "search/search.h"

namespace tobrik::modern {

// The ratings the levels span (UCI_Elo), on the scale of Stockfish's own levels; the top one
// is full strength.
constexpr int MIN_LEVEL_ELO = 800;
constexpr int MAX_LEVEL_ELO = 2200;

// The most lines a level chooses among.
constexpr int MAX_LEVEL_LINES = 8;

struct LevelParameters {
  uint64_t nodes;       // the search's node budget; 0: no budget (full strength)
  int lines;            // the best root moves searched with exact scores and chosen among
  int temperature;      // centipawns: a move s worse than the best is 1/e^(s/temperature) as likely
  int margin;           // centipawns: no move more than this worse than the best is chosen
};

// A row of the calibration table.
struct LevelRow {
  int elo;
  LevelParameters parameters;
};

// The calibration table, by rising rating; its last row is full strength.
inline constexpr LevelRow LEVEL_TABLE[] = {
    {800, {1100, 4, 71, 142}},
    {1000, {2100, 4, 63, 128}},
    {1200, {3600, 4, 52, 105}},
    {1400, {8000, 4, 46, 92}},
    {1800, {34000, 3, 25, 50}},
    {2000, {250000, 2, 14, 28}},
    {2200, {0, 1, 0, 0}},
};

// The nodes that stand for "no budget" when a rating lies between the last budgeted row and
// full strength: more than a search under a real clock gets in a move or two.
constexpr uint64_t FULL_STRENGTH_NODES = 3000000;

// The parameters of a rating (clamped to the levels' span): between two rows of the table
// the node budget is interpolated geometrically, the rest linearly.
LevelParameters level_parameters(int elo);

// The index of the move the level plays among count lines, best first (scores on the
// reported scale, the side to move's view), for a draw uniform in [0, 2^31 - 1): the lines
// within the margin of the best, each weighted by its score with the temperature (a mate is
// far beyond any margin: a level never gives one up, nor walks into one it sees).
int level_choice(const RootLine* lines, int count, const LevelParameters& level, uint32_t draw);

}  // namespace tobrik::modern
