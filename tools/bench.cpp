// tobrik-bench [DEPTH]: searches a fixed set of positions to a fixed depth, each as the
// computer's turn would (tables cleared, a fixed random seed), and prints the nodes of each
// and the total. The node total is the search's fingerprint: a change meant only to make
// the search faster must leave it as it is.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "position/position.h"
#include "search/search.h"

namespace {

struct BenchPosition {
  const char* name;
  bool knightmate;
  const char* fen;
};

constexpr BenchPosition positions[] = {
    {"start", false, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"},
    {"open middle game", false, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"},
    {"closed middle game", false, "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - -"},
    {"rook endgame", false, "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -"},
    {"pawn endgame", false, "8/5k2/3p4/1p1Pp2p/pP2Pp1P/P4P1K/8/8 b - -"},
    {"knightmate start", true, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -"},
    {"knightmate middle game", true, "rnb1k1nr/1p2b2p/3pppp1/p1p2P2/q1P1P1P1/3R4/1P1PB2P/1NBQK1NR w Kkq -"},
    {"knightmate tactics", true, "rnbq3r/ppp1pBn1/5k1b/3p2p1/1B1P3p/P3P3/1PP2PPP/RN1QK1NR w KQ -"},
    {"knightmate endgame", true, "8/3n4/2k5/8/3P4/2N2K2/8/8 w - -"},
};

constexpr uint32_t BENCH_SEED = 12345;

// Milliseconds on a clock that only runs forward.
long long monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tobrik;
  const int depth = argc > 1 ? std::atoi(argv[1]) : 6;
  if (depth < 1 || depth > MAX_SEARCH_DEPTH) {
    std::fputs("usage: tobrik-bench [DEPTH 1..32]\n", stderr);
    return 2;
  }
  TranspositionTable table;
  const auto search = std::make_unique<Search>(table);
  SearchLimits limits;
  limits.depth = depth;
  limits.max_time = 2147483647;
  limits.noise_seed = BENCH_SEED;
  uint64_t total = 0;
  const long long start = monotonic_ms();
  for (const BenchPosition& p : positions) {
    Position pos;
    pos.set_variant(p.knightmate ? Variant::KNIGHTMATE : Variant::NORMAL);
    pos.set_up(p.fen);
    table.clear();
    search->clear_history();
    const Move m = search->run(pos, limits);
    std::printf("%-24s %10llu nodes  best %u\n", p.name, static_cast<unsigned long long>(search->nodes()), m);
    total += search->nodes();
  }
  const long long ms = monotonic_ms() - start;
  std::printf("bench: %llu nodes %lld ms %llu nps\n", static_cast<unsigned long long>(total), ms,
              static_cast<unsigned long long>(ms > 0 ? total * 1000 / ms : 0));
  return 0;
}
