// tobrik-perft [--knightmate] [--divide] DEPTH FEN...
// Counts the legal move sequences of DEPTH plies from the position; the count is the last
// line. --divide first prints each root move with its own count.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "position/capacity.h"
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
  GamePosition pos;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; i++) {
    if (std::strcmp(argv[i], "--knightmate") == 0) pos.set_variant(Variant::KNIGHTMATE);
    else if (std::strcmp(argv[i], "--divide") == 0) divide = true;
    else return usage();
  }
  if (argc - i < 2) return usage();
  char* end = nullptr;
  const long depth = std::strtol(argv[i], &end, 10);
  if (*end || depth < 1 || depth > MAX_SEARCH_PLY) return usage();
  std::string fen;
  for (i++; i < argc; i++) fen += std::string(argv[i]) + (i + 1 < argc ? " " : "");

  if (!pos.set_up(fen.c_str())) {
    std::puts("fen error\n");
    return 1;
  }
  if (!divide) {
    std::printf("%llu\n", static_cast<unsigned long long>(perft(pos, static_cast<int>(depth))));
    return 0;
  }
  uint64_t total = 0;
  for (const MoveEntry& e : LegalMoves(pos)) {
    std::fputs(coordinate_text(pos, e.move).c_str(), stdout);
    pos.make_move(e.move);
    const uint64_t n = perft(pos, static_cast<int>(depth) - 1);
    pos.unmake_move();
    std::printf(" %llu\n", static_cast<unsigned long long>(n));
    total += n;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(total));
  return 0;
}
