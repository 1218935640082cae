// tobrik-tune-data: plays games of the modern search against itself at a small node count
// per move and writes the quiet positions of each game with the game's result, the data the
// evaluation's tuner (tobrik-tune) fits the evaluation to.
//
//   tobrik-tune-data [--knightmate] [--games N] [--nodes N] [--seed N] [--openings FILE] OUT
//
// Each game starts from a line of the openings file (a random one; the start position
// without a file), then one or two random legal plies; every move searches a node count
// drawn between NODES and twice NODES, so that no two games are alike. A position is written
// when the side to move is not in check and the move played from it takes nothing and
// promotes nothing: "PLACEMENT SIDE - - 0 1 RESULT", RESULT 1, 0.5 or 0 for White's win, a
// draw or Black's win. A game ends in mate or stalemate, by the fifty-move rule, a threefold
// repetition or bare material, or by adjudication: a score of 1000 or more for the same side
// over eight plies wins, a score within 10 over twenty plies after the hundredth is a draw,
// and 400 plies are a draw. Lines are appended to OUT.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "position/attacks.h"
#include "position/movegen.h"
#include "position/position.h"
#include "protocol/position_text.h"
#include "search/modern/modern_search.h"
#include "search/table.h"

namespace {

using namespace tobrik;

// The placement and side to move of a position as a position text; no castling rights or
// en-passant square (the evaluation reads neither).
std::string position_text(const Position& pos) {
  std::string s = placement_text(pos);
  s += pos.side_to_move() == 0 ? " w - - 0 1" : " b - - 0 1";
  return s;
}

// Whether neither side has the material to mate (by the variants' usual rule of thumb).
bool bare_material(const Position& pos) {
  for (int side = 0; side < 2; side++)
    if (pos.pieces(side, WHITE_PAWN) || pos.pieces(side, WHITE_QUEEN) || pos.pieces(side, WHITE_ROOK))
      return false;
  const int bishops = std::popcount(pos.pieces(0, WHITE_BISHOP) | pos.pieces(1, WHITE_BISHOP));
  const int knights = std::popcount(pos.pieces(0, WHITE_KNIGHT) | pos.pieces(1, WHITE_KNIGHT));
  return pos.knightmate() ? knights == 0 && bishops <= 1 : knights + bishops <= 1;
}

// How often the current position has stood on the board since the last irreversible move.
int occurrences(const GamePosition& pos, int reversible) {
  int n = 0;
  for (int back = 0; back <= reversible && back <= pos.moves_made(); back += 2)
    if (pos.key_at(pos.ply() - back) == pos.key()) n++;
  return n;
}

int usage() {
  std::fputs(
      "usage: tobrik-tune-data [--knightmate] [--games N] [--nodes N] [--seed N] [--openings FILE] OUT\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool knightmate = false;
  long games = 100, nodes = 4000;
  unsigned long seed = 1;
  const char* openings_file = nullptr;
  const char* out_file = nullptr;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--knightmate") knightmate = true;
    else if (a == "--games" && has_value) games = std::atol(argv[++i]);
    else if (a == "--nodes" && has_value) nodes = std::atol(argv[++i]);
    else if (a == "--seed" && has_value) seed = std::strtoul(argv[++i], nullptr, 10);
    else if (a == "--openings" && has_value) openings_file = argv[++i];
    else if (a[0] != '-' && !out_file) out_file = argv[i];
    else return usage();
  }
  if (!out_file || games < 1 || nodes < 100) return usage();

  std::vector<std::string> openings;
  if (openings_file) {
    std::ifstream in(openings_file);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) openings.push_back(line);
    if (openings.empty()) {
      std::fprintf(stderr, "tobrik-tune-data: no openings in %s\n", openings_file);
      return 1;
    }
  }
  std::FILE* out = std::fopen(out_file, "a");
  if (!out) {
    std::perror(out_file);
    return 1;
  }

  std::mt19937_64 rng(seed);
  TranspositionTable table(18);
  auto search = std::make_unique<modern::ModernSearch>(table);
  auto pos = std::make_unique<GamePosition>();
  long written = 0;
  for (long g = 0; g < games; g++) {
    pos->set_variant(knightmate ? Variant::KNIGHTMATE : Variant::NORMAL);
    const std::string start = openings.empty() ? START_POSITION : openings[rng() % openings.size()];
    if (!pos->set_up(start.c_str())) continue;
    table.clear();
    search->clear_history();
    int reversible = 0;
    bool over = false;
    // One or two random plies first.
    for (int k = 1 + static_cast<int>(rng() % 2); k > 0; k--) {
      const LegalMoves legal(*pos);
      if (legal.empty()) {
        over = true;
        break;
      }
      const Move m = legal.begin()[rng() % legal.size()].move;
      const bool irreversible = is_pawn(pos->piece_on(move_from(m))) || pos->piece_on(move_to(m)) != EMPTY;
      reversible = irreversible ? 0 : reversible + 1;
      pos->make_move(m);
    }
    if (over) continue;

    std::vector<std::string> quiet;
    double result = 0.5;
    int winning_run = 0, winning_side = 0, drawn_run = 0;
    for (int ply = 0;; ply++) {
      const LegalMoves legal(*pos);
      if (legal.empty()) {
        result = in_check(*pos) ? (pos->side_to_move() == 0 ? 0.0 : 1.0) : 0.5;
        break;
      }
      if (reversible >= 100 || occurrences(*pos, reversible) >= 3 || bare_material(*pos) || ply >= 400) break;
      SearchRequest request;
      request.limits.depth = MAX_SEARCH_DEPTH;
      request.limits.max_time = 2147483647;
      request.limits.node_limit = static_cast<uint64_t>(nodes + static_cast<long>(rng() % static_cast<uint64_t>(nodes)));
      request.game.root_reversible_plies = reversible;
      const Move m = search->run(*pos, request, nullptr);
      if (!m) break;
      const int32_t score = search->last_score();
      const int32_t white_score = pos->side_to_move() == 0 ? score : -score;
      const bool capture = pos->piece_on(move_to(m)) != EMPTY ||
                           kind_of(m, pos->piece_on(move_from(m))) == MoveKind::EN_PASSANT ||
                           kind_of(m, pos->piece_on(move_from(m))) == MoveKind::PROMOTION;
      if (!capture && !in_check(*pos) && !modern::is_mate_score(score) && std::abs(score) < 3000)
        quiet.push_back(position_text(*pos));
      // Adjudication.
      if (std::abs(white_score) >= 1000) {
        const int side = white_score > 0 ? 0 : 1;
        winning_run = side == winning_side ? winning_run + 1 : 1;
        winning_side = side;
        if (winning_run >= 8) {
          result = side == 0 ? 1.0 : 0.0;
          break;
        }
      } else {
        winning_run = 0;
      }
      drawn_run = std::abs(white_score) <= 10 ? drawn_run + 1 : 0;
      if (ply >= 100 && drawn_run >= 20) break;
      const bool irreversible = is_pawn(pos->piece_on(move_from(m))) || pos->piece_on(move_to(m)) != EMPTY;
      reversible = irreversible ? 0 : reversible + 1;
      pos->make_move(m);
    }
    const char* result_text = result == 1.0 ? "1" : result == 0.0 ? "0" : "0.5";
    for (const std::string& q : quiet) std::fprintf(out, "%s %s\n", q.c_str(), result_text);
    std::fflush(out);
    written += static_cast<long>(quiet.size());
  }
  std::fclose(out);
  std::fprintf(stderr, "tobrik-tune-data: %ld games, %ld positions\n", games, written);
  return 0;
}
