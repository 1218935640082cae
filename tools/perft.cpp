// tobrik-perft [--knightmate] [--divide] DEPTH FEN...
// Counts the legal move sequences of DEPTH plies from the position; the count is the last
// line. --divide first prints each root move with its own count.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "position/rules.h"
#include "position/attacks.h"
#include "position/capacity.h"
#include "position/hash.h"
#include "position/make_move.h"
#include "position/movegen.h"
#include "position/notation.h"
#include "position/perft.h"
#include "position/position.h"

namespace {

int usage() {
  std::fputs("usage: tobrik-perft [--knightmate] [--divide] DEPTH FEN...\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tobrik;
  bool divide = false;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; i++) {
    if (std::strcmp(argv[i], "--knightmate") == 0) knightmate = 1;
    else if (std::strcmp(argv[i], "--divide") == 0) divide = true;
    else return usage();
  }
  if (argc - i < 2) return usage();
  char* end = nullptr;
  const long depth = std::strtol(argv[i], &end, 10);
  if (*end || depth < 1 || depth > MAX_SEARCH_PLY) return usage();
  std::string fen;
  for (i++; i < argc; i++) fen += std::string(argv[i]) + (i + 1 < argc ? " " : "");

  fill_zobrist();
  if (!setup_board(fen.c_str())) return 1;
  compute_attacks();
  if (!divide) {
    std::printf("%llu\n", static_cast<unsigned long long>(perft(static_cast<int>(depth))));
    return 0;
  }
  generate_moves(0);
  const int end_of_roots = move_sp;
  uint64_t total = 0;
  for (int m = 0; m < end_of_roots; m++) {
    const Move move = move_stack[m].move;
    if (is_illegal(move)) continue;
    print_move(move);
    make_move(move);
    compute_attacks();
    const uint64_t n = perft(static_cast<int>(depth) - 1);
    unmake_move();
    std::printf(" %llu\n", static_cast<unsigned long long>(n));
    total += n;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(total));
  return 0;
}
